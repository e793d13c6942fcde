// The built-in textures on a recording device: the whole table made once as hidden objects with
// its sizes, formats and contents, the values the lighting, shadow and cross-fade lookups hold, the
// 14 built-in texture properties with their texel sizes, the default texture of each dimension,
// and the clean-up that destroys the objects and clears the properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// A device without GL that records texture uploads, settings and deletions.
class TextureRecordingDevice : public GfxNullDevice
{
public:
    // One recorded upload call with its own copy of the bytes, so a test can compare them long
    // after the call. A 2D or cube upload is stored with depth 1, and faceBytes is 0 except for
    // cubes.
    struct Upload
    {
        int texture, dimension, width, height, depth, format, mipCount, faceBytes;
        std::vector<uint8_t> data;
    };
    struct Params
    {
        int texture, dimension, filter, wrap, aniso;
        bool mips;
    };

    // The renderer kind is a parameter so that a test can pose as the null renderer and see which
    // calls still arrive.
    explicit TextureRecordingDevice(int renderer = kGfxRendererOpenGLES30) { m_Renderer = renderer; }

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int, int) override
    {
        uploads.push_back({texture.m_ID, dimension, width, height, 1, format, mipCount, 0, {data, data + dataSize}});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t, int) override
    {
        // The cube call carries no dimension, so 4 is filled in here, matching the numbering
        // GetDefaultTextureIDForDimension uses.
        uploads.push_back({texture.m_ID, 4, size, size, 1, format, mipCount, faceDataSize, {data, data + dataSize}});
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t) override
    {
        uploads.push_back({texture.m_ID, 3, width, height, depth, format, mipCount, 0, {data, data + dataSize}});
    }
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int) override
    {
        params.push_back({texture.m_ID, dimension, filterMode, wrapMode, anisoLevel, hasMipMaps});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }

    // Returns the first upload recorded for the id, or null when there is none. The pointer leads
    // into the uploads vector, so a further upload or a clear invalidates it.
    const Upload* FindUpload(int texture) const
    {
        for (const Upload& upload : uploads)
            if (upload.texture == texture)
                return &upload;
        return nullptr;
    }
    // The last settings sent for a texture.
    const Params* FindParams(int texture) const
    {
        // Settings may be sent more than once for a texture, so the search runs backwards and the
        // newest entry wins.
        for (auto it = params.rbegin(); it != params.rend(); ++it)
            if (it->texture == texture)
                return &*it;
        return nullptr;
    }
    // Goes from a property slot to the bytes behind it. An empty slot holds id 0, for which no
    // upload is normally found, so callers check for null first.
    const Upload* SlotUpload(int slot) const { return FindUpload(GetBuiltinParamValues().GetTextureParam(slot).textureID); }

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<int> deleted;
};

class BuiltinTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global and the tests change them, so they are saved here and put
        // back in TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        // The baseline for the leak check in TearDown; tests compare against it rather than
        // against zero because other objects may already be loaded.
        m_ObjectsAtStart = Object::GetLoadedObjectCount();
    }
    void TearDown() override
    {
        CleanupBuiltinTextures();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        // Counted after the clean-up, so a texture object left behind by a test shows up as a
        // difference from the baseline.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectsAtStart) << "the clean-up destroys every built-in texture";
    }
    // The capabilities and the device must be in place before InitBuiltinTextures: the first
    // decide whether volumes are made and which attenuation format is used, and without the second
    // nothing is made at all.
    void Start(TextureRecordingDevice& device, bool volumes, bool sixteenBitAttenuation)
    {
        gGraphicsCaps.textures3D = volumes;
        gGraphicsCaps.textureFormats[kTexFormatAlphaLum16] = sixteenBitAttenuation;
        SetGfxDevice(&device);
        InitBuiltinTextures();
    }

    GraphicsCaps m_SavedCaps;
    int m_ObjectsAtStart = 0;
};

// True for empty data as well, so a caller has to check the size first.
bool AllBytes(const std::vector<uint8_t>& data, uint8_t value)
{
    return std::all_of(data.begin(), data.end(), [value](uint8_t byte) { return byte == value; });
}

TEST_F(BuiltinTextures, TheWholeTableIsMadeOnceAsHiddenObjects)
{
    TextureRecordingDevice device;
    Start(device, true, true);
    // 10 two-dimensional textures, the default volume, the default cube and the dither mask.
    ASSERT_EQ(device.uploads.size(), 13u);
    // Each of the 13 textures is one object: white, black, gray, bump, red, ramp, falloff,
    // attenuation, random rotation and default 2D make ten, then come volume, cube and dither
    // mask.
    EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectsAtStart + 13);
    const struct
    {
        const char* what;
        int slot;
        int width, height, format, mipCount;
        uint8_t texel[4];
    } solids[] = {
        {"white", kShaderTexEnvWhite, 4, 4, kTexFormatRGBA32, 1, {255, 255, 255, 255}},
        {"black", kShaderTexEnvBlack, 4, 4, kTexFormatRGBA32, 1, {0, 0, 0, 0}},
        {"red", kShaderTexEnvRed, 4, 4, kTexFormatRGBA32, 3, {255, 0, 0, 0}},
        {"gray", kShaderTexEnvGray, 4, 4, kTexFormatRGBA32, 1, {127, 127, 127, 127}},
        {"bump", kShaderTexEnvBump, 4, 4, kTexFormatRGBA32, 1, {127, 127, 255, 127}},
    };
    for (const auto& s : solids)
    {
        SCOPED_TRACE(s.what);
        const TextureRecordingDevice::Upload* upload = device.SlotUpload(s.slot);
        ASSERT_NE(upload, nullptr);
        EXPECT_EQ(upload->width, s.width);
        EXPECT_EQ(upload->format, s.format);
        EXPECT_EQ(upload->mipCount, s.mipCount);
        // The data runs through all levels without a gap and every level is a whole number of
        // four-byte texels, so the index modulo 4 stays the channel even across a level boundary.
        for (size_t at = 0; at < upload->data.size(); ++at)
            ASSERT_EQ(upload->data[at], s.texel[at % 4]) << at << ": every level holds the colour";
    }
    // The property and the texture object must name the same device texture.
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(kShaderTexEnvWhite).textureID, GetBuiltinWhiteTexture()->GetTextureID());
    EXPECT_EQ(GetBuiltinBlackTexture()->GetTextureID(), GetBuiltinBlackTextureID());
    EXPECT_EQ(GetBuiltinWhiteTexture()->GetHideFlags(), 13);
    EXPECT_EQ(GetBuiltinWhiteTexture()->GetSettings().m_Aniso, 0);

    // The defaults: mid-grey 16² 2D, 1³ volume, 1² cube faces, clamped cube.
    const int id2D = GetDefaultTextureIDForDimension(2);
    const int id3D = GetDefaultTextureIDForDimension(3);
    const int idCube = GetDefaultTextureIDForDimension(4);
    EXPECT_EQ(GetDefaultTextureIDForDimension(5), id2D);
    EXPECT_EQ(GetDefaultTextureIDForDimension(0), 0);
    EXPECT_EQ(GetDefaultTextureIDForDimension(1), 0);
    const struct
    {
        // The byte counts are texels times four: 1024 for the 16 × 16 texture, 4 for the single
        // volume texel and 24 for six one-texel cube faces. A wrap of 1 is clamped.
        int texture, dimension, width, depth, bytes, wrap;
    } defaults[] = {{id2D, 2, 16, 1, 16 * 16 * 4, 0}, {id3D, 3, 1, 1, 4, 0}, {idCube, 4, 1, 1, 6 * 4, 1}};
    for (const auto& d : defaults)
    {
        SCOPED_TRACE(d.dimension);
        const TextureRecordingDevice::Upload* upload = device.FindUpload(d.texture);
        ASSERT_NE(upload, nullptr);
        EXPECT_EQ(upload->dimension, d.dimension);
        EXPECT_EQ(upload->width, d.width);
        // The size is asserted before AllBytes, which would accept an empty upload.
        ASSERT_EQ(upload->data.size(), static_cast<size_t>(d.bytes));
        EXPECT_TRUE(AllBytes(upload->data, 128));
        ASSERT_NE(device.FindParams(d.texture), nullptr);
        EXPECT_EQ(device.FindParams(d.texture)->wrap, d.wrap);
    }

    // Called with the same device still current, so only the check for already made textures keeps
    // the count at 13.
    InitBuiltinTextures();
    EXPECT_EQ(device.uploads.size(), 13u) << "a second call makes nothing";
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), id2D);

    CleanupBuiltinTextures();
    EXPECT_EQ(device.deleted.size(), 13u) << "every device copy goes with its texture";
    EXPECT_EQ(GetBuiltinWhiteTexture(), nullptr);
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), 0);
    // The property must be emptied too, or shaders would keep the id of a deleted texture.
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(kShaderTexEnvWhite).textureID, 0);
    CleanupBuiltinTextures();
    EXPECT_EQ(device.deleted.size(), 13u) << "a second clean-up deletes nothing";
}

TEST_F(BuiltinTextures, TheLookupTexturesHoldTheirValues)
{
    TextureRecordingDevice device;
    Start(device, true, true);

    // Grayscale ramp: every byte of (x, y) is x, clamped.
    const TextureRecordingDevice::Upload* ramp = device.SlotUpload(kShaderTexEnvGrayscaleRamp);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->width, 256);
    EXPECT_EQ(ramp->height, 2);
    // Offset 256 + x is column x of the second row, so the check also shows that the value does
    // not depend on y. For x = 128 it starts at byte 1536 of 2048.
    for (const int x : {0, 1, 128, 255})
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(ramp->data[(256 + x) * 4 + channel], x) << x;
    EXPECT_EQ(device.FindParams(ramp->texture)->wrap, 1);
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(kShaderTexEnvGreyscaleRamp).textureID, ramp->texture);

    // Falloff: 255 at the centre, 0 at the rim.
    const TextureRecordingDevice::Upload* falloff = device.FindUpload(GetBuiltinFalloffTexture());
    ASSERT_NE(falloff, nullptr);
    EXPECT_EQ(falloff->format, kTexFormatAlpha8);
    EXPECT_EQ(falloff->width, 64);
    // Texel (32, 32) has dx = dy = 0, so the value is 1, or 255 as a byte.
    EXPECT_EQ(falloff->data[32 * 64 + 32], 255);
    EXPECT_EQ(falloff->data[32 * 64 + 0], 0);
    // At x = 48, dx = (48 - 32) / 32 = 0.5, so the value is 0.75 and 0.75 × 255 = 191.25 is stored
    // as 191.
    EXPECT_EQ(falloff->data[32 * 64 + 48], 191) << "half way out: 1 - 0.25";
    // In the corner dx² + dy² is 2; the limit of 1 in the formula keeps the result at 0 instead of
    // -1.
    EXPECT_EQ(falloff->data[0], 0);
    EXPECT_EQ(device.FindParams(falloff->texture)->wrap, 1);
    EXPECT_EQ(GetBuiltinFalloffTexture2D()->GetTextureID(), GetBuiltinFalloffTexture());

    // Attenuation in 16 bits: texel x holds the curve at x / 1024; the alpha byte is the high one.
    const TextureRecordingDevice::Upload* attenuation = device.FindUpload(GetLightAttenuationTexture());
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->format, kTexFormatAlphaLum16);
    ASSERT_EQ(attenuation->data.size(), 2048u);
    // Joins the two bytes of a texel, low byte first. The shift binds tighter than the or, and the
    // bytes are promoted to int, so nothing is lost.
    const auto texel16 = [&](int x) { return attenuation->data[x * 2] | attenuation->data[x * 2 + 1] << 8; };
    EXPECT_EQ(texel16(0), 65535);
    EXPECT_EQ(attenuation->data[1], 255) << "the alpha byte at x = 0";
    // Adding 0.5 before the cast rounds to nearest. The curve at 0.5 is 1 / 13.5, which gives
    // 4854.44 and so 4854.
    EXPECT_EQ(texel16(512), static_cast<int>(LightAttenuationCurve(0.5f) * 65535.0f + 0.5f));
    // The last texel lies just inside the range, where the fade has almost reached 0: the value is
    // about 6.84, stored as 7. In eight bits it would round to 0.
    EXPECT_EQ(texel16(1023), static_cast<int>(LightAttenuationCurve(1023.0f / 1024.0f) * 65535.0f + 0.5f));
    EXPECT_EQ(GetLightAttenuationTexture2D()->GetSettings().m_WrapMode, 1);

    // Random rotation: the first texel is the fixed seed's first step, every run.
    const TextureRecordingDevice::Upload* rotation = device.SlotUpload(kShaderTexEnvRandomRotation16);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->width, 16);
    // The bytes are c, n, s, c, so the first and last agree, and 192 and 63 add up to 255 because
    // they hold the sine with opposite signs.
    EXPECT_EQ(std::vector<uint8_t>(rotation->data.begin(), rotation->data.begin() + 4), (std::vector<uint8_t>{17, 192, 63, 17}));
    // A copy, because the uploads are cleared further down and the pointer would then lead
    // nowhere.
    const std::vector<uint8_t> firstMaking = rotation->data;

    // Dither mask: slices 0..7 with 0..7 pixels set, 8..15 with 9..16, point filtered.
    const BuiltinTextureSlot& ditherSlot = device.GetBuiltinParamValues().GetTextureParam(kShaderTexEnvDitherMaskLOD);
    EXPECT_EQ(ditherSlot.dimension, 3);
    const TextureRecordingDevice::Upload* dither = device.FindUpload(ditherSlot.textureID);
    ASSERT_NE(dither, nullptr);
    EXPECT_EQ(dither->width, 4);
    EXPECT_EQ(dither->depth, 16);
    // 4 × 4 × 16 one-byte texels, so slice n starts at byte 16 n.
    ASSERT_EQ(dither->data.size(), 256u);
    for (int slice = 0; slice < 16; ++slice)
    {
        const int set = static_cast<int>(std::count(dither->data.begin() + slice * 16, dither->data.begin() + slice * 16 + 16, 255));
        // The count 8 is skipped: slice 7 has 7 pixels set and slice 8 has 9. Slice 0 is therefore
        // empty and slice 15 is full with 16.
        EXPECT_EQ(set, slice < 8 ? slice : slice + 1) << "slice " << slice;
        // The remaining pixels must be exactly 0, so that no byte between 0 and 255 slips through.
        EXPECT_EQ(std::count(dither->data.begin() + slice * 16, dither->data.begin() + slice * 16 + 16, 0), 16 - set);
    }
    EXPECT_EQ(device.FindParams(dither->texture)->filter, 0);

    // Made again (after a clean-up), the random texture is the same.
    CleanupBuiltinTextures();
    // The old records are dropped so that the lookup below can find only the new upload, even if a
    // texture id is used again.
    device.uploads.clear();
    InitBuiltinTextures();
    ASSERT_NE(device.SlotUpload(kShaderTexEnvRandomRotation16), nullptr);
    EXPECT_EQ(device.SlotUpload(kShaderTexEnvRandomRotation16)->data, firstMaking);
}

TEST_F(BuiltinTextures, ADeviceWithoutTheSixteenBitFormatGetsOneByteAttenuation)
{
    TextureRecordingDevice device;
    Start(device, true, false);
    const TextureRecordingDevice::Upload* attenuation = device.FindUpload(GetLightAttenuationTexture());
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->format, kTexFormatAlpha8);
    // One byte per texel, half of what the 16-bit format takes for the same 1024 texels.
    ASSERT_EQ(attenuation->data.size(), 1024u);
    EXPECT_EQ(attenuation->data[0], 255);
    // Texel 256 stands for 256 / 1024 = 0.25, where the curve is 1 / 7.25; times 255 that is
    // 35.17, stored as 35.
    EXPECT_EQ(attenuation->data[256], static_cast<int>(LightAttenuationCurve(0.25f) * 255.0f + 0.5f));
}

TEST_F(BuiltinTextures, TheFourteenPropertiesShowTheirTexturesWithTexelSizes)
{
    TextureRecordingDevice device;
    Start(device, true, true);
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    // With volume textures on, the dither mask exists too, so no slot may be left empty.
    for (int slot = 0; slot < kShaderTexEnvCount; ++slot)
        EXPECT_NE(values.GetTextureParam(slot).textureID, 0) << "slot " << slot;
    // Both spellings are separate slots and must be bound to the same texture.
    EXPECT_EQ(values.GetTextureParam(kShaderTexEnvGray).textureID, values.GetTextureParam(kShaderTexEnvGrey).textureID);
    for (const int lightmap : {kShaderTexEnvLightmap, kShaderTexEnvOrvelLightmap, kShaderTexEnvOrvelLightmapInd,
                               kShaderTexEnvOrvelLightmapThird})
        EXPECT_EQ(values.GetTextureParam(lightmap).textureID, GetBuiltinBlackTextureID()) << lightmap;
    EXPECT_EQ(GetDefaultLightmapTexture(), GetBuiltinBlackTextureID());
    const BuiltinTextureSlot& ramp = values.GetTextureParam(kShaderTexEnvGrayscaleRamp);
    // The vector is 1 / width, 1 / height, width, height, checked on the ramp because its 256 × 2
    // size tells the axes apart; on a square texture a swap would go unnoticed.
    EXPECT_FLOAT_EQ(ramp.texelSize[0], 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(ramp.texelSize[1], 0.5f);
    EXPECT_FLOAT_EQ(ramp.texelSize[2], 256.0f);
    EXPECT_FLOAT_EQ(ramp.texelSize[3], 2.0f);
    EXPECT_EQ(ramp.dimension, 2);
}

TEST_F(BuiltinTextures, ADeviceWithoutVolumeTexturesGetsNoVolumesAndAnEmptyDitherProperty)
{
    TextureRecordingDevice device;
    Start(device, false, true);
    EXPECT_EQ(GetDefaultTextureIDForDimension(3), 0);
    // The cube map does not depend on volume support.
    EXPECT_NE(GetDefaultTextureIDForDimension(4), 0);
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(kShaderTexEnvDitherMaskLOD).textureID, 0);
    // 13 less the default volume and the dither mask.
    EXPECT_EQ(device.uploads.size(), 11u);
    for (const auto& upload : device.uploads)
        EXPECT_NE(upload.dimension, 3);
}

TEST_F(BuiltinTextures, WithoutADeviceNothingIsMadeUntilADeviceExists)
{
    // SetUp installs no device, so this first call can do no more than register the texture calls.
    InitBuiltinTextures();
    EXPECT_NE(Quillan::GetTextureCalls(), nullptr) << "the texture calls are registered without a device";
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), 0);
    EXPECT_EQ(GetLightAttenuationTexture(), 0);
    EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectsAtStart);
    TextureRecordingDevice device;
    // This initialises a second time. The earlier call must not have marked the textures as made,
    // or they would be missing for good.
    Start(device, false, true);
    EXPECT_NE(GetDefaultTextureIDForDimension(2), 0);
    // The shader runtime reaches the default textures through this registered table, so it has to
    // give the same answer as the direct function.
    EXPECT_EQ(Quillan::GetTextureCalls()->defaultTextureForDimension(2), GetDefaultTextureIDForDimension(2));
    CleanupBuiltinTextures();
    EXPECT_EQ(Quillan::GetTextureCalls(), nullptr);
}

TEST_F(BuiltinTextures, TheNullDeviceGetsIdsAndSettingsButNoUploadAndNoReport)
{
    // The recorder would note any upload that reached it, so an empty list means the code above
    // the device holds uploads back for the null renderer.
    TextureRecordingDevice device(kGfxRendererNull);
    CapturedReports reports;
    Start(device, true, true);
    EXPECT_NE(GetDefaultTextureIDForDimension(2), 0);
    EXPECT_TRUE(device.uploads.empty());
    // Settings are still sent, which shows that the textures went through their normal creation.
    EXPECT_FALSE(device.params.empty());
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
}

TEST_F(BuiltinTextures, ADimensionOutsideTheRangeIsReportedAndAnswersNone)
{
    CapturedReports reports;
    // Neither a device nor the textures exist here, so the range check has to come before any
    // answer that depends on them.
    EXPECT_EQ(GetDefaultTextureIDForDimension(6), 0);
    EXPECT_EQ(GetDefaultTextureIDForDimension(-1), 0);
    EXPECT_TRUE(reports.Contains("texture dimension 6 is not one of 0..5")) << reports.Text();
}

// The curve is pure arithmetic, so this test needs neither the fixture nor a device.
TEST(LightAttenuationCurve, MatchesTheLightFalloffAtItsKnots)
{
    const struct
    {
        // Up to 0.64 the plain curve holds: 0.2 gives 1 / (1 + 5) and 0.64 gives 1 / (1 + 16). At
        // 0.82 the fade is half way, (1 - 0.82) / 0.36 = 0.5, over 1 + 20.5. A negative d must
        // answer 1, where the bare formula would give -1 / 24 for -1.
        float d, expected;
    } cases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.2f, 1.0f / 6.0f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(LightAttenuationCurve(c.d), c.expected, 1e-6f) << c.d;
}
} // namespace
