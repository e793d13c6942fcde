#pragma once
// PreloadManagerHooks: held and called by orvel_serialization (PreloadManager.cpp (loading thread,
// StepMainThread), LevelLoading.cpp); docs/upcalls.md lists who fills it and when.

struct LoadProgress;

// What the preload manager and the level loads ask of the subsystems above this layer: the
// texture subsystem (uploads and the procedural-texture system) and the script runtime (the
// loading thread runs attached to the managed domain). Each enters its entries when it starts.
// Without a table, or for an entry left null, that part is skipped: no uploads, no procedural
// system (so a load never waits for one), no managed attach.
struct PreloadManagerHooks
{
    // Main thread: uploads the textures whose image data loading threads have queued.
    void (*processTextureUploadQueue)() = nullptr;
    // True when a procedural-texture system exists and still has work to do.
    bool (*proceduralSystemHasWork)() = nullptr;
    // One main-thread step of the procedural system.
    void (*proceduralSystemUpdate)(bool forceIntegration) = nullptr;
    // Loading thread, at the start of a level load: procedural materials created from now on
    // belong to that load.
    void (*proceduralSystemBeginLoad)() = nullptr;
    // Adds the pending materials of the current load to the progress total (progress may be null)
    // and returns once they are all generated, stepping the progress.
    void (*proceduralSystemWaitForCurrentLoad)(LoadProgress* progress) = nullptr;

    // Main thread, just before the loading thread starts: the managed runtime's current domain.
    void* (*scriptingGetCurrentDomain)() = nullptr;
    // Loading thread, at its start and end.
    void (*scriptingAttachThread)(void* domain) = nullptr;
    void (*scriptingDetachThread)() = nullptr;
};
// Registers the table (copied); null removes it.
void SetPreloadManagerHooks(const PreloadManagerHooks* hooks);
// The registered table, or null when none is.
const PreloadManagerHooks* GetPreloadManagerHooks();
