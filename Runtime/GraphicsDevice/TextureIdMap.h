#pragma once
// TextureIdMap: the process-wide map from engine texture identifiers to the API's texture names
// (GL names here). An open-addressing map with the keys -1 (empty) and -2 (deleted) reserved;
// 32 buckets at first, grows above 50 % load and shrinks below 20 %. The device creates it on
// construction; it lives for the process.
//
// Main thread only (texture creation and binding happen there).

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class TextureIdMap
{
public:
    // Makes sure the process-wide map exists.
    static void Initialize();
    // Frees it (tests; the engine keeps it to the end).
    static void Uninitialize();

    // Inserts or overwrites. Identifiers -1 and -2 are the map's markers and are refused (error).
    static void UpdateTexture(TextureID texture, uintptr_t nativeName);
    static void RemoveTexture(TextureID texture);
    // The native name, or 0 when the identifier is not mapped.
    static uintptr_t QueryNativeTexture(TextureID texture);
    static size_t GetCount();
};
