#pragma once
// PlayerLoopServices: held and called by orvel_player (PlayerLoop.cpp (PlayerLoop, PlayerRender,
// PlayerPresentFrame), Classes/Screenshot/Screenshot.cpp); docs/upcalls.md lists who fills it and
// when.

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
