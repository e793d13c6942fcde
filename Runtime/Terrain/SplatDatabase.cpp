/*
 * Blends a terrain's layer textures into its base map on the CPU, and makes and reads the alpha
 * textures that weigh the layers. ComputeBaseMap prepares one fixed-point sampler per layer, takes
 * the weights from ReadAlphaLayers, then walks the output row by row while every sampler advances
 * beside it. ReadAlphaLayers may change the stored alphamap resolution, so code that needs the
 * resolution reads it afterwards. The base map has no instance id until RegisterBaseMap runs, and
 * the destructor frees it according to that id.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kSplatHideFlags = 13;
constexpr int kSplatWrapClamp = 1;

// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to
// 255.
uint8_t ToByte(float value)
{
    // NaN is the one value unequal to itself. It must leave here, because clamp would pass it on
    // and converting it to an integer is undefined.
    if (!(value == value))
        return 0; // NaN
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Gives the texture no instance id: CreateAlphaTexture assigns one at once, while the base map
// waits for RegisterBaseMap.
Texture2D* ProduceTexture()
{
    Object* object = ProduceObjectOfClass<Texture2D>(kMemTerrain, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    auto* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    return texture;
}

// One layer's texels and its 16.16 stepping across the base map.
struct LayerSampler
{
    std::vector<uint8_t> pixels; // RGBA32, w * h
    int width = 1, height = 1;
    // The masks are size * 65536 - 1 and wrap a position after each step: at 64 texels the mask is
    // 0x3FFFFF, so stepping past texel 63 comes back to texel 0.
    uint32_t xMask = 0, zMask = 0;
    uint32_t xStep = 0, zStep = 0;
    // xStart is where every row begins and zPosition carries over from row to row; xPosition and
    // rowOffset are set anew for each row.
    uint32_t xStart = 0, zPosition = 0;
    uint32_t xPosition = 0, rowOffset = 0;
};
} // namespace

SplatDatabase::~SplatDatabase()
{
    // An instance id means RegisterBaseMap has run, so the object goes through
    // DestroySingleObject; a map computed but not registered is simply deleted.
    if (m_BaseMap != nullptr)
    {
        if (m_BaseMap->GetInstanceID() != 0)
            Object::DestroySingleObject(m_BaseMap);
        else
            delete m_BaseMap;
    }
    m_BaseMap = nullptr;
}

int SplatDatabase::GetOwnerInstanceID() const { return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0; }

// Null stands both for an index outside the list and for an entry without a texture, so callers
// check the result.
Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return m_AlphaTextures[size_t(index)];
}

Texture2D* SplatDatabase::CreateAlphaTexture(int index, float r, float g, float b, float a)
{
    Texture2D* texture = ProduceTexture();
    if (texture == nullptr)
        return nullptr;
    Object::AllocateAndAssignInstanceID(texture);
    const int resolution = std::max(1, int(m_AlphamapResolution));
    texture->InitTexture(resolution, resolution, kTexFormatARGB32, Texture2D::kMipMapFlag);
    texture->SetWrapMode(kSplatWrapClamp);
    uint8_t* pixels = texture->GetRawImageData();
    if (pixels == nullptr)
        ORVEL_ERROR_OBJECT(GetOwnerInstanceID(), "Unable to retrieve image reference");
    else
    {
        // ARGB32 keeps alpha first in memory: the colour (1, 0, 0, 0) is written as the bytes 0,
        // 255, 0, 0.
        const uint8_t argb[4] = {ToByte(a), ToByte(r), ToByte(g), ToByte(b)};
        for (size_t p = 0; p < size_t(resolution) * size_t(resolution); ++p)
            std::memcpy(pixels + p * 4, argb, 4);
        // The loop fills only the largest level, so the smaller ones are rebuilt from it before
        // the texture is awakened.
        texture->RebuildMipMaps();
        texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    }
    texture->SetName(FormatString("SplatAlpha %u", unsigned(index)).c_str());
    return texture;
}

void SplatDatabase::CreateMissingAlphaTextures(int mode)
{
    if ((mode & 2) != 0)
        return;
    // Five layers need (5 + 3) / 4 = 2 textures; 200 layers are cut to 128 and need 32. A longer
    // list is not shortened.
    const int needed = AlphaTextureCount(std::min(GetLayerCount(), kMaxLayers));
    // A list shorter than the layers need grows first, so every layer has its alpha texture.
    if (m_AlphaTextures.size() < size_t(needed))
        m_AlphaTextures.resize(size_t(needed));
    // Only texture 0 starts with red at 1, which gives layer 0 full weight and all others none, so
    // the weights of a fresh set add up to 1.
    for (int i = 0; i < needed; ++i)
        if (m_AlphaTextures[size_t(i)].Get() == nullptr)
            m_AlphaTextures[size_t(i)] = PPtr<Texture2D>(i == 0 ? CreateAlphaTexture(i, 1, 0, 0, 0) : CreateAlphaTexture(i, 0, 0, 0, 0));
    m_BaseMapDirty = true;
}

// Works in two passes: the first reports bad textures and may correct the resolution, the second
// copies the channels. The output is sized between them, from the corrected resolution.
void SplatDatabase::ReadAlphaLayers(std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = m_AlphaTextures[i];
        if (texture == nullptr)
            ORVEL_ERROR_OBJECT(GetOwnerInstanceID(), "splatdatabase alphamap %d is null", int(i));
        else if (texture->GetDataWidth() != m_AlphamapResolution)
        {
            // Texture 0 decides the resolution and is visited first, so later ones are compared
            // with the corrected value. With a setting of 512 and textures of 256, texture 0
            // lowers the setting to 256 and texture 1 then matches.
            if (i > 0)
                ORVEL_ERROR_OBJECT(GetOwnerInstanceID(),
                                   "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", int(i));
            else
            {
                ORVEL_WARNING_OBJECT(GetOwnerInstanceID(),
                                     "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please resave the terrain asset.",
                                     0);
                m_AlphamapResolution = texture->GetDataWidth();
            }
        }
    }
    const int resolution = std::max(0, int(m_AlphamapResolution));
    const int layers = std::min(GetLayerCount(), kMaxLayers);
    const size_t pixelCount = size_t(resolution) * size_t(resolution);
    out.assign(pixelCount * size_t(layers), 0); // missing alpha reads as 0
    std::vector<uint8_t> rgba;
    for (int t = 0; t < AlphaTextureCount(layers); ++t)
    {
        Texture2D* texture = GetAlphaTexture(t);
        if (texture == nullptr || texture->GetDataWidth() != resolution || texture->GetDataHeight() != resolution ||
            !texture->GetPixels32(0, rgba) || rgba.size() < pixelCount * 4)
        {
            ORVEL_ERROR_OBJECT(GetOwnerInstanceID(), "splatdatabase alphamap %d is invalid", t);
            continue;
        }
        // The last texture may be partly used: with 6 layers, texture 1 supplies min(4, 6 - 4) = 2
        // channels. Layer 5 of pixel 10 is then copied from rgba[41] to out[65].
        const int channels = std::min(4, layers - 4 * t);
        for (size_t p = 0; p < pixelCount; ++p)
            for (int c = 0; c < channels; ++c)
                out[p * size_t(layers) + size_t(4 * t + c)] = rgba[p * 4 + size_t(c)];
    }
}

// An early return leaves the dirty flag set, so ComputeBaseMapIfDirty tries again. After a full
// run with registerTexture false the flag is clear, so the caller must call RegisterBaseMap
// itself.
void SplatDatabase::ComputeBaseMap(bool registerTexture)
{
    const int size = std::max(1, int(m_BaseMapResolution));
    if (m_BaseMap == nullptr)
    {
        m_BaseMap = ProduceTexture();
        if (m_BaseMap == nullptr)
            return;
        m_BaseMap->InitTexture(size, size, kTexFormatRGBA32, Texture2D::kMipMapFlag | Texture2D::kKeepPreviousFlag);
    }
    else if (m_BaseMap->GetDataWidth() != size || m_BaseMap->GetDataHeight() != size ||
             m_BaseMap->GetTextureFormat() != kTexFormatRGBA32 || !m_BaseMap->HasMipMap())
        m_BaseMap->Resize(size, size, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    // Fetched only after InitTexture or Resize, since a resize can replace the pixel storage.
    uint8_t* output = m_BaseMap->GetRawImageData();
    if (output == nullptr)
        return;

    const Heightmap& heightmap = m_Owner->GetHeightmap();
    // A row of n height samples spans n - 1 cells: 513 samples at a scale of 2 cover 1024 units.
    const float sx = heightmap.GetScale().x * (float(heightmap.GetWidth()) - 1.0f);
    const float sz = heightmap.GetScale().z * (float(heightmap.GetHeight()) - 1.0f);
    const int layers = std::min(GetLayerCount(), kMaxLayers);
    std::vector<LayerSampler> samplers(static_cast<size_t>(layers));
    int colorSpace = 0;
    for (int i = 0; i < layers; ++i)
    {
        SplatPrototype& splat = m_Splats[size_t(i)];
        LayerSampler& s = samplers[size_t(i)];
        Vector2f tile = splat.tileSize;
        // Written as a negated test so that NaN is caught too. Only the local copy is corrected;
        // the prototype keeps its value.
        if (!(tile.x > 0.0f) || !(tile.y > 0.0f))
        {
            ORVEL_WARNING_OBJECT(GetOwnerInstanceID(), "Terrain splat %d has a tile size of zero or less; it is drawn with a tile size of 0.00001", i);
            tile.x = tile.x > 0.0f ? tile.x : 1e-5f;
            tile.y = tile.y > 0.0f ? tile.y : 1e-5f;
        }
        const float tilesX = sx / tile.x, tilesZ = sz / tile.y;
        Texture2D* texture = splat.texture;
        if (texture == nullptr)
        {
            ORVEL_ERROR_OBJECT(GetOwnerInstanceID(), "Terrain splat %d is null.", i);
            // A missing layer becomes a single white texel. Its steps and positions stay 0, so
            // every base-map pixel reads that texel and the layer's weight still counts.
            s.pixels.assign(4, 0xFF);
            s.width = s.height = 1;
            s.xMask = s.zMask = 65535;
            continue;
        }
        if (texture->GetColorSpace() != 0)
            colorSpace = 1;
        const int W = texture->GetDataWidth(), H = texture->GetDataHeight();
        // Base-map pixels that one tile covers: 512 pixels over 64 tiles gives 8. The floor of 1
        // keeps the division below from dividing by zero when tiles are smaller than a pixel.
        const int perX = std::max(1, int(float(size) / tilesX)), perZ = std::max(1, int(float(size) / tilesZ));
        const int64_t quotient = (int64_t(W) * int64_t(H)) / (int64_t(perX) * int64_t(perZ));
        // A texture smaller than the texels the base map needs has no finer level to skip: mip 0.
        const double A = quotient > 0 ? std::log2(double(quotient)) : 0.0;
        const int mipCount = std::max(1, texture->CountDataMipmaps());
        // The quotient is texels per base-map pixel by area, and each mip level quarters the area,
        // hence half the logarithm. A 256 x 256 texture on 8 x 8 pixels gives 65536 / 64 = 1024,
        // log2 is 10, so mip 5, which is 8 x 8.
        const int mip = std::clamp(int(A * 0.5), 0, mipCount - 1);
        const int minimum = GetMinimumTextureMipSizeForFormat(texture->GetTextureFormat());
        // Shifting a 32-bit int by 32 or more is undefined.
        const int shift = std::min(mip, 31);
        s.width = std::max(minimum, W >> shift);
        s.height = std::max(minimum, H >> shift);
        if (!texture->GetPixels32(mip, s.pixels) || s.pixels.size() < size_t(s.width) * size_t(s.height) * 4)
        {
            ORVEL_ERROR_OBJECT(GetOwnerInstanceID(), "Failed to get pixels of splat texture");
            // Keeps the buffer at full size, so the blend loop stays inside it; the layer then
            // adds black.
            s.pixels.assign(size_t(s.width) * size_t(s.height) * 4, 0);
        }
        s.xMask = uint32_t(s.width) * 65536u - 1u;
        s.zMask = uint32_t(s.height) * 65536u - 1u;
        // Texels per base-map pixel in 16.16: 64 tiles of 8 texels over 512 pixels give 65536,
        // exactly one texel.
        s.xStep = uint32_t(int64_t(tilesX * float(s.width) / float(size) * 65536.0f));
        s.zStep = uint32_t(int64_t(tilesZ * float(s.height) / float(size) * 65536.0f));
        // Going through int64_t lets a negative offset wrap instead of being an undefined float
        // conversion. At 8 texels an offset of -0.25 tile is -2 texels, which the mask 0x7FFFF
        // turns into texel 6.
        s.xStart = uint32_t(int64_t(float(s.width) * (splat.tileOffset.x / tile.x) * 65536.0f));
        // Half a step moves the sample to the middle of the pixel, so zStep has to be known first.
        // The x axis gets its half step at the start of each row.
        s.zPosition = (uint32_t(int64_t(float(s.height) * (splat.tileOffset.y / tile.y) * 65536.0f)) + s.zStep / 2) & s.zMask;
    }
    (void)colorSpace; // the base map keeps the device's default colour space here

    std::vector<uint8_t> alpha;
    if (layers > 0)
        ReadAlphaLayers(alpha);
    // Read after ReadAlphaLayers, which may have replaced the resolution with that of texture 0.
    const int R = std::max(1, int(m_AlphamapResolution));
    // Alpha maps that could not be read (missing, or of another size) weigh every layer 0.
    if (alpha.size() < size_t(R) * size_t(R) * size_t(layers))
        alpha.resize(size_t(R) * size_t(R) * size_t(layers), 0);
    if (layers == 0)
        std::memset(output, 255, size_t(size) * size_t(size) * 4);
    else
    {
        // Rounding down keeps ax and ay below R. With R = 512 and size = 1024 the step is 32768,
        // so pixel 3 reads alpha texel 1.
        const uint32_t step = uint32_t((int64_t(R) * 65536) / size);
        for (int y = 0; y < size; ++y)
        {
            const size_t ay = (size_t(y) * step) >> 16;
            for (LayerSampler& s : samplers)
            {
                s.xPosition = (s.xStart + s.xStep / 2) & s.xMask;
                s.rowOffset = uint32_t(s.width) * (s.zPosition >> 16);
            }
            uint8_t* row = output + size_t(y) * size_t(size) * 4;
            for (int x = 0; x < size; ++x)
            {
                const size_t ax = (size_t(x) * step) >> 16;
                uint32_t sum[3] = {0, 0, 0};
                const uint8_t* weights = alpha.data() + (size_t(R) * ay + ax) * size_t(layers);
                for (int l = 0; l < layers; ++l)
                {
                    LayerSampler& s = samplers[size_t(l)];
                    const uint32_t a = weights[l];
                    const uint8_t* texel = s.pixels.data() + (size_t(s.rowOffset) + (s.xPosition >> 16)) * 4;
                    s.xPosition = (s.xPosition + s.xStep) & s.xMask;
                    // The shift divides by 256, not 255, so a white texel at full weight gives 255
                    // * 255 >> 8 = 254.
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (uint32_t(texel[c]) * a) >> 8;
                }
                // Alpha weights adding to more than 255 (hand-painted or damaged alpha maps)
                // saturate each channel instead of wrapping it.
                for (int c = 0; c < 3; ++c)
                    row[x * 4 + c] = uint8_t(std::min<uint32_t>(sum[c], 255));
                row[x * 4 + 3] = 0;
            }
            // Rows advance only after all their pixels are done, because rowOffset was taken from
            // zPosition at the row's start.
            for (LayerSampler& s : samplers)
                s.zPosition = (s.zPosition + s.zStep) & s.zMask;
        }
    }
    m_BaseMap->RebuildMipMaps();
    if (registerTexture)
        RegisterBaseMap();
    m_BaseMapDirty = false;
}

// The id, hide flags and wrap mode are set on the first call only; AwakeAfterLoad runs on each
// call, so a recomputed map passes through it too.
void SplatDatabase::RegisterBaseMap()
{
    if (m_BaseMap == nullptr)
        return;
    if (m_BaseMap->GetInstanceID() == 0)
    {
        Object::AllocateAndAssignInstanceID(m_BaseMap);
        m_BaseMap->SetHideFlags(kSplatHideFlags);
        m_BaseMap->SetWrapMode(kSplatWrapClamp);
    }
    m_BaseMap->AwakeAfterLoad(AwakeFromLoadMode(0));
}
