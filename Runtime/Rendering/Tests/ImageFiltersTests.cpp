// Image filters over a device that records surfaces: the order of the filter lists, the stages of
// filters with their intermediate and temporary targets (HDR chains turned LDR included), the
// blit's pass check and quad, object-user notification, and the graphics settings' stored form and
// class hooks.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// Components of two classes of their own (no engine class has these ids): with a camera, three
// components to order filters by.
template <int ClassID>
class FilterTestComponent : public Component
{
public:
    static constexpr int kClassID = ClassID;
    FilterTestComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        const char* name = ClassID == 230 ? "FilterTestComponentA" : "FilterTestComponentB";
        Object::RegisterClassInfo(kClassID, Component::kClassID, name, sizeof(FilterTestComponent),
                                  &ProduceObjectOfClass<FilterTestComponent>, false);
    }
};
using FilterComponentA = FilterTestComponent<230>;
using FilterComponentB = FilterTestComponent<231>;

// The immediate-mode quads of the blits: their texture coordinates and vertices.
class QuadRecordingDevice : public SurfaceRecordingDevice
{
public:
    void ImmediateBegin(int topology) override
    {
        ++quads;
        this->topology = topology;
    }
    void ImmediateTexCoordAll(float x, float y, float) override { uv.push_back({x, y}); }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({x, y, z}); }

    int quads = 0;
    int topology = -1;
    std::vector<std::vector<float>> uv;
    std::vector<std::vector<float>> vertices;
};

// What one filter saw when it ran.
struct FilterCall
{
    int filter;
    RenderTexture* source;
    RenderTexture* destination;
    int destinationFormat;
    int taken; // textures taken from the pool meanwhile
};
std::vector<FilterCall> s_Calls;
// Filters tell themselves apart by their component: an index into this table.
std::vector<Object*> s_Components;

int FilterNumber(Object* component)
{
    for (size_t i = 0; i < s_Components.size(); ++i)
        if (s_Components[i] == component)
            return static_cast<int>(i);
    return -1;
}

void RecordFilter(Object* component, Object* sourceObject, Object* destinationObject)
{
    auto* source = static_cast<RenderTexture*>(sourceObject);
    auto* destination = static_cast<RenderTexture*>(destinationObject);
    s_Calls.push_back({FilterNumber(component), source, destination, destination != nullptr ? destination->GetColorFormat() : -1,
                       GetRenderBufferManager().GetTakenCount()});
}
void OtherFilter(Object* component, Object* source, Object* destination)
{
    RecordFilter(component, source, destination);
}

bool CameraSize(int outRect[4])
{
    outRect[0] = 0;
    outRect[1] = 0;
    outRect[2] = 64;
    outRect[3] = 32;
    return true;
}
const RenderTextureCalls kCalls = {nullptr, &CameraSize, nullptr};

class ImageFiltersTest : public RenderTextureTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        if (Object::ClassIDToClassRecord(Material::kClassID) == nullptr)
            RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, nullptr, nullptr, nullptr);
        if (Object::ClassIDToClassRecord(GraphicsSettings::kClassID) == nullptr)
            GraphicsSettings::RegisterClassID();
        if (Object::ClassIDToClassRecord(FilterComponentA::kClassID) == nullptr)
        {
            RegisterClassCallbacks(FilterComponentA::kClassID, &FilterComponentA::RegisterClass, nullptr, nullptr, nullptr);
            RegisterClassCallbacks(FilterComponentB::kClassID, &FilterComponentB::RegisterClass, nullptr, nullptr, nullptr);
        }
        Object::InitializeAllClasses();
    }
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_Device = std::make_unique<QuadRecordingDevice>();
        SetGfxDevice(m_Device.get());
        GameObject::InitializeClass();
        InitRenderBufferManager();
        SetRenderTextureCalls(&kCalls);
        s_Calls.clear();
        s_Components.clear();
    }
    void TearDown() override
    {
        m_Filters.reset();
        RenderTexture::SetActive(nullptr);
        CleanupRenderBufferManager();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        GameObject::CleanupClass();
        Quillan::CleanupQuillanRuntime();
        RenderTextureTest::TearDown();
    }

    QuadRecordingDevice& Quads() { return static_cast<QuadRecordingDevice&>(*m_Device); }

    // A game object with components at indices 1, 2 and 3 to order filters by.
    GameObject& NewComponents()
    {
        GameObject* gameObject =
            CreateGameObjectWithComponentIDs("Filters", {FilterComponentA::kClassID, FilterComponentB::kClassID, Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    // A filter on a plain object (no component index): the number is its place in s_Components.
    ImageFilter NewFilter(bool afterOpaque = false, bool toLDR = false)
    {
        auto* object = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        m_Objects.push_back(object->GetInstanceID());
        s_Components.push_back(object);
        ImageFilter filter;
        filter.component = object;
        filter.function = &RecordFilter;
        filter.afterOpaque = afterOpaque ? 1 : 0;
        filter.transformsToLDR = toLDR ? 1 : 0;
        return filter;
    }
    ImageFilters& Filters()
    {
        if (m_Filters == nullptr)
            m_Filters = std::make_unique<ImageFilters>();
        return *m_Filters;
    }
    Material* NewMaterial(const char* source)
    {
        Quillan::InitializeQuillanRuntime();
        auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        shader->Reset();
        m_Objects.push_back(shader->GetInstanceID());
        shader->SetScript(source, false);
        Material* material = Material::CreateWithShader(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }

    std::unique_ptr<ImageFilters> m_Filters;
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_Objects;
};

std::vector<int> Order(const std::vector<ImageFilter>& list, const GameObject& gameObject)
{
    std::vector<int> order;
    for (const ImageFilter& filter : list)
        order.push_back(const_cast<GameObject&>(gameObject).GetComponentIndex(static_cast<Component*>(filter.component)) * 10 +
                        (filter.function == &RecordFilter ? 0 : 1));
    return order;
}

// Filters sit in the order of their components on the game object, a later filter of the same
// component after the earlier one; after-opaque filters have a list of their own, and removing
// takes every entry of that component and function from both.
TEST_F(ImageFiltersTest, FiltersAreOrderedByTheirComponentsIndex)
{
    GameObject& gameObject = NewComponents();
    ASSERT_EQ(gameObject.GetComponentCount(), 4);
    ASSERT_NE(gameObject.GetComponentAtIndex(1), nullptr);
    ASSERT_EQ(gameObject.GetComponentIndex(gameObject.GetComponentAtIndex(2)), 2);
    const auto filterOn = [&gameObject](int index, ImageFilterFunction function, bool afterOpaque = false) {
        ImageFilter filter;
        filter.component = gameObject.GetComponentAtIndex(index);
        filter.function = function;
        filter.afterOpaque = afterOpaque ? 1 : 0;
        return filter;
    };
    ImageFilters& filters = Filters();
    filters.InsertFilter(filterOn(1, &RecordFilter));
    filters.InsertFilter(filterOn(3, &RecordFilter));
    filters.InsertFilter(filterOn(2, &RecordFilter));
    EXPECT_EQ(Order(filters.GetEndFilters(), gameObject), (std::vector<int>{10, 20, 30}));
    filters.InsertFilter(filterOn(3, &OtherFilter));
    filters.InsertFilter(filterOn(1, &OtherFilter));
    EXPECT_EQ(Order(filters.GetEndFilters(), gameObject), (std::vector<int>{10, 11, 20, 30, 31}));

    filters.InsertFilter(filterOn(3, &RecordFilter, true));
    filters.InsertFilter(filterOn(2, &RecordFilter, true));
    EXPECT_EQ(Order(filters.GetAfterOpaqueFilters(), gameObject), (std::vector<int>{20, 30}));

    filters.RemoveFilter(filterOn(3, &RecordFilter));
    EXPECT_EQ(Order(filters.GetEndFilters(), gameObject), (std::vector<int>{10, 11, 20, 31}));
    EXPECT_EQ(Order(filters.GetAfterOpaqueFilters(), gameObject), (std::vector<int>{20}));
    EXPECT_FALSE(filters.IsEmpty());
}

// One end filter reads the primary target and writes the final target itself: no temporary is
// taken beyond the two intermediate targets, and those go back at the end of the camera.
TEST_F(ImageFiltersTest, ASingleEndFilterRendersFromThePrimaryTargetIntoTheFinalTarget)
{
    RenderTexture* finalTarget = Make(64, 32);
    ImageFilters& filters = Filters();
    filters.InsertFilter(NewFilter());
    filters.Prepare(false, false, 1);
    ASSERT_NE(filters.GetPrimaryTarget(), nullptr);
    EXPECT_EQ(filters.GetPrimaryTarget()->GetWidth(), 64);
    EXPECT_EQ(filters.GetPrimaryTarget()->GetHeight(), 32);
    EXPECT_NE(filters.GetPrimaryTarget()->GetDepthFormat(), 0);
    ASSERT_NE(filters.GetSecondaryTarget(), nullptr);
    EXPECT_EQ(filters.GetSecondaryTarget()->GetDepthFormat(), 0);
    RenderTexture* primary = filters.GetPrimaryTarget();

    filters.DoRender(finalTarget, false, false, false, false);
    ASSERT_EQ(s_Calls.size(), 1U);
    EXPECT_EQ(s_Calls[0].source, primary);
    EXPECT_EQ(s_Calls[0].destination, finalTarget);
    EXPECT_EQ(s_Calls[0].taken, 2) << "the two intermediate targets only";
    EXPECT_EQ(GetRenderBufferManager().GetCreatedCount(), 2);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    EXPECT_EQ(filters.GetPrimaryTarget(), nullptr);
    EXPECT_EQ(filters.GetCurrentTarget(), finalTarget);
}

// Three HDR filters, the second turning the chain LDR: the first writes an HDR temporary, the
// second an LDR texture, and the HDR texture it read goes back to the pool before the third runs.
TEST_F(ImageFiltersTest, AFilterThatTurnsTheChainLDRRendersIntoAnLDRTemporaryAndReleasesItsHDRSource)
{
    const int hdrFormat = GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    const int ldrFormat = GetGfxDevice().GetDefaultRenderTextureFormat();
    ASSERT_NE(hdrFormat, ldrFormat);
    ImageFilters& filters = Filters();
    filters.InsertFilter(NewFilter());
    filters.InsertFilter(NewFilter(false, true));
    filters.InsertFilter(NewFilter());
    filters.Prepare(false, true, 1);
    ASSERT_NE(filters.GetPrimaryTarget(), nullptr);
    EXPECT_EQ(filters.GetPrimaryTarget()->GetColorFormat(), hdrFormat);
    RenderTexture* primary = filters.GetPrimaryTarget();

    filters.DoRender(nullptr, false, false, false, true);
    ASSERT_EQ(s_Calls.size(), 3U);
    EXPECT_EQ(s_Calls[0].source, primary);
    EXPECT_EQ(s_Calls[0].destinationFormat, hdrFormat);
    RenderTexture* hdrTemporary = s_Calls[0].destination;
    EXPECT_EQ(s_Calls[1].source, hdrTemporary);
    EXPECT_EQ(s_Calls[1].destinationFormat, ldrFormat);
    EXPECT_EQ(s_Calls[2].source, s_Calls[1].destination);
    EXPECT_EQ(s_Calls[2].destination, nullptr) << "the back buffer";
    // While the third runs: the secondary target and the LDR texture; the HDR source the second
    // read and the HDR primary target it replaced are back in the pool.
    EXPECT_EQ(s_Calls[2].taken, 2);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
}

// The after-opaque stage writes into the secondary target when end filters follow, and the end
// stage reads it from there; the stage's temporaries go back each time.
TEST_F(ImageFiltersTest, TheAfterOpaqueStageHandsTheSecondaryTargetToTheEndStage)
{
    ImageFilters& filters = Filters();
    filters.InsertFilter(NewFilter(true));
    filters.InsertFilter(NewFilter(true));
    filters.InsertFilter(NewFilter());
    filters.Prepare(false, false, 1);
    RenderTexture* primary = filters.GetPrimaryTarget();
    RenderTexture* secondary = filters.GetSecondaryTarget();
    EXPECT_EQ(filters.GetSourceTarget(false, false), secondary);
    EXPECT_EQ(filters.GetSourceTarget(false, true), primary) << "drawing straight into the back buffer";

    filters.DoRender(nullptr, false, true, false, false);
    ASSERT_EQ(s_Calls.size(), 2U);
    EXPECT_EQ(s_Calls[0].source, primary);
    EXPECT_EQ(s_Calls[1].source, s_Calls[0].destination);
    EXPECT_EQ(s_Calls[1].destination, secondary);
    EXPECT_EQ(filters.GetCurrentTarget(), secondary);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 2) << "the temporary between the two went back";

    filters.DoRender(nullptr, false, false, false, false);
    ASSERT_EQ(s_Calls.size(), 3U);
    EXPECT_EQ(s_Calls[2].source, secondary);
    EXPECT_EQ(s_Calls[2].destination, nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
}

TEST_F(ImageFiltersTest, WithoutRenderTexturesTheFiltersReportOnceAndDoNotRun)
{
    gGraphicsCaps.renderTextures = false;
    ImageFilters& filters = Filters();
    filters.InsertFilter(NewFilter());
    CapturedReports reports;
    filters.Prepare(false, false, 1);
    filters.Prepare(false, false, 1);
    filters.DoRender(nullptr, false, false, false, false);
    EXPECT_EQ(filters.GetPrimaryTarget(), nullptr);
    EXPECT_TRUE(s_Calls.empty());
    // Reported once per run: an earlier test of the process may have used it up already.
    EXPECT_LE(CountOf(reports.Text(), "can't use image filters (npot-RT are not supported or RT are disabled completely)"), 1);
}

// Passes outside the material's are refused with the script message and draw nothing; -1 draws
// every pass; each pass is one full-screen quad.
TEST_F(ImageFiltersTest, BlitChecksThePassAndDrawsAQuadPerPass)
{
    Material* material = NewMaterial("Shader \"Test/OnePass\" { SubShader { Pass { Color (1, 0, 0, 1) } } }");
    ASSERT_EQ(material->GetPassCount(), 1);
    RenderTexture* destination = Make(16, 16);
    const struct
    {
        int pass;
        int quads;
        bool error;
    } cases[] = {{5, 0, true}, {-2, 0, true}, {1, 0, true}, {0, 1, false}, {-1, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass);
        Quads().quads = 0;
        CapturedReports reports;
        BlitWithMaterial(nullptr, destination, material, c.pass, true);
        EXPECT_EQ(Quads().quads, c.quads);
        EXPECT_EQ(CountOf(reports.Text(), "Invalid pass number for Graphics.Blit"), c.error ? 1 : 0);
    }
    EXPECT_EQ(Quads().topology, kPrimitiveQuads);
}

TEST_F(ImageFiltersTest, TheFullScreenQuadFlipsItsTextureCoordinates)
{
    const struct
    {
        bool flipped;
        std::vector<std::vector<float>> uv;
    } cases[] = {
        {false, {{0, 0}, {0, 0.5f}, {2, 0.5f}, {2, 0}}},
        {true, {{0, 0.5f}, {0, 0}, {2, 0}, {2, 0.5f}}},
    };
    for (const auto& c : cases)
    {
        Quads().uv.clear();
        Quads().vertices.clear();
        DrawFullScreenQuad(c.flipped, 2.0f, 0.5f);
        EXPECT_EQ(Quads().uv, c.uv) << c.flipped;
        EXPECT_EQ(Quads().vertices,
                  (std::vector<std::vector<float>>{{0, 0, 0.1f}, {0, 1, 0.1f}, {1, 1, 0.1f}, {1, 0, 0.1f}}));
    }
}

// The list is stored as a vector of shader references; an empty one reads back empty, and a full
// one keeps its references for the remap pass.
TEST_F(ImageFiltersTest, GraphicsSettingsStoreTheirShaderList)
{
    auto* settings =
        static_cast<GraphicsSettings*>(Object::Produce(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(settings->GetInstanceID());
    auto* read =
        static_cast<GraphicsSettings*>(Object::Produce(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read->GetInstanceID());
    read->SetAlwaysIncludedShaders({PPtr<Shader>(7001)});
    const dynamic_array<uint8_t> empty = WriteObjectBytes(*settings);
    EXPECT_EQ(ReadObjectBytes(*read, empty), empty.size());
    EXPECT_TRUE(read->GetAlwaysIncludedShaders().empty());

    settings->SetAlwaysIncludedShaders({PPtr<Shader>(7001), PPtr<Shader>(7002)});
    const dynamic_array<uint8_t> full = WriteObjectBytes(*settings);
    EXPECT_EQ(ReadObjectBytes(*read, full), full.size());
    ASSERT_EQ(read->GetAlwaysIncludedShaders().size(), 2U);
    EXPECT_EQ(read->GetAlwaysIncludedShaders()[1].GetInstanceID(), 7002);

    // The list's count damaged far past what the bytes hold: the read stops at the end of the
    // data instead of making or reading two billion references.
    dynamic_array<uint8_t> damaged = full;
    const size_t countAt = empty.size() - 4;
    int32_t count = 0;
    std::memcpy(&count, damaged.data() + countAt, 4);
    ASSERT_EQ(count, 2) << "the count is the empty list's last word";
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(damaged.data() + countAt, &huge, 4);
    {
        CapturedReports reports;
        ReadObjectBytes(*read, damaged);
        EXPECT_TRUE(reports.Contains("Element count out of bounds!")) << reports.Text();
    }
    EXPECT_LE(read->GetAlwaysIncludedShaders().size(), 2U);

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_STREQ(tree.m_TypeName.c_str(), "GraphicsSettings");
    ASSERT_FALSE(tree.m_Children.empty());
    const TypeTree& list = tree.m_Children.back();
    EXPECT_STREQ(list.m_FieldName.c_str(), "m_AlwaysIncludedShaders");
    EXPECT_STREQ(list.m_TypeName.c_str(), "vector");
}

TEST(GraphicsSettingsClassTest, TheClassSetUpMakesAndDestroysTheRenderManager)
{
    DestroyRenderManager();
    GraphicsSettings::InitializeClass();
    EXPECT_NE(GetRenderManagerPtr(), nullptr);
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(GetRenderManagerPtr(), nullptr);
}
} // namespace
