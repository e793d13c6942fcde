#pragma once
// The data builder's ETC2 textures: an encoder of RGBA pixels into ETC2 RGB blocks (individual and
// differential blocks, the ETC1-compatible modes), a Texture2D stored in that format, and the
// demo's "StageBanner" picture.
//
// Pixels are RGBA32 bytes, rows bottom-up as textures store them (TextureBuild.h); the alpha is
// dropped.

#include <cstdint>
#include <vector>

#include "Tools/TextureBuild.h"

class SerializedFileWriter;
class Texture2D;

// The ETC2 RGB blocks of the pixels, in row order of 4x4 blocks (the last blocks of a side that is
// not a multiple of 4 repeat its edge pixels). For every block both sub-block splits and both base
// colour forms are tried, each sub-block with every intensity table, and the least squared error is
// kept. Empty for pixels whose size or byte count is wrong.
std::vector<uint8_t> EncodeETC2RGB(const TexturePixels& pixels);

// Makes a Texture2D named name in format ETC2_RGB from the pixels (with mip maps: every level
// halved from the one above, each encoded) and adds it under nextLocalID (then advanced): clamped,
// trilinear with mip maps, else bilinear, and not readable (the player keeps no CPU copy after the
// upload). Null (reported) for pixels whose size
// or byte count is wrong, or a refused add; the caller destroys it after the write.
Texture2D* AddETC2Texture2D(SerializedFileWriter& writer, int32_t& nextLocalID, const char* name, const TexturePixels& pixels,
                            bool mipMaps);

// 64 × 64 "StageBanner": a sunburst of twelve rays turning through the hues around a white centre,
// darker towards a navy rim, in a white frame two pixels wide.
TexturePixels MakeStageBannerPixels();
