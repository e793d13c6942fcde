#pragma once
// PlayerLoop: one frame of the engine. The shell calls it once per display refresh while the
// player is not paused. Within the frame it advances time, runs as many fixed steps as the elapsed
// time allows, runs the script and engine updates in a fixed order, renders and finishes the
// frame (the order is written out step by step in PlayerLoop.cpp).
//
// Subsystems above the player (graphics device, rendering, particles, skinning, GUI, shaders, the
// shell, the script runtime) and the input manager take part through PlayerLoopServices; optional
// modules (animator, physics, navigation, canvas) through the ModuleCallbackTable; audio through
// its module holder. Every null entry is skipped, so the loop is whole with any set of them.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/FrameCount.h" // the engine's frame counter, which PlayerLoop advances

// Time spent in the parts of the frames since the last present, in ticks of GetPlayerLoopTicks
// (nanoseconds of the monotonic clock); PlayerPresentFrame zeroes it.
struct PlayerFrameTimes
{
    uint64_t fixedBehaviourTicks = 0; // the FixedUpdate pass of scripts
    uint64_t physicsTicks = 0;        // physicsFixedStep and physics2DFixedStep
    uint64_t behaviourTicks = 0;      // the Update and LateUpdate passes of scripts
    uint64_t delayedCallTicks = 0;    // the delayed-call passes with masks 4, 1 and 2
    uint64_t skinningTicks = 0;       // the skinned-mesh update
    uint64_t animationTicks = 0;      // animator and legacy-animation hooks, fixed and per frame
    uint64_t renderTicks = 0;         // render, end-of-frame delayed calls, end of frame, present
    int32_t fixedStepCount = 0;       // fixed steps of the last frame
};

// What the loop needs of subsystems above it. Entries are filled by the subsystem that owns the
// service (or by the shell for it); a null entry is skipped, and a null query answers as noted.
struct PlayerLoopServices
{
    // --- Graphics device ---
    // Whether the device can draw now; null: true (no device, nothing lost).
    bool (*deviceIsValidState)() = nullptr;
    // Tries to bring a lost device back; true when it is usable again. Null: false.
    bool (*deviceHandleInvalidState)() = nullptr;
    // Whether the platform presents by itself (then the loop presents at the end of the frame);
    // null: false.
    bool (*deviceIsPresentExternal)() = nullptr;
    void (*deviceResetFrameStats)() = nullptr;
    // Whether BeginFrame has run without its EndFrame; null: false.
    bool (*deviceIsInsideFrame)() = nullptr;
    void (*deviceBeginFrame)() = nullptr;
    void (*deviceEndFrame)() = nullptr;
    void (*devicePresent)() = nullptr;

    // --- Textures, screen, rendering ---
    // The procedural-material system's update (with false); null when it does not exist.
    void (*updateProceduralMaterials)(bool forceUpdate) = nullptr;
    // The screen size in pixels; null: no screen (the cursor is never inside it).
    bool (*getScreenSize)(float* outWidth, float* outHeight) = nullptr;
    void (*setCursorInsideWindow)(bool inside) = nullptr;
    // Applies a pending resolution request; true when one was applied.
    bool (*applyPendingResolution)() = nullptr;
    // Releases temporary render textures unused for more than the given number of frames.
    void (*garbageCollectRenderTextures)(int unusedFrames) = nullptr;
    void (*notifyRendererVisibilityChanges)() = nullptr;
    void (*updatePendingRenderers)() = nullptr;
    void (*clearIntermediateRenderers)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)() = nullptr;
    void (*updateAllSkinning)() = nullptr;
    void (*deleteQueuedParsedShaders)() = nullptr;

    // --- Particles ---
    void (*beginParticleSystemUpdate)() = nullptr;
    void (*updateLegacyParticleEmitters)() = nullptr;
    void (*endParticleSystemUpdate)() = nullptr;

    // --- Immediate-mode GUI and text ---
    void (*garbageCollectTextMeshes)() = nullptr;
    void (*processGUIInputEvents)() = nullptr;
    // 1 when the immediate-mode GUI used the last mouse event; null: 0.
    int (*getGUIMouseUsed)() = nullptr;
    void (*repaintGUI)() = nullptr;
    void (*clearInputEventQueue)() = nullptr;

    // --- Input manager ---
    void (*inputProcessFrameStart)() = nullptr;
    void (*inputClearFrameState)() = nullptr;
    void (*inputResetState)() = nullptr;
    // Whether a text field takes the keyboard; null: false.
    bool (*inputGetTextFieldInput)() = nullptr;
    // The mouse position in screen pixels; null: none (the cursor is outside).
    bool (*inputGetMousePosition)(float* outX, float* outY) = nullptr;

    // --- Script runtime ---
    // The managed mouse-event dispatch with its two int arguments, made when the build settings
    // say that scripts use the mouse-event messages; a managed exception is logged by the call and
    // does not reach the loop.
    void (*sendMouseEvents)(int guiMouseUsed, int mouseButtonsEnabled) = nullptr;

    // --- Memory ---
    // Per-frame upkeep of memory pools owned by subsystems above the player, run right after the
    // engine allocators' own upkeep.
    void (*frameMemoryMaintenance)() = nullptr;

    // --- Shell ---
    void (*deliverPendingShellNotifications)() = nullptr;
    void (*deliverNativeMessages)() = nullptr;
    void (*deliverGameServiceCallback)() = nullptr;
};

// Replaces the table (copied); null empties it.
void SetPlayerLoopServices(const PlayerLoopServices* services);
// The table itself: a subsystem that starts writes its own entries here (and clears them when it
// stops), leaving the others' alone.
PlayerLoopServices& GetPlayerLoopServices();

// One frame. False when the frame was skipped because the device was lost; true otherwise, also
// for a call from inside a frame (reported, and nothing runs).
bool PlayerLoop();
// The render step: begins the device frame when needed, renders the cameras and the GUI, and
// marks the frame as waiting for its present. A device that stays lost skips it (reported).
void PlayerRender();
// Presents the drawn frame, clears the waiting mark and zeroes the frame times.
void PlayerPresentFrame();
// Presents when presentExternal is true, or when it is false and nothing was presented yet; then
// marks that a present happened.
void PlayerPresentIfNeeded(bool presentExternal);
// Tells the screen whether the mouse lies inside it (bounds included).
void UpdateCursorInsideWindow();
const PlayerFrameTimes& GetPlayerFrameTimes();

// Whether a frame is running (the recursion guard).
bool IsInsidePlayerLoop();
// Whether a frame was rendered and waits for its present.
bool IsFrameAwaitingPresent();

// The tick clock of the frame times: nanoseconds of CLOCK_MONOTONIC. Tests may replace the
// source (null restores the clock).
using PlayerLoopTickSource = uint64_t (*)();
uint64_t GetPlayerLoopTicks();
void SetPlayerLoopTickSource(PlayerLoopTickSource source);

// Forgets the frame flags, the frame times and resets the engine frame counter (engine shut-down).
void ResetPlayerLoopState();
