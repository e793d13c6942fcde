/*
 * Runs PlayerLoop frame by frame against callback tables whose entries write their step name into
 * a shared trace, then compares that trace with the steps and the order a frame should have. The
 * fixture installs the services, module callbacks, audio, fake clock and preload hook before each
 * test, and its Frame helper moves the clock, clears the trace, runs one frame and hands back what
 * was recorded. The callbacks capture nothing, so tests steer them through file-level variables
 * that the fixture puts back between tests. The tests cover step order, fixed steps, stopped time,
 * recursion, a lost device, input and presenting, and the last one runs a frame without the
 * fixture.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Services/IAudio.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/Tests/Loop/LoopTestSupport.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"
#include "Runtime/Serialization/WebFileLoader.h"

namespace
{
bool s_DeviceValid = true;
float s_MouseX = 0.0F;
float s_MouseY = 0.0F;

// Only the last trace entry is looked at, so a clock read that follows some other step adds a new
// "time" entry, and the exact order test would show it.
double TracedFakeClock()
{
    // One clock read per time update; a second read in a row (SetTime) is the same step.
    if (LoopTrace().empty() || LoopTrace().back() != "time")
        Trace("time");
    return FakeClockSeconds();
}

LoopTestAudio s_Audio;

// The text field's keyboard state the input manager answers; the GUI input step sets it to the
// "after" value (a text field that takes the keyboard during the frame).
bool s_TextFieldInput = false;
bool s_TextFieldInputAfterGUI = false;

// A download the loop's web-file step updates; the preload step's trace point says when it has
// become ready, which only that update does.
WebFileLoader* s_WebLoader = nullptr;
// IsReady is polled at each preload step and stays of interest only once; this latch keeps
// "webFileReady" to a single entry per loader.
bool s_WebLoaderReadyTraced = false;

// Ignores the wait it is asked for and sleeps one millisecond, so the loader's own waiting time
// does not set the pace of the test.
void ShortWebFileWait(double)
{
    usleep(1000);
}

// Installed as the preload manager's texture upload hook. Writing "webFileReady" ahead of
// "preload" proves that the web-file update ran earlier in the same frame.
void TracePreloadStep()
{
    if (s_WebLoader != nullptr && s_WebLoader->IsReady() && !s_WebLoaderReadyTraced)
    {
        Trace("webFileReady");
        s_WebLoaderReadyTraced = true;
    }
    Trace("preload");
}

// The unary plus turns the lambda into a plain function pointer. As the lambda captures nothing,
// the name has to be a literal or something else with static lifetime.
#define TRACED(name) +[] { Trace(name); }

// Steps write to the trace, while plain queries such as the device state, the text field state and
// the mouse position answer silently. That way the expected lists hold steps only, however often
// the loop asks.
PlayerLoopServices TracedServices()
{
    PlayerLoopServices s;
    s.deviceIsValidState = [] { return s_DeviceValid; };
    // Recovery fails by default, so a frame that starts with a lost device is skipped. The test of
    // a device that never recovers swaps in a callback that returns true.
    s.deviceHandleInvalidState = [] { return false; };
    // False leaves presenting to the loop itself, which the presenting test relies on.
    s.deviceIsPresentExternal = [] { return false; };
    s.deviceResetFrameStats = TRACED("resetFrameStats");
    s.deviceIsInsideFrame = [] { return false; };
    s.deviceBeginFrame = TRACED("beginFrame");
    s.deviceEndFrame = TRACED("endFrame");
    s.devicePresent = TRACED("present");
    s.updateProceduralMaterials = [](bool force) { Trace(force ? "procedural forced" : "procedural"); };
    s.getScreenSize = [](float* width, float* height) {
        *width = 100.0F;
        *height = 50.0F;
        return true;
    };
    s.setCursorInsideWindow = [](bool inside) { Trace(inside ? "cursor inside" : "cursor outside"); };
    s.applyPendingResolution = [] {
        Trace("resolution");
        return false;
    };
    // The argument goes into the trace so that the order test checks it too, as "renderTextures
    // 15".
    s.garbageCollectRenderTextures = [](int frames) { Trace("renderTextures " + std::to_string(frames)); };
    s.notifyRendererVisibilityChanges = TRACED("visibility");
    s.updatePendingRenderers = TRACED("pendingRenderers");
    s.clearIntermediateRenderers = TRACED("intermediateRenderers");
    s.renderOffscreenCameras = TRACED("offscreenCameras");
    s.renderCameras = TRACED("cameras");
    s.updateAllSkinning = TRACED("skinning");
    s.deleteQueuedParsedShaders = TRACED("parsedShaders");
    s.beginParticleSystemUpdate = TRACED("beginParticles");
    s.updateLegacyParticleEmitters = TRACED("legacyParticles");
    s.endParticleSystemUpdate = TRACED("endParticles");
    s.garbageCollectTextMeshes = TRACED("textMeshes");
    s.processGUIInputEvents = [] {
        Trace("guiInput");
        s_TextFieldInput = s_TextFieldInputAfterGUI;
    };
    s.getGUIMouseUsed = [] { return 1; };
    s.repaintGUI = TRACED("guiRepaint");
    s.clearInputEventQueue = TRACED("inputEventQueue");
    s.inputProcessFrameStart = TRACED("inputFrameStart");
    s.inputClearFrameState = TRACED("inputClearFrame");
    s.inputResetState = TRACED("inputReset");
    s.inputGetTextFieldInput = [] { return s_TextFieldInput; };
    s.inputGetMousePosition = [](float* x, float* y) {
        *x = s_MouseX;
        *y = s_MouseY;
        return true;
    };
    s.sendMouseEvents = [](int used, int buttons) { Trace("mouseEvents " + std::to_string(used) + " " + std::to_string(buttons)); };
    s.deliverPendingShellNotifications = TRACED("shellNotifications");
    s.deliverNativeMessages = TRACED("nativeMessages");
    s.deliverGameServiceCallback = TRACED("gameService");
    s.frameMemoryMaintenance = TRACED("memoryUpkeep");
    return s;
}

// Writes straight into the shared module table. Running it in each SetUp also overwrites a
// callback that an earlier test replaced, such as canvasBeforeRenderStep.
void FillTracedModules()
{
    ModuleCallbackTable& m = GetModuleCallbackTable();
    m.animatorFixedWrite = TRACED("animatorFixedWrite");
    m.animatorFrameWrite = TRACED("animatorFrameWrite");
    m.animatorFrameUpdate = TRACED("animatorFrameUpdate");
    m.animatorFixedUpdate = TRACED("animatorFixedUpdate");
    m.physicsFixedStep = TRACED("physicsFixedStep");
    m.physicsFrameStep = TRACED("physicsFrameStep");
    m.physicsZeroTimeScaleStep = TRACED("physicsZeroTimeScaleStep");
    m.physicsClothStep = TRACED("cloth");
    m.physicsBeforeFixedSteps = TRACED("physicsBeforeFixedSteps");
    m.physics2DFrameStep = TRACED("physics2DFrameStep");
    m.physics2DFixedStep = TRACED("physics2DFixedStep");
    m.navigationStep = TRACED("navigation");
    // The loop calls this one callback both inside a fixed step and once per frame, so the time
    // manager's state is used to tell the two apart in the trace.
    m.legacyAnimationStep = [] { Trace(GetTimeManager()->IsInFixedTimeStep() ? "legacyAnimation fixed" : "legacyAnimation frame"); };
    m.canvasBeforeRenderStep = TRACED("canvasBeforeRender");
    m.canvasAfterCamerasStep = TRACED("canvasAfterCameras");
    m.canvasLayoutStep = TRACED("canvasLayout");
}

// The user data is the step name itself, so it must still point to a live string when the delayed
// call runs. The tests pass literals.
void TraceDelayedCall(Object*, void* userData)
{
    Trace(static_cast<const char*>(userData));
}

class PlayerLoopTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        MakeGlobalManagers();
        s_DeviceValid = true;
        // A point within the 100 by 50 screen, so ordinary frames trace "cursor inside".
        s_MouseX = 10.0F;
        s_MouseY = 10.0F;
        const PlayerLoopServices services = TracedServices();
        SetPlayerLoopServices(&services);
        FillTracedModules();
        SetAudioModule(&s_Audio);
        SetTimeSinceStartupFunction(&TracedFakeClock);
        s_TextFieldInput = false;
        s_TextFieldInputAfterGUI = false;
        PreloadManagerHooks preloadHooks;
        preloadHooks.processTextureUploadQueue = &TracePreloadStep;
        SetPreloadManagerHooks(&preloadHooks);
        GetPreloadManager();
        m_Behaviour = MakeTracedBehaviour();
        // Comes last, when the fake clock is in place, so each test begins at the frame after a
        // reset, in which time stands still.
        m_Time->ResetTime();
    }
    // The hooks are detached first because the preload hook reads the loader. Then the reference
    // taken by StartFinishedDownload is given back, and the pointer and latch are cleared so the
    // next test does not look at a released loader.
    void TearDown() override
    {
        SetAudioModule(nullptr);
        SetPreloadManagerHooks(nullptr);
        if (s_WebLoader != nullptr)
            s_WebLoader->Release();
        s_WebLoader = nullptr;
        s_WebLoaderReadyTraced = false;
        SetWebFileLoaderSleepFunction(nullptr);
        EngineTest::TearDown();
    }

    // A managed stand-in for both networking slots, each tracing its slot.
    static void MakeNetworkManagers()
    {
        // The slot index ends up in the trace, as "networkUpdate 13" and "networkUpdate 14" in the
        // order test.
        for (int slot : {static_cast<int>(ManagerContext::kNetworkManager), static_cast<int>(ManagerContext::kMasterServerInterface)})
            MakeManagerInSlot<LoopTestNetworkManager>(slot)->m_Slot = slot;
    }

    // A whole uncompressed web file, downloaded and worked through by the loader's worker; only the
    // loop's per-frame update can now make it ready.
    static void StartFinishedDownload()
    {
        SetWebFileLoaderSleepFunction(&ShortWebFileWait);
        webfiletest::Layout layout;
        layout.compressed = false;
        const std::vector<uint8_t> file =
            webfiletest::MakeWebFile(layout, webfiletest::MakePayloadData({{"CAB-loop", webfiletest::Pattern(300, 1)}}));
        s_WebLoader = new WebFileLoader(nullptr, 0, 0);
        // The test's own reference, released in TearDown, keeps the loader alive while the preload
        // hook polls it.
        s_WebLoader->Retain();
        s_WebLoader->Feed(file.data(), static_cast<uint32_t>(file.size()), true);
        // Bounded at 5000 sleeps of one millisecond, about five seconds, so a stuck worker fails
        // the assertion below instead of hanging the run.
        for (int wait = 0; wait < 5000 && !s_WebLoader->IsFinished(); ++wait)
            usleep(1000);
        ASSERT_TRUE(s_WebLoader->IsFinished());
        ASSERT_FALSE(s_WebLoader->HasError()) << s_WebLoader->GetErrorText();
        ASSERT_FALSE(s_WebLoader->IsReady());
    }

    // Runs a frame after moving the clock, and returns its trace.
    std::vector<std::string> Frame(double advanceSeconds)
    {
        FakeClockSeconds() += advanceSeconds;
        LoopTrace().clear();
        EXPECT_TRUE(PlayerLoop());
        return LoopTrace();
    }

    // The frame after a reset holds time still; the one after it advances by exactly 0.02 (the
    // reset marks it as the first after a pause). Game and fixed time are then both 0.02.
    void WarmUp()
    {
        Frame(0.0);
        Frame(0.02);
    }

    // The mode picks the point of the frame at which the call runs. The const is cast away only to
    // fit the user data parameter, as TraceDelayedCall just reads the name.
    void QueueTraced(const char* name, int mode)
    {
        CallDelayed(&TraceDelayedCall, PPtr<Object>(m_Behaviour), 0.0F, const_cast<char*>(name), 0.0F, nullptr, mode);
    }

    // Compares whole entries, so counting "Update" does not pick up "FixedUpdate" or "LateUpdate".
    static int Count(const std::vector<std::string>& trace, const std::string& step)
    {
        return static_cast<int>(std::count(trace.begin(), trace.end(), step));
    }

    LoopTestBehaviour* m_Behaviour = nullptr;
};

TEST_F(PlayerLoopTest, RunsEveryStepInItsOrder)
{
    WarmUp();
    // Queued after the warm-up, whose frames would otherwise already have run these calls.
    QueueTraced("delayed4", kRunStartupFrame);
    QueueTraced("delayed1", kRunFixedFrameRate);
    QueueTraced("delayed2", kRunDynamicFrameRate);
    QueueTraced("delayed32", kEndOfFrame);
    // Queued from within LateUpdate and still expected in the same frame, which shows that the
    // dynamic delayed calls are run a second time after LateUpdate.
    LoopTestBehaviour::s_OnLateUpdate = [this](LoopTestBehaviour&) { QueueTraced("delayed2 after LateUpdate", kRunDynamicFrameRate); };
    CreateGameObjectWithComponentIDs("UpdateManagerMember", {kLoopTestUpdateManagerBehaviourClassID});
    MakeNetworkManagers();
    // A text field takes the keyboard during the frame.
    s_TextFieldInputAfterGUI = true;
    // Started after the warm-up as well, since the web-file update of an earlier frame would
    // already have made the loader ready.
    StartFinishedDownload();

    const int framesBefore = GetEngineFrameCount();
    // 0.05 s at fixed steps of 0.02 from fixed time 0.02: steps to 0.04 and 0.06; the image of the
    // frame before is presented first.
    const std::vector<std::string> expected = {
        "procedural", "cursor inside", "present", "resetFrameStats", "time", "webFileReady", "preload", "visibility", "renderTextures 15",
        "textMeshes", "canvasLayout", "inputFrameStart", "delayed4", "shellNotifications",
        // first fixed step
        "physicsBeforeFixedSteps", "audioFixedUpdate", "FixedUpdate", "animatorFixedUpdate", "legacyAnimation fixed",
        "physicsFixedStep", "physics2DFixedStep", "animatorFixedWrite", "delayed1",
        // second fixed step
        "audioFixedUpdate", "FixedUpdate", "animatorFixedUpdate", "legacyAnimation fixed", "physicsFixedStep",
        "physics2DFixedStep", "animatorFixedWrite",
        // per frame
        "physicsFrameStep", "physics2DFrameStep", "guiInput", "mouseEvents 1 1", "navigation", "Update", "delayed2",
        "animatorFrameUpdate", "legacyAnimation frame", "animatorFrameWrite", "networkUpdate 13", "networkUpdate 14",
        "beginParticles", "LateUpdate",
        "delayed2 after LateUpdate", "audioUpdate", "legacyParticles", "cloth", "endParticles", "pendingRenderers",
        "skinning", "nativeMessages", "UpdateManager", "audioVideoTextures", "canvasBeforeRender",
        // render block
        "beginFrame", "offscreenCameras", "cameras", "canvasAfterCameras", "guiRepaint", "delayed32", "endFrame",
        // end of frame
        "intermediateRenderers", "resolution", "inputClearFrame", "inputEventQueue", "parsedShaders", "inputReset", "memoryUpkeep",
        "gameService"};
    // Game time goes from 0.02 to 0.07, so the fixed steps at 0.04 and 0.06 fit and the one at
    // 0.08 does not. "delayed1" shows up in the first step only because it was queued once.
    EXPECT_EQ(Frame(0.05), expected);
    EXPECT_EQ(GetPlayerFrameTimes().fixedStepCount, 2);
    EXPECT_EQ(GetEngineFrameCount(), framesBefore + 1);
    EXPECT_FALSE(IsInsidePlayerLoop());
    // The new image stays unpresented until the next frame starts.
    EXPECT_TRUE(IsFrameAwaitingPresent());
}

TEST_F(PlayerLoopTest, InputIsResetOnlyWhenATextFieldTakesTheKeyboardDuringTheFrame)
{
    struct Case
    {
        bool before, after, reset;
    };
    // Only the change from false to true resets the input. A field that already had the keyboard,
    // or that loses it, leaves the input alone.
    const Case cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, false}};
    Frame(0.0);
    for (const Case& c : cases)
    {
        s_TextFieldInput = c.before;
        s_TextFieldInputAfterGUI = c.after;
        EXPECT_EQ(Count(Frame(0.02), "inputReset"), c.reset ? 1 : 0) << c.before << " -> " << c.after;
    }
}

TEST_F(PlayerLoopTest, FrameWithoutFixedStepSkipsTheFixedPart)
{
    WarmUp();
    QueueTraced("delayed1", kRunFixedFrameRate);
    // Game time reaches 0.021, short of the next fixed step at 0.04.
    const std::vector<std::string> trace = Frame(0.001);
    for (const char* step : {"FixedUpdate", "audioFixedUpdate", "physicsBeforeFixedSteps", "physicsFixedStep", "delayed1"})
        EXPECT_EQ(Count(trace, step), 0) << step;
    EXPECT_EQ(GetPlayerFrameTimes().fixedStepCount, 0);
    EXPECT_EQ(Count(trace, "Update"), 1);
    // The fixed-rate call is kept for a later fixed step, not dropped.
    EXPECT_EQ(m_DelayedCalls->GetQueuedCallCount(), 1);
}

TEST_F(PlayerLoopTest, StoppedTimeRunsTheZeroTimeScaleStepEveryFrame)
{
    Frame(0.0);
    EXPECT_EQ(Count(Frame(0.02), "physicsZeroTimeScaleStep"), 0);
    // With a time scale of zero the clock still moves by 0.02 a frame but game time does not, so
    // no fixed step falls due. Three frames show that the special step repeats.
    m_Time->SetTimeScale(0.0F);
    for (int frame = 0; frame < 3; ++frame)
    {
        const std::vector<std::string> trace = Frame(0.02);
        EXPECT_EQ(Count(trace, "physicsZeroTimeScaleStep"), 1);
        EXPECT_EQ(Count(trace, "FixedUpdate"), 0);
    }
}

TEST_F(PlayerLoopTest, RecursiveCallIsReportedAndTheFrameGoesOn)
{
    Frame(0.0);
    bool innerResult = false;
    // If the inner call ran a frame of its own it would reach Update again and recurse without
    // end. It has to report, return true and leave the outer frame untouched.
    LoopTestBehaviour::s_OnUpdate = [&innerResult](LoopTestBehaviour&) { innerResult = PlayerLoop(); };
    CapturedReports reports;
    const std::vector<std::string> trace = Frame(0.02);
    EXPECT_TRUE(innerResult);
    EXPECT_NE(reports.Text().find("PlayerLoop called recursively!"), std::string::npos);
    // The outer frame ran once, to its end.
    EXPECT_EQ(Count(trace, "Update"), 1);
    EXPECT_EQ(Count(trace, "LateUpdate"), 1);
    EXPECT_EQ(trace.back(), "gameService");
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopTest, LostDeviceSkipsTheFrameOrItsRendering)
{
    Frame(0.0);
    s_DeviceValid = false;
    {
        CapturedReports reports;
        LoopTrace().clear();
        // Called directly because Frame expects a true result.
        EXPECT_FALSE(PlayerLoop());
        EXPECT_TRUE(LoopTrace().empty());
        EXPECT_NE(reports.Text().find("Skipped frame because GfxDevice is in invalid state (device lost)"), std::string::npos);
        EXPECT_FALSE(IsInsidePlayerLoop());
    }
    // The device is lost after the frame started: the frame runs, its rendering does not.
    s_DeviceValid = true;
    // This is the last step before rendering begins, so the check at the start of the frame has
    // passed and the one in the render step meets the lost device.
    GetModuleCallbackTable().canvasBeforeRenderStep = [] { s_DeviceValid = false; };
    CapturedReports reports;
    const std::vector<std::string> trace = Frame(0.02);
    EXPECT_NE(reports.Text().find("Skipped rendering frame because GfxDevice is in invalid state (device lost)"),
              std::string::npos);
    EXPECT_EQ(Count(trace, "Update"), 1);
    EXPECT_EQ(Count(trace, "cameras"), 0);
    // The frame is still closed, although no camera rendered.
    EXPECT_EQ(Count(trace, "endFrame"), 1);
}

TEST_F(PlayerLoopTest, DeviceThatNeverRecoversDoesNotHangTheRenderStep)
{
    Frame(0.0);
    s_DeviceValid = false;
    // Claims success while s_DeviceValid stays false, so a render step that retried until the
    // device was valid would never finish.
    GetPlayerLoopServices().deviceHandleInvalidState = [] {
        Trace("recover");
        return true;
    };
    CapturedReports reports;
    const std::vector<std::string> trace = Frame(0.02);
    // One recovery lets the frame run; the render step gives up after its own few.
    EXPECT_EQ(Count(trace, "recover"), 4);
    EXPECT_EQ(Count(trace, "Update"), 1);
    EXPECT_EQ(Count(trace, "cameras"), 0);
    // Unlike in the test above, the device is already invalid during the update part, so cloth and
    // skinning are left out while scripts still run.
    EXPECT_EQ(Count(trace, "cloth"), 0);
    EXPECT_EQ(Count(trace, "skinning"), 0);
    EXPECT_NE(reports.Text().find("Skipped rendering frame"), std::string::npos);
}

TEST_F(PlayerLoopTest, MouseEventsOnlyWhenTheBuildUsesThem)
{
    Frame(0.0);
    // The setting changes between two frames of one run, so the loop has to read it each frame.
    GetBuildSettings()->SetUsesOnMouseEvents(false);
    EXPECT_EQ(Count(Frame(0.02), "mouseEvents 1 1"), 0);
    GetBuildSettings()->SetUsesOnMouseEvents(true);
    EXPECT_EQ(Count(Frame(0.02), "mouseEvents 1 1"), 1);
}

TEST_F(PlayerLoopTest, CursorInsideTheScreenIncludesItsBounds)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The far corner at 100, 50 still counts as inside, and half a unit beyond an edge is outside.
    const Case cases[] = {{0.0F, 0.0F, true},   {100.0F, 50.0F, true},  {50.0F, 25.0F, true},
                          {-0.5F, 10.0F, false}, {100.5F, 10.0F, false}, {10.0F, 50.5F, false}};
    for (const Case& c : cases)
    {
        s_MouseX = c.x;
        s_MouseY = c.y;
        LoopTrace().clear();
        UpdateCursorInsideWindow();
        EXPECT_EQ(LoopTrace(), std::vector<std::string>({c.inside ? "cursor inside" : "cursor outside"})) << c.x << "," << c.y;
    }
}

TEST_F(PlayerLoopTest, PresentsOnceAFrameAndZeroesTheFrameTimes)
{
    // A platform that does not present by itself: the first frame presents at its end; from then on
    // each frame presents the image of the frame before at its start.
    EXPECT_EQ(Count(Frame(0.0), "present"), 1);
    // The first frame has already presented its own image, so the second finds nothing waiting at
    // its start.
    EXPECT_EQ(Count(Frame(0.02), "present"), 0);
    // Index 2, because "procedural" and "cursor inside" come before it.
    EXPECT_EQ(Frame(0.02)[2], "present");
    static uint64_t s_Ticks = 0;
    // Each read moves the ticks on by 10, so a span between two reads cannot be zero, however fast
    // the frame runs. The counter is static because the tick source captures nothing.
    SetPlayerLoopTickSource([] { return s_Ticks += 10; });
    Frame(0.02);
    SetPlayerLoopTickSource(nullptr);
    ASSERT_TRUE(IsFrameAwaitingPresent());
    EXPECT_GT(GetPlayerFrameTimes().behaviourTicks, 0U);
    EXPECT_GT(GetPlayerFrameTimes().renderTicks, 0U);
    // Presenting also clears the frame times, so they have to be read before it, as the checks
    // above do.
    PlayerPresentFrame();
    EXPECT_EQ(GetPlayerFrameTimes().behaviourTicks, 0U);
    EXPECT_EQ(GetPlayerFrameTimes().fixedStepCount, 0);
    EXPECT_FALSE(IsFrameAwaitingPresent());
}

TEST(PlayerLoopWithoutEngineTest, EmptyTablesAndNoManagersStillRunAFrame)
{
    // No fixture here, so no managers are made and the hooks are reset first. The loop has to get
    // through a frame with nothing installed.
    ResetLoopTestHooks();
    EXPECT_TRUE(PlayerLoop());
    EXPECT_FALSE(IsInsidePlayerLoop());
}
} // namespace
