/*
 * Draws the stage's pictures pixel by pixel, encodes them as image files and decodes such files
 * into textures for the written data file. The drawing needs no input: tile, noise and distance
 * sums fill an RGBA buffer through PutStagePixel, bottom row first. An encode function then hands
 * the buffer to the PNG or JPEG encoder and returns the file's bytes. Those bytes can go to
 * AddImageFileTexture2D, which makes the texture and takes the next local ID, or to EncodeBase64,
 * which makes them text.
 */
#include "Tools/StagePicturesBuild.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// Clamping comes first because the floor's grain pushes colours past 1: 1.04 would be 265 and wrap
// to 9 as a byte. Rounding is to the nearest step, so 0.5 (127.5) gives 128.
uint8_t StagePictureByte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// The buffer must already have its full size, as x and y are not checked against it. A pixel that
// is never put keeps the zeros it was assigned, which the logo uses for its clear parts.
void PutStagePixel(TexturePixels& pixels, int x, int y, float r, float g, float b)
{
    uint8_t* p = pixels.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(pixels.width) + static_cast<size_t>(x)) * 4;
    p[0] = StagePictureByte(r);
    p[1] = StagePictureByte(g);
    p[2] = StagePictureByte(b);
    p[3] = 255;
}

// A repeatable pseudo-random value in [0, 1) for an integer pair.
float StageNoise(int x, int y)
{
    // Unsigned arithmetic wraps by definition, so the mixing is repeatable. The low 16 bits
    // divided by 65536 reach at most 65535/65536, which keeps the result under 1.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }
} // namespace

TexturePixels MakeStageFloorPixels()
{
    constexpr int kSize = 256;
    constexpr int kTile = 32;
    TexturePixels pixels;
    pixels.width = pixels.height = kSize;
    pixels.rgba.assign(static_cast<size_t>(kSize) * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int tx = x / kTile;
            const int ty = y / kTile;
            const int lx = x % kTile;
            const int ly = y % kTile;
            // Seams take the left two columns and bottom two rows of a tile, so neighbours do not
            // double them: pixels 0, 1, 32, 33 and so on.
            if (lx < 2 || ly < 2)
            {
                PutStagePixel(pixels, x, y, 0.62f, 0.60f, 0.56f); // the seams
                continue;
            }
            // Alternate tiles run their grain across each other; the grain is a soft stripe pattern.
            const bool light = ((tx + ty) & 1) == 0;
            const float along = light ? static_cast<float>(ly) : static_cast<float>(lx);
            const float grain = 0.03f * std::sin(along * 1.7f + static_cast<float>(tx * 3 + ty * 5)) + 0.03f * (StageNoise(x, y) - 0.5f);
            const float base = light ? 1.0f : 0.90f;
            PutStagePixel(pixels, x, y, base + grain, (base - 0.02f) + grain, (base - 0.06f) + grain);
        }
    return pixels;
}

TexturePixels MakeStageBackdropPixels()
{
    constexpr int kWidth = 384;
    constexpr int kHeight = 128;
    TexturePixels pixels;
    pixels.width = kWidth;
    pixels.height = kHeight;
    pixels.rgba.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    // Right of the centre and well up, where the stage's props leave the card open to the camera.
    const float sunX = kWidth * 0.71f;
    const float sunY = 88.0f;
    const float sunRadius = 30.0f;
    for (int y = 0; y < kHeight; ++y)
    {
        // 0 at the horizon (the bottom), 1 at the top.
        const float t = static_cast<float>(y) / (kHeight - 1);
        float r = 1.0f - 0.65f * t;
        float g = 0.55f - 0.45f * t;
        float b = 0.25f + 0.35f * t;
        for (int x = 0; x < kWidth; ++x)
        {
            float pr = r, pg = g, pb = b;
            const float dx = static_cast<float>(x) - sunX;
            const float dy = static_cast<float>(y) - sunY;
            // The sun, cut by horizontal bands that widen towards the horizon.
            const bool band = y < sunY && ((static_cast<int>(sunY) - y) % 9) < 2 + (static_cast<int>(sunY) - y) / 8;
            // With its centre at row 88 and a radius of 30, the sun stays above row 58 and clears
            // the skyline, whose height is at most 45. Band rows keep the sky's colour: 87 is cut
            // (1 < 2), 85 is not (3 < 2 fails).
            if (dx * dx + dy * dy < sunRadius * sunRadius && !band)
            {
                pr = 1.0f;
                pg = 0.85f - 0.35f * std::max(0.0f, -dy) / sunRadius;
                pb = 0.30f;
            }
            // A few stars in the upper sky.
            if (y > 80 && StageNoise(x, y) > 0.996f && dx * dx + dy * dy > (sunRadius + 4) * (sunRadius + 4))
                pr = pg = pb = 1.0f;
            // The skyline: blocks of houses and towers of differing heights along the bottom.
            const int block = x / 16;
            // The noise takes the block number alone, so the 16 columns of a block share a height
            // of 10 to 31 rows; blocks 2, 7, 12 and so on gain 14 more and become towers.
            const int skyline = 10 + static_cast<int>(StageNoise(block, 7) * 22.0f) + ((block % 5) == 2 ? 14 : 0);
            if (y < skyline)
            {
                // Windows can sit in columns 2, 7 and 12 of a block, on rows 3, 9, 15 and so on,
                // with at least three dark rows above them; the noise lights some of them.
                const bool window = ((x % 16) % 5 == 2) && (y % 6 == 3) && StageNoise(x, y) > 0.55f && y < skyline - 3;
                pr = window ? 1.0f : 0.10f;
                pg = window ? 0.85f : 0.06f;
                pb = window ? 0.45f : 0.14f;
            }
            PutStagePixel(pixels, x, y, pr, pg, pb);
        }
    }
    return pixels;
}

TexturePixels MakeStageLogoPixels()
{
    constexpr int kSize = 64;
    TexturePixels pixels{kSize, kSize, std::vector<uint8_t>(static_cast<size_t>(kSize) * kSize * 4, 0)};
    // The centre, 31.5, lies between two pixels, so the logo is symmetrical. The diamond reaches
    // 19 from it, short of the ring's inner radius of 24, and the gap between them stays clear.
    const float centre = (kSize - 1) * 0.5f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float dx = x - centre;
            const float dy = y - centre;
            const float radius = std::sqrt(dx * dx + dy * dy);
            const float diamond = std::fabs(dx) + std::fabs(dy);
            if (radius >= 24.0f && radius <= 31.0f)
                PutStagePixel(pixels, x, y, 1.0f, 0.78f - 0.01f * (radius - 24.0f), 0.2f); // the gold ring
            else if (diamond <= 19.0f)
                PutStagePixel(pixels, x, y, 0.95f, 0.15f + 0.02f * diamond, 0.6f); // the diamond, paler to its edge
        }
    return pixels;
}

std::vector<uint8_t> EncodeStageLogoPNG()
{
    TexturePixels pixels = MakeStageLogoPixels();
    dynamic_array<uint8_t> file;
    if (!EncodeImageToPNG(ImageReference(pixels.width, pixels.height, pixels.width * 4, kTexFormatRGBA32, pixels.rgba.data()), file))
        ORVEL_ERROR("Data build: the stage logo's PNG could not be encoded");
    return ToVector(file);
}

std::string EncodeBase64(const std::vector<uint8_t>& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const size_t left = bytes.size() - i;
        // Missing bytes of the last group count as zero bits and their letters become '=': the
        // single byte 0x4D makes the word 0x4D0000 and the text TQ==.
        const uint32_t word = (uint32_t(bytes[i]) << 16) | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0u) | (left > 2 ? uint32_t(bytes[i + 2]) : 0u);
        text += kAlphabet[(word >> 18) & 63];
        text += kAlphabet[(word >> 12) & 63];
        text += left > 1 ? kAlphabet[(word >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[word & 63] : '=';
    }
    return text;
}

std::vector<uint8_t> EncodeStageFloorPNG()
{
    TexturePixels pixels = MakeStageFloorPixels();
    dynamic_array<uint8_t> file;
    if (!EncodeImageToPNG(ImageReference(pixels.width, pixels.height, pixels.width * 4, kTexFormatRGBA32, pixels.rgba.data()), file))
        ORVEL_ERROR("Data build: the stage floor's PNG could not be encoded");
    return ToVector(file);
}

std::vector<uint8_t> EncodeStageBackdropJPEG()
{
    TexturePixels pixels = MakeStageBackdropPixels();
    dynamic_array<uint8_t> file;
    if (!EncodeImageToJPEG(ImageReference(pixels.width, pixels.height, pixels.width * 4, kTexFormatRGBA32, pixels.rgba.data()), 90, file))
        ORVEL_ERROR("Data build: the stage backdrop's JPEG could not be encoded");
    return ToVector(file);
}

Texture2D* AddImageFileTexture2D(SerializedFileWriter& writer, int32_t& nextLocalID, const char* name, const std::vector<uint8_t>& file,
                                 const TextureBuildOptions& options)
{
    auto* texture = dynamic_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
    {
        ORVEL_ERROR("Data build: the Texture2D class is missing; texture \"%s\" is not added", name);
        return nullptr;
    }
    texture->Reset();
    texture->SetName(name);
    // The decoder keeps the texture's mip-map flag: a 1 x 1 start carries the wish.
    bool made = texture->InitTexture(1, 1, kTexFormatARGB32, options.mipMaps ? Texture2D::kMipMapFlag : 0, 1) &&
                LoadMemoryImageIntoTexture(*texture, file.data(), file.size(), false);
    texture->GetSettings().m_WrapMode = options.wrapMode;
    texture->GetSettings().m_FilterMode = options.filterMode;
    texture->SetIsReadable(options.readable);
    // A texture that failed to decode is not offered to the writer, as made is tested first. A
    // refused texture is destroyed here since no caller gets its pointer, and nextLocalID stays as
    // it was for the next object.
    if (!made || !writer.AddObject(texture, nextLocalID))
    {
        ORVEL_ERROR("Data build: texture \"%s\" could not be decoded from its %zu-byte image file or added", name, file.size());
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    ++nextLocalID;
    return texture;
}
