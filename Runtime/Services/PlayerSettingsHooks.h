#pragma once
// PlayerSettingsHooks: held and called by orvel_player (PlayerSettings.cpp (AwakeAfterLoad,
// ApplyDefaultCursor)); docs/upcalls.md lists who fills it and when.

#include "Runtime/Core/Vector2f.h"

struct PlayerSettingsHooks
{
    // The cursor manager: the default cursor (instance id of a texture, 0 for the system cursor)
    // and its hotspot.
    void (*setDefaultCursor)(int textureInstanceID, const Vector2f& hotspot) = nullptr;
    // Whether the graphics device exists (the cursor is set after a load only then).
    bool (*hasGraphicsDevice)() = nullptr;
};
// Replaces the table (copied); null empties it.
void SetPlayerSettingsHooks(const PlayerSettingsHooks* hooks);
