// The scene settings: their stored form (bytes and type tree), loading the occlusion bytes through
// the installed kit (usable, refused, of another version, or not interpreted at all by the null
// kit), and the renderer scene taking its static nodes from the settings of context slot 17.
//
// A program of its own: it registers a stand-in under the renderer class id, which the renderer
// scene's static nodes require and whose real class lies above this layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/SceneSettings.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

struct OcclusionData
{
    std::vector<uint8_t> bytes;
    int32_t version = 0;
    std::vector<int32_t> userIndices;
    int32_t clusterCount = 0;
};

namespace
{
constexpr const char* kDeprecatedWarning =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
constexpr const char* kNotUsedNotice = "is not used on this platform";

// A kit with a small format of its own: version, object count, the objects' user indices, cluster
// count (all int32). Version 1 is usable, any other loads with status 1; bytes whose count does
// not match their size are refused (no data).
class TestOcclusionKit final : public OcclusionKit
{
public:
    OcclusionData* LoadOcclusionData(const uint8_t* bytes, size_t size) override
    {
        if (size < 12)
            return nullptr;
        int32_t header[2];
        std::memcpy(header, bytes, sizeof(header));
        if (header[1] < 0 || size != 12 + static_cast<size_t>(header[1]) * 4)
            return nullptr;
        auto* data = new OcclusionData;
        data->bytes.assign(bytes, bytes + size);
        data->version = header[0];
        data->userIndices.resize(static_cast<size_t>(header[1]));
        if (header[1] > 0)
            std::memcpy(data->userIndices.data(), bytes + 8, data->userIndices.size() * 4);
        std::memcpy(&data->clusterCount, bytes + size - 4, 4);
        ++live;
        return data;
    }
    int GetOcclusionDataStatus(const OcclusionData* data) const override { return data->version == 1 ? 0 : 1; }
    const uint8_t* GetOcclusionDataBytes(const OcclusionData* data) const override { return data->bytes.data(); }
    size_t GetOcclusionDataSize(const OcclusionData* data) const override { return data->bytes.size(); }
    void ReleaseOcclusionData(OcclusionData* data) override
    {
        --live;
        delete data;
    }
    int GetObjectCount(const OcclusionData* data) const override { return static_cast<int>(data->userIndices.size()); }
    int GetObjectUserIndex(const OcclusionData* data, int object) const override { return data->userIndices[static_cast<size_t>(object)]; }
    int GetClusterCount(const OcclusionData* data) const override { return data->clusterCount; }
    OcclusionQuery* CreateQuery() override { return nullptr; }
    void ReleaseQuery(OcclusionQuery*) override {}
    OcclusionBuffer* CreateBuffer() override { return nullptr; }
    void ReleaseBuffer(OcclusionBuffer*) override {}
    int QueryPortalVisibility(OcclusionQuery*, const OcclusionData*, uint32_t, OcclusionVisibility&, const OcclusionCamera&) override
    {
        return kOcclusionQueryFailed;
    }
    bool IsBoxVisible(const OcclusionBuffer*, const OcclusionBox&) const override { return true; }
    int QueryShadowCasters(OcclusionQuery*, const OcclusionData*, const OcclusionVisibility&, OcclusionShadowCasterQuery&) override
    {
        return kOcclusionQueryFailed;
    }

    int live = 0;
};

dynamic_array<uint8_t> KitBytes(int32_t version, const std::vector<int32_t>& userIndices, int32_t clusterCount)
{
    std::vector<int32_t> words{version, static_cast<int32_t>(userIndices.size())};
    words.insert(words.end(), userIndices.begin(), userIndices.end());
    words.push_back(clusterCount);
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.resize_initialized(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// The stored form written field by field, as a data file holds it.
struct StoredSceneSettings
{
    dynamic_array<uint8_t> pvsData;
    std::vector<std::pair<int32_t, int32_t>> objects;
    std::vector<std::pair<int32_t, int32_t>> portals;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pvsData, "m_PVSData");
        transfer.Align();
        transfer.Transfer(objects, "m_PVSObjectsArray");
        transfer.Transfer(portals, "m_PVSPortalsArray");
    }
};

// A renderer under the renderer class id, so that the renderer scene finds it by instance id.
class StandInRenderer : public Object, public BaseRenderer
{
public:
    static constexpr int kClassID = kRendererClassID;
    StandInRenderer(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode), BaseRenderer(kRendererMesh) {}
    int GetClassIDVirtual() const override { return kClassID; }

    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    SceneHandle GetSceneHandle() const override { return handle; }
    void SetSceneHandle(SceneHandle h) override { handle = h; }

    SceneHandle handle = kInvalidSceneHandle;
};

void RegisterStandInRenderer()
{
    if (Object::ClassIDToClassRecord(kObjectClassID) == nullptr)
        Object::RegisterClass();
    Object::RegisterClassInfo(kRendererClassID, kObjectClassID, "Renderer", sizeof(StandInRenderer),
                              &ProduceObjectOfClass<StandInRenderer>, false);
}

void EnsureClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameManager::RegisterClassID();
    LevelGameManager::RegisterClassID();
    SceneSettings::RegisterClassID();
    RegisterClassCallbacks(kRendererClassID, &RegisterStandInRenderer, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    ManagerContext::InitializeClassIDs();
}

template <class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

std::vector<int32_t> ObjectIDs(const SceneSettings& settings)
{
    std::vector<int32_t> ids;
    for (const RendererReference& reference : settings.GetPVSObjects())
        ids.push_back(reference.instanceID);
    return ids;
}

std::vector<int32_t> PortalIDs(const SceneSettings& settings)
{
    std::vector<int32_t> ids;
    for (const OcclusionPortalReference& reference : settings.GetPVSPortals())
        ids.push_back(reference.instanceID);
    return ids;
}

int CountOf(const CapturedReports& reports, const std::string& piece)
{
    int count = 0;
    const std::string text = reports.Text();
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Registers the classes once; each test gets the class's set-up (the renderer scene), the rendering
// module's registration (the scene's data source), the null kit and a fresh notice, and leaves no object, slot or kit behind.
class SceneSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClassesRegistered();
        m_ObjectsAtStart = Object::GetLoadedObjectCount();
        SceneSettings::InitializeClass();
        RegisterRenderingServices();
        SceneSettings::ResetUnusedDataNotice();
        SetOcclusionKit(nullptr);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        m_Objects.clear();
        EXPECT_EQ(GetManagerFromContext(ManagerContext::kSceneSettings), nullptr);
        EXPECT_EQ(m_Kit.live, 0) << "occlusion data was not released";
        SetOcclusionKit(nullptr);
        UnregisterRenderingServices();
        SceneSettings::CleanupClass();
        SceneSettings::ResetUnusedDataNotice();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectsAtStart);
    }

    template <class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    SceneSettings* Load(const dynamic_array<uint8_t>& bytes)
    {
        SceneSettings* settings = Keep(Make<SceneSettings>());
        EXPECT_EQ(ReadObjectBytes(*settings, bytes), bytes.size());
        return settings;
    }
    void Destroy(Object* object)
    {
        std::erase(m_Objects, object);
        Object::DestroySingleObject(object);
    }

    TestOcclusionKit m_Kit;
    std::vector<Object*> m_Objects;
    int m_ObjectsAtStart = 0;
};

void DescribeTypeTree(const TypeTree& node, int depth, std::string& out)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + node.m_FieldName.c_str() + " " + node.m_TypeName.c_str();
    if (node.m_MetaFlags & (kMetaAlignAfter | kMetaChildAligned))
    {
        char flags[16];
        std::snprintf(flags, sizeof(flags), " 0x%x", node.m_MetaFlags & (kMetaAlignAfter | kMetaChildAligned));
        out += flags;
    }
    out += "\n";
    for (const TypeTree& child : node.m_Children)
        DescribeTypeTree(child, depth + 1, out);
}

TEST_F(SceneSettingsTest, TypeTreeDescribesTheStoredLayout)
{
    SceneSettings* settings = Keep(Make<SceneSettings>());
    TypeTree root;
    TypeTreeBuildTransfer transfer(root, 0, settings, sizeof(SceneSettings));
    settings->RunTransfer(transfer);
    std::string described;
    DescribeTypeTree(root, 0, described);
    EXPECT_EQ(described, "Base SceneSettings 0x8000\n"
                         "  m_PVSData vector 0x8000\n"
                         "    Array Array 0x4000\n"
                         "      size int\n"
                         "      data UInt8\n"
                         "  m_PVSObjectsArray vector\n"
                         "    Array Array\n"
                         "      size int\n"
                         "      data PPtr<Renderer>\n"
                         "        m_FileID int\n"
                         "        m_PathID int\n"
                         "  m_PVSPortalsArray vector\n"
                         "    Array Array\n"
                         "      size int\n"
                         "      data PPtr<OcclusionPortal>\n"
                         "        m_FileID int\n"
                         "        m_PathID int\n");
}

// Without baked data: count 0, then both arrays; reading it back gives no data and says nothing,
// and the renderer scene's rebuild finds no static nodes.
TEST_F(SceneSettingsTest, WithoutDataWritesAnEmptyBlobAndLoadsSilently)
{
    StoredSceneSettings stored;
    stored.objects = {{-12, 0}, {-14, 0}};
    stored.portals = {{-16, 0}};
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 2, 0, 0, 0, 0xf4, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0xf2, 0xff, 0xff, 0xff, 0, 0, 0, 0,
                                           1, 0, 0, 0, 0xf0, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    ASSERT_EQ(AsVector(bytes), expected);

    for (OcclusionKit* kit : {static_cast<OcclusionKit*>(nullptr), static_cast<OcclusionKit*>(&m_Kit)})
    {
        SetOcclusionKit(kit);
        CapturedReports reports;
        SceneSettings* settings = Load(bytes);
        EXPECT_TRUE(reports.Empty());
        EXPECT_EQ(settings->GetOcclusionData(), nullptr);
        EXPECT_EQ(settings->GetRendererSceneOcclusionData(), nullptr);
        EXPECT_TRUE(settings->GetKeptOcclusionBytes().empty());
        EXPECT_EQ(ObjectIDs(*settings), (std::vector<int32_t>{-12, -14}));
        EXPECT_EQ(PortalIDs(*settings), (std::vector<int32_t>{-16}));
        EXPECT_EQ(AsVector(WriteObjectBytes(*settings)), expected);
        Destroy(settings);
    }

    SceneSettings* fresh = Keep(Make<SceneSettings>());
    EXPECT_EQ(AsVector(WriteObjectBytes(*fresh)), (std::vector<uint8_t>(12, 0)));
}

// The null kit interprets nothing: the blob is kept byte for byte (an odd length, so the alignment
// after it is exercised) and written back as read; the notice comes once across loads.
TEST_F(SceneSettingsTest, NullKitKeepsTheBlobAndSaysSoOnce)
{
    StoredSceneSettings stored;
    stored.pvsData = dynamic_array<uint8_t>({1, 2, 3, 4, 5}, kMemDynamicArray);
    stored.objects = {{-20, 0}};
    stored.portals = {{-22, 0}, {-24, 0}};
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);

    CapturedReports reports;
    SceneSettings* first = Load(bytes);
    SceneSettings* second = Load(bytes);
    EXPECT_EQ(CountOf(reports, kNotUsedNotice), 1);
    EXPECT_FALSE(reports.Contains(kDeprecatedWarning));
    for (SceneSettings* settings : {first, second})
    {
        EXPECT_EQ(settings->GetOcclusionData(), nullptr);
        EXPECT_EQ(settings->GetRendererSceneOcclusionData(), nullptr);
        EXPECT_EQ(AsVector(settings->GetKeptOcclusionBytes()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(ObjectIDs(*settings), (std::vector<int32_t>{-20}));
        EXPECT_EQ(PortalIDs(*settings), (std::vector<int32_t>{-22, -24}));
        EXPECT_EQ(AsVector(WriteObjectBytes(*settings)), AsVector(bytes));
    }
    // Reading again replaces what was kept.
    StoredSceneSettings empty;
    const dynamic_array<uint8_t> emptyBytes = WriteRecordBytes(empty);
    EXPECT_EQ(ReadObjectBytes(*first, emptyBytes), emptyBytes.size());
    EXPECT_TRUE(first->GetKeptOcclusionBytes().empty());
    EXPECT_EQ(CountOf(reports, kNotUsedNotice), 1);
}

// A kit that loads the blob: the data is used, the renderer scene's view carries it, and writing
// gives the kit's bytes back unchanged.
TEST_F(SceneSettingsTest, KitDataIsUsedAndWrittenBack)
{
    SetOcclusionKit(&m_Kit);
    StoredSceneSettings stored;
    stored.pvsData = KitBytes(1, {1, 0}, 3);
    stored.objects = {{-30, 0}, {-32, 0}};
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);

    CapturedReports reports;
    SceneSettings* settings = Load(bytes);
    EXPECT_TRUE(reports.Empty());
    ASSERT_NE(settings->GetOcclusionData(), nullptr);
    EXPECT_EQ(settings->GetOcclusionDataSecondWord(), 0u);
    EXPECT_TRUE(settings->GetKeptOcclusionBytes().empty());
    EXPECT_EQ(m_Kit.live, 1);

    const RendererSceneOcclusionData* view = settings->GetRendererSceneOcclusionData();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->kitData, settings->GetOcclusionData());
    EXPECT_EQ(view->kitDataSecondWord, 0u);
    EXPECT_EQ(view->clusterCount, 3);
    ASSERT_EQ(view->objectCount, 2);
    EXPECT_EQ(view->objectUserIndices[0], 1);
    EXPECT_EQ(view->objectUserIndices[1], 0);
    ASSERT_EQ(view->pvsObjectCount, 2);
    EXPECT_EQ(view->pvsObjectIDs[0], -30);
    EXPECT_EQ(view->pvsObjectIDs[1], -32);

    EXPECT_EQ(AsVector(WriteObjectBytes(*settings)), AsVector(bytes));
    // A second read releases the first data before loading the new one.
    EXPECT_EQ(ReadObjectBytes(*settings, bytes), bytes.size());
    EXPECT_EQ(m_Kit.live, 1);
}

// Read with a resource image active, the blob lies in the image (the stream holds its count and
// offset) and the arrays follow in the stream; the kit loads from the image's bytes.
TEST_F(SceneSettingsTest, BlobInAResourceImageIsLoadedFromTheImage)
{
    SetOcclusionKit(&m_Kit);
    const dynamic_array<uint8_t> blob = KitBytes(1, {0}, 2);
    TemporaryFolder folder;
    folder.Write("level.res", std::string(4, 'x') + std::string(reinterpret_cast<const char*>(blob.data()), blob.size()));
    ResourceImage image(folder / "level.res", false);
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

    StoredSceneSettings stored;
    stored.objects = {{-60, 0}};
    dynamic_array<uint8_t> stream = WriteRecordBytes(stored);
    // In place of the empty blob's count: the count and the offset into the image.
    const uint32_t countAndOffset[] = {static_cast<uint32_t>(blob.size()), 4u};
    for (int i = 0; i < 4; ++i)
        stream.insert(stream.begin(), uint8_t{0});
    std::memcpy(stream.data(), countAndOffset, sizeof(countAndOffset));

    SceneSettings* settings = Keep(Make<SceneSettings>());
    MemoryCacheReader cacher(stream);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, stream.size());
    transfer.GetCachedReader().SetResourceImages(images);
    transfer.GetCachedReader().SetActiveResourceImage(kResourceImageDefault);
    settings->RunTransfer(transfer);
    EXPECT_EQ(transfer.GetCachedReader().GetPosition(), stream.size());
    transfer.GetCachedReader().End();

    ASSERT_NE(settings->GetOcclusionData(), nullptr);
    EXPECT_EQ(ObjectIDs(*settings), (std::vector<int32_t>{-60}));
    StoredSceneSettings inline_;
    inline_.pvsData = blob;
    inline_.objects = stored.objects;
    EXPECT_EQ(AsVector(WriteObjectBytes(*settings)), AsVector(WriteRecordBytes(inline_)));
}

// Data the kit cannot use: of another version (status 1), or refused because its own count was
// changed; also a changed count of a stored array. Each is reported, no data is used, the blob is
// kept, and what can still be read is read.
TEST_F(SceneSettingsTest, UnusableOrDamagedDataIsRefusedCleanly)
{
    SetOcclusionKit(&m_Kit);
    StoredSceneSettings stored;
    stored.pvsData = KitBytes(1, {0, 1}, 1);
    stored.objects = {{-40, 0}, {-42, 0}};
    stored.portals = {{-44, 0}};
    const dynamic_array<uint8_t> good = WriteRecordBytes(stored);
    // Offsets in the written file: blob count 0, version 4, object count 8; then the renderer
    // array's count after the 20 blob bytes.
    const size_t blobVersion = 4;
    const size_t kitObjectCount = 8;
    const size_t rendererCount = 4 + stored.pvsData.size();

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
        const char* report;
        std::vector<int32_t> objects;
        std::vector<int32_t> portals;
    };
    const Case cases[] = {
        {"another version", blobVersion, 2, kDeprecatedWarning, {-40, -42}, {-44}},
        {"kit count changed", kitObjectCount, 7, kDeprecatedWarning, {-40, -42}, {-44}},
        {"renderer count changed", rendererCount, 1000, "Element count out of bounds", {}, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> damaged = good;
        std::memcpy(damaged.data() + c.offset, &c.value, sizeof(c.value));
        CapturedReports reports;
        SceneSettings* settings = Keep(Make<SceneSettings>());
        ReadObjectBytes(*settings, damaged);
        EXPECT_TRUE(reports.Contains(c.report)) << c.what;
        EXPECT_EQ(ObjectIDs(*settings), c.objects) << c.what;
        EXPECT_EQ(PortalIDs(*settings), c.portals) << c.what;
        if (c.report == kDeprecatedWarning)
        {
            EXPECT_EQ(settings->GetOcclusionData(), nullptr) << c.what;
            EXPECT_EQ(settings->GetRendererSceneOcclusionData(), nullptr) << c.what;
            EXPECT_EQ(m_Kit.live, 0) << c.what;
            EXPECT_EQ(AsVector(WriteObjectBytes(*settings)), AsVector(damaged)) << c.what;
        }
        Destroy(settings);
        EXPECT_EQ(m_Kit.live, 0) << c.what;
    }
}

// The remap pass visits every reference of both arrays and writes the answers back.
TEST_F(SceneSettingsTest, RemapVisitsBothArrays)
{
    StoredSceneSettings stored;
    stored.objects = {{-50, 0}, {-52, 0}};
    stored.portals = {{-54, 0}};
    SceneSettings* settings = Load(WriteRecordBytes(stored));

    struct Negate : GenerateIDFunctor
    {
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return -instanceID;
        }
        std::vector<int> seen;
    } functor;
    PPtrRemapTransfer transfer(0, &functor, true);
    settings->RunTransfer(transfer);
    EXPECT_EQ(functor.seen, (std::vector<int>{-50, -52, -54}));
    EXPECT_EQ(ObjectIDs(*settings), (std::vector<int32_t>{50, 52}));
    EXPECT_EQ(PortalIDs(*settings), (std::vector<int32_t>{54}));
}

// The renderer scene builds its static nodes from the settings in slot 17 at the next camera
// after a request: each occlusion object's renderer at the object's index, the rest dynamic.
// Destroying the settings leaves it with no data and a pending rebuild that finds none.
TEST_F(SceneSettingsTest, RendererSceneTakesStaticNodesFromTheSettingsInTheSlot)
{
    SetOcclusionKit(&m_Kit);
    RendererScene& scene = *GetRendererScene();
    std::vector<StandInRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
    {
        renderers.push_back(Keep(Make<StandInRenderer>()));
        renderers.back()->handle = scene.AddRenderer(renderers.back());
    }
    auto makeSettings = [&](std::vector<int32_t> userIndices, std::vector<int> rendererOrder) {
        StoredSceneSettings stored;
        stored.pvsData = KitBytes(1, userIndices, 1);
        for (int r : rendererOrder)
            stored.objects.push_back({renderers[static_cast<size_t>(r)]->GetInstanceID(), 0});
        return Load(WriteRecordBytes(stored));
    };
    // Objects 0 and 1 stand for entries 1 and 0: renderers 3 and 2.
    SceneSettings* first = makeSettings({1, 0}, {2, 3});
    // One object, for entry 0: renderer 1.
    SceneSettings* second = makeSettings({0}, {1});

    SetManagerInContext(ManagerContext::kSceneSettings, first);
    first->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_TRUE(scene.IsOcclusionRebuildRequested());
    EXPECT_EQ(scene.GetStaticNodeCount(), 0);
    scene.BeginCameraRender();
    ASSERT_NE(scene.GetOcclusionData(), nullptr);
    EXPECT_EQ(scene.GetOcclusionData()->kitData, first->GetOcclusionData());
    ASSERT_EQ(scene.GetStaticNodeCount(), 2);
    EXPECT_EQ(scene.GetNodeCount(), 4);
    EXPECT_EQ(scene.GetNode(0).renderer, renderers[3]);
    EXPECT_EQ(scene.GetNode(1).renderer, renderers[2]);
    for (StandInRenderer* renderer : renderers)
        EXPECT_EQ(scene.GetNode(renderer->handle).renderer, renderer);

    // Whichever settings are in the slot when the rebuild runs.
    SetManagerInContext(ManagerContext::kSceneSettings, second);
    scene.RequestOcclusionRebuild();
    scene.BeginCameraRender();
    ASSERT_NE(scene.GetOcclusionData(), nullptr);
    EXPECT_EQ(scene.GetOcclusionData()->kitData, second->GetOcclusionData());
    ASSERT_EQ(scene.GetStaticNodeCount(), 1);
    EXPECT_EQ(scene.GetNode(0).renderer, renderers[1]);

    // Destroying settings that are not in use leaves the scene alone.
    Destroy(first);
    EXPECT_FALSE(scene.IsOcclusionRebuildRequested());
    EXPECT_EQ(scene.GetStaticNodeCount(), 1);

    Destroy(second);
    EXPECT_EQ(scene.GetOcclusionData(), nullptr);
    EXPECT_TRUE(scene.IsOcclusionRebuildRequested());
    EXPECT_EQ(m_Kit.live, 0);
    scene.BeginCameraRender();
    EXPECT_EQ(scene.GetOcclusionData(), nullptr);
    EXPECT_EQ(scene.GetStaticNodeCount(), 0);
    EXPECT_EQ(scene.GetNodeCount(), 4);

    for (StandInRenderer* renderer : renderers)
        scene.RemoveRenderer(renderer->handle);
    EXPECT_EQ(scene.GetNodeCount(), 0);
}

// The class set-up creates the renderer scene once and its cleanup destroys it; running either
// again (as the renderer class's own set-up does) changes nothing.
TEST_F(SceneSettingsTest, ClassSetUpCreatesAndDestroysTheRendererScene)
{
    RendererScene* scene = GetRendererScene();
    ASSERT_NE(scene, nullptr);
    SceneSettings::InitializeClass();
    EXPECT_EQ(GetRendererScene(), scene);
    SceneSettings::CleanupClass();
    EXPECT_EQ(GetRendererScene(), nullptr);
    SceneSettings::CleanupClass();
    EXPECT_EQ(GetRendererScene(), nullptr);
    SceneSettings::InitializeClass();
    EXPECT_NE(GetRendererScene(), nullptr);
}
} // namespace
