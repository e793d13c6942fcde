#pragma once
// The colour space's sources (Runtime/Player/ModuleInterfaces.cpp holds them and answers the
// active colour space from them).

#include <cstdint>

enum ColorSpace : int32_t
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// What the render pipeline, textures and materials need to decide the colour space: whether the
// player settings exist with their chosen space, and whether the device reads and writes sRGB.
// The player settings and the graphics capabilities fill it when they exist; until then the
// colour space is uninitialised.
struct ColorSpaceSources
{
    // False while no player settings exist.
    bool (*getPlayerSettingsColorSpace)(int32_t& outColorSpace) = nullptr;
    // False (gamma only) while no device reports sRGB read and write support.
    bool (*deviceHasSRGBReadWrite)() = nullptr;
};
// Replaces the sources (copied); null empties them.
void SetColorSpaceSources(const ColorSpaceSources* sources);
// The sources set, or null; a filler of one entry copies them and keeps the other's.
const ColorSpaceSources* GetColorSpaceSources();
