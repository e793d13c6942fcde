#pragma once
// The GL name behind an engine texture id, for the texture tests on the real Mesa device.

#include "Runtime/GraphicsDevice/TextureIdMap.h"

inline unsigned GLNameOf(int textureID) { return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(TextureID(textureID))); }
