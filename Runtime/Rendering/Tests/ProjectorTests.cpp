// The projector: the queue it registers at, the matrices of a known pose, which renderers and
// sub-meshes a render draws (frustum, ignored layers, shaders that ignore projectors, passes) and
// when it draws nothing (no material, a replacement render, a camera that does not see it), its
// consistency repairs, and its stored form (round trip, type tree, remap, old names, damaged data
// through the read pass and the loader's repair step).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/MatrixRecordingDevice.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{

// A renderer with material slots at a pose the test sets; each draw records the sub-mesh, the
// device's world matrix and the projector built-ins as the draw saw them.
class ReceiverRenderer final : public BaseRenderer
{
public:
    // The matrices are copied by value because the device goes on to other draws; a pointer into
    // it would show the last state, not the one this draw ran with.
    struct Draw
    {
        const ReceiverRenderer* renderer;
        int subset;
        Matrix4x4f world;
        Matrix4x4f projector;
        Matrix4x4f projectorDistance;
        Matrix4x4f projectorClip;
    };

    ReceiverRenderer() : BaseRenderer(kRendererMesh) {}
    // The channel bindings are left unnamed and nothing reaches the device; a draw here is a
    // snapshot of its state. The projector must therefore have set the world matrix and its
    // built-ins before this call for the expectations to hold.
    void Render(int subsetIndex, const VertexChannelBindings&) override
    {
        GfxDevice& device = GetGfxDevice();
        Draw draw{this, subsetIndex, {}, {}, {}, {}};
        std::memcpy(draw.world.m_Data, device.GetWorldMatrix(), sizeof(draw.world.m_Data));
        const BuiltinParamValues& builtins = device.GetBuiltinParamValues();
        // 64 bytes are the 16 floats of a Matrix4x4f, the same count as sizeof(m_Data) above.
        std::memcpy(draw.projector.m_Data, builtins.GetMatrixParam(kShaderMatProjector).m, 64);
        std::memcpy(draw.projectorDistance.m_Data, builtins.GetMatrixParam(kShaderMatProjectorDistance).m, 64);
        std::memcpy(draw.projectorClip.m_Data, builtins.GetMatrixParam(kShaderMatProjectorClip).m, 64);
        // draws has to point at a vector before the first render; AddNode sets it to the fixture's
        // list, so the draws of several renderers end up in one sequence.
        draws->push_back(draw);
    }
    // The pose is what a refresh finds; the node the culling handed over may be stale.
    void UpdateTransformInfo() override
    {
        // The matrix gets here from pose at the refresh and not when pose is set. A test can thus
        // move a renderer after adding it and see whether the projection picks up the move.
        m_TransformInfo.worldMatrix = pose;
        ++refreshes;
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    // The index is not checked; it has to be below GetMaterialCount.
    PPtr<Material> GetMaterial(int index) const override { return materials[index]; }
    // The offset keeps sub-mesh and slot apart: slots 0 and 1 report 10 and 11, so a projector
    // that passed the slot number to Render would record 0 and 1 and fail the comparison.
    int GetSubsetIndex(int index) const override { return index + 10; }

    Matrix4x4f pose = Matrix4x4f::identity();
    int layer = 0;
    int refreshes = 0;
    std::vector<PPtr<Material>> materials;
    std::vector<Draw>* draws = nullptr;
};

// There is no Queue tag, which puts the shader in the geometry queue, 2000.
constexpr const char* kReceiverShader = "Shader \"Test/Receiver\" { SubShader { Pass { Color (1, 1, 1, 1) } } }";
constexpr const char* kIgnoringShader =
    "Shader \"Test/NoProjectors\" { SubShader { Tags { \"IgnoreProjector\" = \"True\" } Pass { Color (1, 1, 1, 1) } } }";
// Two passes, so a receiver slot that takes the projection is drawn twice. The draw counts in the
// tests below are multiples of that.
constexpr const char* kProjectionShader = "Shader \"Test/Projection\" { SubShader { Tags { \"Queue\" = \"Transparent\" } "
                                          "Pass { Color (0.1, 0, 0, 1) } Pass { Color (0.2, 0, 0, 1) } } }";
constexpr const char* kAlphaTestShader =
    "Shader \"Test/AlphaTest\" { SubShader { Tags { \"Queue\" = \"AlphaTest\" } Pass { Color (1, 1, 1, 1) } } }";

// The matrix is stored column by column, so elements 3, 7, 11 and 15 form its bottom row, and
// their product with (p, 1) is w. The returned x, y and z are not divided by it; a caller with a
// perspective matrix has to do that.
Vector3f Times(const Matrix4x4f& m, const Vector3f& p, float& outW)
{
    outW = m.m_Data[3] * p.x + m.m_Data[7] * p.y + m.m_Data[11] * p.z + m.m_Data[15];
    return m.MultiplyPoint3(p);
}

void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected.m_Data[i], 1e-4f) << what << " element " << i;
}

class ProjectorTest : public ::testing::Test
{
protected:
    // The class registry outlives a single suite, so a class another suite has entered is left
    // alone. InitializeAllClasses runs after the loop, once both classes are in, and is skipped
    // when there was nothing to add.
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        bool added = false;
        for (auto [classID, registerClassID] : {std::pair{Material::kClassID, &Material::RegisterClassID},
                                                std::pair{Projector::kClassID, &Projector::RegisterClassID}})
        {
            if (Object::ClassIDToClassRecord(classID) == nullptr)
            {
                registerClassID();
                added = true;
            }
        }
        if (added)
            Object::InitializeAllClasses();
    }
    // The order matters: the projector registers itself with the render manager as it is created,
    // so the manager must exist before the game objects. The device is set before them as well.
    void SetUp() override
    {
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        // This makes the recording device the one GetGfxDevice returns, which is where
        // ReceiverRenderer::Render reads its matrices.
        SetGfxDevice(&m_Device);
        GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(cameraObject);
        // One class is asked for, yet the component sits at index 1: index 0 holds a component
        // that the helper adds by itself.
        m_Camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        GetRenderManager().SetCurrentCamera(m_Camera);
        GameObject* projectorObject = CreateGameObjectWithComponentIDs("Projector", {Projector::kClassID});
        m_GameObjects.push_back(projectorObject);
        m_Projector = static_cast<Projector*>(projectorObject->GetComponentAtIndex(1));
        // No culling runs in these tests. The nodes are added by hand, and so is the mark that the
        // results can be used.
        m_Results.isValid = true;
    }
    // The game objects go first, and the projector and camera with them, so that no projector is
    // left holding a material when the materials go. The device pointer is cleared here because
    // m_Device is a member and ends with the fixture.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        // Later objects go before earlier ones, so something made from another object is gone
        // before the object it was made from.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        SetGfxDevice(nullptr);
        UnregisterRenderingServices();
        Camera::CleanupClass();
        DestroyRenderManager();
        GameObject::CleanupClass();
        Quillan::CleanupQuillanRuntime();
    }

    // A customQueue of -1 leaves the shader's own queue in force. The helper is handed m_Objects,
    // whose entries TearDown destroys, so the caller does not own the result.
    Material* NewMaterial(const char* source, int customQueue = -1)
    {
        Material* material = NewTestMaterial(m_Objects, source);
        material->SetCustomRenderQueue(customQueue);
        return material;
    }
    // A projector at (0, 5, 0) looking straight down (its +z turned onto world -y, its +y onto
    // world +z).
    void PoseLookingDown()
    {
        Transform* transform = m_Projector->GetGameObjectPtr()->GetTransformPtr();
        transform->SetPosition(Vector3f(0, 5, 0));
        transform->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi / 2));
    }
    // A renderer whose world box (half size 0.5) is centred at center, as culling hands it over.
    ReceiverRenderer& AddNode(const Vector3f& center, std::initializer_list<Material*> materials)
    {
        // Each renderer has its own allocation, so the returned reference and the pointer in the
        // node stay valid when later calls make m_Renderers grow.
        m_Renderers.push_back(std::make_unique<ReceiverRenderer>());
        ReceiverRenderer& renderer = *m_Renderers.back();
        renderer.draws = &m_Draws;
        renderer.pose.SetTranslate(center);
        // A null entry becomes a link with ID 0. The slot still counts in GetMaterialCount, which
        // is how a test gets a renderer with an unfilled slot.
        for (Material* material : materials)
            renderer.materials.push_back(PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0));
        VisibleNode& node = m_Results.nodes.emplace_back();
        // The box is fixed here. A test that changes pose afterwards moves the drawn matrix but
        // not the box that the frustum is tested against.
        node.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        node.renderer = &renderer;
        return renderer;
    }
    // The result keeps the order of the draws, so a comparison checks the pass and slot order
    // along with the count. Null takes the draws of all renderers.
    std::vector<int> DrawnSubsets(const ReceiverRenderer* renderer = nullptr) const
    {
        std::vector<int> subsets;
        for (const ReceiverRenderer::Draw& draw : m_Draws)
            if (renderer == nullptr || draw.renderer == renderer)
                subsets.push_back(draw.subset);
        return subsets;
    }
    // The queues the projector is registered at.
    std::vector<int> RegisteredQueues() const
    {
        std::vector<int> queues;
        for (const auto& [queue, renderable] : GetRenderManager().GetCameraRenderables())
            if (renderable == m_Projector)
                queues.push_back(queue);
        return queues;
    }
    // The queue is chosen when the projector is added to the render manager. SetMaterial alone
    // does not move it, so a test that changes the material calls this before it looks at the
    // queue.
    void ReAdd()
    {
        m_Projector->SetEnabled(false);
        m_Projector->SetEnabled(true);
    }

    MatrixRecordingDevice m_Device;
    Camera* m_Camera = nullptr;
    // Not owned: it belongs to its game object in m_GameObjects. A test that destroys it earlier
    // sets this to null.
    Projector* m_Projector = nullptr;
    CullResults m_Results;
    std::vector<std::unique_ptr<ReceiverRenderer>> m_Renderers;
    std::vector<ReceiverRenderer::Draw> m_Draws;
    std::vector<GameObject*> m_GameObjects;
    // Instance IDs of the objects that hang on no game object: materials, shaders and the
    // projectors that tests produce themselves.
    std::vector<int> m_Objects;
};

TEST_F(ProjectorTest, RegistersOnceAtItsMaterialsQueueWithGeometryAndNoneMovedAfterTheOpaquePart)
{
    EXPECT_EQ(RegisteredQueues(), std::vector<int>{2501}) << "no material";
    const struct
    {
        const char* shader;
        int customQueue;
        int queue;
    } cases[] = {
        {kReceiverShader, -1, 2501},  // the shader's geometry queue, 2000
        {kReceiverShader, 2000, 2501}, // a custom 2000 too
        {kReceiverShader, 1999, 1999},   {kReceiverShader, 2001, 2001},
        {kAlphaTestShader, -1, 2450},    {kProjectionShader, -1, 3000},
    };
    // The expected values show that a queue of exactly 2000 is moved, to 2501, while its
    // neighbours 1999 and 2001 stay. The last case leaves the projector at 3000, which the check
    // after the loop builds on.
    for (const auto& c : cases)
    {
        m_Projector->SetMaterial(NewMaterial(c.shader, c.customQueue));
        ReAdd();
        EXPECT_EQ(RegisteredQueues(), std::vector<int>{c.queue}) << c.shader << " custom " << c.customQueue;
    }
    // A new material leaves the registration where it is until the projector is added again.
    m_Projector->SetMaterial(nullptr);
    EXPECT_EQ(RegisteredQueues(), std::vector<int>{3000});
    m_Projector->SetEnabled(false);
    EXPECT_TRUE(RegisteredQueues().empty());
    m_Projector->SetEnabled(true);
    EXPECT_EQ(RegisteredQueues(), std::vector<int>{2501});
    // A destroyed projector leaves no dangling renderable behind.
    DestroyObjectChecked(m_Projector);
    // The pointer is stale from here on; the next check asks for an empty list instead of
    // searching for this projector.
    m_Projector = nullptr;
    EXPECT_TRUE(GetRenderManager().GetCameraRenderables().empty());
}

TEST_F(ProjectorTest, TheMatricesMapAKnownPoseIntoTextureDepthAndClipSpace)
{
    PoseLookingDown();
    // Near 1 and far 11 give a range of 10, so a point at depth 5 yields different values in the
    // two depth matrices: 5 / 11, about 0.4545, for the distance and (5 - 1) / 10 = 0.4 for the
    // clip. Mixed-up matrices would show.
    m_Projector->SetNearClipPlane(1.0f);
    m_Projector->SetFarClipPlane(11.0f);
    m_Projector->SetFieldOfView(90.0f);
    // Points on the ground (y 0), 5 below the projector, and what each matrix makes of them:
    // perspective u = 0.5 + 0.5 x / 5, v = 0.5 + 0.5 z / 5 (a 90 degree frustum is as wide as it
    // is deep); orthographic size 2, aspect 2: u = 0.5 + 0.5 x / 4, v = 0.5 + 0.5 z / 2.
    const struct
    {
        bool orthographic;
        float aspect;
        Vector3f world;
        // These are the coordinates after the division by w. For the last case, x -2 and z -1 give
        // u = 0.5 + 0.5 * -2 / 4 = 0.25 and v = 0.5 + 0.5 * -1 / 2 = 0.25; the size is thus half
        // the height, and the aspect widens it to 4 across.
        float u, v;
    } cases[] = {
        {false, 1.0f, Vector3f(0, 0, 0), 0.5f, 0.5f},
        {false, 1.0f, Vector3f(5, 0, 0), 1.0f, 0.5f},
        {false, 1.0f, Vector3f(-2.5f, 0, 5), 0.25f, 1.0f},
        {true, 2.0f, Vector3f(4, 0, 0), 1.0f, 0.5f},
        {true, 2.0f, Vector3f(-2, 0, -1), 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.orthographic ? "orthographic" : "perspective") << " at " << c.world.x
                                        << ", " << c.world.z);
        // One projector serves all the cases, so the projection kind and aspect are set anew for
        // each.
        m_Projector->SetOrthographic(c.orthographic);
        m_Projector->SetOrthographicSize(2.0f);
        m_Projector->SetAspectRatio(c.aspect);
        ProjectorMatrices matrices;
        // Without a material the matrices are still filled in; they depend on the pose and the
        // projection alone. The material's part is checked after the loop.
        m_Projector->SetupProjectorMatrices(nullptr, matrices);
        float w = 0.0f;
        const Vector3f texture = Times(matrices.textureMatrix, c.world, w);
        // A perspective w that is zero or negative belongs to a point level with the projector or
        // behind it, for which the divided coordinates mean nothing.
        ASSERT_GT(w, 0.0f);
        EXPECT_NEAR(texture.x / w, c.u, 1e-5f);
        EXPECT_NEAR(texture.y / w, c.v, 1e-5f);
        // The distance and clip values are taken from x undivided, as they are linear in depth for
        // both kinds of projection. The call overwrites w, so the texture coordinates must be
        // divided before it.
        EXPECT_NEAR(Times(matrices.distanceMatrix, c.world, w).x, 5.0f / 11.0f, 1e-5f) << "view depth over far";
        EXPECT_NEAR(Times(matrices.clipMatrix, c.world, w).x, 0.4f, 1e-5f) << "(5 - near) / (far - near)";
        // The clip space of the frustum: depth -1 at the near plane and 1 at the far plane.
        for (const auto& [depth, ndc] : {std::pair{1.0f, -1.0f}, std::pair{11.0f, 1.0f}})
        {
            // The projector is at y 5 looking down, so depth 1 is y 4 and depth 11 is y -6. At the
            // near plane x may lie outside the frustum, which does not matter as z / w alone is
            // compared.
            const Vector3f clip = Times(matrices.worldToClip, Vector3f(c.world.x, 5.0f - depth, c.world.z), w);
            EXPECT_NEAR(clip.z / w, ndc, 1e-4f) << "at depth " << depth;
        }
    }
    // The material's part: its shader and the pass count of the active subshader.
    Material* material = NewMaterial(kProjectionShader);
    ProjectorMatrices matrices;
    m_Projector->SetupProjectorMatrices(material, matrices);
    EXPECT_EQ(matrices.material, material);
    EXPECT_EQ(matrices.shader, material->GetShader());
    EXPECT_EQ(matrices.passCount, 2);
}

TEST_F(ProjectorTest, ARenderDrawsTheNodesInItsFrustumPerPassAndSlotWithObjectSpaceMatrices)
{
    PoseLookingDown();
    // With the field of view at its reset value of 60 degrees, the frustum reaches 5 * tan 30,
    // about 2.9, to each side on the ground at depth 5. The nodes at x 1 and x -1 are well inside,
    // the one at x 30 far out, and y -40 is depth 45 against a far plane of 20.
    m_Projector->SetFarClipPlane(20.0f);
    m_Projector->SetMaterial(NewMaterial(kProjectionShader));
    Material* receiver = NewMaterial(kReceiverShader);
    Material* ignoring = NewMaterial(kIgnoringShader);
    ReceiverRenderer& below = AddNode(Vector3f(1, 0, 1), {receiver, nullptr});
    ReceiverRenderer& mixed = AddNode(Vector3f(-1, 0, 0), {ignoring, receiver, ignoring});
    ReceiverRenderer& aside = AddNode(Vector3f(30, 0, 0), {receiver});    // outside the 60 degree cone
    ReceiverRenderer& above = AddNode(Vector3f(0, 7, 0), {receiver});     // behind the projector
    ReceiverRenderer& beyond = AddNode(Vector3f(0, -40, 0), {receiver});  // past the far plane
    // This node is inside the frustum, so its layer is the one thing that can keep it from being
    // drawn.
    ReceiverRenderer& ignoredLayer = AddNode(Vector3f(0, 0, -1), {receiver});
    ignoredLayer.layer = 8;
    // The mask has one bit for each layer number: bit 8 leaves out layer 8, while the other
    // renderers stay on layer 0.
    m_Projector->SetIgnoreLayers(1u << 8);
    // The node's copy is stale: the projection follows the refreshed renderer.
    below.pose.SetTranslate(Vector3f(1, 0.25f, 1));

    const Matrix4x4f view = Matrix4x4f::identity();
    Matrix4x4f world;
    // No node stands at (9, 9, 9), so a world matrix left over from the last draw cannot pass for
    // the one put back.
    world.SetTranslate(Vector3f(9, 9, 9));
    m_Device.SetViewMatrix(view.GetPtr());
    m_Device.SetWorldMatrix(world.GetPtr());
    m_Projector->Render(m_Results);

    // Each pass draws every slot of a node before the next pass; a slot whose shader ignores
    // projectors draws nothing, a slot without a material draws.
    EXPECT_EQ(DrawnSubsets(&below), (std::vector<int>{10, 11, 10, 11}));
    EXPECT_EQ(DrawnSubsets(&mixed), (std::vector<int>{11, 11}));
    for (const ReceiverRenderer* skipped : {&aside, &above, &beyond, &ignoredLayer})
        EXPECT_TRUE(DrawnSubsets(skipped).empty()) << "subset count " << DrawnSubsets(skipped).size();
    // Two slots times two passes for the first node and one slot times two passes for the second:
    // 4 + 2.
    EXPECT_EQ(m_Draws.size(), 6u);
    // The transform is refreshed once per render although this node is drawn four times.
    EXPECT_EQ(below.refreshes, 1);

    ProjectorMatrices matrices;
    m_Projector->SetupProjectorMatrices(nullptr, matrices);
    for (const ReceiverRenderer::Draw& draw : m_Draws)
    {
        const Matrix4x4f& pose = draw.renderer->pose;
        ExpectMatrixNear(draw.world, pose, "world");
        // The pose is on the right: a point goes from object to world space first and from there
        // into the projector's space. The shader can then use object-space positions directly.
        ExpectMatrixNear(draw.projector, matrices.textureMatrix * pose, "_Projector");
        ExpectMatrixNear(draw.projectorDistance, matrices.distanceMatrix * pose, "_ProjectorDistance");
        ExpectMatrixNear(draw.projectorClip, matrices.clipMatrix * pose, "_ProjectorClip");
    }
    // The object-space matrix maps the renderer's own origin where the world matrix maps its
    // world position: (1, 0.25, 1) is 4.75 below the projector.
    float w = 0.0f;
    // The first draw belongs to the first node added. At y 0, where that node was added, the value
    // would be 5 / 20 = 0.25 and not 0.2375, so this fails if the later move is missed.
    EXPECT_NEAR(Times(m_Draws[0].projectorDistance, Vector3f(0, 0, 0), w).x, 4.75f / 20.0f, 1e-5f);
    Matrix4x4f viewAfter;
    std::memcpy(viewAfter.m_Data, m_Device.GetViewMatrix(), 64);
    ExpectMatrixNear(viewAfter, view, "view put back");
    Matrix4x4f after;
    std::memcpy(after.m_Data, m_Device.GetWorldMatrix(), 64);
    ExpectMatrixNear(after, world, "world put back");
}

TEST_F(ProjectorTest, NothingIsDrawnWithoutAMaterialInAReplacementRenderOrForACameraThatDoesNotSeeIt)
{
    PoseLookingDown();
    Material* projection = NewMaterial(kProjectionShader);
    Shader* replacement = NewTestShader(m_Objects, kReceiverShader);
    AddNode(Vector3f(0, 0, 0), {NewMaterial(kReceiverShader)});
    // The camera's culling mask is tested against the layer of the projector's own game object;
    // the receiver stays on layer 0, which the mask of the first case does not contain.
    m_Projector->GetGameObjectPtr()->SetLayer(4);
    const struct
    {
        const char* what;
        bool material;
        Shader* replacementShader;
        uint32_t cullingMask;
        bool hasCamera;
        // The first case draws one slot in two passes, hence 2. It is the control: without it, the
        // zeros of the others could come from a setup that never draws.
        size_t draws;
    } cases[] = {
        {"the case that draws", true, nullptr, 1u << 4, true, 2},
        {"no material", false, nullptr, 1u << 4, true, 0},
        {"a replacement render (depth textures)", true, replacement, 1u << 4, true, 0},
        {"the camera's mask without the projector's layer", true, nullptr, ~(1u << 4), true, 0},
        {"no current camera", true, nullptr, 1u << 4, false, 0},
    };
    for (const auto& c : cases)
    {
        // Each case sets all the inputs again, so the one thing that differs from the first case
        // is what its name says.
        m_Draws.clear();
        m_Projector->SetMaterial(c.material ? projection : nullptr);
        m_Results.replacementShader = c.replacementShader;
        m_Camera->SetCullingMask(c.cullingMask);
        GetRenderManager().SetCurrentCamera(c.hasCamera ? m_Camera : nullptr);
        m_Projector->RenderRenderable(m_Results);
        EXPECT_EQ(m_Draws.size(), c.draws) << c.what;
    }
}

TEST_F(ProjectorTest, TheConsistencyCheckKeepsTheFrustumDrawable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Near and far have to be at least 0.01 apart. An orthographic far may lie below near and
    // keeps its side: 1.995 against 2 becomes 1.99, while equal planes are opened upwards to 1.01.
    // A perspective near is raised to 0.01 at least, and far must lie beyond it: 0.5 and 0.2
    // become 0.5 and 0.51.
    const struct
    {
        bool orthographic;
        float near, far, fieldOfView, aspect, size;
        // Field of view, aspect and size are kept 1e-8 or more away from zero, with their sign: 0
        // becomes 1e-8 and -1e-9 becomes -1e-8. Larger negative values such as -2e-8 or a size of
        // -5 pass as they are.
        float wantNear, wantFar, wantFieldOfView, wantAspect, wantSize;
        // A report is expected for values that are no number, which fall back to the reset values
        // (near 0.1, field of view 60). Moving a finite value into range is silent.
        bool reported;
    } cases[] = {
        {true, 1.0f, 1.0f, 60, 1, 10, 1.0f, 1.01f, 60, 1, 10, false},
        {true, 2.0f, 1.995f, 60, 1, 10, 2.0f, 1.99f, 60, 1, 10, false}, // far just below near
        {true, -3.0f, 5.0f, 60, 1, 10, -3.0f, 5.0f, 60, 1, 10, false},  // a negative near is fine
        {false, 0.0f, 0.005f, 60, 1, 10, 0.01f, 0.02f, 60, 1, 10, false},
        {false, 0.5f, 0.2f, 60, 1, 10, 0.5f, 0.51f, 60, 1, 10, false},
        {false, 0.1f, 100, 0, -1e-9f, 1e-9f, 0.1f, 100, 1e-8f, -1e-8f, 1e-8f, false},
        {false, 0.1f, 100, -2e-8f, 3, -5, 0.1f, 100, -2e-8f, 3, -5, false},
        {false, nan, 100, nan, 1, 10, 0.1f, 100, 60, 1, 10, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.orthographic ? "orthographic" : "perspective") << " near " << c.near
                                        << " far " << c.far << " fov " << c.fieldOfView);
        m_Projector->SetOrthographic(c.orthographic);
        m_Projector->SetNearClipPlane(c.near);
        m_Projector->SetFarClipPlane(c.far);
        m_Projector->SetFieldOfView(c.fieldOfView);
        m_Projector->SetAspectRatio(c.aspect);
        m_Projector->SetOrthographicSize(c.size);
        // The capture starts after the setters, so what it holds comes from the check.
        CapturedReports reports;
        m_Projector->CheckConsistency();
        EXPECT_FLOAT_EQ(m_Projector->GetNearClipPlane(), c.wantNear);
        EXPECT_FLOAT_EQ(m_Projector->GetFarClipPlane(), c.wantFar);
        EXPECT_FLOAT_EQ(m_Projector->GetFieldOfView(), c.wantFieldOfView);
        EXPECT_FLOAT_EQ(m_Projector->GetAspectRatio(), c.wantAspect);
        EXPECT_FLOAT_EQ(m_Projector->GetOrthographicSize(), c.wantSize);
        EXPECT_EQ(reports.Contains("is not a finite number"), c.reported) << reports.Text();
    }
    // A reset projector passes the check unchanged.
    m_Projector->Reset();
    m_Projector->CheckConsistency();
    EXPECT_FLOAT_EQ(m_Projector->GetNearClipPlane(), 0.1f);
    EXPECT_FLOAT_EQ(m_Projector->GetFarClipPlane(), 100.0f);
    EXPECT_FLOAT_EQ(m_Projector->GetFieldOfView(), 60.0f);
    EXPECT_FLOAT_EQ(m_Projector->GetAspectRatio(), 1.0f);
    EXPECT_FALSE(m_Projector->GetOrthographic());
    EXPECT_FLOAT_EQ(m_Projector->GetOrthographicSize(), 10.0f);
    EXPECT_EQ(m_Projector->GetIgnoreLayers(), 0u);
}

TEST_F(ProjectorTest, StoredFormRoundTripsWithItsTypeTreeRemapAndOldNames)
{
    Material* material = NewMaterial(kProjectionShader);
    // Each value differs from the one a reset gives, so a field that is not stored or not read
    // back shows up as its default.
    m_Projector->SetNearClipPlane(0.5f);
    m_Projector->SetFarClipPlane(40.0f);
    m_Projector->SetFieldOfView(35.0f);
    m_Projector->SetAspectRatio(1.5f);
    m_Projector->SetOrthographic(true);
    m_Projector->SetOrthographicSize(3.0f);
    m_Projector->SetIgnoreLayers(0x104u);
    m_Projector->SetMaterial(material);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*m_Projector);

    auto* read = static_cast<Projector*>(Object::Produce(Projector::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // No game object lists this projector among its components, so it has to be destroyed through
    // m_Objects.
    m_Objects.push_back(read->GetInstanceID());
    // The read has to consume exactly what was written; a field that is missing or of another size
    // on one side shows here even if the values happen to agree.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetNearClipPlane(), 0.5f);
    EXPECT_EQ(read->GetFarClipPlane(), 40.0f);
    EXPECT_EQ(read->GetFieldOfView(), 35.0f);
    EXPECT_EQ(read->GetAspectRatio(), 1.5f);
    EXPECT_TRUE(read->GetOrthographic());
    EXPECT_EQ(read->GetOrthographicSize(), 3.0f);
    EXPECT_EQ(read->GetIgnoreLayers(), 0x104u);
    // The link is stored as an instance ID, so it leads back to the same live material and not to
    // a copy.
    EXPECT_EQ(read->GetMaterial(), material);

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Projector");
    EXPECT_EQ(tree.m_Version, 2);
    const std::vector<std::string> projectorFields = {"m_NearClipPlane", "m_FarClipPlane",     "m_FieldOfView",
                                                      "m_AspectRatio",   "m_Orthographic",     "m_OrthographicSize",
                                                      "m_Material",      "m_IgnoreLayers"};
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    // The base class's fields come first and their number is left open; the last eight are
    // compared. This check keeps the iterator below from going before the start of names.
    ASSERT_GE(names.size(), projectorFields.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(projectorFields.size()), names.end()),
              projectorFields);
    const struct
    {
        const char* path;
        const char* type;
        uint32_t flags;
    } fields[] = {
        {"m_NearClipPlane", "float", 0x800}, {"m_FarClipPlane", "float", 0x800},       {"m_FieldOfView", "float", 0x800},
        {"m_AspectRatio", "float", 0},       {"m_Orthographic", "bool", 0},            {"m_OrthographicSize", "float", 0},
        {"m_Material", "PPtr<Material>", 0x800}, {"m_IgnoreLayers", "BitField", 0},
    };
    for (const auto& f : fields)
    {
        const TypeTree* field = FindTypeTreeByPath(tree, f.path);
        ASSERT_NE(field, nullptr) << f.path;
        EXPECT_STREQ(field->m_TypeName.c_str(), f.type) << f.path;
        // One flag bit is compared, and whatever else is set on a field is ignored.
        EXPECT_EQ(field->m_MetaFlags & 0x800u, f.flags) << f.path;
    }
    // The bool takes one byte and a float follows. The padding puts the later fields back on
    // 4-byte offsets, which FieldOffset relies on.
    EXPECT_NE(FindTypeTreeByPath(tree, "m_Orthographic")->m_MetaFlags & kMetaAlignAfter, 0u) << "aligned after the bool";

    // Returning each ID unchanged makes the transfer a plain visit: the projector's links stay as
    // they are and seen lists them in order.
    struct Remapper : GenerateIDFunctor
    {
        std::vector<int> seen;
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID;
        }
    } remapper;
    PPtrRemapTransfer remap(0, &remapper, true);
    read->RunTransfer(remap);
    ASSERT_FALSE(remapper.seen.empty());
    // The material comes last because the one field after it, m_IgnoreLayers, holds no link.
    EXPECT_EQ(remapper.seen.back(), material->GetInstanceID());

    // The class registration enters the old names (repeated here: an earlier test of the program
    // may have emptied the tables; the class record stays as it is).
    CreateNameConversionRegistry();
    Projector::RegisterClass();
    for (const auto& [newName, oldName] :
         {std::pair{"m_Orthographic", "m_IsOrthoGraphic"}, std::pair{"m_OrthographicSize", "m_OrthoGraphicSize"}})
    {
        const NameConversionOldNames* oldNames = GetFieldNameConversions("Projector", newName);
        ASSERT_NE(oldNames, nullptr) << newName;
        EXPECT_EQ(oldNames->count(oldName), 1u) << newName;
    }
}

// The first byte at which two writes differ, rounded down to its 4-byte field.
size_t FieldOffset(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // For a far plane of 5 and 6 the little-endian bytes are 00 00 A0 40 and 00 00 C0 40: they
    // first differ at the field's third byte, and rounding down finds its start. The writes must
    // differ in one field; equal ones give their rounded length, which is no field.
    size_t offset = 0;
    while (offset < a.size() && offset < b.size() && a[offset] == b[offset])
        ++offset;
    return offset & ~size_t(3);
}

TEST_F(ProjectorTest, DamagedStoredProjectorsLoadThroughTheReadPassAndAreRepairedByTheLoadersCheck)
{
    // A projector without game object, so that the ones read from its data belong to none either.
    auto* standalone = static_cast<Projector*>(Object::Produce(Projector::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(standalone->GetInstanceID());
    standalone->Reset();
    standalone->SetOrthographic(true);
    standalone->SetNearClipPlane(1.0f);
    standalone->SetFarClipPlane(5.0f);
    Material* material = NewMaterial(kProjectionShader);
    standalone->SetMaterial(material);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*standalone);
    // Where each field lies: a second write with the field changed.
    standalone->SetFarClipPlane(6.0f);
    const size_t farAt = FieldOffset(bytes, WriteObjectBytes(*standalone));
    // Each change is undone before the next, so that the following write differs from bytes in a
    // single field.
    standalone->SetFarClipPlane(5.0f);
    standalone->SetFieldOfView(61.0f);
    const size_t fieldOfViewAt = FieldOffset(bytes, WriteObjectBytes(*standalone));
    standalone->SetFieldOfView(60.0f);
    standalone->SetMaterial(nullptr);
    const size_t materialAt = FieldOffset(bytes, WriteObjectBytes(*standalone));
    // At least one more field must follow the link, which also rules out that the two writes were
    // equal.
    ASSERT_LT(materialAt + 4, bytes.size());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        size_t offset;
        float value;
        float wantFar, wantFieldOfView;
        bool reported;
    } cases[] = {
        {"the far plane on the near plane", farAt, 1.0f, 1.01f, 60.0f, false},
        {"the field of view no number", fieldOfViewAt, nan, 5.0f, 60.0f, true},
        {"the field of view zero", fieldOfViewAt, 0.0f, 5.0f, 1e-8f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the damage does not add up and bytes stays the
        // reference for the next one.
        dynamic_array<uint8_t> damaged(bytes);
        std::memcpy(damaged.data() + c.offset, &c.value, 4);
        auto* read = static_cast<Projector*>(Object::Produce(Projector::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read->GetInstanceID());
        ASSERT_EQ(ReadObjectBytes(*read, damaged), damaged.size());
        CapturedReports reports;
        // The capture begins after the read, so the expected report has to come from this step.
        // The data is orthographic with near at 1, so a far plane of 1 becomes 1.01 by the same
        // rule as in the consistency test.
        AwakeAfterLoadQueue::CheckConsistencyOfSceneObject(*read);
        EXPECT_FLOAT_EQ(read->GetFarClipPlane(), c.wantFar);
        EXPECT_FLOAT_EQ(read->GetFieldOfView(), c.wantFieldOfView);
        EXPECT_EQ(reports.Contains("the field of view is not a finite number"), c.reported) << reports.Text();
        EXPECT_EQ(read->GetMaterial(), material) << "the other fields as stored";
    }

    // The material's link damaged to name no object, in the data of the projector on its game
    // object (read back into it, so its game-object link stays): it has no material, registers
    // after the opaque part and draws nothing.
    m_Projector->SetMaterial(material);
    dynamic_array<uint8_t> unlinked = WriteObjectBytes(*m_Projector);
    // The two writes can differ in length ahead of the link, so its place is counted from the end,
    // where both hold the same fields. Say the first write has 60 bytes with the link at 52: it
    // then starts 8 bytes before the end in either.
    const size_t linkAt = unlinked.size() - (bytes.size() - materialAt);
    int32_t stored = 0;
    std::memcpy(&stored, unlinked.data() + linkAt, 4);
    ASSERT_EQ(stored, material->GetInstanceID()) << "the link's place";
    const int32_t nothing = 987654320;
    // The number serves only as long as no object has it, so that is checked before use.
    ASSERT_EQ(Object::IDToPointer(nothing), nullptr);
    std::memcpy(unlinked.data() + linkAt, &nothing, 4);
    ASSERT_EQ(ReadObjectBytes(*m_Projector, unlinked), unlinked.size());
    AwakeAfterLoadQueue::CheckConsistencyOfSceneObject(*m_Projector);
    EXPECT_EQ(m_Projector->GetMaterial(), nullptr);
    // Reading new data leaves the registration where it was; adding the projector again picks the
    // queue for a projector without a material.
    ReAdd();
    EXPECT_EQ(RegisteredQueues(), std::vector<int>{2501});
    // With a receiver in the results, the empty draw list speaks for the missing material and not
    // for an empty node list.
    AddNode(Vector3f(0, 0, 0), {NewMaterial(kReceiverShader)});
    m_Projector->Render(m_Results);
    EXPECT_TRUE(m_Draws.empty());
}
} // namespace

// The box of a projector's frustum bounds the scissor its receivers are drawn under: an
// orthographic projector 2 units wide looking down from y 3 over 10 units sees x and z from -1 to
// 1 and y from 3 down to -7; a matrix that cannot be inverted bounds nothing.
TEST(ProjectorFrustumBounds, TheBoxOfTheFrustumTheProjectorSees)
{
    Matrix4x4f projection;
    projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    Matrix4x4f view; // looking down -Y from (0, 3, 0): world to the projector's eye space
    // The eye looks along its -z here, so the quarter turn is negative, opposite to
    // PoseLookingDown, where the projector looks along +z. It takes (0, 0, -1) to (0, -1, 0). The
    // inverse of the pose then maps world space into the eye's space.
    view.SetTRInverse(Vector3f(0.0f, 3.0f, 0.0f), AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), -1.5707964f));
    Vector3f lo, hi;
    // The product maps world to clip space. The box comes from going the other way, so y runs from
    // 3 at depth 0 to 3 - 10 = -7 at the far plane.
    ASSERT_TRUE(GetProjectorFrustumBounds(projection * view, lo, hi));
    EXPECT_NEAR(lo.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hi.x, 1.0f, 1e-4f);
    EXPECT_NEAR(lo.y, -7.0f, 1e-4f);
    EXPECT_NEAR(hi.y, 3.0f, 1e-4f);
    EXPECT_NEAR(lo.z, -1.0f, 1e-4f);
    EXPECT_NEAR(hi.z, 1.0f, 1e-4f);
    Matrix4x4f flat;
    // A scale of 0 in y flattens space onto a plane, so the matrix has no inverse. lo and hi still
    // hold the box from above and are not looked at again; the return value is what counts.
    flat.SetScale(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(GetProjectorFrustumBounds(flat, lo, hi));
}
