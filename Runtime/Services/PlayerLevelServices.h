#pragma once
// PlayerLevelServices: held and called by orvel_player (PlayerLevels.cpp (PlayerSwitchLevel,
// MergeAdditiveLightmaps, PlayerLoadMainDataLevel)); docs/upcalls.md lists who fills it and when.

class Object;
class AwakeAfterLoadQueue;

struct PlayerLevelServices
{
    // The iOS shell: hides the on-screen keyboard when it is shown.
    void (*hideOnScreenKeyboard)() = nullptr;
    // Text rendering and render textures: empties their caches after a level switch.
    void (*clearTextAndRenderTextureCaches)() = nullptr;
    // The graphics device: forgets its cached state, so the new scene's first draws set it anew.
    void (*invalidateGraphicsState)() = nullptr;
    // The script runtime: one managed garbage collection.
    void (*collectManagedGarbage)() = nullptr;
    // One run of the per-frame particle, renderer and delayed-call steps, so that the new scene is
    // drawn in its loaded state on the first frame.
    void (*runFrameStepsAfterLevelLoad)() = nullptr;
    // The delayed-call manager: runs the calls due whose mask intersects the given mask (the
    // start-up level and every replacing level load run mask 16).
    void (*runDelayedCalls)(int mask) = nullptr;
    // The physics manager and the quality settings: re-applies their settings to the new scene.
    void (*reapplyPhysicsManager)() = nullptr;
    void (*reapplyQualityLevel)() = nullptr;
    // The time manager: a level was just loaded (the next frame's delta is not the load's time).
    void (*timeManagerDidLoadLevel)() = nullptr;

    // Lightmap settings (class 157). hasLightmaps: the settings carry lightmaps. lightmapsMode and
    // lightmapsModeName: the mode and its name for reports. appendLightmaps: shifts the lightmap
    // indices of the queued renderers and terrains by the current lightmap count and appends the
    // loaded lightmaps to the current settings.
    bool (*hasLightmaps)(Object& lightmapSettings) = nullptr;
    int (*lightmapsMode)(Object& lightmapSettings) = nullptr;
    const char* (*lightmapsModeName)(int mode) = nullptr;
    void (*appendLightmaps)(Object& current, Object& loaded, AwakeAfterLoadQueue& queue) = nullptr;
};
// Replaces the table (copied); null empties it.
void SetPlayerLevelServices(const PlayerLevelServices* services);
