// The shadow keywords each light and device get, the device and quality rules for shadows and soft
// shadows, and the screen-space blur's scale and offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/Tests/QualityTestSupport.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

namespace
{
// Checks which shadow keywords each light turns on, when the device and the quality level allow
// shadows and soft shadows, and how the screen-space blur is scaled and offset. The code under
// test reads process-wide state, so the fixture saves the device caps and global keywords before
// each test and puts them back afterwards. Tests change the caps directly, install a quality level
// through UseQuality, call the rule or apply the keywords, then compare the result, with the
// keywords read back as a string of letters. The blur test needs none of that state and stands
// outside the fixture.
class ShadowKeywordsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Class registration outlives a suite, so it runs only when no earlier suite in the same
        // process has registered the class.
        if (Object::ClassIDToClassRecord(QualitySettings::kClassID) == nullptr)
        {
            RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
        }
    }
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        m_SavedKeywords = GetGlobalShaderKeywords();
        // Every test starts from soft shadows (2), projection 1 and a non-zero distance; a test
        // that needs another level calls UseQuality again.
        UseQuality(2, 1, 15.0f);
    }
    void TearDown() override
    {
        // The context lets go of the manager before the object is destroyed, so it never points at
        // a dead one.
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        if (m_Quality != 0)
            Object::DestroyByInstanceID(m_Quality);
        gGraphicsCaps = m_SavedCaps;
        GetGlobalShaderKeywords() = m_SavedKeywords;
    }
    void UseQuality(int shadows, int projection, float distance)
    {
        // Value-initialised, so the fields not set below hold no leftover values.
        QualitySetting level{};
        level.shadows = shadows;
        level.shadowProjection = projection;
        level.shadowDistance = distance;
        InstallTestQualityLevel(m_Quality, level);
    }
    // The shadow keywords on, as letters: O off, D depth, S screen, C cube, F soft, P split
    // spheres, N native.
    static std::string ShadowKeywordsOn()
    {
        const ShadowKeywordIds& ids = GetShadowKeywordIds();
        // The order here fixes the order of letters in the result, so expected strings must follow
        // it: depth, split spheres and native read "DPN", never "DNP".
        const std::pair<int, char> names[] = {{ids.shadowsOff, 'O'},  {ids.shadowsDepth, 'D'},
                                              {ids.shadowsScreen, 'S'}, {ids.shadowsCube, 'C'},
                                              {ids.shadowsSoft, 'F'}, {ids.shadowsSplitSpheres, 'P'},
                                              {ids.shadowsNative, 'N'}};
        std::string on;
        for (auto [id, letter] : names)
            if (GetGlobalShaderKeywords().IsEnabled(id))
                on += letter;
        return on;
    }

    GraphicsCaps m_SavedCaps;
    ShaderKeywordSet m_SavedKeywords;
    int m_Quality = 0;
};

TEST_F(ShadowKeywordsTest, IdsAreTheBuiltinKeywords)
{
    InitializeShadowKeywordIds();
    const ShadowKeywordIds& ids = GetShadowKeywordIds();
    EXPECT_EQ(ids.shadowsOff, kKeywordShadowsOff);
    EXPECT_EQ(ids.shadowsDepth, kKeywordShadowsDepth);
    EXPECT_EQ(ids.shadowsScreen, kKeywordShadowsScreen);
    EXPECT_EQ(ids.shadowsCube, kKeywordShadowsCube);
    EXPECT_EQ(ids.shadowsSoft, kKeywordShadowsSoft);
    EXPECT_EQ(ids.shadowsSplitSpheres, kKeywordShadowsSplitSpheres);
    EXPECT_EQ(ids.shadowsNative, kKeywordShadowsNative);
    // This one has no built-in keyword constant to match, so the test only asks for a non-negative
    // id.
    EXPECT_GE(ids.shadowProjectionParams, 0);
}

TEST_F(ShadowKeywordsTest, EachLightGetsItsVariant)
{
    struct Case
    {
        const char* what;
        int kind, type;
        // soft is only the permission: the F keyword also needs a light of type 2, so type 1 with
        // soft true still expects no F.
        bool screen, soft;
        bool nativeMaps, noNativeForSpot, deviceCollects;
        int projection;
        const char* expected;
    };
    // Most rows differ from a neighbour in one condition. N drops out for point lights, for spots
    // when noNativeForSpot is set, and for on-screen collection when the device collects. P needs
    // a directional light and projection 1, so a spot with projection 1 gets none.
    const Case cases[] = {
        {"directional hard, native maps", kLightDirectional, 1, false, true, true, false, false, 1, "DPN"},
        {"hard never soft", kLightSpot, 1, false, true, true, false, false, 1, "DN"},
        {"soft when allowed", kLightSpot, 2, false, true, true, false, false, 1, "DFN"},
        {"soft refused", kLightSpot, 2, false, false, true, false, false, 1, "DN"},
        {"spot without native maps for spots", kLightSpot, 1, false, false, true, true, false, 1, "D"},
        {"directional without native maps", kLightDirectional, 1, false, false, false, false, false, 1, "DP"},
        {"point: cube, never native", kLightPoint, 2, false, true, true, false, false, 1, "CF"},
        {"close fit: no split spheres", kLightDirectional, 1, false, false, true, false, false, 0, "DN"},
        {"collected on screen", kLightDirectional, 1, true, false, true, false, false, 1, "SPN"},
        {"the device collects: no native", kLightDirectional, 1, true, false, true, false, true, 1, "SP"},
    };
    for (const Case& c : cases)
    {
        gGraphicsCaps.shadowSamplers = c.nativeMaps;
        gGraphicsCaps.noNativeShadowMapsForSpot = c.noNativeForSpot;
        gGraphicsCaps.screenSpaceShadows = c.deviceCollects;
        UseQuality(2, c.projection, 15.0f);
        // Whatever was on before: a previous light's keywords must not stay.
        DisableShadowKeywords();
        // Cube and screen are switched on by hand after the reset, which itself leaves O on. A
        // spot expecting "DN" therefore passes only if ApplyShadowKeywords clears O, C and S as
        // well as setting its own.
        GetGlobalShaderKeywords().Enable(kKeywordShadowsCube);
        GetGlobalShaderKeywords().Enable(kKeywordShadowsScreen);
        ApplyShadowKeywords(c.kind, c.type, c.screen, c.soft);
        EXPECT_EQ(ShadowKeywordsOn(), c.expected) << c.what;
    }
    // The last case leaves S and P on, so this also shows that disabling clears them and leaves O
    // alone.
    DisableShadowKeywords();
    EXPECT_EQ(ShadowKeywordsOn(), "O");
}

TEST_F(ShadowKeywordsTest, DeviceAndQualityDecideShadowsAndSoftShadows)
{
    gGraphicsCaps.shaderLevel = 30;
    gGraphicsCaps.renderTextures = gGraphicsCaps.depthTextures = gGraphicsCaps.cubemapRenderTextures = true;
    gGraphicsCaps.npotRenderTextures = 1;
    EXPECT_TRUE(DeviceCanRenderShadows());
    // Each capability is switched off alone and restored, so a failure points to that one flag.
    for (bool GraphicsCaps::*flag : {&GraphicsCaps::renderTextures, &GraphicsCaps::depthTextures,
                                     &GraphicsCaps::cubemapRenderTextures})
    {
        gGraphicsCaps.*flag = false;
        EXPECT_FALSE(DeviceCanRenderShadows());
        gGraphicsCaps.*flag = true;
    }
    gGraphicsCaps.npotRenderTextures = 0;
    EXPECT_FALSE(DeviceCanRenderShadows());
    gGraphicsCaps.npotRenderTextures = 1;
    gGraphicsCaps.shaderLevel = 10;
    EXPECT_FALSE(DeviceCanRenderShadows());

    gGraphicsCaps.noSoftShadows = false;
    // shaderLevel is still 10 here, yet soft shadows are expected: this rule is separate from
    // DeviceCanRenderShadows.
    UseQuality(2, 1, 15.0f);
    EXPECT_TRUE(SoftShadowsAllowed());
    gGraphicsCaps.noSoftShadows = true; // the OpenGL ES 2.0 device
    EXPECT_FALSE(SoftShadowsAllowed());
    gGraphicsCaps.noSoftShadows = false;
    UseQuality(1, 1, 15.0f);
    EXPECT_FALSE(SoftShadowsAllowed()) << "hard shadows only";
    UseQuality(2, 1, 0.0f);
    EXPECT_FALSE(SoftShadowsAllowed()) << "no shadow distance";
}

TEST(ShadowBlur, ScaleFollowsTheWindowAndOffsetsTheTexel)
{
    // The scale is the window's pixel count over 640x480, held between 1 and 2: 1024 * 768 /
    // 307200 = 2.56 is cut to 2, 320x480 gives 0.5 and is raised to 1, and 800x600 gives 1.5625
    // unchanged.
    EXPECT_FLOAT_EQ(ScreenSpaceShadowBlurScale(1024, 768), 2.0f); // a = 2.56
    EXPECT_FLOAT_EQ(ScreenSpaceShadowBlurScale(320, 480), 1.0f);  // a = 0.5
    EXPECT_FLOAT_EQ(ScreenSpaceShadowBlurScale(800, 600), 1.5625f);
    EXPECT_FLOAT_EQ(ScreenSpaceShadowBlurScale(640, 480), 1.0f);

    float offsets[8][4];
    ComputeShadowBlurOffsets(4.0f, 2.0f, 1.0f / 1024.0f, 1.0f / 768.0f, offsets);
    // The eight directions, each the exact float of its shortest decimal.
    const float table[8][2] = {
        {-0.957152f, -0.387798f}, {-0.799006f, 0.953368f}, {0.940856f, 0.726248f}, {0.59923f, -0.8810998f},
        {-0.288248f, -0.8555254f}, {0.038728f, 0.890072f}, {0.9541f, -0.130284f}, {-0.455428f, 0.317178f},
    };
    const float(&directions)[8][2] = GetShadowBlurDirections();
    for (int i = 0; i < 8; ++i)
    {
        // Exact comparison, because the directions are constants; the offsets below are computed,
        // so they get the few-ulp tolerance of EXPECT_FLOAT_EQ.
        EXPECT_EQ(directions[i][0], table[i][0]) << i;
        EXPECT_EQ(directions[i][1], table[i][1]) << i;
        // The 8 is the product of the first two arguments, 4 * 2. For the first direction, x is
        // -0.957152 * 8 / 1024, about -0.00748; y uses the texel height, 1 / 768, instead.
        EXPECT_FLOAT_EQ(offsets[i][0], table[i][0] * 8.0f / 1024.0f) << i;
        EXPECT_FLOAT_EQ(offsets[i][1], table[i][1] * 8.0f / 768.0f) << i;
        EXPECT_EQ(offsets[i][2], 0.0f);
        EXPECT_EQ(offsets[i][3], 0.0f);
    }
}
} // namespace
