/*
 * Compresses RGBA pixels into 8-byte ETC2 RGB blocks, stores them as a texture in a serialized
 * file, and paints a test picture to feed it. Pixels are cut into 4x4 blocks, and for each block
 * the encoder searches splits, base colours and brightness tables for the least squared error. The
 * texture path runs that encoder once per mip level, halving the pixels in between. Alpha is
 * averaged when halving but never encoded. Both entry points check that the byte count matches the
 * dimensions before reading any pixel.
 */
#include "Tools/EtcTextureBuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// Each row holds two brightness steps, a and b. A block stores the row number, so reordering or
// changing rows would make decoders show other colours.
const int kEncoderIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

struct SubBlockChoice
{
    int table = 0;
    int indices[8] = {}; // 0 +a, 1 +b, 2 -a, 3 -b
    // Starting at the largest value lets the first table tried replace this empty choice.
    long long error = std::numeric_limits<long long>::max();
};

// The best table and indices of eight pixels around a base colour (8-bit channels).
SubBlockChoice ChooseIntensities(const int base[3], const uint8_t* const pixels[8])
{
    SubBlockChoice best;
    for (int table = 0; table < 8; ++table)
    {
        SubBlockChoice choice;
        choice.table = table;
        choice.error = 0;
        for (int p = 0; p < 8; ++p)
        {
            long long bestError = std::numeric_limits<long long>::max();
            for (int index = 0; index < 4; ++index)
            {
                // Bit 0 of the index picks the step and bit 1 its sign. The same step goes to all
                // three channels: a grey base of 100 with table 0 offers 102, 108, 98 and 92, so a
                // grey pixel of 108 takes index 1 with no error.
                const int modifier = (index & 2 ? -1 : 1) * kEncoderIntensity[table][index & 1];
                long long error = 0;
                for (int c = 0; c < 3; ++c)
                {
                    const int d = std::clamp(base[c] + modifier, 0, 255) - pixels[p][c];
                    error += static_cast<long long>(d) * d;
                }
                if (error < bestError)
                {
                    bestError = error;
                    choice.indices[p] = index;
                }
            }
            choice.error += bestError;
        }
        // On a tie the lower table number stays.
        if (choice.error < best.error)
            best = choice;
    }
    return best;
}

// Rounds to the nearest stored level: 128 becomes 16 of 31 in five bits, or 8 of 15 in four.
int Quantize(double value, int levels) { return std::clamp(static_cast<int>(std::lround(value * levels / 255.0)), 0, levels); }
int Expand4Bits(int value) { return value * 17; }
// Repeating the top bits at the bottom makes 31 expand to 255 rather than 248; 16 becomes 132.
// Errors must be measured against these expanded values, since they are what a decoder works from.
int Expand5Bits(int value) { return (value << 3) | (value >> 2); }

// One 4x4 block (pixels[y][x] point at RGBA bytes) into 8 bytes.
void EncodeBlock(const uint8_t* const pixels[4][4], uint8_t out[8])
{
    // Tries both splits with both ways of storing the base colours, four candidates at most. The
    // individual form (4 bits per channel for each half) always fits, so bestBits is sure to be
    // set.
    long long bestError = std::numeric_limits<long long>::max();
    uint64_t bestBits = 0;
    for (int flip = 0; flip < 2; ++flip)
    {
        // The two sub-blocks' pixels (x < 2 | x >= 2, or y < 2 | y >= 2 when flipped) and their
        // positions.
        const uint8_t* sub[2][8];
        int position[2][8][2];
        int count[2] = {0, 0};
        double mean[2][3] = {};
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                const int s = flip ? (y >= 2) : (x >= 2);
                sub[s][count[s]] = pixels[y][x];
                position[s][count[s]][0] = x;
                position[s][count[s]][1] = y;
                ++count[s];
                for (int c = 0; c < 3; ++c)
                    mean[s][c] += pixels[y][x][c] / 8.0;
            }
        }
        for (int differential = 0; differential < 2; ++differential)
        {
            int stored[2][3];
            int base[2][3];
            bool fits = true;
            for (int s = 0; s < 2; ++s)
                for (int c = 0; c < 3; ++c)
                {
                    stored[s][c] = Quantize(mean[s][c], differential ? 31 : 15);
                    base[s][c] = differential ? Expand5Bits(stored[s][c]) : Expand4Bits(stored[s][c]);
                }
            // The differential form stores the second base as a 3-bit signed offset from the
            // first, so each channel may differ by -4 to 3 only. Since both values lie in 0 to 31,
            // first plus offset never leaves that range; in ETC2 leaving it would select a
            // different block mode.
            if (differential)
                for (int c = 0; c < 3; ++c)
                    fits &= stored[1][c] - stored[0][c] >= -4 && stored[1][c] - stored[0][c] <= 3;
            if (!fits)
                continue;
            const SubBlockChoice first = ChooseIntensities(base[0], sub[0]);
            const SubBlockChoice second = ChooseIntensities(base[1], sub[1]);
            // Ties keep the earlier candidate: unflipped before flipped, individual before
            // differential.
            if (first.error + second.error >= bestError)
                continue;
            bestError = first.error + second.error;
            uint64_t bits = 0;
            for (int c = 0; c < 3; ++c)
            {
                const int shift = 56 - 8 * c; // the channel's byte: bits 63-56 red, 55-48 green, 47-40 blue
                if (differential)
                    bits |= (static_cast<uint64_t>(stored[0][c]) << (shift + 3)) |
                            (static_cast<uint64_t>((stored[1][c] - stored[0][c]) & 7) << shift);
                else
                    bits |= (static_cast<uint64_t>(stored[0][c]) << (shift + 4)) | (static_cast<uint64_t>(stored[1][c]) << shift);
            }
            // The first table number takes bits 39-37 and the second bits 36-34, in the same order
            // as the base colours; swapping them would pair each half with the other's table.
            bits |= static_cast<uint64_t>(first.table) << 37 | static_cast<uint64_t>(second.table) << 34;
            bits |= static_cast<uint64_t>(differential) << 33 | static_cast<uint64_t>(flip) << 32;
            for (int s = 0; s < 2; ++s)
            {
                const SubBlockChoice& choice = s == 0 ? first : second;
                for (int p = 0; p < 8; ++p)
                {
                    // Index bits run down the columns, not along the rows: the pixel at x 2, y 1
                    // is number 9, and index 3 there sets bits 9 and 25.
                    const int pixel = position[s][p][0] * 4 + position[s][p][1];
                    bits |= static_cast<uint64_t>(choice.indices[p] & 1) << pixel;
                    bits |= static_cast<uint64_t>(choice.indices[p] >> 1) << (pixel + 16);
                }
            }
            bestBits = bits;
        }
    }
    // The format is big-endian, so the top byte goes first whatever the host's byte order.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bestBits >> (56 - 8 * i));
}

bool HasRightSize(const TexturePixels& pixels)
{
    // The sides are tested before the product, so a negative one is never converted to an unsigned
    // size.
    return pixels.width >= 1 && pixels.height >= 1 &&
           pixels.rgba.size() == static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4;
}

// The pixels halved by averaging each 2x2 block (a side of 1 stays 1).
TexturePixels HalvePixels(const TexturePixels& pixels)
{
    TexturePixels half;
    half.width = std::max(pixels.width / 2, 1);
    half.height = std::max(pixels.height / 2, 1);
    half.rgba.resize(static_cast<size_t>(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        // The clamp matters for a side of 1, where the single row or column is
                        // read twice. An odd side rounds down: 5 becomes 2, and the fifth column
                        // is not sampled.
                        const int sx = std::min(x * 2 + dx, pixels.width - 1);
                        const int sy = std::min(y * 2 + dy, pixels.height - 1);
                        sum += pixels.rgba[(static_cast<size_t>(sy) * pixels.width + sx) * 4 + c];
                    }
                // Adding 2 before dividing by 4 rounds to nearest instead of down.
                half.rgba[(static_cast<size_t>(y) * half.width + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
    return half;
}
} // namespace

std::vector<uint8_t> EncodeETC2RGB(const TexturePixels& pixels)
{
    std::vector<uint8_t> blocks;
    if (!HasRightSize(pixels))
        return blocks;
    // Rounds up so that a partial block at the edge still gets its 8 bytes: 6 pixels need 2
    // blocks.
    const int blocksWide = (pixels.width + 3) / 4;
    const int blocksHigh = (pixels.height + 3) / 4;
    blocks.resize(static_cast<size_t>(blocksWide) * blocksHigh * 8);
    for (int by = 0; by < blocksHigh; ++by)
    {
        for (int bx = 0; bx < blocksWide; ++bx)
        {
            const uint8_t* block[4][4];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // Positions past the edge repeat the last column or row. At width 6, the
                    // second block reads columns 4, 5, 5, 5, which adds no foreign colour to the
                    // block's means.
                    const int px = std::min(bx * 4 + x, pixels.width - 1);
                    const int py = std::min(by * 4 + y, pixels.height - 1);
                    block[y][x] = pixels.rgba.data() + (static_cast<size_t>(py) * pixels.width + px) * 4;
                }
            EncodeBlock(block, blocks.data() + (static_cast<size_t>(by) * blocksWide + bx) * 8);
        }
    }
    return blocks;
}

Texture2D* AddETC2Texture2D(SerializedFileWriter& writer, int32_t& nextLocalID, const char* name, const TexturePixels& pixels,
                            bool mipMaps)
{
    if (!HasRightSize(pixels))
    {
        ORVEL_ERROR("Data build: texture \"%s\" has %zu pixel bytes for %dx%d; it is not added", name, pixels.rgba.size(), pixels.width,
                    pixels.height);
        return nullptr;
    }
    auto* texture = dynamic_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
    {
        ORVEL_ERROR("Data build: the Texture2D class is missing; texture \"%s\" is not added", name);
        return nullptr;
    }
    texture->Reset();
    texture->SetName(name);
    bool made = texture->InitTexture(pixels.width, pixels.height, kTexFormatETC2_RGB, mipMaps ? Texture2D::kMipMapFlag : 0, 1);
    if (made)
    {
        // Level after level: each encoded from the pixels halved from the level above.
        uint8_t* level = texture->GetRawImageData();
        // A working copy, because it is replaced by its half after each level while the caller's
        // pixels stay as they are.
        TexturePixels current = pixels;
        for (int i = 0; i < texture->CountDataMipmaps(); ++i)
        {
            const std::vector<uint8_t> blocks = EncodeETC2RGB(current);
            // Levels lie back to back, so the pointer moves on by exactly what was encoded. For
            // 64x64 that is 2048 bytes, then 512, 128, 32, and 8 for each of the last three, as
            // even a 1x1 level takes a whole block.
            std::memcpy(level, blocks.data(), blocks.size());
            level += blocks.size();
            current = HalvePixels(current);
        }
    }
    texture->SetIsReadable(false);
    texture->GetSettings().m_WrapMode = 1;
    texture->GetSettings().m_FilterMode = mipMaps ? 2 : 1;
    // A texture that could not be initialised is never offered to the writer; both failures end in
    // destroying it here.
    if (!made || !writer.AddObject(texture, nextLocalID))
    {
        ORVEL_ERROR("Data build: texture \"%s\" could not be made or added", name);
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    // The ID moves on only after success, so a texture that fails leaves the caller's count
    // unchanged.
    ++nextLocalID;
    return texture;
}

TexturePixels MakeStageBannerPixels()
{
    constexpr int kSize = 64;
    TexturePixels pixels;
    pixels.width = pixels.height = kSize;
    pixels.rgba.resize(kSize * kSize * 4);
    constexpr float kPi = 3.14159265f;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t* p = pixels.rgba.data() + (static_cast<size_t>(y) * kSize + x) * 4;
            p[3] = 255;
            if (x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2)
            {
                p[0] = p[1] = p[2] = 255;
                continue;
            }
            // Pixel centres are mapped to -1 to 1 around the middle. The half pixel keeps the
            // picture symmetric and means no sample falls exactly on the centre.
            const float dx = (static_cast<float>(x) + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
            const float dy = (static_cast<float>(y) + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
            const float radius = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            // The hue turns once around; every other ray of twelve is lighter.
            const float hue = (angle + kPi) / (2.0f * kPi) * 6.0f;
            // Each of the twelve steps around the circle is 30 degrees: 15 at full brightness,
            // then 15 at 0.7.
            const float ray = std::fmod((angle + kPi) / (2.0f * kPi) * 12.0f, 1.0f) < 0.5f ? 1.0f : 0.7f;
            float rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                // Red at hue 0, green at 2, blue at 4: full within one step, none from two on.
                float distance = std::fabs(hue - 2.0f * static_cast<float>(c));
                // Hue wraps at 6, so the shorter way round counts: at hue 5 red is 1 away rather
                // than 5, which gives full red and blue, a magenta.
                distance = std::min(distance, 6.0f - distance);
                rgb[c] = std::clamp(2.0f - distance, 0.0f, 1.0f);
            }
            const float centre = std::clamp(1.0f - radius * 4.0f, 0.0f, 1.0f); // white at the centre
            const float rim = std::clamp((radius - 0.6f) / 0.6f, 0.0f, 1.0f);  // navy towards the rim
            const float navy[3] = {0.05f, 0.05f, 0.25f};
            for (int c = 0; c < 3; ++c)
            {
                // White fades out by radius 0.25 and navy starts at 0.6, so the two blends never
                // overlap. Navy is complete only from radius 1.2, which is reached near the
                // corners.
                float value = rgb[c] * ray;
                value = value + (1.0f - value) * centre;
                value = value + (navy[c] - value) * rim;
                p[c] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            }
        }
    }
    return pixels;
}
