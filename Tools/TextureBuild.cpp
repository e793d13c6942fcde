/*
 * Turns RGBA pixels into Texture2D objects registered with a serialized-file writer, and draws the
 * demo's pictures from formulas. AddTexture2D validates, creates, fills and adds one texture;
 * AddDemoTextures runs the four picture functions through it and collects the results. The
 * pictures share a few helpers that start from a cleared image, evaluate a formula at each texel's
 * centre and round it to bytes. The writer is handed the texture objects themselves, so the caller
 * keeps them until the file is written and then destroys them.
 */
#include "Tools/TextureBuild.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"

// The input checks come before the object is created, so those refusals have nothing to undo.
// After that a failure destroys the texture, and the ID moves on only when the writer has accepted
// it.
Texture2D* AddTexture2D(SerializedFileWriter& writer, int32_t& nextLocalID, const char* name, const TexturePixels& pixels,
                        const TextureBuildOptions& options)
{
    // Negative sizes are raised to 0 first, as they would turn into huge values in size_t. The
    // sizes are still tested on their own below, because 0 x 0 with no bytes would match an
    // expected 0.
    const size_t expected = static_cast<size_t>(std::max(pixels.width, 0)) * static_cast<size_t>(std::max(pixels.height, 0)) * 4;
    if (pixels.width < 1 || pixels.height < 1 || pixels.rgba.size() != expected)
    {
        ORVEL_ERROR("Data build: texture \"%s\" has %zu pixel bytes for %dx%d; it is not added", name, pixels.rgba.size(), pixels.width,
                    pixels.height);
        return nullptr;
    }
    if (IsCompressedTextureFormat(options.format) || !IsBlitFormat(options.format))
    {
        ORVEL_ERROR("Data build: texture \"%s\" cannot be stored in format %d from pixels; it is not added", name, options.format);
        return nullptr;
    }
    auto* texture =
        dynamic_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
    {
        ORVEL_ERROR("Data build: the Texture2D class is missing; texture \"%s\" is not added", name);
        return nullptr;
    }
    texture->Reset();
    texture->SetName(name);
    // The pixels are set only if InitTexture succeeded. The last argument counts pixels and not
    // bytes: 4096 for a 64 x 64 picture.
    bool made = texture->InitTexture(pixels.width, pixels.height, options.format, options.mipMaps ? Texture2D::kMipMapFlag : 0, 1) &&
                texture->SetPixels32(0, pixels.rgba.data(), static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
    // The smaller levels are computed from level 0, so this has to follow SetPixels32.
    if (made && options.mipMaps)
        texture->RebuildMipMaps();
    texture->GetSettings().m_WrapMode = options.wrapMode;
    texture->GetSettings().m_FilterMode = options.filterMode;
    texture->SetIsReadable(options.readable);
    if (!made || !writer.AddObject(texture, nextLocalID))
    {
        ORVEL_ERROR("Data build: texture \"%s\" could not be made or added", name);
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    // Reached only on success, so a failed texture leaves no gap and the next one takes its ID.
    ++nextLocalID;
    return texture;
}

namespace
{
// Clamps before scaling, so values outside 0 to 1 cannot wrap around in the byte, and rounds to
// nearest: 0.5 becomes 128.
uint8_t ToByte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// Rises from 0 at edge0 to 1 at edge1 with a flat start and end. The edges must differ, as their
// difference is the divisor. SmoothStep(0.5, 0.9, 0.7) has t = 0.5 and gives 0.25 * 2 = 0.5.
float SmoothStep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Does no bounds check: x and y must lie inside the picture, and rgba must already have its full
// size.
void SetPixel(TexturePixels& pixels, int x, int y, float r, float g, float b, float a)
{
    uint8_t* p = pixels.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(pixels.width) + static_cast<size_t>(x)) * 4;
    p[0] = ToByte(r);
    p[1] = ToByte(g);
    p[2] = ToByte(b);
    p[3] = ToByte(a);
}

// All bytes start at 0, which is black and fully transparent.
TexturePixels Blank(int width, int height)
{
    TexturePixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return pixels;
}

// Fills a cell of the atlas with a grey picture given in the cell's own coordinates (-1 to 1 on
// both axes, whatever the cell's aspect), brightness and alpha alike.
template <class Shape>
void FillCell(TexturePixels& atlas, int left, int bottom, int width, int height, Shape shape)
{
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // The half samples texel centres, so the range is symmetric and stops short of the
            // ends: a 64-wide cell runs from -0.984 to 0.984.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f;
            const float value = std::clamp(shape(u, v), 0.0f, 1.0f);
            SetPixel(atlas, left + x, bottom + y, value, value, value, value);
        }
    }
}
} // namespace

TexturePixels MakeLogoPixels()
{
    constexpr int kSize = 64;
    TexturePixels pixels = Blank(kSize, kSize);
    // The centre lies on the corner between texels 31 and 32, so the half-texel offsets below make
    // the shapes symmetric.
    constexpr float kCentre = 32.0f;
    constexpr float kDiscRadius = 25.0f;
    constexpr float kRingOuter = 30.0f;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const float dx = static_cast<float>(x) + 0.5f - kCentre;
            const float dy = static_cast<float>(y) + 0.5f - kCentre;
            const float radius = std::sqrt(dx * dx + dy * dy);
            // Magenta at the top (high rows) to orange at the bottom.
            const float t = (static_cast<float>(y) + 0.5f) / kSize;
            float r = 1.0f;
            float g = 0.55f * (1.0f - t);
            float b = 0.8f * t;
            // A sum of distances gives a square standing on its corner, reaching 9 texels from the
            // centre along each axis.
            const bool diamond = std::fabs(dx) + std::fabs(dy) < 9.0f;
            // White also goes to the texels beyond the ring. They are transparent, but filtering
            // across the edge then mixes white with white and leaves no dark fringe.
            if (radius > kDiscRadius || diamond)
                r = g = b = 1.0f; // the ring, and the mark at the centre
            // Fades the outer edge over one texel: opaque up to radius 29.5, half at 30 and clear
            // from 30.5.
            const float alpha = std::clamp(kRingOuter + 0.5f - radius, 0.0f, 1.0f);
            SetPixel(pixels, x, y, r, g, b, alpha);
        }
    }
    return pixels;
}

// The five cells cover the whole 128 x 128 picture without overlapping, so the order of the calls
// does not matter.
TexturePixels MakeFlareAtlasPixels()
{
    TexturePixels atlas = Blank(128, 128);
    // 0: the large soft glow over the top half.
    FillCell(atlas, 0, 64, 128, 64, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        const float falloff = std::max(1.0f - r, 0.0f);
        // Squaring makes the glow drop quickly near the centre and end gently: half way out it is
        // 0.25. The max above keeps the corners, where r exceeds 1, from turning bright again.
        return falloff * falloff;
    });
    // 1: a thin ring.
    FillCell(atlas, 0, 32, 64, 32, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        // A bell curve around radius 0.7: at 0.1 to either side the brightness is down to about
        // 0.37.
        const float d = (r - 0.7f) / 0.1f;
        return std::exp(-d * d);
    });
    // 2: a star streak: a long horizontal streak and a short vertical one over a small core.
    FillCell(atlas, 64, 32, 64, 32, [](float u, float v) {
        // The narrow bell in v keeps the streak a few rows thick, and the second factor fades it
        // to 0 at the cell's left and right sides. The row centres nearest the middle are at v =
        // 0.031 either way, where the bell is about 0.61.
        const float horizontal = std::exp(-(v * v) / 0.002f) * std::max(1.0f - std::fabs(u), 0.0f);
        // The doubled |v| ends this streak half way to the cell's edge, and 0.7 keeps it dimmer.
        const float vertical = std::exp(-(u * u) / 0.002f) * std::max(1.0f - 2.0f * std::fabs(v), 0.0f) * 0.7f;
        const float r = std::sqrt(u * u + v * v);
        const float core = std::max(1.0f - r * 4.0f, 0.0f);
        return std::max({horizontal, vertical, core});
    });
    // 3: a soft disc.
    FillCell(atlas, 0, 0, 64, 32, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        // Full brightness up to r = 0.5 and nothing from 0.9, so the disc ends inside its cell.
        return 1.0f - SmoothStep(0.5f, 0.9f, r);
    });
    // 4: a light grey hexagon with a soft edge (pointy sides left and right).
    FillCell(atlas, 64, 0, 64, 32, [](float u, float v) {
        const float au = std::fabs(u);
        const float av = std::fabs(v);
        const float distance = std::max(av * 0.8660254f + au * 0.5f, au);
        // The edge softens between 0.72 and 0.8, short of the cell's border, so neighbouring
        // pictures do not touch.
        return 0.75f * (1.0f - SmoothStep(0.72f, 0.8f, distance));
    });
    return atlas;
}

TexturePixels MakeBlobShadowPixels()
{
    constexpr int kSize = 64;
    TexturePixels pixels = Blank(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
            // The shade is already 1 at radius 0.95, while the border texels start at about 0.984,
            // so the whole border is white with alpha 0.
            const float shade = SmoothStep(0.15f, 0.95f, std::sqrt(u * u + v * v));
            SetPixel(pixels, x, y, shade, shade, shade, 1.0f - shade);
        }
    }
    return pixels;
}

TexturePixels MakeBlobFalloffPixels()
{
    constexpr int kWidth = 16;
    TexturePixels pixels = Blank(kWidth, 1);
    // Dividing by 15 and not by 16 makes the first column exactly 255 and the last exactly 0.
    for (int x = 0; x < kWidth; ++x)
        SetPixel(pixels, x, 0, 1.0f, 1.0f, 1.0f, static_cast<float>(kWidth - 1 - x) / (kWidth - 1));
    return pixels;
}

// One failed texture does not stop the others: its field stays null, and those after it move down
// one ID.
DemoTextures AddDemoTextures(SerializedFileWriter& writer, int32_t& nextLocalID, std::vector<Object*>& madeObjects)
{
    TextureBuildOptions clamp;
    clamp.wrapMode = 1;
    TextureBuildOptions clampMipMapped = clamp;
    clampMipMapped.mipMaps = true;
    DemoTextures textures;
    auto add = [&](const char* name, const TexturePixels& pixels, const TextureBuildOptions& options) {
        Texture2D* texture = AddTexture2D(writer, nextLocalID, name, pixels, options);
        if (texture != nullptr)
            madeObjects.push_back(texture);
        return texture;
    };
    // The order of these calls fixes the IDs: starting from 1, the logo gets 1, the atlas 2, the
    // shadow 3 and the falloff 4.
    textures.logo = add("Logo", MakeLogoPixels(), clamp);
    textures.flareAtlas = add("FlareAtlas", MakeFlareAtlasPixels(), clampMipMapped);
    textures.blobShadow = add("BlobShadow", MakeBlobShadowPixels(), clamp);
    textures.blobFalloff = add("BlobFalloff", MakeBlobFalloffPixels(), clamp);
    return textures;
}
