#pragma once
// BuildSettingsHooks: held and called by orvel_loading (AssetBundle.cpp (CheckCompatibility));
// docs/upcalls.md lists who fills it and when.

#include <cstdint>

// What the bundle's class test asks of the build settings (registered by the player module's
// registration, PlayerRegistration.h, in the player layer above).
struct BuildSettingsHooks
{
    // The serialization hash the build recorded for an engine class id, 0 when none is recorded.
    uint32_t (*getHashOfClass)(int classID) = nullptr;
};
// Registers the table (copied); null removes it.
void SetBuildSettingsHooks(const BuildSettingsHooks* hooks);
const BuildSettingsHooks* GetBuildSettingsHooks();
