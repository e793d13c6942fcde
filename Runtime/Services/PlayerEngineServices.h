#pragma once
// PlayerEngineServices: held and called by orvel_player (PlayerStartup.cpp (InitializeEngine,
// InitializeEngineGraphics, PlayerQuit, CleanupEngine)); docs/upcalls.md lists who fills it and
// when.

#include <string>

struct PlayerLevelServices;

struct PlayerEngineServices
{
    // --- Start-up (InitializeEngine) ---
    // Registers every engine class (the shell's fixed order).
    void (*registerAllClasses)() = nullptr;
    // The modules' registration with the services (the shell's RegisterEngineServices): run right
    // before the class init callbacks, and undone right after the class cleanup callbacks.
    void (*registerEngineServices)() = nullptr;
    void (*unregisterEngineServices)() = nullptr;
    // Runs after the class init callbacks, before the message tables are completed: classes and
    // the shell register their message handlers here.
    void (*registerMessageHandlers)() = nullptr;
    // The modules that object-model code reaches through holders and hooks, started at the end of
    // InitializeEngine and stopped in CleanupEngine after the class cleanup.
    void (*startModules)() = nullptr;
    void (*stopModules)() = nullptr;
    void (*createRenderBufferManager)() = nullptr;
    void (*destroyRenderBufferManager)() = nullptr;
    void (*createScreenManager)() = nullptr;
    void (*destroyScreenManager)() = nullptr;
    void (*createGUIManager)() = nullptr;
    void (*destroyGUIManager)() = nullptr;
    void (*destroyCursorManager)() = nullptr;
    // Entries of the level steps' table that the shell provides; the player adds its own (delayed
    // calls after the start-up level, the time manager's level-loaded mark). Null: none.
    const PlayerLevelServices* levelServices = nullptr;

    // --- Graphics start-up (InitializeEngineGraphics, PlayerInitEngineGraphics) ---
    void (*initializeShaderRuntime)() = nullptr;
    void (*cleanupShaderRuntime)() = nullptr;
    void (*loadErrorShader)() = nullptr;
    // Why the GPU cannot run the engine; empty (or null entry) when it can.
    std::string (*checkGpuSupported)() = nullptr;
    void (*startHardwareStatisticsReport)() = nullptr;
    void (*releaseHardwareStatisticsReport)() = nullptr;
    // The GUI's default font for styles without one (null: the built-in font).
    void (*setDefaultGUIFont)() = nullptr;

    // --- Pause and quit ---
    // Releases the cursor lock (and with show, shows the cursor).
    void (*releaseCursorLock)(bool showCursor) = nullptr;
    void (*platformOnPlayerResume)() = nullptr;
    // The input manager's quit-requested flag; while both are null the player keeps the flag
    // itself (RequestPlayerQuit / CancelPlayerQuit).
    bool (*getQuitRequested)() = nullptr;
    void (*setQuitRequested)(bool requested) = nullptr;
    void (*syncPreferences)() = nullptr;
    void (*inputShutdown)() = nullptr;
    void (*cleanupScriptingRuntime)() = nullptr;
    // The player settings' run-in-background flag: false (and nothing read) while no player
    // settings exist. The setter stores it into them.
    bool (*getRunInBackground)(bool* outValue) = nullptr;
    void (*setRunInBackground)(bool value) = nullptr;
    // Tells the display link the target frame rate.
    void (*applyTargetFrameRate)(int frameRate) = nullptr;

    // --- Shut-down (CleanupEngine) ---
    bool (*hasGraphicsDevice)() = nullptr;
    void (*finishRendering)() = nullptr;
    void (*flushTextMeshes)() = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
    void (*forgetGrabPassTextures)() = nullptr;
    void (*waitForScreenshotWriter)() = nullptr;
};
// Replaces the table (copied); null empties it.
void SetPlayerEngineServices(const PlayerEngineServices* services);
// The table itself, for a subsystem that fills only its own entries.
PlayerEngineServices& GetPlayerEngineServices();
