// Shader keyword indices, the 64-keyword limit, keyword sets and the global set.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

namespace
{
// The keyword map and the global set belong to the process, so each test starts and ends with both
// empty. Names left by another test would shift the indices expected here.
class ShaderKeywordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderKeywordMap::Cleanup();
        GetGlobalShaderKeywords().Reset();
    }
    void TearDown() override
    {
        ShaderKeywordMap::Cleanup();
        GetGlobalShaderKeywords().Reset();
    }
};

TEST_F(ShaderKeywordsTest, BuiltinKeywordsHaveTheirFixedIndicesBeforeAnyOtherName)
{
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 0) << "the map is made on first use";
    // The first Create registers all 19 built-ins before it looks up the name, so the last of them
    // answers 18 and not 0.
    EXPECT_EQ(ShaderKeywordMap::Create("HDR_LIGHT_PREPASS_ON"), 18) << "asked first, still at its place";

    struct Case
    {
        const char* name;
        int index;
    };
    const Case builtins[] = {
        {"SPOT", kKeywordSpot},
        {"DIRECTIONAL", kKeywordDirectional},
        {"DIRECTIONAL_COOKIE", kKeywordDirectionalCookie},
        {"POINT", kKeywordPoint},
        {"POINT_COOKIE", kKeywordPointCookie},
        {"SHADOWS_OFF", kKeywordShadowsOff},
        {"SHADOWS_DEPTH", kKeywordShadowsDepth},
        {"SHADOWS_SCREEN", kKeywordShadowsScreen},
        {"SHADOWS_CUBE", kKeywordShadowsCube},
        {"SHADOWS_SOFT", kKeywordShadowsSoft},
        {"SHADOWS_SPLIT_SPHERES", kKeywordShadowsSplitSpheres},
        {"SHADOWS_NATIVE", kKeywordShadowsNative},
        {"LIGHTMAP_OFF", kKeywordLightmapOff},
        {"LIGHTMAP_ON", kKeywordLightmapOn},
        {"DIRLIGHTMAP_OFF", kKeywordDirLightmapOff},
        {"DIRLIGHTMAP_ON", kKeywordDirLightmapOn},
        {"VERTEXLIGHT_ON", kKeywordVertexLightOn},
        {"SOFTPARTICLES_ON", kKeywordSoftParticlesOn},
        {"HDR_LIGHT_PREPASS_ON", kKeywordHDRLightPrepassOn},
    };
    for (int i = 0; i < kBuiltinKeywordCount; ++i)
    {
        // Checks the enum against the position, and the next line checks the map's names against
        // the same position; together they keep the enum and the name table in step.
        EXPECT_EQ(builtins[i].index, i) << builtins[i].name;
        EXPECT_EQ(ShaderKeywordMap::Create(builtins[i].name), i) << builtins[i].name;
        EXPECT_STREQ(ShaderKeywordMap::GetName(i), builtins[i].name);
    }
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 19);

    EXPECT_EQ(ShaderKeywordMap::Create("FOG_ON"), 19) << "the first new name follows the built-ins";
    EXPECT_EQ(ShaderKeywordMap::Create("spot"), 20) << "case matters";
    EXPECT_EQ(ShaderKeywordMap::Create("Spot"), 21);
    EXPECT_EQ(ShaderKeywordMap::Create("FOG_ON"), 19);
    // 22 equals the count at this point, the first index past the names held.
    EXPECT_EQ(ShaderKeywordMap::GetName(22), nullptr);

    // After a clean-up the built-ins come first again and the other names are forgotten.
    ShaderKeywordMap::Cleanup();
    // "spot" was 20 before; with FOG_ON forgotten it is the first new name and takes 19.
    EXPECT_EQ(ShaderKeywordMap::Create("spot"), 19);
    EXPECT_EQ(ShaderKeywordMap::Create("SPOT"), 0);
}

TEST_F(ShaderKeywordsTest, AFullMapAnswers64AndThatKeywordIsNeverInASet)
{
    // The first round also creates the map with its built-ins, so KEYWORD_19 to KEYWORD_63 fill
    // the remaining 45 places.
    for (int i = kBuiltinKeywordCount; i < 64; ++i)
        ASSERT_EQ(ShaderKeywordMap::Create(("KEYWORD_" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 64);

    const int extra = ShaderKeywordMap::Create("ONE_TOO_MANY");
    EXPECT_EQ(extra, 64);
    EXPECT_EQ(ShaderKeywordMap::Create("TWO_TOO_MANY"), 64);
    EXPECT_EQ(ShaderKeywordMap::Create("ONE_TOO_MANY"), 64) << "not added by the first call either";
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 64);
    // Add looks for the name before it checks the limit, so a full map still finds what it holds.
    EXPECT_EQ(ShaderKeywordMap::Create("KEYWORD_63"), 63) << "names held still answer";

    ShaderKeywordSet set;
    // Without the range check, 64 would wrap to bit 0 of the high word and switch on keyword 32,
    // and -1 would reach bit 31 of the low word.
    set.Enable(extra);
    set.Enable(-1);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.IsEnabled(extra));
    set.Enable(63);
    set.Disable(extra);
    EXPECT_EQ(set.high, 0x80000000u);
    EXPECT_EQ(set.low, 0u);
}

TEST_F(ShaderKeywordsTest, SetBitsLandInTheirWordAndTheGlobalSetIsRestoredAfterAMaterialAddedItsOwn)
{
    struct Case
    {
        int index;
        uint32_t low;
        uint32_t high;
    };
    // 31 and 32 lie on either side of the word boundary. In the high word the bit is the index
    // less 32, so 40 gives bit 8, 0x100.
    const Case cases[] = {{0, 1u, 0u}, {4, 0x10u, 0u}, {31, 0x80000000u, 0u}, {32, 0u, 1u}, {40, 0u, 0x100u}, {63, 0u, 0x80000000u}};
    for (const Case& c : cases)
    {
        ShaderKeywordSet set;
        set.Enable(c.index);
        EXPECT_EQ(set.low, c.low) << c.index;
        EXPECT_EQ(set.high, c.high) << c.index;
        EXPECT_TRUE(set.IsEnabled(c.index));
        EXPECT_EQ(set.GetMask(), uint64_t{1} << c.index);
        set.Disable(c.index);
        EXPECT_TRUE(set.IsEmpty());
    }

    // The light-type keywords are cleared as one group of the low word.
    ShaderKeywordSet& global = GetGlobalShaderKeywords();
    global.Enable(ShaderKeywordMap::Create("POINT_COOKIE"));
    global.Enable(kKeywordShadowsScreen);
    // Clears bits 0 to 4. POINT_COOKIE is bit 4 and goes; SHADOWS_SCREEN is bit 7 and stays.
    global.low &= ~kLightKeywordsMask;
    EXPECT_FALSE(global.IsEnabled(kKeywordPointCookie));
    EXPECT_TRUE(global.IsEnabled(kKeywordShadowsScreen));

    global.Enable(kKeywordLightmapOn);
    const ShaderKeywordSet before = global;
    ShaderKeywordSet material;
    material.Enable(40);
    // LIGHTMAP_ON is now in both sets. A restore that only removed the material's bits would
    // switch it off, so this case needs the saved copy.
    material.Enable(kKeywordLightmapOn);
    {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement and restore the set before the checks.
        const ScopedGlobalShaderKeywords applied(material);
        EXPECT_EQ(global.high, 0x100u) << "keyword 40 is bit 8 of the high word";
        EXPECT_TRUE(global.IsEnabled(kKeywordShadowsScreen));
        EXPECT_TRUE(global.IsEnabled(kKeywordLightmapOn));
    }
    EXPECT_EQ(global, before) << "the material's bits go, the bits set before stay";
    EXPECT_TRUE(global.IsEnabled(kKeywordLightmapOn));
}
} // namespace
