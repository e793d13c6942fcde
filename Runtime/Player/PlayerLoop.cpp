#include "Runtime/Player/PlayerLoop.h"

#include <time.h>

#include <cmath>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FrameCount.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Services/IAudio.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/WebFileLoader.h"
#include "Runtime/Serialization/Transfer/TicksToNanoseconds.h"

namespace
{
PlayerLoopServices s_Services;
PlayerFrameTimes s_FrameTimes;
PlayerLoopTickSource s_TickSource = nullptr;

bool s_InsidePlayerLoop = false;
bool s_FrameAwaitingPresent = false;
bool s_HasPresented = false;

// Temporary render textures unused for this many frames are released.
constexpr int kRenderTextureUnusedFrames = 15;
// Device recoveries tried within one render step.
constexpr int kMaxRenderRecoveries = 3;
// Below this absolute time scale the frame counts as stopped time.
constexpr float kZeroTimeScale = 0.000001F;

// Adds the time from construction to destruction to one field of the frame times.
class ScopedFrameTimer
{
public:
    explicit ScopedFrameTimer(uint64_t& field) : m_Field(field), m_Start(GetPlayerLoopTicks()) {}
    ~ScopedFrameTimer() { m_Field += GetPlayerLoopTicks() - m_Start; }
    ScopedFrameTimer(const ScopedFrameTimer&) = delete;
    ScopedFrameTimer& operator=(const ScopedFrameTimer&) = delete;

private:
    uint64_t& m_Field;
    uint64_t m_Start;
};

// Calls a hook of a subsystem that may be missing: a null hook does nothing and answers the
// value-initialised result (false, 0).
template <class Result, class... Parameters, class... Arguments>
inline Result Call(Result (*hook)(Parameters...), Arguments&&... arguments)
{
    if (hook == nullptr)
        return Result();
    return hook(std::forward<Arguments>(arguments)...);
}

bool DeviceIsValidState()
{
    return s_Services.deviceIsValidState == nullptr || s_Services.deviceIsValidState();
}

bool DeviceHandleInvalidState()
{
    return Call(s_Services.deviceHandleInvalidState);
}

template <class Manager>
void RunBehaviourManager(Manager* manager)
{
    if (manager != nullptr)
        manager->Update();
}

void UpdateNetworkManagers()
{
    for (int slot : {static_cast<int>(ManagerContext::kNetworkManager), static_cast<int>(ManagerContext::kMasterServerInterface)})
    {
        if (GameManager* manager = GetManagerFromContext(slot))
            manager->NetworkUpdate();
    }
}

// The fixed steps that the elapsed game time allows; returns how many ran.
int RunFixedSteps(TimeManager* timeManager)
{
    const ModuleCallbackTable& modules = GetModuleCallbackTable();
    int steps = 0;
    while (timeManager != nullptr && timeManager->StepFixedTime())
    {
        if (steps == 0)
            Call(modules.physicsBeforeFixedSteps);
        if (IAudio* audio = GetAudioModule())
            audio->FixedUpdate();
        {
            ScopedFrameTimer timer(s_FrameTimes.fixedBehaviourTicks);
            RunBehaviourManager(GetFixedBehaviourManagerPtr());
        }
        {
            ScopedFrameTimer timer(s_FrameTimes.animationTicks);
            Call(modules.animatorFixedUpdate);
            Call(modules.legacyAnimationStep);
        }
        {
            ScopedFrameTimer timer(s_FrameTimes.physicsTicks);
            Call(modules.physicsFixedStep);
            Call(modules.physics2DFixedStep);
        }
        Call(modules.animatorFixedWrite);
        {
            ScopedFrameTimer timer(s_FrameTimes.delayedCallTicks);
            RunDelayedCalls(kRunFixedFrameRate);
        }
        ++steps;
    }
    return steps;
}
} // namespace

void SetPlayerLoopServices(const PlayerLoopServices* services)
{
    s_Services = services != nullptr ? *services : PlayerLoopServices();
}

PlayerLoopServices& GetPlayerLoopServices()
{
    return s_Services;
}

const PlayerFrameTimes& GetPlayerFrameTimes()
{
    return s_FrameTimes;
}

bool IsInsidePlayerLoop()
{
    return s_InsidePlayerLoop;
}

bool IsFrameAwaitingPresent()
{
    return s_FrameAwaitingPresent;
}

uint64_t GetPlayerLoopTicks()
{
    return s_TickSource != nullptr ? s_TickSource() : GetMonotonicTicks();
}

void SetPlayerLoopTickSource(PlayerLoopTickSource source)
{
    s_TickSource = source;
}

void ResetPlayerLoopState()
{
    s_FrameTimes = PlayerFrameTimes();
    s_InsidePlayerLoop = false;
    s_FrameAwaitingPresent = false;
    s_HasPresented = false;
    ResetEngineFrameCount();
}

void UpdateCursorInsideWindow()
{
    if (s_Services.setCursorInsideWindow == nullptr)
        return;
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    const bool hasMouse = Call(s_Services.inputGetMousePosition, &x, &y);
    const bool hasScreen = Call(s_Services.getScreenSize, &width, &height);
    s_Services.setCursorInsideWindow(hasMouse && hasScreen && x >= 0.0F && x <= width && y >= 0.0F && y <= height);
}

void PlayerPresentFrame()
{
    Call(s_Services.devicePresent);
    s_FrameAwaitingPresent = false;
    s_FrameTimes = PlayerFrameTimes();
}

void PlayerPresentIfNeeded(bool presentExternal)
{
    if (presentExternal || !s_HasPresented)
        PlayerPresentFrame();
    s_HasPresented = true;
}

void PlayerRender()
{
    // A device that says it recovered but stays unusable would keep this loop going for ever: after
    // a few recoveries the frame's rendering is skipped as for a lost device.
    for (int attempt = 0;; ++attempt)
    {
        const bool insideFrame = Call(s_Services.deviceIsInsideFrame);
        if (!insideFrame)
            Call(s_Services.deviceBeginFrame);
        if (DeviceIsValidState())
            break;
        if (attempt >= kMaxRenderRecoveries || !DeviceHandleInvalidState())
        {
            ORVEL_LOG("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    Call(s_Services.renderOffscreenCameras);
    Call(s_Services.renderCameras);
    Call(GetModuleCallbackTable().canvasAfterCamerasStep);
    Call(s_Services.repaintGUI);
    s_FrameAwaitingPresent = true;
}

bool PlayerLoop()
{
    // A script (or any step) that runs a frame from inside a frame would run every system twice
    // with half-updated state: refuse it and let the frame in progress go on.
    if (s_InsidePlayerLoop)
    {
        ORVEL_ERROR("PlayerLoop called recursively!");
        return true;
    }
    s_InsidePlayerLoop = true;

    const PlayerLoopServices& services = s_Services;
    const ModuleCallbackTable& modules = GetModuleCallbackTable();

    if (!DeviceIsValidState() && !DeviceHandleInvalidState())
    {
        ORVEL_LOG("Skipped frame because GfxDevice is in invalid state (device lost)");
        s_InsidePlayerLoop = false;
        return false;
    }

    Call(services.updateProceduralMaterials, false);
    UpdateCursorInsideWindow();

    // A platform that does not present by itself gets the previous frame presented here, so the
    // present overlaps the work of the next frame's start.
    const bool presentExternal = Call(services.deviceIsPresentExternal);
    if (!presentExternal)
    {
        if (s_FrameAwaitingPresent)
            PlayerPresentFrame();
        Call(services.deviceResetFrameStats);
    }

    TimeManager* timeManager = GetTimeManager();
    if (timeManager != nullptr)
        timeManager->Update();

    WebFileLoader::UpdateAll();
    if (HasPreloadManager())
        GetPreloadManager().UpdatePreloading();

    Call(services.notifyRendererVisibilityChanges);
    Call(services.garbageCollectRenderTextures, kRenderTextureUnusedFrames);
    Call(services.garbageCollectTextMeshes);
    Call(modules.canvasLayoutStep);
    Call(services.inputProcessFrameStart);
    {
        ScopedFrameTimer timer(s_FrameTimes.delayedCallTicks);
        RunDelayedCalls(kRunStartupFrame);
    }
    // The level steps and the preloading above may have replaced the time manager.
    timeManager = GetTimeManager();
    if (timeManager != nullptr && std::fabs(timeManager->GetTimeScale()) < kZeroTimeScale)
        Call(modules.physicsZeroTimeScaleStep);
    Call(services.deliverPendingShellNotifications);

    s_FrameTimes.fixedStepCount = RunFixedSteps(timeManager);

    Call(modules.physicsFrameStep);
    Call(modules.physics2DFrameStep);

    const bool textFieldInputBefore = Call(services.inputGetTextFieldInput);
    Call(services.processGUIInputEvents);
    const BuildSettings* buildSettings = GetBuildSettings();
    if (services.sendMouseEvents != nullptr && buildSettings != nullptr && buildSettings->GetUsesOnMouseEvents())
    {
        const int mouseUsed = Call(services.getGUIMouseUsed);
        services.sendMouseEvents(mouseUsed, 1);
    }
    Call(modules.navigationStep);
    {
        ScopedFrameTimer timer(s_FrameTimes.behaviourTicks);
        RunBehaviourManager(GetBehaviourManagerPtr());
    }
    {
        ScopedFrameTimer timer(s_FrameTimes.delayedCallTicks);
        RunDelayedCalls(kRunDynamicFrameRate);
    }
    {
        ScopedFrameTimer timer(s_FrameTimes.animationTicks);
        Call(modules.animatorFrameUpdate);
        Call(modules.legacyAnimationStep);
        Call(modules.animatorFrameWrite);
    }
    UpdateNetworkManagers();
    Call(services.beginParticleSystemUpdate);
    {
        ScopedFrameTimer timer(s_FrameTimes.behaviourTicks);
        RunBehaviourManager(GetLateBehaviourManagerPtr());
    }
    {
        // Calls with the per-frame mode get a second chance after LateUpdate.
        ScopedFrameTimer timer(s_FrameTimes.delayedCallTicks);
        RunDelayedCalls(kRunDynamicFrameRate);
    }
    if (IAudio* audio = GetAudioModule())
        audio->Update();
    Call(services.updateLegacyParticleEmitters);
    if (DeviceIsValidState())
        Call(modules.physicsClothStep);
    // The particle jobs started above end before the renderers read their results.
    Call(services.endParticleSystemUpdate);
    Call(services.updatePendingRenderers);
    {
        ScopedFrameTimer timer(s_FrameTimes.skinningTicks);
        if (DeviceIsValidState())
            Call(services.updateAllSkinning);
    }
    Call(services.deliverNativeMessages);
    RunBehaviourManager(GetUpdateManagerPtr());
    if (DeviceIsValidState())
    {
        if (IAudio* audio = GetAudioModule())
            audio->UpdateVideoTextures();
    }
    Call(modules.canvasBeforeRenderStep);

    {
        ScopedFrameTimer timer(s_FrameTimes.renderTicks);
        PlayerRender();
        RunDelayedCalls(kEndOfFrame);
        Call(services.deviceEndFrame);
        PlayerPresentIfNeeded(presentExternal);
    }

    Call(services.clearIntermediateRenderers);
    if (Call(services.applyPendingResolution))
    {
        s_FrameAwaitingPresent = false;
        s_HasPresented = false;
    }
    Call(services.inputClearFrameState);
    Call(services.clearInputEventQueue);
    IncrementEngineFrameCount();
    Call(services.deleteQueuedParsedShaders);
    // A text field that took the keyboard during this frame starts from a clean input state.
    const bool textFieldInputAfter = Call(services.inputGetTextFieldInput);
    if (!textFieldInputBefore && textFieldInputAfter)
        Call(services.inputResetState);
    GetMemoryManager().FrameMaintenance(false);
    Call(services.frameMemoryMaintenance);
    Call(services.deliverGameServiceCallback);
    if (presentExternal)
        Call(services.deviceResetFrameStats);

    s_InsidePlayerLoop = false;
    return true;
}
