// The default texture of each dimension: made once on the device with its data and sampling
// settings, answered by dimension, freed at clean-up, and the texture calls registered meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
// White, black, red, the flat bump texture and the two lighting lookups (attenuation, halo
// falloff) beside the default textures.
constexpr size_t kSolidTextures = 6;
// A device without GL that records texture uploads, settings and deletions.
class TextureRecordingDevice : public GfxNullDevice
{
public:
    // One shape serves the three upload calls: depth is 1 except for a volume, faceBytes is 0
    // except for a cube. The bytes are copied into data, so a test can read them after the
    // uploader's buffer is gone.
    struct Upload
    {
        int texture, dimension, width, height, depth, format, mipCount, faceBytes;
        std::vector<uint8_t> data;
    };
    // The numbers exactly as the device received them, so the tests compare raw values: filter 1
    // is bilinear, and wrap is 0 for repeat and 1 for clamp.
    struct Params
    {
        int texture, dimension, filter, wrap, aniso;
        bool mips;
    };

    // The renderer kind can be chosen because the null renderer is treated differently: with
    // kGfxRendererNull the textures get ids and settings but no upload.
    explicit TextureRecordingDevice(int renderer = kGfxRendererOpenGLES30) { m_Renderer = renderer; }

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int, int) override
    {
        uploads.push_back({texture.m_ID, dimension, width, height, 1, format, mipCount, 0, {data, data + dataSize}});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t, int) override
    {
        // The cube call carries neither a dimension nor a height, so 4 is recorded as the
        // dimension and the one size stands for both sides.
        uploads.push_back({texture.m_ID, 4, size, size, 1, format, mipCount, faceDataSize, {data, data + dataSize}});
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t) override
    {
        // Dimension 3 is filled in here, as this call does not carry one either.
        uploads.push_back({texture.m_ID, 3, width, height, depth, format, mipCount, 0, {data, data + dataSize}});
    }
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int) override
    {
        params.push_back({texture.m_ID, dimension, filterMode, wrapMode, anisoLevel, hasMipMaps});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }

    // Answers the first upload recorded for the id, or null. The pointer leads into the vector, so
    // it holds only until another upload is recorded.
    const Upload* FindUpload(int texture) const
    {
        for (const Upload& upload : uploads)
            if (upload.texture == texture)
                return &upload;
        return nullptr;
    }
    // Like FindUpload, this answers the first match: settings made later for the same texture
    // would not be seen through it.
    const Params* FindParams(int texture) const
    {
        for (const Params& p : params)
            if (p.texture == texture)
                return &p;
        return nullptr;
    }

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<int> deleted;
};

class BuiltinTextures : public ::testing::Test
{
protected:
    // The capability is a global that tests overwrite, so its value is kept here and put back once
    // the test is over.
    void SetUp() override { m_Saved3D = gGraphicsCaps.textures3D; }
    void TearDown() override
    {
        CleanupBuiltinTextures();
        SetGfxDevice(nullptr);
        gGraphicsCaps.textures3D = m_Saved3D;
    }

    bool m_Saved3D = false;
};

// Follows the default textures through their whole life on one device: made, answered by
// dimension, asked for again, and freed twice.
TEST_F(BuiltinTextures, EachDimensionsDefaultIsMadeOnceAsAMidGreyOpaqueBlock)
{
    TextureRecordingDevice device;
    SetGfxDevice(&device);
    // Set before the textures are made, because the volume is created only where the device claims
    // volume textures.
    gGraphicsCaps.textures3D = true;
    InitBuiltinTextures();

    const int id2D = GetDefaultTextureForDimension(2);
    const int id3D = GetDefaultTextureForDimension(3);
    const int idCube = GetDefaultTextureForDimension(4);
    EXPECT_NE(id2D, 0);
    EXPECT_NE(id3D, 0);
    EXPECT_NE(idCube, 0);
    EXPECT_NE(id2D, id3D);
    EXPECT_NE(id2D, idCube);
    EXPECT_NE(id3D, idCube);
    // Dimension 5 has no texture of its own, which is why the upload count below has three
    // defaults and not four.
    EXPECT_EQ(GetDefaultTextureForDimension(5), id2D) << "\"any\" shows the 2D texture";
    EXPECT_EQ(GetDefaultTextureForDimension(0), 0);
    EXPECT_EQ(GetDefaultTextureForDimension(1), 0);

    // The byte count is width x height x depth x 4, times six for the cube: 16 x 16 x 4 = 1024, 4,
    // and 24. Only the cube is clamped.
    const struct
    {
        int texture, dimension, width, height, depth, bytes, wrap;
    } expected[] = {
        {id2D, 2, 16, 16, 1, 16 * 16 * 4, 0},
        {id3D, 3, 1, 1, 1, 4, 0},
        {idCube, 4, 1, 1, 1, 6 * 4, 1},
    };
    // An exact count, 3 + 6 = 9, so a texture uploaded twice or an unexpected extra one fails
    // here.
    ASSERT_EQ(device.uploads.size(), 3u + kSolidTextures);
    for (const auto& e : expected)
    {
        const TextureRecordingDevice::Upload* upload = device.FindUpload(e.texture);
        // An assertion rather than an expectation, since the lines below read through the pointer.
        ASSERT_NE(upload, nullptr) << "dimension " << e.dimension;
        EXPECT_EQ(upload->dimension, e.dimension);
        EXPECT_EQ(upload->width, e.width);
        EXPECT_EQ(upload->height, e.height);
        EXPECT_EQ(upload->depth, e.depth);
        EXPECT_EQ(upload->format, 4) << "RGBA32";
        EXPECT_EQ(upload->mipCount, 1);
        ASSERT_EQ(upload->data.size(), static_cast<size_t>(e.bytes)) << "dimension " << e.dimension;
        // The alpha byte is checked like the colours, so each texel is 128 in all four channels.
        for (const uint8_t byte : upload->data)
            ASSERT_EQ(byte, 128) << "dimension " << e.dimension;
        if (e.dimension == 4)
        {
            // One RGBA32 texel a face: the device finds face n at byte 4 x n of the 24.
            EXPECT_EQ(upload->faceBytes, 4);
        }

        const TextureRecordingDevice::Params* params = device.FindParams(e.texture);
        ASSERT_NE(params, nullptr) << "dimension " << e.dimension << ": no sampling settings";
        EXPECT_EQ(params->dimension, e.dimension);
        EXPECT_EQ(params->filter, 1);
        EXPECT_EQ(params->wrap, e.wrap) << "dimension " << e.dimension;
        EXPECT_EQ(params->aniso, 1);
        // Agrees with the single level uploaded: sampling with mip maps would ask for levels that
        // were not sent.
        EXPECT_FALSE(params->mips);
    }

    // Calling again with the textures in place must keep both the ids and the device untouched, or
    // ids already handed out would go stale.
    InitBuiltinTextures();
    EXPECT_EQ(device.uploads.size(), 3u + kSolidTextures) << "a second call makes nothing";
    EXPECT_EQ(GetDefaultTextureForDimension(2), id2D);

    CleanupBuiltinTextures();
    // Nine deletions for nine uploads: each texture made is freed, the solid ones and the lookups
    // included.
    EXPECT_EQ(device.deleted.size(), 3u + kSolidTextures);
    for (const int id : {id2D, id3D, idCube})
        EXPECT_NE(std::find(device.deleted.begin(), device.deleted.end(), id), device.deleted.end()) << id;
    // The ids are forgotten as well as deleted, so that no dimension, 5 included, still answers a
    // texture the device no longer has.
    for (int dimension = 0; dimension <= 5; ++dimension)
        EXPECT_EQ(GetDefaultTextureForDimension(dimension), 0) << dimension;
    CleanupBuiltinTextures();
    EXPECT_EQ(device.deleted.size(), 3u + kSolidTextures) << "a second clean-up deletes nothing";
}

// Only the volume is left out when the capability is off; the 2D and cube defaults and the six
// others are still made, 2 + 6 = 8 uploads.
TEST_F(BuiltinTextures, ADeviceWithoutVolumeTexturesGetsNoDefaultVolume)
{
    TextureRecordingDevice device;
    SetGfxDevice(&device);
    gGraphicsCaps.textures3D = false;
    InitBuiltinTextures();
    EXPECT_EQ(GetDefaultTextureForDimension(3), 0);
    EXPECT_NE(GetDefaultTextureForDimension(2), 0);
    EXPECT_NE(GetDefaultTextureForDimension(4), 0);
    ASSERT_EQ(device.uploads.size(), 2u + kSolidTextures);
    for (const auto& upload : device.uploads)
        EXPECT_NE(upload.dimension, 3);
    CleanupBuiltinTextures();
    // The clean-up copes with the volume that was not made: it deletes eight textures and does not
    // pass on an id of 0.
    EXPECT_EQ(device.deleted.size(), 2u + kSolidTextures);
}

// The device's built-in texture properties show solid textures of their colour while bound, and
// nothing after the clean-up.
TEST_F(BuiltinTextures, BuiltinTexturePropertiesShowTheirColour)
{
    TextureRecordingDevice device;
    SetGfxDevice(&device);
    InitBuiltinTextures();
    // The expected first texel of each slot. Black and the lightmap are 0 in alpha too, and bump
    // is 128, 128, 255, 128.
    const struct
    {
        int slot;
        uint8_t texel[4];
    } expected[] = {{kShaderTexEnvWhite, {255, 255, 255, 255}}, {kShaderTexEnvBlack, {0, 0, 0, 0}},
                    {kShaderTexEnvBump, {128, 128, 255, 128}}, {kShaderTexEnvGrey, {128, 128, 128, 128}},
                    {kShaderTexEnvLightmap, {0, 0, 0, 0}}};
    for (const auto& e : expected)
    {
        const BuiltinTextureSlot& slot = device.GetBuiltinParamValues().GetTextureParam(e.slot);
        // Checked first because 0 means nothing is bound, and no upload could be found for it.
        ASSERT_NE(slot.textureID, 0) << "slot " << e.slot;
        EXPECT_EQ(slot.dimension, 2);
        const TextureRecordingDevice::Upload* upload = device.FindUpload(slot.textureID);
        ASSERT_NE(upload, nullptr) << "slot " << e.slot;
        // Guards the four reads below. Only the first texel is compared, so this test does not
        // prove that the rest of the texture is the same.
        ASSERT_GE(upload->data.size(), 4u);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(upload->data[c], e.texel[c]) << "slot " << e.slot << " channel " << c;
    }
    CleanupBuiltinTextures();
    // The slot must drop its id with the texture, or a later draw would bind a deleted one.
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(kShaderTexEnvWhite).textureID, 0);
}

// The lighting lookups: one alpha byte per texel, clamped and bilinear, made with the others and
// freed with them. The attenuation texture holds the light falloff curve over the squared
// distance; the halo falloff is a radial glow, brightest at the centre and 0 at the rim.
TEST_F(BuiltinTextures, TheLightingLookupsHoldTheAttenuationCurveAndTheHaloFalloff)
{
    EXPECT_EQ(GetLightAttenuationTexture(), 0) << "none before they are made";
    EXPECT_EQ(GetBuiltinFalloffTexture(), 0);
    TextureRecordingDevice device;
    SetGfxDevice(&device);
    InitBuiltinTextures();

    const TextureRecordingDevice::Upload* attenuation = device.FindUpload(GetLightAttenuationTexture());
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->width, kLightAttenuationTextureWidth);
    EXPECT_EQ(attenuation->height, 1);
    EXPECT_EQ(attenuation->format, kTexFormatAlpha8);
    // Alpha8 takes one byte a texel, so the byte count equals the width of the single row.
    ASSERT_EQ(attenuation->data.size(), static_cast<size_t>(kLightAttenuationTextureWidth));
    // Each texel holds the curve at its centre, where bilinear sampling reads it exactly (texel 0
    // at u = 0.5 / 1024, hence 252 rather than 255).
    const auto texelAt = [](float u) { return static_cast<int>(u * kLightAttenuationTextureWidth); };
    // With u = 0.64 the index is 655 and the byte is 255 / 17 = 15. The last u is 0.9999, giving
    // texel 1023, because 1.0 would index one past the end. The tolerance of 1 allows for
    // rounding.
    const struct
    {
        float u;
        int expected;
    } texels[] = {{0.0f, 252}, {0.32f, 28}, {0.64f, 15}, {0.82f, 6}, {0.9999f, 0}};
    for (const auto& t : texels)
        EXPECT_NEAR(attenuation->data[texelAt(t.u)], t.expected, 1) << "u " << t.u;
    // Equal neighbours are allowed: 1024 texels share at most 256 byte values, so many must
    // repeat.
    for (size_t i = 1; i < attenuation->data.size(); ++i)
        ASSERT_LE(attenuation->data[i], attenuation->data[i - 1]) << "the curve only falls: texel " << i;

    const TextureRecordingDevice::Upload* falloff = device.FindUpload(GetBuiltinFalloffTexture());
    ASSERT_NE(falloff, nullptr);
    EXPECT_EQ(falloff->width, kHaloFalloffTextureSize);
    EXPECT_EQ(falloff->height, kHaloFalloffTextureSize);
    EXPECT_EQ(falloff->format, kTexFormatAlpha8);
    const int size = kHaloFalloffTextureSize;
    // Rows lie one after another with one byte a texel, so no stride or texel size enters the
    // index.
    const auto at = [&](int x, int y) { return falloff->data[static_cast<size_t>(y * size + x)]; };
    EXPECT_GE(at(size / 2, size / 2), 250) << "bright at the centre";
    EXPECT_EQ(at(0, 0), 0) << "dark in the corners";
    EXPECT_EQ(at(0, size / 2), 0) << "dark at the rim";
    // The mirror of column x is size - 1 - x, which makes both texels equally far from the centre.
    EXPECT_EQ(at(size / 4, size / 2), at(size - 1 - size / 4, size / 2)) << "symmetric";
    // Swapping x and y keeps the distance to the centre, so a glow that depends on distance alone
    // gives the same byte.
    EXPECT_EQ(at(size / 2, size / 4), at(size / 4, size / 2)) << "radial";
    // Row size / 8 lies nearer the edge than size / 4, so it must be darker.
    EXPECT_GT(at(size / 2, size / 4), at(size / 2, size / 8)) << "falling outwards";

    for (const int id : {GetLightAttenuationTexture(), GetBuiltinFalloffTexture()})
    {
        const TextureRecordingDevice::Params* params = device.FindParams(id);
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params->wrap, 1) << "clamped";
        EXPECT_EQ(params->filter, 1) << "bilinear";
    }
    // Taken before the clean-up, since the getter answers 0 afterwards and the deletion could not
    // be looked up.
    const int attenuationID = GetLightAttenuationTexture();
    CleanupBuiltinTextures();
    EXPECT_NE(std::find(device.deleted.begin(), device.deleted.end(), attenuationID), device.deleted.end());
    EXPECT_EQ(GetLightAttenuationTexture(), 0);
    EXPECT_EQ(GetBuiltinFalloffTexture(), 0);
}

// Needs no device or fixture, as the curve is a plain function. The last two cases lie outside
// 0..1 and must take the values of the nearest end: 0 at 1.5 and 1 at -0.5.
TEST(LightAttenuationCurve, MatchesTheLightFalloffAtItsKnots)
{
    const struct
    {
        float d, expected;
    } cases[] = {{0.0f, 1.0f}, {0.64f, 1.0f / 17.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {-0.5f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(LightAttenuationCurve(c.d), c.expected, 1e-6f) << c.d;
}

// The calls are registered even when there is no device to make textures on. A later
// initialisation, once a device is set, must then make them instead of counting as a repeat.
TEST_F(BuiltinTextures, WithoutADeviceNothingIsMadeUntilADeviceExists)
{
    InitBuiltinTextures();
    const Quillan::TextureCalls* calls = Quillan::GetTextureCalls();
    ASSERT_NE(calls, nullptr);
    EXPECT_NE(calls->describe, nullptr);
    EXPECT_NE(calls->addTexEnvUser, nullptr);
    EXPECT_NE(calls->removeTexEnvUser, nullptr);
    // Asserted, not just expected, because the next line calls through it.
    ASSERT_NE(calls->defaultTextureForDimension, nullptr);
    EXPECT_EQ(calls->defaultTextureForDimension(2), 0);

    TextureRecordingDevice device;
    SetGfxDevice(&device);
    InitBuiltinTextures();
    // Asked through the pointer taken before the device existed: the registered calls look the id
    // up at each call, so a holder sees the new textures.
    EXPECT_NE(calls->defaultTextureForDimension(2), 0);
    EXPECT_EQ(calls->defaultTextureForDimension(2), GetDefaultTextureForDimension(2));

    CleanupBuiltinTextures();
    EXPECT_EQ(Quillan::GetTextureCalls(), nullptr) << "clean-up unregisters the calls";
}

// The recording device would note an upload if one were made, so the empty list shows that the
// upload was skipped for the null renderer, quietly.
TEST_F(BuiltinTextures, TheNullDeviceGetsIdsAndSettingsButNoUploadAndNoReport)
{
    TextureRecordingDevice device(kGfxRendererNull);
    SetGfxDevice(&device);
    CapturedReports reports;
    InitBuiltinTextures();
    EXPECT_NE(GetDefaultTextureForDimension(2), 0);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_FALSE(device.params.empty());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(BuiltinTextures, ADimensionOutsideTheRangeIsReportedAndAnswersNone)
{
    TextureRecordingDevice device;
    SetGfxDevice(&device);
    InitBuiltinTextures();
    // -1 and 6 are the nearest values outside 0..5, where a bound that is off by one would show.
    for (const int dimension : {-1, 6, 1000})
    {
        // A new capture for each value, so that an earlier report cannot satisfy a later check.
        CapturedReports reports;
        EXPECT_EQ(GetDefaultTextureForDimension(dimension), 0);
        EXPECT_TRUE(reports.Contains("texture dimension " + std::to_string(dimension) + " is not one of 0..5")) << reports.Text();
    }
}
} // namespace
