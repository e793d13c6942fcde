// The sky: the Skybox component's stored form, the camera's choice of sky material, and
// DrawSkyboxMaterial on a recording device: which passes draw which faces, and the matrices that
// keep the cube on the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/GraphicsDevice/TestSupport/MemoryDynamicVBO.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// A draw the device saw: the red of the pass's colour in tenths (which pass drew), how it drew
// (a dynamic-buffer chunk or immediate quads) and its vertices as x, y, z, then u, v (chunks) or
// the texture coordinate given with the vertex (immediate mode).
struct SkyDraw
{
    // Comes from the last colour the device was given, so it is -1 when no colour has been set
    // yet.
    int pass;
    bool chunk;
    // Five floats per vertex for a chunk, six for immediate mode.
    std::vector<std::vector<float>> vertices;
    Matrix4x4f world, view, projection; // the device's, as the draw began
};

// Needed because the two classes refer to each other: the buffer keeps a reference to the device,
// and the device holds the buffer as a member. DrawChunk is therefore defined after the device
// class.
class SkyRecordingDevice;

// Chunks in memory of its own, drawn into the device's log.
class RecordingDynamicVBO final : public MemoryDynamicVBO
{
public:
    explicit RecordingDynamicVBO(SkyRecordingDevice& device) : m_Device(device) {}
    // Ignores the channel bindings and logs the raw vertex floats.
    void DrawChunk(const VertexChannelBindings&) override;

    SkyRecordingDevice& m_Device;
};

class SkyRecordingDevice final : public QuillanTestDevice
{
public:
    // Passes on a device that is still being constructed, which works because the buffer's
    // constructor does no more than store the reference.
    SkyRecordingDevice() : m_VBO(*this) {}
    DynamicVBO& GetDynamicVBO() override { return m_VBO; }
    // Undoes the encoding of SkyShaderText: a red of 0.3 times 10 is rounded to 3, so a small
    // float error cannot turn it into 2. It relies on a pass setting its colour before it draws.
    int PassTenths() const
    {
        return colorCalls.empty() ? -1 : static_cast<int>(std::lround(colorCalls.back().color[0] * 10.0f));
    }
    // Opens a new log entry. The vertices that follow are appended to the last entry, so this must
    // come before any ImmediateVertex call.
    void ImmediateBegin(int topology) override
    {
        immediateTopology = topology;
        draws.push_back(Begin(false));
    }
    // The coordinate is kept until the next call and copied into each vertex given after it, so it
    // has to be set before its vertex.
    void ImmediateTexCoordAll(float x, float y, float z) override { m_TexCoord = {x, y, z}; }
    void ImmediateVertex(float x, float y, float z) override
    {
        std::vector<float> vertex = {x, y, z};
        vertex.insert(vertex.end(), m_TexCoord.begin(), m_TexCoord.end());
        draws.back().vertices.push_back(vertex);
    }
    // Logs the call, then forwards it, so that GetWorldMatrix returns the new matrix when Begin
    // copies it.
    void SetWorldMatrix(const float matrix[16]) override
    {
        matrixCalls.push_back("world");
        QuillanTestDevice::SetWorldMatrix(matrix);
    }
    void SetProjectionMatrix(const float matrix[16]) override
    {
        matrixCalls.push_back("projection");
        QuillanTestDevice::SetProjectionMatrix(matrix);
    }

    // Starts an entry for both drawing paths. The matrices are copied rather than referred to,
    // because the sky code puts the projection back after drawing and the tests need the values in
    // force during the draw.
    SkyDraw Begin(bool chunk)
    {
        SkyDraw draw{PassTenths(), chunk, {}, {}, {}, {}};
        std::memcpy(draw.world.m_Data, GetWorldMatrix(), sizeof(draw.world.m_Data));
        std::memcpy(draw.view.m_Data, GetViewMatrix(), sizeof(draw.view.m_Data));
        std::memcpy(draw.projection.m_Data, GetProjectionMatrix(), sizeof(draw.projection.m_Data));
        return draw;
    }

    std::vector<SkyDraw> draws;
    // Order of the world and projection calls. View changes are not logged.
    std::vector<std::string> matrixCalls;
    // Topology of the latest immediate draw. The fixture's Draw does not reset it.
    int immediateTopology = -1;

private:
    RecordingDynamicVBO m_VBO;
    std::vector<float> m_TexCoord = {0, 0, 0};
};

// Turns the chunk's bytes into one float list per vertex and adds the finished entry to the
// device's log.
void RecordingDynamicVBO::DrawChunk(const VertexChannelBindings&)
{
    SkyDraw draw = m_Device.Begin(true);
    const auto* floats = reinterpret_cast<const float*>(vertices.data());
    // The stride is in bytes: a position with u and v takes 20 bytes, which makes 5 floats.
    const size_t perVertex = m_Stride / sizeof(float);
    for (uint32_t v = 0; v < m_VertexCount; ++v)
        draw.vertices.emplace_back(floats + v * perVertex, floats + (v + 1) * perVertex);
    m_Device.draws.push_back(draw);
}

// A shader of that many passes, pass i setting the colour whose red is i tenths.
std::string SkyShaderText(int passes)
{
    // The pass count is part of the name, so shaders with different counts have different names.
    std::string text = "Shader \"Test/Sky" + std::to_string(passes) + "\" { SubShader { ";
    // Pass 3 gets the red 0.300000, which PassTenths reads back as 3.
    for (int i = 0; i < passes; ++i)
        text += "Pass { Color (" + std::to_string(i / 10.0f) + ", 0, 0, 1) } ";
    return text + "} }";
}

// Copies 16 floats into a vector, so that EXPECT_EQ compares and prints contents instead of
// addresses.
std::vector<float> Values(const float* matrix) { return std::vector<float>(matrix, matrix + 16); }

// Its red of 1 reads as pass 10, beyond the highest pass index used here (6), so a draw with this
// shader could not pass for one of the sky's.
constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";

// Builds a game object with a Camera and a Skybox for each test, on top of the services they need,
// and tracks what the helpers create so that TearDown can destroy it.
class SkyboxTest : public ::testing::Test
{
protected:
    // Runs once for the suite. Classes that another suite has already registered are skipped,
    // since class registration outlives a single suite in the same program.
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        bool added = false;
        for (auto [classID, registerClassID] :
             {std::pair{Material::kClassID, &Material::RegisterClassID}, std::pair{Skybox::kClassID, &Skybox::RegisterClassID},
              std::pair{LevelGameManager::kClassID, &LevelGameManager::RegisterClassID},
              std::pair{RenderSettings::kClassID, &RenderSettings::RegisterClassID}})
        {
            if (Object::ClassIDToClassRecord(classID) == nullptr)
            {
                registerClassID();
                added = true;
            }
        }
        // Initialisation waits until the whole batch is registered, and is skipped when nothing
        // was added.
        if (added)
            Object::InitializeAllClasses();
    }
    // The order matters: classes and services come first, then the base folder, then the
    // persistent manager. The error shader needs an ID from that manager, and the camera object is
    // created last.
    void SetUp() override
    {
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        // The shader is produced under the very ID that the manager gives for this path and file
        // ID, so a lookup of that built-in resource finds the test's shader.
        const int errorID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
        NewShader(kErrorSource, errorID);
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID, Skybox::kClassID});
        m_GameObjects.push_back(gameObject);
        // Borrowed pointers: the components belong to the game object, and go when TearDown
        // destroys it.
        m_Camera = static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID));
        m_Skybox = static_cast<Skybox*>(gameObject->GetComponentExactClassID(Skybox::kClassID));
    }
    // Largely undoes SetUp backwards. The static stereo source and the render settings slot are
    // cleared first, so neither outlives the test that set it.
    void TearDown() override
    {
        Camera::SetStereoscopicOutputSource(nullptr);
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        // Newest first, so a material goes before the shader it was made with: NewSkyMaterial
        // records the shader, then the material.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        SetBaseFolder(m_SavedBaseFolder);
        UnregisterRenderingServices();
        Camera::CleanupClass();
        GameObject::CleanupClass();
    }

    // Without an ID the caller passes 0 and the object's real ID is read back for the clean-up
    // list. Reset comes before the source is set.
    Shader* NewShader(const std::string& source, int instanceID = 0)
    {
        Object* object = Object::Produce(Shader::kClassID, instanceID, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        static_cast<Shader*>(object)->SetScript(source, false);
        return static_cast<Shader*>(object);
    }
    Material* NewSkyMaterial(int passes)
    {
        Material* material = Material::CreateWithShader(NewShader(SkyShaderText(passes)), 0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }
    // Makes the settings the current manager. TearDown empties the slot before it destroys the
    // object, so the context is not left pointing at freed memory.
    RenderSettings& InstallRenderSettings()
    {
        auto* settings =
            static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        settings->Reset();
        m_Objects.push_back(settings->GetInstanceID());
        SetManagerInContext(ManagerContext::kRenderSettings, settings);
        return *settings;
    }
    // Draws the material for the camera as the render loop would: under the camera's view.
    bool Draw(Material* material)
    {
        m_Device.SetViewMatrix(m_Camera->GetWorldToCameraMatrix().GetPtr());
        // Drops what the test itself caused while preparing. A test that sets a projection first
        // would otherwise find "projection" at the front of the log instead of "world".
        m_Device.draws.clear();
        m_Device.matrixCalls.clear();
        return DrawSkyboxMaterial(material, *m_Camera);
    }

    SkyRecordingDevice m_Device;
    // Declared after the device it is given, so it is destroyed before it.
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    // IDs in order of creation. Game objects are kept apart because TearDown destroys them with a
    // different call.
    std::vector<int> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    Camera* m_Camera = nullptr;
    Skybox* m_Skybox = nullptr;
};

TEST_F(SkyboxTest, ANullMaterialDrawsNothingAndLeavesTheMatrices)
{
    EXPECT_FALSE(Draw(nullptr));
    EXPECT_TRUE(m_Device.draws.empty());
    // No matrix call at all, so the null check has to come before any matrix is set, not just
    // before the draw.
    EXPECT_TRUE(m_Device.matrixCalls.empty());
}

TEST_F(SkyboxTest, ASixPassShaderDrawsEachFaceWithItsOwnPass)
{
    ASSERT_TRUE(Draw(NewSkyMaterial(6)));
    // One draw per face, each with 4 vertices of its own, through the dynamic buffer and not
    // immediate mode.
    ASSERT_EQ(m_Device.draws.size(), 6u);
    for (int face = 0; face < 6; ++face)
    {
        const SkyDraw& draw = m_Device.draws[static_cast<size_t>(face)];
        EXPECT_TRUE(draw.chunk) << "face " << face;
        EXPECT_EQ(draw.pass, face) << "face " << face;
        ASSERT_EQ(draw.vertices.size(), 4u);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(draw.vertices[static_cast<size_t>(v)],
                      std::vector<float>(kSkyboxCubeVertices[face][v], kSkyboxCubeVertices[face][v] + 5))
                << "face " << face << " vertex " << v;
    }
    // Face 0 is the +Z face, face 5 the -Y face.
    EXPECT_EQ(m_Device.draws[0].vertices[0][2], 1.0f);
    EXPECT_EQ(m_Device.draws[5].vertices[0][1], -1.0f);
}

TEST_F(SkyboxTest, AnyOtherPassCountDrawsTheWholeCubePerPassWithPositionsAsDirections)
{
    // The counts lie on both sides of six: 5 and 7 show that the face-per-pass path needs exactly
    // six passes, not at least six.
    for (int passes : {1, 2, 5, 7})
    {
        SCOPED_TRACE(passes);
        ASSERT_TRUE(Draw(NewSkyMaterial(passes)));
        ASSERT_EQ(m_Device.draws.size(), static_cast<size_t>(passes));
        EXPECT_EQ(m_Device.immediateTopology, kPrimitiveQuads);
        for (int pass = 0; pass < passes; ++pass)
        {
            const SkyDraw& draw = m_Device.draws[static_cast<size_t>(pass)];
            EXPECT_FALSE(draw.chunk);
            EXPECT_EQ(draw.pass, pass);
            // 6 faces × 4 corners, so the full cube is sent again for each pass.
            ASSERT_EQ(draw.vertices.size(), 24u);
            for (size_t v = 0; v < 24; ++v)
            {
                // Vertex 13, for example, is corner 1 of face 3 (13 / 4 = 3, 13 % 4 = 1).
                const float* cube = kSkyboxCubeVertices[v / 4][v % 4];
                // The position appears twice because it also serves as the texture coordinate, a
                // direction from the cube's centre. The table's u and v are not used on this path.
                EXPECT_EQ(draw.vertices[v], (std::vector<float>{cube[0], cube[1], cube[2], cube[0], cube[1], cube[2]}))
                    << "vertex " << v;
            }
        }
    }
}

// A point through the matrices into view space.
Vector3f ToView(const SkyDraw& draw, const Vector3f& point)
{
    // World first, then view. The result is relative to the camera, so its length is the distance
    // from the eye.
    return draw.view.MultiplyPoint3(draw.world.MultiplyPoint3(point));
}

bool StereoOn() { return true; }

// The cube's centre lands on the view's origin wherever the camera stands; its size follows the
// far plane and the projection puts the far plane at infinity; the matrices come back after.
TEST_F(SkyboxTest, TheCubeStaysCentredOnTheCameraWhereverItMoves)
{
    Material* sky = NewSkyMaterial(1);
    m_Camera->SetNear(0.5f);
    m_Camera->SetFar(200.0f);
    Transform* transform = m_Camera->GetGameObjectPtr()->GetTransformPtr();
    transform->SetLocalEulerAngles(Vector3f(10.0f, 30.0f, 0.0f));
    // Arbitrary but distinct values, unlike any projection expected below, so both a missing
    // restore and an unwanted change would show.
    const float before[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 5, 6};
    for (const Vector3f& position : {Vector3f(0, 0, 0), Vector3f(12.0f, -3.0f, 40.0f), Vector3f(-900.0f, 5.0f, 7.0f)})
    {
        SCOPED_TRACE(position.x);
        transform->SetPosition(position);
        // Set anew in each round as the matrix that the draw has to put back.
        m_Device.SetProjectionMatrix(before);
        ASSERT_TRUE(Draw(sky));
        ASSERT_GE(m_Device.matrixCalls.size(), 2u);
        EXPECT_EQ(m_Device.matrixCalls[0], "world");
        EXPECT_EQ(m_Device.matrixCalls[1], "projection");
        EXPECT_EQ(Values(m_Device.GetProjectionMatrix()), Values(before)) << "restored after the draw";
        ASSERT_EQ(m_Device.draws.size(), 1u);
        const SkyDraw& draw = m_Device.draws[0];
        const Vector3f centre = ToView(draw, Vector3f(0, 0, 0));
        EXPECT_LT(Magnitude(centre), 1e-3f) << centre.x << " " << centre.y << " " << centre.z;
        // Each face's centre 10 x far away from the camera.
        EXPECT_NEAR(Magnitude(ToView(draw, Vector3f(0, 0, 1))), 2000.0f, 0.05f);
        EXPECT_NEAR(Magnitude(ToView(draw, Vector3f(0, -1, 0))), 2000.0f, 0.05f);
        // Used for the x and y scales alone. The depth terms checked below differ, since they
        // belong to a projection without a far plane.
        const Matrix4x4f expected = m_Camera->CalculateProjectionWithNearPlane(0.005f);
        EXPECT_FLOAT_EQ(draw.projection.Get(0, 0), expected.Get(0, 0));
        EXPECT_FLOAT_EQ(draw.projection.Get(1, 1), expected.Get(1, 1));
        // With these terms a point at distance d gets the depth 0.999999 − 0.009999995 / d. At d =
        // 0.005 that is -1, the near plane; at 2000 it is about 0.999994. It stays below 1 however
        // far the point is, so a cube ten times beyond the camera's far plane is not clipped.
        EXPECT_FLOAT_EQ(draw.projection.Get(2, 2), -0.999999f);
        EXPECT_FLOAT_EQ(draw.projection.Get(3, 2), -1.0f);
        EXPECT_FLOAT_EQ(draw.projection.Get(2, 3), -1.999999f * 0.005f);
        EXPECT_FLOAT_EQ(draw.projection.Get(3, 3), 0.0f);
    }

    // Orthographic: a square 90 degree perspective (x and y unscaled, w = -z).
    m_Camera->SetOrthographic(true);
    ASSERT_TRUE(Draw(sky));
    // Refers into the log, so it must not be used after the next Draw, which clears the entries.
    const Matrix4x4f& ortho = m_Device.draws.at(0).projection;
    EXPECT_EQ(ortho.Get(0, 0), 1.0f);
    EXPECT_EQ(ortho.Get(1, 1), 1.0f);
    EXPECT_EQ(ortho.Get(3, 2), -1.0f);
    EXPECT_EQ(ortho.Get(3, 3), 0.0f);
    EXPECT_FLOAT_EQ(ortho.Get(2, 3), -1.999999f * 0.005f);
    // Back to perspective, so the stereo part below differs from the first part in the stereo
    // source alone.
    m_Camera->SetOrthographic(false);

    // Stereo: the eyes' projections stay; the cube shrinks so its corners stay inside the far plane.
    Camera::SetStereoscopicOutputSource(&StereoOn);
    m_Device.SetProjectionMatrix(before);
    ASSERT_TRUE(Draw(sky));
    EXPECT_EQ(m_Device.matrixCalls.at(0), "world");
    // The draw itself saw the matrix set beforehand, so the sky code did not replace the
    // projection, unlike in the two cases above.
    EXPECT_EQ(Values(m_Device.draws.at(0).projection.m_Data), Values(before));
    const float corner = Magnitude(ToView(m_Device.draws[0], Vector3f(1, 1, 1)));
    // The corner of a cube scaled by s lies √3 × s away: 198 / 1.732 gives a scale of about 114,
    // against 2000 without stereo. The cube has to fit because the projection in use keeps its own
    // far plane.
    EXPECT_NEAR(corner, 200.0f * 0.99f, 1e-2f);
    EXPECT_LT(Magnitude(ToView(m_Device.draws[0], Vector3f(0, 0, 0))), 1e-3f);
}

// The camera's own enabled Skybox with a material wins; otherwise the scene's sky material; the
// sky is drawn only for the Skybox clear flag.
TEST_F(SkyboxTest, TheCameraPrefersItsEnabledSkyboxAndDrawsOnlyWhenClearingWithTheSky)
{
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), nullptr) << "no material and no render settings";
    RenderSettings& settings = InstallRenderSettings();
    // The pass counts differ on purpose: one draw would mean the scene's sky, two draws the
    // camera's own.
    Material* scene = NewSkyMaterial(1);
    Material* own = NewSkyMaterial(2);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), nullptr) << "render settings without a sky";
    settings.SetSkyboxMaterial(PPtr<Material>(scene));
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), scene) << "a Skybox without a material gives way to the scene's";
    m_Skybox->SetMaterial(own);
    EXPECT_EQ(m_Skybox->GetMaterial(), own);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), own);
    m_Skybox->SetEnabled(false);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), scene) << "a disabled Skybox";
    // Enabled again because the table below expects the two draws of the camera's own material.
    m_Skybox->SetEnabled(true);

    const struct
    {
        uint32_t clearFlags;
        size_t draws;
    } cases[] = {{kCameraClearSkybox, 2}, {kCameraClearSolidColor, 0}, {kCameraClearDepth, 0}, {kCameraClearNothing, 0}};
    for (const auto& c : cases)
    {
        m_Camera->SetClearFlags(c.clearFlags);
        // RenderSkybox is called directly here, not through the fixture's Draw, so the log has to
        // be cleared by hand.
        m_Device.draws.clear();
        m_Camera->RenderSkybox(m_Device);
        EXPECT_EQ(m_Device.draws.size(), c.draws) << "clear flags " << c.clearFlags;
    }
    // Clearing the material leaves a reference with ID 0, which is the null reference.
    m_Skybox->SetMaterial(nullptr);
    EXPECT_EQ(m_Skybox->GetMaterialPPtr().GetInstanceID(), 0);
}

TEST_F(SkyboxTest, StoredFormRoundTripsTheMaterialWithItsFlagAndRemapsIt)
{
    Material* sky = NewSkyMaterial(1);
    m_Skybox->SetMaterial(sky);
    // Disabled before writing, so the stored flag differs from a new component's default. If
    // reading skipped the flag, the object would stay enabled and the last check on it would fail.
    m_Skybox->SetEnabled(false);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*m_Skybox);
    auto* read = static_cast<Skybox*>(Object::Produce(Skybox::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read->GetInstanceID());
    EXPECT_TRUE(read->GetEnabled()) << "a new Skybox is enabled";
    EXPECT_EQ(read->GetMaterial(), nullptr);
    // The count must equal the full length: fewer bytes read would mean that the reading and
    // writing layouts disagree.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetMaterial(), sky);
    EXPECT_FALSE(read->GetEnabled());

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Skybox");
    ASSERT_FALSE(tree.m_Children.empty());
    const TypeTree& last = tree.m_Children.back();
    EXPECT_STREQ(last.m_FieldName.c_str(), "m_CustomSkybox");
    EXPECT_STREQ(last.m_TypeName.c_str(), "PPtr<Material>");
    // The mask keeps the low 12 bits. 2048 is 0x800, the highest of them, so the reference's own
    // flag is compared and the higher bits are left out.
    EXPECT_EQ(last.m_MetaFlags & 0x0FFFu, 2048u) << "beside the alignment flag the Align after it sets";
    EXPECT_NE(FindTypeTreeByPath(tree, "m_Enabled"), nullptr) << "the Behaviour part first";

    // Logs each reference it is asked about and answers 777 for any that is not null. Null stays
    // null, so an empty reference does not start pointing at something.
    struct Remapper : GenerateIDFunctor
    {
        std::vector<std::pair<int, uint32_t>> seen;
        int RemapInstanceID(int instanceID, uint32_t metaFlags) override
        {
            seen.push_back({instanceID, metaFlags});
            return instanceID == 0 ? 0 : 777;
        }
    } remapper;
    PPtrRemapTransfer remap(0, &remapper, true);
    read->RunTransfer(remap);
    ASSERT_FALSE(remapper.seen.empty());
    // The material is the last reference visited, matching its place as the last child in the type
    // tree, and it arrives with the same 2048 flag.
    EXPECT_EQ(remapper.seen.back(), (std::pair<int, uint32_t>{sky->GetInstanceID(), 2048u}));
    // Checks the ID inside the reference and does not ask for the material, since 777 is just a
    // number made up by the remapper.
    EXPECT_EQ(read->GetMaterialPPtr().GetInstanceID(), 777) << "written back";
}
} // namespace
