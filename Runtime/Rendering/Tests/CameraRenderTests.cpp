// The render manager's camera lists and loop (order, off-screen targets, changes made during the
// loop, the current camera), its renderables and OnRenderObject list, and the per-camera render:
// messages, the built-in camera values, clears, standalone and stereo renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderTextureServices.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/MatrixRecordingDevice.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

// Culls the camera as a script's one-off render does (even when it is disabled), with the
// replacement shader when one is given, and renders it with those results.

namespace
{
// What the cameras' "OnPreRender" / "OnPostRender" handlers do in a test.
std::function<void(Camera&, const char*)> g_OnCameraMessage;

// Passes the message on to the running test's callback together with its name, so one callback can
// tell both messages apart. With no callback set the message is ignored.
void OnPreRender(Object* receiver, int, MessageData&)
{
    if (g_OnCameraMessage)
        g_OnCameraMessage(*static_cast<Camera*>(receiver), "OnPreRender");
}
// The callback may destroy the receiver, as one test does, so the receiver must not be touched
// after the call.
void OnPostRender(Object* receiver, int, MessageData&)
{
    if (g_OnCameraMessage)
        g_OnCameraMessage(*static_cast<Camera*>(receiver), "OnPostRender");
}

// Gives each test a render manager with a 200 x 100 window, a recording device and handlers for
// the two camera messages. No real render loop runs: the render manager is handed a function that
// notes the camera's instance ID in m_Rendered, and some tests put their own function in its
// place. Cameras and objects made through the helpers belong to the fixture, which destroys them
// in TearDown and then checks that the number of loaded objects is back where it began.
class CameraRenderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureCameraTestClassesRegistered(); }
    void SetUp() override
    {
        // Taken before anything is created, so that the comparison at the end of TearDown covers
        // whatever the set-up and the test make.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        // The handlers go in after the registry exists and the camera class is initialised, and
        // before InitializeMessageHandlers finishes the set-up of the registry.
        RegisterMessageHandler(Camera::kClassID, kPreRender, &OnPreRender, kMessageParameterNone);
        RegisterMessageHandler(Camera::kClassID, kPostRender, &OnPostRender, kMessageParameterNone);
        InitializeMessageHandlers();
        // The expected pixel rects in the tests below are parts of this window; a normalized width
        // of 0.5, for example, is 100 pixels.
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
        SetGfxDevice(&m_Device);
        // Each camera rendered (in place of a render loop) is recorded.
        GetRenderManager().SetCameraRenderFunction(
            [](Camera& camera, const CullResults&, void* user) { static_cast<CameraRenderTest*>(user)->m_Rendered.push_back(camera.GetInstanceID()); },
            this);
    }
    void TearDown() override
    {
        // The callback usually holds references to locals of the finished test, so it is dropped
        // before the destruction below can send any message.
        g_OnCameraMessage = nullptr;
        // Game objects go first, taking their cameras with them, and the textures and shaders
        // those cameras may refer to follow. The device and the render manager are taken down only
        // after that.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        if (m_Time != nullptr)
        {
            // The context entry is cleared before the object is destroyed, so no lookup can return
            // a dead time manager.
            SetManagerInContext(ManagerContext::kTimeManager, nullptr);
            Object::DestroySingleObject(m_Time);
        }
        SetGfxDevice(nullptr);
        DestroyRenderManager();
        UnregisterRenderingServices();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // Makes a camera on a game object of its own. The reference is valid until TearDown destroys
    // that object, or until the test does; a test that destroys one itself must also take it out
    // of m_GameObjects.
    Camera& NewCamera(float depth = 0.0f)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        // Index 1, although the camera is the only component asked for: it does not sit in the
        // first slot of the new object.
        Camera* camera = static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        camera->SetDepth(depth);
        return *camera;
    }
    // The returned pointer holds just the instance ID. The texture itself is owned by m_Objects,
    // so it stays alive until TearDown even when no camera refers to it any more.
    PPtr<RenderTexture> NewRenderTexture()
    {
        m_Objects.push_back(NewTestRenderTexture());
        PPtr<RenderTexture> texture;
        texture.SetInstanceID(m_Objects.back()->GetInstanceID());
        return texture;
    }
    // Made on first use, so tests that never ask for the time run without a time manager in the
    // context. Later calls return the same object.
    TimeManager& Time()
    {
        if (m_Time == nullptr)
        {
            m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        }
        return *m_Time;
    }
    // Turns an expected order of cameras into instance IDs, the form in which the render manager's
    // lists and m_Rendered are compared.
    static std::vector<int> IDs(std::initializer_list<const Camera*> cameras)
    {
        std::vector<int> ids;
        for (const Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }

    MatrixRecordingDevice m_Device;
    std::vector<int> m_Rendered;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    TimeManager* m_Time = nullptr;
    int m_ObjectCountAtStart = 0;
};

// --- The camera lists ---------------------------------------------------------------------------------

TEST_F(CameraRenderTest, CamerasRenderOffscreenFirstThenOnScreenEachInDepthOrderAndTargetChangesMoveThemAfterTheLoop)
{
    Camera& first = NewCamera(0.0f);
    Camera& second = NewCamera(-1.0f);
    Camera& third = NewCamera(0.0f);
    GetRenderManager().RenderCameras();
    EXPECT_EQ(m_Rendered, IDs({&second, &first, &third})) << "ascending depth, equal depths in the order added";

    // A camera given a render texture as target moves to the off-screen list at once outside the
    // loop, and only after the loop when the change is made inside it.
    const PPtr<RenderTexture> texture = NewRenderTexture();
    Camera& offscreen = NewCamera(5.0f);
    offscreen.SetTargetTexture(texture);
    EXPECT_EQ(GetRenderManager().GetOffscreenCameraIDs(), IDs({&offscreen}));
    // The callback fires during RenderCameras, after the off-screen pass is over. The first camera
    // therefore still renders once in its on-screen place, between the second and the third, and
    // is found in the off-screen list only when the loop has ended.
    g_OnCameraMessage = [&](Camera& camera, const char* message) {
        if (&camera == &first && std::string(message) == "OnPreRender")
            first.SetTargetTexture(texture);
    };
    m_Rendered.clear();
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderCameras();
    EXPECT_EQ(m_Rendered, IDs({&offscreen, &second, &first, &third}));
    EXPECT_EQ(GetRenderManager().GetCameraIDs(), IDs({&second, &third}));
    // The first camera joined this list later but has depth 0 against 5, so it is sorted ahead.
    EXPECT_EQ(GetRenderManager().GetOffscreenCameraIDs(), IDs({&first, &offscreen}));

    // All cameras: on-screen first, then off-screen; a short array is refused.
    Camera* all[4] = {};
    EXPECT_EQ(GetRenderManager().GetAllCamerasCount(), 4);
    {
        CapturedReports reports;
        EXPECT_EQ(GetRenderManager().GetAllCameras(all, 3), -1);
        EXPECT_TRUE(reports.Contains("Passed in array to fill with cameras is to small to hold the number of cameras. "
                                     "Use Camera.allCamerasCount to get the needed size."))
            << reports.Text();
    }
    // A refused call must leave the array untouched, not filled with the first three cameras.
    EXPECT_EQ(all[0], nullptr);
    ASSERT_EQ(GetRenderManager().GetAllCameras(all, 4), 4);
    EXPECT_EQ(std::vector<Camera*>(all, all + 4), (std::vector<Camera*>{&second, &third, &first, &offscreen}));

    // Off-screen rendering leaves the current viewport as it found it.
    GetRenderManager().SetCurrentViewport(RectInt{1, 2, 3, 4});
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(GetRenderManager().GetCurrentViewport().width, 3);
    EXPECT_EQ(GetRenderManager().GetCurrentViewport().x, 1);

    // Back to the screen when the target goes, behind the camera of equal depth already there.
    g_OnCameraMessage = nullptr;
    first.SetTargetTexture(PPtr<RenderTexture>());
    // The first camera has depth 0, like the third, and was added again after it, so it now comes
    // last. Before the move it stood ahead of the third.
    EXPECT_EQ(GetRenderManager().GetCameraIDs(), IDs({&second, &third, &first}));
}

TEST_F(CameraRenderTest, ACameraDisabledInItsPreRenderFinishesItsRenderWithoutCallbacksAndLeavesTheList)
{
    // The lower depth makes this camera render first, so the messages and the callback count of
    // the other camera show that the loop carries on after the change.
    Camera& disabled = NewCamera(0.0f);
    Camera& other = NewCamera(1.0f);
    std::vector<std::string> messages;
    g_OnCameraMessage = [&](Camera& camera, const char* message) {
        messages.push_back(std::string(message) + (&camera == &disabled ? " disabled" : " other"));
        if (&camera == &disabled && std::string(message) == "OnPreRender")
            disabled.SetEnabled(false);
    };
    // One behaviour in the OnRenderObject list: called for the enabled camera only.
    BehaviourListNode node(&other);
    GetRenderManager().GetOnRenderObjectBehaviours().PushBack(node);
    int calls = 0;
    // The OnRenderObject call is a plain function without a user pointer, so the lambda cannot
    // capture the counter and reaches it through a static. The pointer is set on every run because
    // the counter is a new local each time.
    static int* s_Calls = nullptr;
    s_Calls = &calls;
    RenderManager::SetOnRenderObjectCall([](Behaviour&) { ++*s_Calls; });

    GetRenderManager().RenderCameras();
    EXPECT_EQ(messages, (std::vector<std::string>{"OnPreRender disabled", "OnPostRender disabled", "OnPreRender other",
                                                  "OnPostRender other"}));
    EXPECT_EQ(m_Rendered, IDs({&disabled, &other})) << "the render goes on once begun";
    EXPECT_EQ(calls, 1) << "a camera disabled meanwhile draws no OnRenderObject callbacks";
    EXPECT_EQ(GetRenderManager().GetCameraIDs(), IDs({&other}));

    // A replacement-shader render sends no messages and calls no OnRenderObject handler.
    messages.clear();
    m_Objects.push_back(NewTestShader());
    // The other camera is enabled and the behaviour is still linked, so a normal render would send
    // two messages and raise the call count to 2. The replacement flag is what keeps both from
    // changing.
    CullAndRender(other, m_Device, kCameraRenderStandalone | kCameraRenderReplacementShader, static_cast<Shader*>(m_Objects.back()));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(calls, 1);
    // Taken out before the test returns, because the static pointer would otherwise lead to a
    // counter that no longer exists.
    RenderManager::SetOnRenderObjectCall(nullptr);
}

TEST_F(CameraRenderTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera& first = NewCamera(0.0f);
    Camera& second = NewCamera(1.0f);
    Camera& offscreen = NewCamera(2.0f);
    offscreen.SetTargetTexture(NewRenderTexture());
    RenderManager& manager = GetRenderManager();

    manager.SetCurrentCamera(&second);
    // Disabling a camera takes it out of its list, which is how this test removes one. Being
    // current is separate from being enabled, so the manager has to choose a new current camera at
    // this point.
    second.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), &first);
    manager.SetCurrentCamera(&offscreen);
    offscreen.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), &first) << "the first on-screen camera, not an off-screen one";
    first.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr) << "no on-screen camera is left";
    // Removing another camera leaves the current one alone.
    second.SetEnabled(true);
    first.SetEnabled(true);
    manager.SetCurrentCamera(&second);
    first.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), &second);
}

// --- Renderables and OnRenderObject -------------------------------------------------------------------

TEST_F(CameraRenderTest, OnRenderObjectHandlersMayUnlinkThemselvesOrOthersWhileCalled)
{
    // Cameras serve as the behaviours here because a list node needs a Behaviour as its owner, and
    // a Camera is one. None of them is rendered.
    Camera& a = NewCamera();
    Camera& b = NewCamera();
    Camera& c = NewCamera();
    Camera& d = NewCamera();
    BehaviourListNode nodes[4] = {BehaviourListNode(&a), BehaviourListNode(&b), BehaviourListNode(&c), BehaviourListNode(&d)};
    BehaviourList& list = GetRenderManager().GetOnRenderObjectBehaviours();
    for (BehaviourListNode& node : nodes)
        list.PushBack(node);
    static std::vector<Behaviour*> s_Called;
    static BehaviourListNode* s_Nodes = nullptr;
    // Static so that the lambda can reach it without a capture. It therefore outlives the test and
    // must be unlinked by hand at the end.
    static BehaviourListNode s_AddedNode;
    s_Called.clear();
    s_Nodes = nodes;
    Camera& added = NewCamera();
    s_AddedNode.SetOwner(&added);
    // a unlinks itself, b unlinks c (not yet called) and links a new behaviour, d stays.
    static bool s_FirstWalk = true;
    // The initialiser of the static runs once per process, so a repeated run of the test needs
    // this assignment to start with the unlinking walk again.
    s_FirstWalk = true;
    // The size of s_Called after the push tells whose turn it is: 1 means a is being called, 2
    // means b. Each list change therefore happens in the middle of the walk, which must cope with
    // its current node and a later one disappearing.
    RenderManager::SetOnRenderObjectCall([](Behaviour& behaviour) {
        s_Called.push_back(&behaviour);
        if (!s_FirstWalk)
            return;
        if (s_Called.size() == 1)
            s_Nodes[0].RemoveFromList();
        if (s_Called.size() == 2)
        {
            s_Nodes[2].RemoveFromList();
            GetRenderManager().GetOnRenderObjectBehaviours().PushBack(s_AddedNode);
        }
    });
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    // c was unlinked before its turn and is skipped. The behaviour that b appended is linked but
    // must wait for the next walk, so a handler that keeps adding behaviours cannot prolong the
    // walk it runs in.
    EXPECT_EQ(s_Called, (std::vector<Behaviour*>{&a, &b, &d}));
    // What stays linked is called next time, in its order, the new behaviour after it.
    s_FirstWalk = false;
    s_Called.clear();
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(s_Called, (std::vector<Behaviour*>{&b, &d, &added}));
    EXPECT_EQ(list.CountSlow(), 3);
    RenderManager::SetOnRenderObjectCall(nullptr);
    // The node is static and its owner is destroyed in TearDown, so it must not stay in the list
    // beyond this test.
    s_AddedNode.RemoveFromList();
}

class RecordingRenderable final : public Renderable
{
public:
    void Render(const CullResults&) override {}
};

TEST_F(CameraRenderTest, CameraRenderablesAreKeptByQueueAndRemovedWithAllTheirEntries)
{
    RecordingRenderable halo;
    RecordingRenderable projector;
    RenderManager& manager = GetRenderManager();
    // The queues are added as 3000, 2000, 1000 and must come back ascending, so the order of
    // adding does not decide. One renderable may stand under several queues, and the single
    // removal below drops both entries of the projector.
    manager.AddCameraRenderable(&projector, 3000);
    manager.AddCameraRenderable(&halo, 2000);
    manager.AddCameraRenderable(&projector, 1000);
    std::vector<std::pair<int, Renderable*>> entries(manager.GetCameraRenderables().begin(), manager.GetCameraRenderables().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, Renderable*>>{{1000, &projector}, {2000, &halo}, {3000, &projector}}));
    manager.RemoveCameraRenderable(&projector);
    entries.assign(manager.GetCameraRenderables().begin(), manager.GetCameraRenderables().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, Renderable*>>{{2000, &halo}}));
}

// --- Built-in camera values -----------------------------------------------------------------------------

bool g_Linear = false;
// Stands in for the player settings. It reads g_Linear at each call, so a test can switch the
// colour space without installing its sources again.
bool PlayerColorSpace(int32_t& space)
{
    space = g_Linear ? kLinearColorSpace : kGammaColorSpace;
    return true;
}
bool DeviceHasSRGB() { return true; }

TEST_F(CameraRenderTest, TheRenderManagerAnswersTheDevicesSRGBSupportForTheColorSpace)
{
    // The render manager fills the device's entry of the colour-space sources from the caps.
    GraphicsCaps& caps = gGraphicsCaps;
    // The caps are global to the process, so the changed value is put back before the test goes
    // on.
    const bool saved = caps.srgbTextures;
    caps.srgbTextures = true;
    EXPECT_TRUE(DeviceHasSRGBReadWrite());
    caps.srgbTextures = false;
    EXPECT_FALSE(DeviceHasSRGBReadWrite());
    caps.srgbTextures = saved;
    // Removed with the render manager's services, so nothing calls into a torn-down layer.
    RemoveRenderTextureServices();
    EXPECT_FALSE(DeviceHasSRGBReadWrite());
    // Put back so that TearDown finds the services as SetUp left them.
    InstallRenderTextureServices();
}

TEST_F(CameraRenderTest, BuiltInCameraValuesFollowTheCameraTimeAndColorSpace)
{
    Camera& camera = NewCamera();
    // The scale of 2 is there to be ignored: had it reached the matrices below, their diagonals
    // would hold 2 or 0.5 instead of 1.
    SetTestPose(camera, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    ColorSpaceSources sources;
    sources.getPlayerSettingsColorSpace = &PlayerColorSpace;
    sources.deviceHasSRGBReadWrite = &DeviceHasSRGB;
    SetColorSpaceSources(&sources);
    // A level loaded at a late time: the shaders' time counts from the load, summed in double
    // precision before it becomes a float.
    Time().SetTime(100000.125);
    Time().OnLevelLoaded();

    struct Case
    {
        const char* name;
        double timeAfterLoad;
        bool linear;
        float dt, invDt, t, grey;
    };
    // The sRGB curve at 0.5: 0.555 / 1.055 is about 0.526, and raised to 2.4 it gives about 0.214.
    const float linearGrey = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    // The order of the cases matters, since a frame's delta is measured from the time set by the
    // case before. The times 0.001, 1.001 and 1.101 after the load give deltas of 0.001, 1 and
    // 0.1, which the range 0.005 to 0.2 turns into 0.005, 0.2 and 0.1, with inverses 200, 5 and
    // 10.
    const Case cases[] = {
        {"dt 0.001 is raised to 0.005", 0.001, false, 0.005f, 200.0f, 0.001f, 0.5f},
        {"dt 1 is lowered to 0.2", 1.001, true, 0.2f, 5.0f, 1.001f, linearGrey},
        {"dt 0.1 is kept", 1.101, false, 0.1f, 10.0f, 1.101f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Linear = c.linear;
        Time().SetTime(100000.125 + c.timeAfterLoad);
        camera.SetupRender(m_Device);
        const BuiltinParamValues& values = m_Device.GetBuiltinParamValues();
        const auto vec = [&](int index) {
            const BuiltinVector& v = values.GetVectorParam(index);
            return std::vector<float>{v.x, v.y, v.z, v.w};
        };
        const std::vector<float> deltaTime = vec(kShaderVecDeltaTime);
        EXPECT_NEAR(deltaTime[0], c.dt, 1e-5f);
        EXPECT_NEAR(deltaTime[1], c.invDt, 1e-2f);
        // The third component has no exact expected value. It is checked only against the same
        // limits as the plain delta, and the fourth must be its inverse.
        EXPECT_GE(deltaTime[2], 0.005f);
        EXPECT_LE(deltaTime[2], 0.2f);
        EXPECT_NEAR(deltaTime[3], 1.0f / deltaTime[2], 1e-3f);
        const std::vector<float> time = vec(kShaderVecTime);
        // The components checked are t / 20, t and three times t. With t = 1.001 that is 0.05005,
        // 1.001 and 3.003.
        EXPECT_NEAR(time[1], c.t, 1e-5f);
        EXPECT_NEAR(time[0], c.t / 20.0f, 1e-6f);
        EXPECT_NEAR(time[3], c.t * 3.0f, 1e-5f);
        EXPECT_NEAR(vec(kShaderVecSinTime)[0], std::sin(c.t / 8.0f), 1e-6f);
        EXPECT_NEAR(vec(kShaderVecCosTime)[3], std::cos(c.t), 1e-6f);
        // Four times the time, wrapped at pi. The second case gives 4.004 - 3.14159, about 0.8624;
        // the first, with 0.004, does not wrap.
        EXPECT_NEAR(vec(kShaderVecPiTime)[3], std::fmod(c.t * 4.0f, 3.14159265f), 1e-5f);
        EXPECT_EQ(vec(kShaderVecColorSpaceGrey), (std::vector<float>{c.grey, c.grey, c.grey, 0.5f}));
    }
    // The sources are a local of this test, so they are taken out again before it ends.
    SetColorSpaceSources(nullptr);

    // A reference into the device, not a copy: after the second SetupRender at the end of the test
    // it shows the new values.
    const BuiltinParamValues& values = m_Device.GetBuiltinParamValues();
    const BuiltinVector& position = values.GetVectorParam(kShaderVecWorldSpaceCameraPos);
    EXPECT_EQ((std::vector<float>{position.x, position.y, position.z, position.w}), (std::vector<float>{1, 2, 3, 0}));
    // The pose without its scale and without the view's z flip.
    const float* worldToCamera = values.GetMatrixParam(kShaderMatWorldToCamera).m;
    const float* cameraToWorld = values.GetMatrixParam(kShaderMatCameraToWorld).m;
    // Matrices are stored column by column, so the translation sits at indices 12 to 14. The
    // camera stands at (1, 2, 3), which makes it (-1, -2, -3) on the way into camera space and (1,
    // 2, 3) on the way back.
    const float expectedWorldToCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1};
    const float expectedCameraToWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(worldToCamera[i], expectedWorldToCamera[i], 1e-5f) << i;
        EXPECT_NEAR(cameraToWorld[i], expectedCameraToWorld[i], 1e-5f) << i;
        // The reflection matrix is the camera-to-world matrix with its second column, indices 4 to
        // 7, negated. This turns the y axis over and leaves the position alone.
        EXPECT_NEAR(camera.GetReflectionMatrix()[i], (i >= 4 && i < 8 ? -1.0f : 1.0f) * expectedCameraToWorld[i], 1e-5f) << i;
    }
    const auto expectVector = [&](int index, std::vector<float> expected, const char* name) {
        const float* v = values.GetVectorParam(index).GetPtr();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], expected[i], 1e-5f) << name << " " << i;
    };
    // The sign of the projection, near, far and 1 / far: with the far plane at 100 the last is
    // 0.01.
    expectVector(kShaderVecProjectionParams, {1.0f, 0.5f, 100.0f, 0.01f}, "_ProjectionParams");
    // The left half of the 200 x 100 window is 100 x 100 pixels. The last two components are 1
    // plus the inverse of each size, so 1 + 1/100 = 1.01.
    expectVector(kShaderVecScreenParams, {100.0f, 100.0f, 1.01f, 1.01f}, "_ScreenParams");
    // (1 - far/near, far/near, (1 - far/near)/far, (far/near)/far).
    expectVector(kShaderVecZBufferParams, {-199.0f, 200.0f, -1.99f, 2.0f}, "_ZBufferParams");
    // A device that flips the projection for render textures says so in _ProjectionParams.
    m_Device.SetProjectionInverted(true);
    camera.SetupRender(m_Device);
    EXPECT_EQ(values.GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
}

// --- Clears --------------------------------------------------------------------------------------------

TEST_F(CameraRenderTest, ClearBitsFollowTheClearFlagsAndTheBackgroundIsLinearisedInLinearSpace)
{
    struct Case
    {
        uint32_t clearFlags;
        bool colorOnly;
        uint32_t bits;
    };
    // The lowest bit is the colour. Clearing depth only keeps the other two, 7 - 1 = 6, and a
    // colour-only clear keeps nothing but the lowest bit, so 7 becomes 1 and 6 becomes 0. The
    // flags 0 and 9 match none of the named values and clear everything.
    const Case cases[] = {
        {kCameraClearSkybox, false, 7},  {kCameraClearSolidColor, false, 7}, {kCameraClearDepth, false, 6},
        {kCameraClearNothing, false, 0}, {0, false, 7},                      {9, false, 7},
        {kCameraClearSkybox, true, 1},   {kCameraClearSolidColor, true, 1},  {kCameraClearDepth, true, 0},
        {kCameraClearNothing, true, 0},
    };
    Camera& camera = NewCamera();
    // In pixels this is x 100, y 50 and 100 x 50, counted from the bottom. Counted from the top, y
    // becomes 100 - 50 - 50 = 0, which is the scissor expected below.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    // The values are picked for the conversion at the end: 0.5 lies on the power part of the sRGB
    // curve, 0.04 just below the limit of the linear part, 1 is the fixed end point, and the alpha
    // of 0.25 would show a conversion it must not get.
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 0.04f, 1.0f, 0.25f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clear flags " << c.clearFlags << (c.colorOnly ? " colour only" : ""));
        EXPECT_EQ(Camera::GetClearBits(c.clearFlags, c.colorOnly), c.bits);
        // Emptied for each case, so that a case expecting no clear cannot pass or fail on what an
        // earlier one recorded.
        m_Device.clears.clear();
        camera.SetClearFlags(c.clearFlags);
        camera.Clear(m_Device, c.colorOnly);
        if (c.bits == 0)
        {
            EXPECT_TRUE(m_Device.clears.empty()) << "no bit left: no clear at all";
            continue;
        }
        ASSERT_EQ(m_Device.clears.size(), 1u);
        EXPECT_EQ(m_Device.clears[0].flags, c.bits);
        EXPECT_TRUE(m_Device.clears[0].scissorEnabled);
        // The upper right quarter, flipped onto the top rows of the null device.
        EXPECT_EQ(std::vector<int>(m_Device.clears[0].scissor, m_Device.clears[0].scissor + 4), (std::vector<int>{100, 0, 100, 50}));
        EXPECT_FLOAT_EQ(m_Device.clears[0].color[0], 0.5f) << "gamma space keeps the colour";
        // The scissor belongs to the clear alone. Left on, it would cut off whatever is drawn next
        // outside this rect.
        EXPECT_FALSE(m_Device.IsScissorEnabled());
    }

    g_Linear = true;
    ColorSpaceSources sources;
    sources.getPlayerSettingsColorSpace = &PlayerColorSpace;
    sources.deviceHasSRGBReadWrite = &DeviceHasSRGB;
    SetColorSpaceSources(&sources);
    m_Device.clears.clear();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.Clear(m_Device);
    SetColorSpaceSources(nullptr);
    ASSERT_EQ(m_Device.clears.size(), 1u);
    const float* color = m_Device.clears[0].color;
    // 0.5 becomes about 0.214 and 0.04 becomes 0.04 / 12.92, about 0.0031. The power formula would
    // give a slightly different result for the second, hence the tight tolerance.
    EXPECT_NEAR(color[0], std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    EXPECT_NEAR(color[1], 0.04f / 12.92f, 1e-7f) << "at or below 0.04045 the linear part";
    EXPECT_FLOAT_EQ(color[2], 1.0f);
    EXPECT_FLOAT_EQ(color[3], 0.25f) << "alpha is never converted";
}

// --- Standalone and nested renders ------------------------------------------------------------------------

TEST_F(CameraRenderTest, StandaloneRenderDrawsADisabledCameraAndPutsTheRenderStateBack)
{
    Camera& current = NewCamera(0.0f);
    Camera& scripted = NewCamera(1.0f);
    scripted.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    scripted.SetEnabled(false);
    GetRenderManager().SetCurrentCamera(&current);
    // Viewport and matrices get values that no camera here would set, so finding them again after
    // the render shows that they were restored and not merely computed anew.
    m_Device.SetViewport(3, 4, 50, 60);
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    std::vector<std::string> messages;
    g_OnCameraMessage = [&](Camera&, const char* message) {
        messages.push_back(message);
        // Checked inside both messages: the scripted camera has to be current while its handlers
        // run, although it is disabled and another camera is current outside the render.
        EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &scripted);
    };

    scripted.StandaloneRender(m_Device, kCameraRenderSetupViewport, nullptr, "");
    EXPECT_EQ(m_Rendered, IDs({&scripted})) << "a disabled camera is drawn by a script's render";
    EXPECT_EQ(messages, (std::vector<std::string>{"OnPreRender", "OnPostRender"}));
    EXPECT_EQ(m_Device.framesBegun, 1) << "outside a frame the render brings its own";
    EXPECT_FALSE(m_Device.IsInsideFrame());
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &current);
    int viewport[4] = {};
    m_Device.GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{3, 4, 50, 60}));
    EXPECT_TRUE(std::equal(view, view + 16, m_Device.GetViewMatrix()));
    EXPECT_TRUE(std::equal(projection, projection + 16, m_Device.GetProjectionMatrix()));
    // The saved camera was set up again: its pixel rect is the current viewport.
    EXPECT_EQ(GetRenderManager().GetCurrentViewport().width, 200);

    // Without restoring (0x08) the scripted camera's set-up stays; inside a frame none is begun.
    m_Device.SetInsideFrame(true);
    scripted.StandaloneRender(m_Device, kCameraRenderSetupViewport | kCameraRenderDontRestoreState, nullptr, "");
    m_Device.GetViewport(viewport);
    // The lower left quarter of the window is 100 x 50 pixels. On a device that counts rows from
    // the top it starts at 100 - 50 = 50.
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 50, 100, 50}));
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &scripted);
    // Still the one frame from the first render, since the device already reported being inside
    // one.
    EXPECT_EQ(m_Device.framesBegun, 1);
    m_Device.SetInsideFrame(false);
}

TEST_F(CameraRenderTest, ACameraRenderedFromItsOwnPostRenderIsWarnedAboutAndTheOuterRenderGoesOn)
{
    Camera& camera = NewCamera();
    Camera& other = NewCamera(1.0f);
    int nested = 0;
    g_OnCameraMessage = [&](Camera& target, const char* message) {
        // The counter goes up only when this camera gets OnPostRender, since the conditions before
        // it are tested first. Its check lets just the first such message start a nested render,
        // so even a nested render that did send messages could not recurse without end.
        if (&target == &camera && std::string(message) == "OnPostRender" && nested++ == 0)
            camera.StandaloneRender(m_Device, kCameraRenderSetupViewport, nullptr, "");
    };
    CapturedReports reports;
    GetRenderManager().RenderCameras();
    EXPECT_TRUE(reports.Contains("Attempting to render from a camera that is currently rendering. Create a copy of the "
                                 "camera (Camear.CopyFrom) if you wish to do this."))
        << reports.Text();
    EXPECT_EQ(m_Rendered, IDs({&camera, &other})) << "the nested render draws nothing";
    EXPECT_FALSE(camera.IsRendering());
    // A nested render that went ahead would have sent OnPostRender again and made this 2.
    EXPECT_EQ(nested, 1);
}

// A camera destroyed by its own OnPostRender does not finish its render; the pool's texture the
// render took is given back all the same, as is the texture of a camera that finishes.
TEST_F(CameraRenderTest, ACameraDestroyedDuringItsRenderGivesBackThePoolTexturesItTook)
{
    // The render buffer manager is not part of the fixture, so this test creates it and cleans it
    // up itself.
    InitRenderBufferManager();
    Camera& doomed = NewCamera();
    Camera& other = NewCamera(1.0f);
    // Replaces the fixture's recorder. Each render takes one 16 x 16 texture from the pool and
    // hands it to the camera's render loop, which makes giving it back the job of the render and
    // not of this function.
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& camera, const CullResults&, void*) {
            AddTempBuffer(camera.GetRenderLoop(), GetRenderBufferManager().GetTempBuffer(16, 16, 0, kRTFormatARGB32, 0));
        },
        nullptr);
    // Fetched beforehand because the callback destroys the object, and its address is needed once
    // more afterwards, when the camera can no longer be asked.
    GameObject* const doomedObject = doomed.GetGameObjectPtr();
    g_OnCameraMessage = [&](Camera& target, const char* message) {
        if (&target == &doomed && std::string(message) == "OnPostRender")
        {
            EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 1);
            DestroyObjectChecked(doomedObject);
        }
    };
    GetRenderManager().RenderCameras();
    g_OnCameraMessage = nullptr;
    // Without this, TearDown would destroy the same game object a second time.
    std::erase(m_GameObjects, doomedObject); // gone already
    EXPECT_FALSE(other.IsRendering());
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    // The first camera's texture was returned in time for the second, which asks for the same size
    // and format and so gets it again. A texture that was lost or returned late would have forced
    // a second one.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1) << "one texture, taken by each camera in turn";
    GetRenderBufferManager().Cleanup();
    CleanupRenderBufferManager();
}

// --- Stereo ---------------------------------------------------------------------------------------------

bool StereoOn() { return true; }

class TestIntermediateRenderer final : public IntermediateRenderer
{
public:
    void Render(int, const VertexChannelBindings&) override {}
};

TEST_F(CameraRenderTest, StereoRendersBothEyesWithShiftedMatricesAndPutsTheCameraBack)
{
    Camera& camera = NewCamera();
    camera.SetStereoSeparation(0.1f);
    camera.SetStereoConvergence(5.0f);
    EXPECT_FALSE(camera.GetStereoEnabled()) << "no stereo without a display that reports it";
    Camera::SetStereoscopicOutputSource(&StereoOn);
    EXPECT_TRUE(camera.GetStereoEnabled());

    // The matrices before any stereo shift are the base for the per-eye values and for the check
    // that the camera is put back.
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    std::vector<Matrix4x4f> views;
    std::vector<Matrix4x4f> projections;
    // A one-frame renderer submitted for the first eye is still there for the second.
    std::vector<size_t> intermediateCounts;
    g_OnCameraMessage = [&](Camera& target, const char* message) {
        if (std::string(message) == "OnPreRender")
        {
            views.push_back(target.GetWorldToCameraMatrix());
            projections.push_back(target.GetProjectionMatrix());
            intermediateCounts.push_back(target.GetIntermediateRenderers().size());
            // Only the first eye adds a renderer. The counts are taken before the adding, so 0 and
            // then 1 means that the list lived through the change of eye.
            if (views.size() == 1)
            {
                // Handed to the camera's list and not deleted here. The fixture's count of loaded
                // objects would show one left behind.
                auto* renderer = new TestIntermediateRenderer();
                renderer->Initialize(Matrix4x4f::identity(), AABB(), PPtr<Material>(), 0, false, false);
                target.GetIntermediateRenderers().Add(renderer, 0);
            }
        }
    };
    GetRenderManager().RenderCameras();
    Camera::SetStereoscopicOutputSource(nullptr);

    // The last entry is the switch back to eye 0 after both eyes are drawn, so that later
    // rendering does not go to the second eye.
    EXPECT_EQ(m_Device.stereoEyes, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(intermediateCounts, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(camera.GetIntermediateRenderers().size(), 0u) << "emptied after the second eye";
    ASSERT_EQ(views.size(), 2u);
    const float nearClip = camera.GetNear();
    // Half the separation, 0.05, scaled from the convergence distance 5 to the near plane and
    // divided by half the width of the near plane. The near distance cancels out, leaving 0.01 /
    // (aspect * tan 30°), about 0.00866 for an aspect of 2. The 60 is the field of view in
    // degrees, halved by dividing by 360.
    const float shift = (nearClip * 0.1f * 0.5f / 5.0f) / (camera.GetAspect() * nearClip * std::tan(60.0f * 3.14159265f / 360.0f));
    for (int eye = 0; eye < 2; ++eye)
    {
        const float side = eye == 0 ? -1.0f : 1.0f;
        // Each eye moves by half the separation, 0.05, in opposite directions. The projection
        // shifts against the view, which is why its sign is the other way round.
        EXPECT_NEAR(views[eye][12], view[12] + 0.05f * side, 1e-6f) << eye;
        EXPECT_NEAR(projections[eye][8], projection[8] - shift * side, 1e-6f) << eye;
        for (int i : {0, 5, 10, 14})
            EXPECT_EQ(projections[eye][i], projection[i]) << eye;
    }
    // The camera follows its transform and parameters again afterwards.
    EXPECT_TRUE(camera.IsImplicitProjection());
    camera.SetFieldOfView(90.0f);
    // A changed field of view must reach the projection again. Had the last eye's matrix stayed in
    // place as a fixed one, this element would not move.
    EXPECT_NE(camera.GetProjectionMatrix()[5], projection[5]);
    EXPECT_EQ(camera.GetWorldToCameraMatrix()[12], view[12]);
    // A camera with a target texture is never drawn in stereo.
    camera.SetTargetTexture(NewRenderTexture());
    Camera::SetStereoscopicOutputSource(&StereoOn);
    EXPECT_FALSE(camera.GetStereoEnabled());
    Camera::SetStereoscopicOutputSource(nullptr);
}

// --- Decisions ------------------------------------------------------------------------------------------

TEST_F(CameraRenderTest, RenderingPathFallsBackByDeviceAndProjection)
{
    // A reference to the process-wide caps, which the cases change directly. The copy beside it is
    // what restores them at the end.
    GraphicsCaps& caps = gGraphicsCaps;
    const GraphicsCaps saved = caps;
    Camera& camera = NewCamera();
    struct Case
    {
        int stored;
        bool deferredCap;
        int shaderLevel;
        bool orthographic;
        int expected;
    };
    // The cases show two independent fallbacks: a shader level of 10 means vertex lit, whatever
    // better path was stored, while 20 is enough for forward. Deferred at level 30 still ends at
    // forward, even with its own cap set.
    const Case cases[] = {
        // Deferred needs render textures, which cannot be made: forward.
        {kRenderPathDeferredLighting, true, 30, false, kRenderPathForward},
        {kRenderPathDeferredLighting, true, 10, false, kRenderPathVertexLit},
        {kRenderPathForward, false, 20, true, kRenderPathForward},
        {kRenderPathForward, false, 10, false, kRenderPathVertexLit},
        {kRenderPathVertexLit, true, 30, false, kRenderPathVertexLit},
        // No player settings: forward.
        {kRenderPathUsePlayerSettings, false, 30, false, kRenderPathForward},
    };
    for (const Case& c : cases)
    {
        caps.deferredLighting = c.deferredCap;
        caps.shaderLevel = c.shaderLevel;
        camera.SetRenderingPath(c.stored);
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.GetRenderingPath(), c.expected) << c.stored << " level " << c.shaderLevel;
    }
    // HDR wants a supported HDR format.
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetHDR(true);
    // Only the entry of the device's own HDR format is switched off. The camera asks for HDR
    // throughout, so the answer depends on this entry alone.
    caps.renderTextureFormats[m_Device.GetDefaultHDRRenderTextureFormat()] = false;
    EXPECT_FALSE(camera.CalculateUsingHDR());
    {
        CapturedReports reports;
        camera.DisplayHDRWarnings();
        EXPECT_TRUE(reports.Contains("HDR RenderTexture format is not supported on this platform. This camera will render "
                                     "without HDR buffers."))
            << reports.Text();
    }
    caps.renderTextureFormats[m_Device.GetDefaultHDRRenderTextureFormat()] = true;
    EXPECT_TRUE(camera.CalculateUsingHDR());
    caps = saved;
}

TEST_F(CameraRenderTest, DepthTextureModesLeaveThePathsOwnTexturesOutAndSoftParticlesAreSwitchedOff)
{
    GraphicsCaps& caps = gGraphicsCaps;
    const GraphicsCaps saved = caps;
    Camera& camera = NewCamera();
    camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexDepthNormalsBit);
    // Depth is bit 1 and depth-normals is bit 2. The forward path makes neither itself, so both
    // stay: 1 + 2 = 3.
    EXPECT_EQ(camera.GetEffectiveDepthTextureMode(kRenderPathForward), 3u);
    caps.packedDepthStencil = caps.depthTextures = true;
    EXPECT_EQ(camera.GetEffectiveDepthTextureMode(kRenderPathDeferredLighting), 0u) << "the deferred loop makes both";
    caps.depthTextures = false;
    camera.SetDepthTextureMode(kDepthTexDepthNormalsBit);
    // The request was 2 and the answer is 1: depth-normals turns into a plain depth pass, since
    // the deferred path supplies the normals but cannot share its depth here.
    EXPECT_EQ(camera.GetEffectiveDepthTextureMode(kRenderPathDeferredLighting), 1u)
        << "without depth-stencil textures a separate depth pass, never a depth-normals one";
    caps = saved;

    // A keyword left on by an earlier camera is switched off when this one has no soft particles.
    GetGlobalShaderKeywords().Enable(kKeywordSoftParticlesOn);
    camera.UpdateDepthTextures(m_Device, CullResults());
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(kKeywordSoftParticlesOn));
    // The global keywords outlive the fixture, so they are cleared for the tests that follow.
    GetGlobalShaderKeywords().Reset();
}
// --- Target buffers and the camera's own replacement shader -------------------------------------------

// A device whose render targets are what it was last given, recorded.
class TargetRecordingDevice : public MatrixRecordingDevice
{
public:
    TargetRecordingDevice() : MatrixRecordingDevice(true) {}
    // Only records, without drawing to anything. The colours are copied out because the caller's
    // array need not outlive the call; the surfaces themselves stay the caller's.
    void SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int, int) override
    {
        activeColors.assign(colors, colors + count);
        activeDepth = depth;
    }
    // An index beyond the recorded targets answers with the back buffer, which covers the time
    // before the first SetRenderTargets, when the list is empty.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override
    {
        return index < static_cast<int>(activeColors.size()) ? activeColors[index] : GetBackBufferColorSurface();
    }
    std::vector<RenderSurfaceHandle> activeColors;
    RenderSurfaceHandle activeDepth = nullptr;
};

RenderSurfaceBase MakeSurface(int width, int height, bool color, bool backBuffer = false)
{
    RenderSurfaceBase surface;
    surface.width = width;
    surface.height = height;
    surface.colorSurface = color ? 1 : 0;
    surface.backBuffer = backBuffer ? 1 : 0;
    return surface;
}

TEST_F(CameraRenderTest, TargetBuffersAreWhatTheCameraSizesItsViewportByAndDrawsInto)
{
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.renderTextures = true;
    TargetRecordingDevice device;
    // Replaces the fixture's device for this test. The new one is a local, so the fixture's must
    // be set again before the test returns.
    SetGfxDevice(&device);
    // Made before the device has a back buffer: its buffers still follow the back buffer.
    Camera& camera = NewCamera();
    camera.SetClearFlags(kCameraClearDepth);
    // The back buffer surfaces have no size of their own here; the 200 x 100 expected near the end
    // comes from the window rect.
    RenderSurfaceBase backColor = MakeSurface(0, 0, true, true);
    RenderSurfaceBase backDepth = MakeSurface(0, 0, false, true);
    device.SetBackBufferColorSurface(&backColor);
    device.SetBackBufferDepthSurface(&backDepth);
    EXPECT_EQ(camera.GetTargetColorSurfaceCount(), 1);
    EXPECT_EQ(camera.GetTargetColorSurface(0), &backColor);
    EXPECT_EQ(camera.GetTargetDepthSurface(), &backDepth);
    EXPECT_TRUE(camera.GetRenderToBackBufferDirectly(false)) << "clear flags Depth on the back buffer";

    // Two colour surfaces of 64 x 32: the viewport is a part of them, not of the 200 x 100 window.
    RenderSurfaceBase colorA = MakeSurface(64, 32, true);
    RenderSurfaceBase colorB = MakeSurface(64, 32, true);
    RenderSurfaceBase depth = MakeSurface(64, 32, false);
    const RenderSurfaceHandle colors[2] = {&colorA, &colorB};
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera.SetTargetBuffers(PPtr<RenderTexture>(), 2, colors, &depth, nullptr);
    EXPECT_EQ(camera.GetTargetColorSurfaceCount(), 2);
    EXPECT_EQ(camera.GetTargetColorSurface(1), &colorB);
    // An index at or beyond the count gives null rather than the back buffer.
    EXPECT_EQ(camera.GetTargetColorSurface(2), nullptr);
    EXPECT_EQ(camera.GetCameraTargetSize(false), Rectf(0.0f, 0.0f, 64.0f, 32.0f));
    // The right half of a target 64 wide starts at 32 and is 32 wide. With the full height of 32
    // the rect is square, hence the aspect of 1.
    EXPECT_EQ(camera.GetScreenViewportRect(false), Rectf(32.0f, 0.0f, 32.0f, 32.0f));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f) << "the aspect follows the buffers' rect";
    EXPECT_FALSE(camera.GetRenderToBackBufferDirectly(false));
    EXPECT_EQ(GetRenderManager().GetCameraIDs(), IDs({&camera})) << "buffers without a texture keep it on screen";
    Camera& copy = NewCamera(1.0f);
    copy.CopyFrom(&camera);
    EXPECT_EQ(copy.GetTargetColorSurfaceCount(), 2);
    EXPECT_EQ(copy.GetTargetColorSurface(1), &colorB);
    EXPECT_EQ(copy.GetTargetDepthSurface(), &depth);

    // The render draws into both colour surfaces and the depth surface.
    CullAndRender(camera, device, kCameraRenderSetupViewport);
    EXPECT_EQ(device.activeColors, (std::vector<RenderSurfaceHandle>{&colorA, &colorB}));
    EXPECT_EQ(device.activeDepth, &depth);
    int viewport[4] = {};
    device.GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{32, 0, 32, 32}));

    // A count outside 1..4 is refused and changes nothing.
    for (int count : {0, Camera::kMaxTargetColorSurfaces + 1})
    {
        CapturedReports reports;
        // The array has two entries, so the count of 5 must be refused before any surface is read
        // from it.
        camera.SetTargetBuffers(PPtr<RenderTexture>(), count, colors, &depth, nullptr);
        EXPECT_TRUE(reports.Contains("colour buffers")) << count;
        EXPECT_EQ(camera.GetTargetColorSurfaceCount(), 2) << count;
    }

    // Buffers recorded with their render texture make it this render's target texture; once that
    // texture is gone the camera falls back to the back buffer rather than its surfaces.
    Object* texture = NewTestRenderTexture();
    // This texture is not in m_Objects, because the test destroys it itself below to see what the
    // camera does without it.
    camera.SetTargetBuffers(PPtr<RenderTexture>(), 1, colors, &depth, static_cast<RenderTexture*>(texture));
    // A start value that differs from the ID expected below, so that a render function that is
    // never called does not pass unnoticed.
    int currentTarget = -1;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& rendered, const CullResults&, void* user) { *static_cast<int*>(user) = rendered.GetCurrentTargetTexture(); },
        &currentTarget);
    CullAndRender(camera, device, kCameraRenderSetupViewport);
    EXPECT_EQ(currentTarget, texture->GetInstanceID());
    EXPECT_EQ(camera.GetTargetBuffersTexture(), texture);
    // The texture is made inactive before it is destroyed, so the active render texture is not
    // left pointing at a dead object.
    RenderTexture::SetActive(nullptr);
    Object::DestroySingleObject(texture);
    EXPECT_EQ(camera.GetTargetColorSurface(0), &backColor);
    EXPECT_EQ(camera.GetTargetDepthSurface(), &backDepth);
    EXPECT_EQ(camera.GetCameraTargetSize(true), Rectf(0.0f, 0.0f, 200.0f, 100.0f));

    // A target texture gives its surfaces; taking it away gives the back buffer again.
    const PPtr<RenderTexture> target = NewRenderTexture();
    camera.SetTargetTexture(target);
    EXPECT_EQ(GetRenderManager().GetOffscreenCameraIDs(), IDs({&camera}));
    camera.SetTargetTexture(PPtr<RenderTexture>());
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameraIDs().empty()) << "back on screen";
    EXPECT_EQ(camera.GetTargetColorSurface(0), &backColor);
    EXPECT_TRUE(camera.GetRenderToBackBufferDirectly(false));
    // Must happen before the local device goes out of scope, since TearDown still destroys cameras
    // and textures with a device set.
    SetGfxDevice(&m_Device);
    gGraphicsCaps = saved;
}

TEST_F(CameraRenderTest, TheCamerasOwnReplacementShaderDrawsEveryRenderThatIsGivenNone)
{
    struct Seen
    {
        Shader* shader = nullptr;
        int tagID = -1;
        bool tagSet = false;
        int renders = 0;
    } seen;
    // Replaces the fixture's recorder and keeps the replacement values of the latest render only.
    // With several cameras in one loop, the last to render decides what is seen.
    GetRenderManager().SetCameraRenderFunction(
        [](Camera&, const CullResults& results, void* user) {
            Seen& s = *static_cast<Seen*>(user);
            s.shader = results.replacementShader;
            s.tagID = results.replacementTagID;
            s.tagSet = results.replacementTagSet;
            ++s.renders;
        },
        &seen);
    Camera& camera = NewCamera();
    auto* own = static_cast<Shader*>(NewTestShader());
    auto* given = static_cast<Shader*>(NewTestShader());
    // Owned by the fixture from here on. The one destroyed later in this test has to be taken out
    // of the list first.
    m_Objects.push_back(own);
    m_Objects.push_back(given);
    std::vector<std::string> messages;
    g_OnCameraMessage = [&](Camera&, const char* message) { messages.push_back(message); };

    camera.SetReplacementShader(own, "RenderType");
    GetRenderManager().RenderCameras();
    EXPECT_EQ(seen.shader, own) << "the camera loop's cull takes the camera's shader";
    EXPECT_EQ(seen.tagID, ShaderTagIDFromName("RenderType"));
    EXPECT_TRUE(seen.tagSet);

    // A script's render with a shader of its own uses that one, with its tag, and sends no render
    // messages; without one the camera's shader applies and the messages are sent.
    messages.clear();
    camera.RenderWithShader(m_Device, given, "");
    EXPECT_EQ(seen.shader, given);
    EXPECT_FALSE(seen.tagSet);
    EXPECT_TRUE(messages.empty());
    // With no shader given, the render counts as an ordinary one of this camera: it takes the
    // shader and the tag the camera stores, and its handlers are called.
    camera.RenderWithShader(m_Device, nullptr, nullptr);
    EXPECT_EQ(seen.shader, own);
    EXPECT_TRUE(seen.tagSet);
    EXPECT_EQ(messages, (std::vector<std::string>{"OnPreRender", "OnPostRender"}));

    // An empty tag: every object with subshader 0. A copy takes shader and tag.
    camera.SetReplacementShader(own, "");
    Camera& copy = NewCamera(1.0f);
    copy.CopyFrom(&camera);
    EXPECT_EQ(copy.GetReplacementShader(), own);
    EXPECT_EQ(copy.GetReplacementTag(), "");
    // Both cameras render here. The copy has depth 1 and goes last, so the values seen are the
    // copy's and show that it draws with what it took over.
    GetRenderManager().RenderCameras();
    EXPECT_EQ(seen.shader, own);
    EXPECT_FALSE(seen.tagSet);

    // Reset, a null shader and a destroyed shader all leave the camera drawing with its materials.
    camera.ResetReplacementShader();
    EXPECT_EQ(camera.GetReplacementShader(), nullptr);
    EXPECT_EQ(camera.GetReplacementTag(), "");
    CullAndRender(camera, m_Device, kCameraRenderSetupViewport);
    EXPECT_EQ(seen.shader, nullptr);
    // A null shader drops the tag given with it, so no tag is stored that would have no shader to
    // go with.
    copy.SetReplacementShader(nullptr, "RenderType");
    EXPECT_EQ(copy.GetReplacementTag(), "");
    camera.SetReplacementShader(own, "RenderType");
    // Out of the list before it is destroyed, or TearDown would destroy it again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), own));
    Object::DestroySingleObject(own);
    // The value seen last was already null. Setting another shader first makes sure that the null
    // checked below was written by this render.
    seen.shader = given;
    CullAndRender(camera, m_Device, kCameraRenderSetupViewport);
    EXPECT_EQ(seen.shader, nullptr);
    EXPECT_FALSE(seen.tagSet);
}
} // namespace
