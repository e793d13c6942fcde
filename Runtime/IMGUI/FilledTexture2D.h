#pragma once
// Small procedural textures for the GUI and the engine's built-in textures: a hidden Texture2D of
// a size and format, each pixel written by a fill function, then uploaded.
//
// The engine's built-in textures are made with it.
//
// Main thread only.

#include <cstdint>
#include <utility>

#include "Runtime/Textures/Texture2D.h"

// Hide flags of the engine's own hidden objects: not shown, not saved, not editable.
inline constexpr int kHideFlagsHideAndDontSave = 13;

// A new hidden (hide flags 13) Texture2D of width × height in format with one image, anisotropy
// 0, its buffer ready for filling; null (reported by the texture) when the size or format is
// refused. The texture is always the engine's own Texture2D class.
Texture2D* CreateTexture2DForFilling(int width, int height, int format, bool mipMaps);
// Sends a filled texture to the device: with the mip chain rebuilt from level 0 when mipMaps is
// set, else without. A device that keeps no texture data (the null device) is only given the
// sampling settings.
void UploadFilledTexture2D(Texture2D& texture, bool mipMaps);

// Makes the texture and calls fill(pixel, x, y, width, height) for every pixel of level 0 in row
// order (rows bottom-up, x fastest), pixel pointing at that pixel's bytes as a Pixel (uint8_t for
// byte formats, uint16_t for two-byte ones); then uploads it. Null when the texture cannot be made.
template <class Pixel, class Fill>
Texture2D* CreateFilledTexture2D(int width, int height, int format, bool mipMaps, Fill&& fill)
{
    Texture2D* texture = CreateTexture2DForFilling(width, height, format, mipMaps);
    if (texture == nullptr)
        return nullptr;
    uint8_t* data = texture->GetRawImageData();
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(reinterpret_cast<Pixel*>(data + (static_cast<size_t>(y) * width + x) * bytesPerPixel), x, y, width, height);
    UploadFilledTexture2D(*texture, mipMaps);
    return texture;
}
