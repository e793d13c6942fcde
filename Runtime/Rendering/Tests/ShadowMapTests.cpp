// The shadow map's sizing rules (size per light kind, extent and cascade atlas, the memory budget),
// the caster depth key and the cases in which no map is made at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/ShadowMap.h"

namespace
{
// Feeds tables of inputs to the shadow sizing functions and compares the results with numbers
// worked out by hand, so a change to a factor, limit or rounding step shows up as a named row. The
// sizing, extent and depth checks pass everything in as arguments and need no device. The budget
// check is the exception: it changes the global graphics caps and has to put them back. The last
// test calls the renderer itself with empty receiver bounds and expects a null result.
TEST(ShadowMapSize, FollowsTheLightKindScreenMemoryAndDeviceLimits)
{
    struct Case
    {
        const char* what;
        int kind;
        float videoMB;
        float width, height;
        // Fractions of the screen that the light covers: 0.1 of 320 × 480 counts as 32 × 48
        // pixels. The directional rows pass 1.
        float rectWidth, rectHeight;
        // Right shift applied to the size after rounding up to a power of two. The row names pair
        // level 3 with shift 0 and level 0 with shift 3, so 135 pixels at level 1 go 513, 1024,
        // then 1024 >> 2 = 256.
        int shift;
        // Upper limits in pixels. The 1024 render buffer limit cuts a directional map of 4096 to
        // 1024, and the 256 cubemap limit cuts a point light's map to 256.
        int maxRenderBuffer, maxCubemap;
        int expected;
    };
    const Case cases[] = {
        // NP2(int(1024 × 3.8) = 3891) = 4096, allowed with 480 MB.
        {"directional, level 3, 480 MB", kLightDirectional, 480, 1024, 768, 1, 1, 0, 8192, 2048, 4096},
        {"directional, less memory", kLightDirectional, 479, 1024, 768, 1, 1, 0, 8192, 2048, 2048},
        {"directional, device limit", kLightDirectional, 480, 1024, 768, 1, 1, 0, 1024, 2048, 1024},
        {"directional, level 2", kLightDirectional, 480, 1024, 768, 1, 1, 1, 8192, 2048, 2048},
        {"directional, never below 32", kLightDirectional, 480, 4, 4, 1, 1, 3, 8192, 2048, 32},
        // Widths on either side of a power of two over 3.8: int(539 × 3.8) = 2048 stays, 540 gives
        // 2052 and the next power; 134 and 135 likewise about 512. The longer side counts, and it
        // is cut to whole pixels before the factor (539.9 counts as 539).
        {"directional, 539 wide", kLightDirectional, 480, 539, 300, 1, 1, 0, 8192, 2048, 2048},
        {"directional, 540 wide", kLightDirectional, 480, 540, 300, 1, 1, 0, 8192, 2048, 4096},
        {"directional, 540 high", kLightDirectional, 480, 300, 540, 1, 1, 0, 8192, 2048, 4096},
        {"directional, 539.9 wide", kLightDirectional, 480, 539.9f, 300, 1, 1, 0, 8192, 2048, 2048},
        {"directional, 134 wide", kLightDirectional, 480, 134, 100, 1, 1, 0, 8192, 2048, 512},
        {"directional, 135 wide", kLightDirectional, 480, 135, 100, 1, 1, 0, 8192, 2048, 1024},
        {"directional, 135 wide at level 1", kLightDirectional, 480, 135, 100, 1, 1, 2, 8192, 2048, 256},
        // 2 × max(32, 48) = 96 → 128 >> 3 = 16.
        {"spot, 0.1 of 320 × 480 at level 0", kLightSpot, 480, 320, 480, 0.1f, 0.1f, 3, 8192, 2048, 16},
        {"spot, never below 16", kLightSpot, 480, 320, 480, 0.01f, 0.01f, 3, 8192, 2048, 16},
        {"spot, whole screen", kLightSpot, 480, 1024, 768, 1, 1, 0, 8192, 2048, 2048},
        {"spot, less memory", kLightSpot, 256, 1024, 768, 1, 1, 0, 8192, 2048, 1024},
        // max(32, 48) = 48 → 64.
        {"point", kLightPoint, 480, 320, 480, 0.1f, 0.1f, 0, 8192, 2048, 64},
        {"point, cube limit", kLightPoint, 480, 1024, 768, 1, 1, 0, 8192, 256, 256},
        {"point, less memory", kLightPoint, 256, 1024, 768, 1, 1, 0, 8192, 2048, 512},
        {"area light", kLightArea, 480, 1024, 768, 1, 1, 0, 8192, 2048, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateShadowMapSize(c.kind, c.videoMB, c.width, c.height, c.rectWidth, c.rectHeight, c.shift,
                                         c.maxRenderBuffer, c.maxCubemap),
                  c.expected)
            << c.what;

    // Zero stays zero instead of becoming 1, and an exact power of two maps to itself. The 539
    // pixel row above depends on the second rule, since 2048 must not grow to 4096.
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    EXPECT_EQ(NextPowerOfTwo(3891), 4096u);
    EXPECT_EQ(NextPowerOfTwo(4096), 4096u);
}

TEST(ShadowMapSize, TwoCascadesSitSideBySideInAHalfHighMap)
{
    int width = 0, height = 0, columns = 0, rows = 0;
    GetShadowMapExtent(kLightDirectional, 2048, 2, width, height);
    // The layout call has to fill columns and rows before the divisions below, because both start
    // at zero. Two cascades give 2 columns and 1 row, so a cell is 2048 / 2 by 1024 / 1.
    GetCascadeAtlasLayout(2, columns, rows);
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(height, 1024);
    EXPECT_EQ(width / columns, 1024) << "each cascade is square";
    EXPECT_EQ(height / rows, 1024);

    // Four cascades use the full height: 2 × 2 cells of 1024 in a 2048 square.
    GetShadowMapExtent(kLightDirectional, 2048, 4, width, height);
    GetCascadeAtlasLayout(4, columns, rows);
    EXPECT_EQ(height, 2048);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 2);
    GetShadowMapExtent(kLightSpot, 512, 2, width, height);
    EXPECT_EQ(height, 512) << "only directional maps hold cascades";
    GetCascadeAtlasLayout(3, columns, rows);
    EXPECT_EQ(columns * rows, 1) << "a count without a layout draws the first cascade";
}

TEST(ShadowMapSize, TheMemoryBudgetHalvesTheMapOrRefusesIt)
{
    // A 16-bit depth map of 4096² takes 32 MB (a native shadow map is its depth buffer).
    const GraphicsCaps savedCaps = gGraphicsCaps;
    // With shadow samplers on, the map is counted as its depth buffer alone, which the 32 MB
    // figure above and the expected sizes below rely on.
    gGraphicsCaps.shadowSamplers = true;
    struct Case
    {
        const char* what;
        // Video memory is given in megabytes but memory in use in bytes, hence the multiplications
        // by 1024 × 1024 in the rows.
        float videoMB;
        int64_t usedBytes;
        bool made;
        int expectedSize;
    };
    // With 440 of 480 MB in use, 40 MB are left, and the row expects one halving from 4096 to
    // 2048, which takes the map from 32 MB to 8 MB.
    const Case cases[] = {
        {"plenty", 480, 0, true, 4096},
        // Budget 0.3 × 64 MB ≈ 19 MB: 32 MB halves to 8 MB.
        {"a quarter", 64, 0, true, 2048},
        {"memory in use counts", 480, int64_t(440) * 1024 * 1024, true, 2048},
        {"no video memory", 0, 0, false, 0},
        {"everything in use", 16, int64_t(32) * 1024 * 1024, false, 0},
    };
    for (const Case& c : cases)
    {
        // Both are read and written by the call, so each row starts again from 4096.
        int width = 4096, height = 4096;
        EXPECT_EQ(FitShadowMapToMemoryBudget(width, height, kRTFormatShadowMap, 2, c.videoMB, c.usedBytes), c.made)
            << c.what;
        // A refusal leaves the shrunken size behind: the shorter side must end below 5, as when
        // 4096 is halved ten times to 4. Callers must go by the returned bool, not by the size.
        if (c.made)
        {
            EXPECT_EQ(width, c.expectedSize) << c.what;
            EXPECT_EQ(height, c.expectedSize) << c.what;
        }
        else
            EXPECT_LT(std::min(width, height), 5) << c.what;
    }
    // The caps are global, so later tests would otherwise see the changed sampler flag. The loop
    // uses EXPECT, which does not return, so a failed row still gets here.
    gGraphicsCaps = savedCaps;
}

TEST(ShadowCasterDepth, QuantisesIntoFourteenBits)
{
    // The scale is 16383 (2^14 − 1) and the fraction is cut off: 0.5 × 16383 = 8191.5 gives 8191,
    // where rounding to nearest would give 8192. Values outside 0 to 1 clamp to the ends and NaN
    // becomes 0.
    const std::pair<float, uint32_t> cases[] = {
        {1.0f, 16383u}, {1.5f, 0x3FFFu}, {1e30f, 0x3FFFu}, {-0.5f, 0u}, {0.0f, 0u}, {0.5f, 8191u},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
    };
    for (auto [depth, bits] : cases)
        EXPECT_EQ(QuantizeShadowCasterDepth(depth), bits) << depth;
}

TEST(ShadowMapRendering, NothingToReceiveMakesNoMap)
{
    ShadowCullState state;
    ActiveLight light;
    Matrix4x4f matrices[4];
    EXPECT_EQ(RenderLightShadowMap(state, light, MinMaxAABB(), false, matrices), nullptr);
    // Half empty is empty too: a min that was never grown.
    MinMaxAABB halfEmpty;
    // Only the max is set, so the min keeps its starting value. An emptiness check that looked at
    // the max alone would take these bounds for real ones.
    halfEmpty.m_Max = Vector3f(1, 1, 1);
    EXPECT_EQ(RenderLightShadowMap(state, light, halfEmpty, false, matrices), nullptr);
}
} // namespace
