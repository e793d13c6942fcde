#pragma once
// QualitySettingsHooks: held and called by orvel_player (QualitySettings.cpp (ApplySettings));
// docs/upcalls.md lists who fills it and when.

struct QualitySettingsHooks
{
    // Textures: the global anisotropic filtering mode (0..3) and the master texture limit (0..10,
    // textures re-uploaded when reload is set).
    void (*setAnisoMode)(int mode) = nullptr;
    void (*setMasterTextureLimit)(int limit, bool reload) = nullptr;
    // The LOD group manager, when it exists: its bias and its maximum LOD level.
    void (*setLODSettings)(float lodBias, int maximumLODLevel) = nullptr;
};
// Replaces the table (copied); null empties it.
void SetQualitySettingsHooks(const QualitySettingsHooks* hooks);
// The installed table, or null; a subsystem fills its own entries into a copy of it, so that it
// does not drop the others'.
const QualitySettingsHooks* GetQualitySettingsHooks();
