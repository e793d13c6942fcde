// Render textures on a recording device: the checks of creation in their order with the size
// halving, the frozen description, the surfaces and names asked of the device, the memory
// estimate, the target switch and the pixel grab.
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <cstring>

#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// One row of the size table: a request, the device limit it meets and the expected outcome. The
// final size is the texture's own size after Create, so it holds the shrunk size on success and
// the untouched request on a refusal.
struct SizeCase
{
    const char* what;
    int width, height, dimension, maxSize;
    bool created;
    int finalWidth, finalHeight;
    const char* message; // null: no error
};

// Where a row breaks two rules it pins the order of the checks: 0 by 64 with dimension 4 is also a
// cube of unequal sides, yet the empty side has to be the one reported.
TEST_F(RenderTextureTest, CreateHalvesOversizedPowerOfTwoSizesAndRefusesTheOthersInOrder)
{
    // With a limit of 2048, 4096 by 1024 is halved once on both sides to 2048 by 512, which keeps
    // the aspect. With a limit of 8, halving 16 by 2 gives 8 by 1, and the floor then puts the
    // height at 4, above what was asked for. A limit of 3 lies under that floor, so no halving can
    // meet it and creation is refused.
    const SizeCase cases[] = {
        {"both halved together", 4096, 1024, 2, 2048, true, 2048, 512, nullptr},
        {"not a power of two", 3000, 3000, 2, 2048, false, 3000, 3000, "RenderTexture.Create failed: requested size is too large."},
        {"never below 4", 16, 2, 2, 8, true, 8, 4, nullptr},
        {"tiny device", 16, 16, 2, 3, false, 16, 16, "RenderTexture.Create failed: maxRenderTextureSize is too small"},
        {"empty side first", 0, 64, 4, 2048, false, 0, 64, "RenderTexture.Create failed: width & height must be larger than 0"},
        {"cube not square", 6, 6, 4, 2048, false, 6, 6,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"cube of different sides", 64, 32, 4, 2048, false, 64, 32,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"volume", 32, 32, 3, 2048, false, 32, 32, "RenderTexture.Create failed: volume texture not supported."},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        gGraphicsCaps.maxRenderTextureSize = c.maxSize;
        RenderTexture* texture = Make(c.width, c.height, 0, 2, c.dimension);
        // The capture lives for one turn of the loop, so the count below is of this row's messages
        // alone.
        CapturedReports reports;
        EXPECT_EQ(texture->Create(), c.created);
        EXPECT_EQ(texture->IsCreated(), c.created);
        EXPECT_EQ(texture->GetWidth(), c.finalWidth);
        EXPECT_EQ(texture->GetHeight(), c.finalHeight);
        if (c.message != nullptr)
            EXPECT_EQ(CountOf(reports.Text(), c.message), 1) << reports.Text();
        else
            EXPECT_TRUE(reports.Console().empty()) << reports.Text();
        // The last surface made belongs to this row only if creation succeeded; after a refusal
        // the list may be empty or end with an earlier row's surface.
        if (c.created)
        {
            EXPECT_EQ(Device().made.back().width, c.finalWidth);
            EXPECT_EQ(Device().made.back().height, c.finalHeight);
        }
    }
}

// Here the size is acceptable and the refusal comes from a capability that is switched off or from
// a format that cannot serve. The two rows with an empty limit function fail on the request alone.
TEST_F(RenderTextureTest, CreateRefusesWhatTheDeviceLacks)
{
    struct Case
    {
        const char* what;
        void (*limit)(GraphicsCaps&);
        int width, colorFormat, dimension;
        const char* message;
    } cases[] = {
        {"format", [](GraphicsCaps& c) { c.renderTextureFormats[2] = false; }, 64, 2, 2,
         "RenderTexture.Create failed: format unsupported."},
        {"format past the table", [](GraphicsCaps&) {}, 64, 20, 2, "RenderTexture.Create failed: format unsupported."},
        {"npot", [](GraphicsCaps& c) { c.npotRenderTextures = 0; }, 100, 0, 2,
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"cube targets", [](GraphicsCaps& c) { c.cubemapRenderTextures = false; }, 64, 0, 4,
         "RenderTexture.Create failed: cubemap not supported."},
        {"depth cube", [](GraphicsCaps&) {}, 64, 1, 4, "RenderTexture.Create failed: cubemap not supported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The limits must not add up from row to row. If the cube row's limit stayed in force, the
        // depth cube after it would be refused for that reason, with the very same message, and
        // its own rule would go untested.
        const GraphicsCaps saved = gGraphicsCaps;
        c.limit(gGraphicsCaps);
        RenderTexture* texture = Make(c.width, c.width, c.colorFormat, 2, c.dimension);
        CapturedReports reports;
        EXPECT_FALSE(texture->Create());
        EXPECT_EQ(CountOf(reports.Text(), c.message), 1) << reports.Text();
        // A refusal has to come before any surface is made, or give back what was made.
        EXPECT_EQ(Device().LiveSurfaces(), 0);
        gGraphicsCaps = saved;
    }
    // Without render-texture support nothing is made and nothing is said.
    gGraphicsCaps.renderTextures = false;
    RenderTexture* texture = Make(64, 64);
    CapturedReports reports;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    // The pointer itself is valid; the lookup answers null because the texture has no surfaces to
    // use.
    EXPECT_EQ(RenderTexture::GetCreatedOrNull(texture), nullptr);
}

// Setters differ in how they treat an unchanged value: setting the same width is still reported,
// while the same dimension, sample count or mip map mode passes silently. A sample count of 3 gets
// the message about the value, not the one about the created texture, so the value is checked
// first.
TEST_F(RenderTextureTest, ACreatedTextureRefusesEveryChangeOfItsDescription)
{
    RenderTexture* texture = Make(64, 32);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        const char* what;
        // The rows share one texture and need no reset between them, because none of the changes
        // may take effect.
        void (*change)(RenderTexture&);
        const char* message; // null: silently nothing
    } cases[] = {
        {"same width", [](RenderTexture& t) { t.SetWidth(64); }, "Resizing of render texture that is loaded not supported!"},
        {"height", [](RenderTexture& t) { t.SetHeight(16); }, "Resizing of render texture that is loaded not supported!"},
        {"depth", [](RenderTexture& t) { t.SetDepthFormat(2); }, "Setting depth of render texture that is loaded not supported!"},
        {"format", [](RenderTexture& t) { t.SetColorFormat(0); }, "Changing format of render texture that is loaded not supported!"},
        {"dimension", [](RenderTexture& t) { t.SetDimension(4); },
         "Setting dimension of already created render texture is not supported!"},
        {"same dimension", [](RenderTexture& t) { t.SetDimension(2); }, nullptr},
        {"bad samples", [](RenderTexture& t) { t.SetAntiAliasing(3); }, "Invalid antiAliasing value (must be 1, 2, 4 or 8)"},
        {"samples", [](RenderTexture& t) { t.SetAntiAliasing(4); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {"same samples", [](RenderTexture& t) { t.SetAntiAliasing(1); }, nullptr},
        {"mip map", [](RenderTexture& t) { t.SetMipMap(true); }, "Setting mipmap mode of render texture that is loaded not supported!"},
        {"same mip map", [](RenderTexture& t) { t.SetMipMap(false); }, nullptr},
        {"srgb", [](RenderTexture& t) { t.SetSRGBReadWrite(false); },
         "Changing srgb mode of render texture that is loaded not supported!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedReports reports;
        c.change(*texture);
        if (c.message != nullptr)
            EXPECT_EQ(CountOf(reports.Text(), c.message), 1) << reports.Text();
        else
            EXPECT_TRUE(reports.Console().empty()) << reports.Text();
        // Checked after the silent rows too: a setter that reports the change but stores the value
        // anyway would leave a description that no longer fits the surfaces.
        EXPECT_EQ(texture->GetWidth(), 64);
        EXPECT_EQ(texture->GetHeight(), 32);
        EXPECT_EQ(texture->GetDimension(), 2);
        EXPECT_EQ(texture->GetAntiAliasing(), 1);
        EXPECT_FALSE(texture->GetMipMap());
    }
    // Described again, the same setters take their values.
    texture->Release();
    // The value check does not depend on creation, so 3 is refused with the same message after
    // Release.
    CapturedReports reports;
    texture->SetAntiAliasing(3);
    EXPECT_EQ(CountOf(reports.Text(), "Invalid antiAliasing value (must be 1, 2, 4 or 8)"), 1);
    texture->SetAntiAliasing(4);
    texture->SetWidth(128);
    EXPECT_EQ(texture->GetAntiAliasing(), 4);
    EXPECT_EQ(texture->GetWidth(), 128);
    // The texel size is one over the width and has to follow SetWidth at once, before a surface of
    // the new size exists.
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128.0f);
}

TEST_F(RenderTextureTest, SRGBIsStoredOnlyInLinearSpaceAndNotForTheHDRFormat)
{
    RenderTexture* texture = Make(16, 16);
    texture->SetSRGBReadWrite(true);
    // The request is dropped without being remembered: once the colour space becomes linear, the
    // flag has to be set again.
    EXPECT_FALSE(texture->GetSRGBReadWrite()) << "gamma space (no colour-space call)";
    RenderTextureCalls calls;
    calls.isLinearColorSpace = [] { return true; };
    SetRenderTextureCalls(&calls);
    // The texture was made before the calls were installed, so the colour space is asked when the
    // flag is set, not when the texture is made.
    texture->SetSRGBReadWrite(true);
    EXPECT_TRUE(texture->GetSRGBReadWrite());
    RenderTexture* hdr = Make(16, 16, Device().GetDefaultHDRRenderTextureFormat());
    // The linear answer is still in force here, so the format alone causes the refusal.
    hdr->SetSRGBReadWrite(true);
    EXPECT_FALSE(hdr->GetSRGBReadWrite());
    // Format 7 stands for the device's default.
    RenderTexture* byDefault = Make(16, 16, kRTFormatDefault);
    EXPECT_EQ(byDefault->GetColorFormat(), Device().GetDefaultRenderTextureFormat());
}

// The rows decide which surface carries the texture's name, since that is the one a shader can
// sample. The rest are made with the name 0.
TEST_F(RenderTextureTest, SurfacesCarryTheTextureNamesTheCapabilitiesCallFor)
{
    struct Case
    {
        const char* what;
        int colorFormat, samples;
        bool deviceResolves;
        // A named colour surface carries the texture's main ID. One without storage is made with
        // the never-used flag, because depth is the real content. A resolve surface is an extra
        // single-sample one. Depth carries the main ID when it is the texture, the secondary ID
        // when it can be sampled beside the colour, and 0 otherwise.
        bool colorNamed, colorNoStorage, resolve, depthIsTexture, depthSampled;
        uint32_t depthFlags;
    } cases[] = {
        {"plain colour", 0, 1, false, true, false, false, false, true, 0},
        {"multisampled, resolved by the device itself", 0, 4, true, true, false, false, false, false, 0},
        {"multisampled with a resolve surface", 0, 4, false, false, false, true, false, false, 0},
        {"depth texture", 1, 1, false, false, true, false, true, false, 0},
        {"shadow map", 3, 1, false, false, true, false, true, false, kSurfaceCreateShadowmap},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // This switch gives the same request for 4 samples two shapes. If the device resolves by
        // itself, the 4-sample colour surface carries the name and two surfaces are made. If not,
        // that surface gets the name 0 and a third one with 1 sample carries it.
        gGraphicsCaps.multisampleRenderToTexture = c.deviceResolves;
        RenderTexture* texture = Make(64, 64, c.colorFormat, 2);
        texture->SetAntiAliasing(c.samples);
        // Forgetting the earlier rows' surfaces makes index 0 this row's colour surface.
        Device().made.clear();
        ASSERT_TRUE(texture->Create());
        const auto& made = Device().made;
        // The checks below rely on the order of making: colour first, then the resolve surface if
        // there is one, depth last.
        ASSERT_EQ(made.size(), c.resolve ? 3u : 2u);
        EXPECT_TRUE(made[0].color);
        EXPECT_EQ(made[0].texture, c.colorNamed ? texture->GetTextureID() : 0);
        EXPECT_EQ((made[0].flags & kSurfaceCreateNeverUsed) != 0, c.colorNoStorage);
        EXPECT_EQ(made[0].samples, c.samples);
        if (c.resolve)
        {
            EXPECT_TRUE(made[1].color);
            EXPECT_EQ(made[1].texture, texture->GetTextureID());
            EXPECT_EQ(made[1].samples, 1);
            EXPECT_EQ(texture->GetResolveSurfaceHandle(), made[1].surface);
        }
        else
            EXPECT_EQ(texture->GetResolveSurfaceHandle(), nullptr);
        const auto& depth = made.back();
        EXPECT_FALSE(depth.color);
        // Among these rows only the plain colour one has depth under the secondary ID; both
        // multisampled rows expect 0, so their depth cannot be sampled.
        const int depthName = c.depthIsTexture ? texture->GetTextureID() : c.depthSampled ? texture->GetSecondaryTextureID().m_ID : 0;
        EXPECT_EQ(depth.texture, depthName);
        EXPECT_EQ(texture->IsDepthSampled(), c.depthSampled);
        // The whole flag word is compared, so the plain depth texture must come without the shadow
        // map flag that format 3 gets.
        EXPECT_EQ(depth.flags, c.depthFlags);
    }
}

TEST_F(RenderTextureTest, CreateFailsWhenTheDeviceGivesNoSurfaceAndReleaseGivesEverySurfaceBack)
{
    Device().failColor = Device().failDepth = true;
    RenderTexture* refused = Make(32, 32);
    {
        CapturedReports reports;
        EXPECT_FALSE(refused->Create());
        // The text searched for is the common start of the creation messages, so a second message
        // of any other wording with that start would also raise the count.
        EXPECT_EQ(CountOf(reports.Text(), "RenderTexture.Create failed"), 1) << reports.Text();
    }
    EXPECT_FALSE(refused->IsCreated());
    Device().failColor = Device().failDepth = false;

    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(texture->Create());
    // One sample and no resolve surface: the two are colour and depth.
    EXPECT_EQ(Device().LiveSurfaces(), 2);
    texture->Release();
    EXPECT_EQ(Device().LiveSurfaces(), 0);
    EXPECT_FALSE(texture->IsCreated());
    // Create on a created texture makes it anew, without leaking the old surfaces.
    ASSERT_TRUE(texture->Create());
    ASSERT_TRUE(texture->Create());
    // Old surfaces left behind by the second Create would show here as 4.
    EXPECT_EQ(Device().LiveSurfaces(), 2);
}

// This test runs without the fixture, so it sets the capabilities it depends on and puts the old
// ones back at the end.
TEST(RenderTextureMemorySize, CountsColourPerFaceOrSliceAndDepthOnce)
{
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.depthTextures = true;
    gGraphicsCaps.shadowSamplers = false;
    gGraphicsCaps.renderTextureMipmaps = true;
    // Colour is counted for each face or slice, depth once. The cube of side 64 takes 64 * 64 * 4
    // * 6 = 98304 bytes of colour and 64 * 64 * 2 = 8192 of depth, 106496 together. A mip chain
    // adds a third of the colour, rounded down: 262144 + 87381 = 349525. Depth format 2 costs 4
    // bytes a pixel, which makes the 8 of the first row.
    struct Case
    {
        int width, height, depth, colorFormat, depthFormat, dimension;
        bool mip;
        int bytes;
    } cases[] = {
        {256, 256, 1, 0, 2, 2, false, 256 * 256 * 8},
        {64, 64, 1, 0, 1, 4, false, 64 * 64 * 4 * 6 + 64 * 64 * 2},
        {16, 16, 4, 2, 0, 3, false, 16 * 16 * 8 * 4},
        {256, 256, 1, 0, 0, 2, true, 262144 + 262144 / 3},
        {128, 128, 1, 1, 2, 2, false, 128 * 128 * 4},      // the depth buffer is the texture
        {128, 128, 1, 3, 2, 2, false, 128 * 128 * 4 * 2},  // no shadow comparison: colour counted
        {10, 10, 1, 16, 0, 2, false, 100},
        {10, 10, 1, 11, 1, 2, false, 1600 + 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderTextureMemorySize(c.width, c.height, c.depth, c.colorFormat, c.depthFormat, c.dimension, c.mip), c.bytes)
            << c.width << "x" << c.height << " format " << c.colorFormat << " dimension " << c.dimension;
    // The call still asks for mips, but the capability decides, so only the base level's 256 * 256
    // * 4 bytes remain.
    gGraphicsCaps.renderTextureMipmaps = false;
    EXPECT_EQ(RenderTextureMemorySize(256, 256, 1, 0, 0, 2, true), 262144) << "no mip chain on this device";
    gGraphicsCaps = saved;
}

TEST_F(RenderTextureTest, TheMemoryTotalCountsCreatedTexturesTimesTheirSamples)
{
    // The total is shared by the whole process, so the checks compare differences and do not
    // assume it starts at 0.
    const int64_t before = GetRenderTextureMemoryTotal();
    RenderTexture* texture = Make(64, 64);
    texture->SetAntiAliasing(4);
    // The estimate comes from the description before any surface exists: 64 * 64 * 8 = 32768
    // bytes, times 4 samples, is 131072. The total moves only when Create succeeds.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 64 * 64 * 8 * 4);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(GetRenderTextureMemoryTotal() - before, 64 * 64 * 8 * 4);
    texture->Release();
    // Release has to take off exactly what Create added, or the total would drift with each cycle.
    EXPECT_EQ(GetRenderTextureMemoryTotal(), before);
}

TEST_F(RenderTextureTest, GrabPixelsClipsTheRectangleToTheTexture)
{
    RenderTexture* texture = Make(64, 64);
    // The negative corner moves to 0 and its 10 columns come off the width, leaving 90, which is
    // then cut to the texture's 64. The height of 50 fits and stays.
    texture->GrabPixels(-10, 0, 100, 50);
    ASSERT_TRUE(texture->IsCreated()) << "a grab creates the texture";
    ASSERT_EQ(Device().grabs.size(), 1u);
    const auto& grab = Device().grabs[0];
    EXPECT_EQ(grab.color, texture->GetColorSurfaceHandle());
    EXPECT_EQ(grab.x, 0);
    EXPECT_EQ(grab.y, 0);
    EXPECT_EQ(grab.width, 64);
    EXPECT_EQ(grab.height, 50);
    // The same on the other axis: 100 rows less 20 are 80, cut to 64, while x and the width of 30
    // pass unchanged.
    texture->GrabPixels(10, -20, 30, 100);
    EXPECT_EQ(Device().grabs[1].y, 0);
    EXPECT_EQ(Device().grabs[1].width, 30);
    EXPECT_EQ(Device().grabs[1].height, 64);
    // The corner is the frame buffer's (a camera's rectangle in the right half, say): the copy
    // lands at the texture's corner, so the texture's whole size is filled from there.
    texture->GrabPixels(40, 50, 100, 100);
    ASSERT_EQ(Device().grabs.size(), 3u);
    EXPECT_EQ(Device().grabs[2].x, 40);
    EXPECT_EQ(Device().grabs[2].y, 50);
    EXPECT_EQ(Device().grabs[2].width, 64);
    EXPECT_EQ(Device().grabs[2].height, 64);
    // Nothing left to grab: a side that the negative corner used up, or an empty one; the device
    // is never asked for a negative size.
    texture->GrabPixels(-20, 0, 15, 10);
    // The 30 rows above the corner use up the whole height and leave 0; in the call before, 15
    // columns less 20 would be -5. Both must end without a grab.
    texture->GrabPixels(0, -30, 10, 30);
    texture->GrabPixels(5, 5, 0, 10);
    EXPECT_EQ(Device().grabs.size(), 3u);
}

// The steps build on each other: each switch starts from the target and viewport the one before it
// left, so their order matters.
TEST_F(RenderTextureTest, SetActiveSwitchesTargetsWithTheirViewportsAndResolvesTheOneLeft)
{
    RenderTextureCalls calls;
    // This window rectangle is what the viewport must return to when the target becomes null.
    calls.getWindowRect = [](int rect[4]) {
        rect[0] = 0;
        rect[1] = 0;
        rect[2] = 320;
        rect[3] = 240;
        return true;
    };
    SetRenderTextureCalls(&calls);
    RenderTexture* texture = Make(128, 64);
    // The description has to be complete before the texture is first made active, since a created
    // texture refuses these setters.
    texture->SetMipMap(true);
    texture->SetWidth(128);
    texture->SetHeight(128);
    // The arguments after the texture are mip, face and flags. Mip 2 halves 128 twice, which gives
    // the viewport of 32.
    EXPECT_TRUE(RenderTexture::SetActive(texture, 2, -1, 0));
    EXPECT_EQ(RenderTexture::GetActive(), texture);
    int viewport[4];
    Device().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 32) << "mip 2 of 128";
    EXPECT_EQ(Device().lastMip, 2);
    EXPECT_FALSE(Device().GetInvertProjectionMatrix()) << "bottom-up targets need no flip";
    // The answer tells whether a switch took place, so false here is not a failure.
    EXPECT_FALSE(RenderTexture::SetActive(texture, 2, -1, 0)) << "already current";

    Device().SetBottomUp(false);
    RenderTexture* multisampled = Make(64, 64);
    multisampled->SetAntiAliasing(4);
    // With flag 1 the viewport stays at the 32 of the previous target, though this texture is 64
    // wide.
    EXPECT_TRUE(RenderTexture::SetActive(multisampled, 0, -1, 1));
    EXPECT_TRUE(Device().GetInvertProjectionMatrix()) << "a device with top-down targets flips the projection";
    Device().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 32) << "flag 1 keeps the viewport";

    EXPECT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Two textures have been left by now, but only the multisampled one has anything to resolve,
    // so there is one entry.
    ASSERT_EQ(Device().resolves.size(), 1u);
    EXPECT_EQ(Device().resolves[0].second, multisampled->GetResolveSurfaceHandle());
    Device().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
    // The device still has top-down targets; the flip belongs to render textures and is dropped
    // for the back buffer.
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), Device().GetBackBufferColorSurface());

    // Flag 2 resolves even when the surfaces stay, and reaches the device as flag 8.
    RenderTexture::SetActive(multisampled, 0, 3, 0);
    // The argument is 6. Its bit 2 asks for the resolve and arrives as 8, and 1 << 2 arrives as 1,
    // which makes the 9 checked below.
    RenderTexture::SetActive(multisampled, 0, 3, 2 | (1 << 2));
    // The first entry dates from the switch to the back buffer; the second comes from the flag
    // alone, as the target did not change.
    EXPECT_EQ(Device().resolves.size(), 2u);
    EXPECT_EQ(Device().lastTargetFlags, 8u | 1u);
    EXPECT_EQ(Device().lastFace, 3);
    // Releasing an active texture is reported, so the test ends with the back buffer active.
    RenderTexture::SetActive(nullptr);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureSaysSoOnceAndLeavesTheBackBufferActive)
{
    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    CapturedReports reports;
    texture->Release();
    // The second Release finds nothing active and nothing to free, so the message must not come
    // again.
    texture->Release();
    EXPECT_EQ(CountOf(reports.Text(), "Releasing render texture that is set to be RenderTexture.active!"), 1) << reports.Text();
    // Otherwise GetActive would go on naming a texture that has no surfaces.
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), Device().GetBackBufferColorSurface());
    EXPECT_EQ(Device().LiveSurfaces(), 0);
}

TEST_F(RenderTextureTest, AwakeRepairsTheDescriptionAndLinksTheTextureOnce)
{
    // With this filtering off, the depth texture below has to end up with filter mode 0.
    gGraphicsCaps.halfFloatLinearFiltering = false;
    const int before = RenderTexture::GetLiveCount();
    // Both sides are invalid and the dimension is a cube, so one texture exercises several repairs
    // at once.
    RenderTexture* texture = Make(0, -5, kRTFormatDepth, 2, 4);
    texture->SetMipMap(true);
    texture->SetAntiAliasing(8);
    texture->AwakeAfterLoad(kAwakeMadeFromCode);
    texture->AwakeAfterLoad(kAwakeMadeFromCode);
    // The awake step ran twice, yet the count rises by one: a texture that is already linked must
    // not be linked again.
    EXPECT_EQ(RenderTexture::GetLiveCount(), before + 1);
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetHeight(), 1) << "a cube takes its height from its width";
    EXPECT_FALSE(texture->GetMipMap()) << "depth formats have no mip chain";
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0) << "depth is point filtered without half-float filtering";

    RenderTexture* npot = Make(100, 64);
    npot->GetSettings().m_WrapMode = 0;
    npot->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(npot->GetSettings().m_WrapMode, 1);
    // Point filtering is meant for depth; this texture ends at filter mode 1 with the same
    // capability off.
    EXPECT_EQ(npot->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(RenderTexture::GetLiveCount(), before + 2);

    ASSERT_TRUE(npot->Create());
    RenderTexture::SetActive(npot);
    // ReleaseAll frees surfaces and clears the active target but destroys no objects, which is why
    // the count falls only after the explicit destruction below.
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(npot->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    Object::DestroySingleObject(npot);
    // The fixture's list still holds the pointer to the destroyed object. It has to go, so that
    // nothing reaches the object through the list later.
    m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), npot));
    EXPECT_EQ(RenderTexture::GetLiveCount(), before + 1);
}
} // namespace

namespace
{
// Replaces the one 32-bit value in the bytes equal to from (the test picks values no other field
// holds) and answers its offset.
size_t ReplaceStoredInt(dynamic_array<uint8_t>& bytes, int32_t from, int32_t to)
{
    // The size of the buffer doubles as the answer for a value that was not found, so callers
    // compare the offset with it before use.
    size_t found = bytes.size();
    // The scan moves by single bytes, so it assumes no alignment of the fields; memcpy keeps the
    // unaligned reads valid. Fewer than 4 bytes give no turn at all.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    {
        int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        if (value == from)
        {
            // A second match fails the test, since the offset would then be ambiguous.
            EXPECT_EQ(found, bytes.size()) << from << " stands twice in the stored form";
            found = at;
        }
    }
    // The write waits until the scan is over, so the new value cannot be taken for a match.
    // Without a match the bytes stay as they were.
    if (found < bytes.size())
        std::memcpy(bytes.data() + found, &to, 4);
    return found;
}
} // namespace

// A stored render texture whose size, sample count and colour format were damaged loads through
// the read pass, is repaired by its awake step into a texture that can be made, and a format the
// device does not know fails its creation with the message instead of reading past the tables.
TEST_F(RenderTextureTest, ADamagedStoredTextureLoadsRepairedAndAnUnknownFormatFailsItsCreation)
{
    RenderTexture* written = Make(4242, 321, kRTFormatARGBHalf);
    ASSERT_TRUE(written != nullptr);
    written->SetAntiAliasing(4);
    dynamic_array<uint8_t> bytes = WriteObjectBytes(*written);
    // The width's offset serves as the anchor for the other fields: height lies 4 bytes after it
    // and the sample count 8.
    const size_t widthAt = ReplaceStoredInt(bytes, 4242, -5);
    ASSERT_LT(widthAt, bytes.size());
    int32_t samples = 0;
    // The old value is read back before it is overwritten, so a changed field order stops the test
    // here instead of damaging some other field.
    std::memcpy(&samples, bytes.data() + widthAt + 8, 4);
    ASSERT_EQ(samples, 4) << "the sample count follows width and height";
    const int32_t noSamples = 0;
    std::memcpy(bytes.data() + widthAt + 8, &noSamples, 4);

    // The object is produced bare, without the helper that fills in a description, so its values
    // come from the bytes read.
    auto* read =
        static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Textures.push_back(read);
    // The whole buffer has to be consumed: damaged values may not change how many bytes the read
    // pass takes.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    read->AwakeAfterLoad(kAwakeMadeFromCode);
    // The width of -5 and the sample count of 0 both become 1, while the intact height and format
    // are kept.
    EXPECT_EQ(read->GetWidth(), 1);
    EXPECT_EQ(read->GetHeight(), 321);
    EXPECT_EQ(read->GetAntiAliasing(), 1);
    EXPECT_EQ(read->GetColorFormat(), kRTFormatARGBHalf);
    EXPECT_TRUE(read->Create());

    // The colour format damaged to a number no device has.
    dynamic_array<uint8_t> unknown = WriteObjectBytes(*written);
    // The new width of 64 is a valid one, so the format stays the only damage in this copy. The
    // call is used mainly to find the offset.
    const size_t at = ReplaceStoredInt(unknown, 4242, 64);
    ASSERT_LT(at, unknown.size());
    int32_t format = 0;
    // Counted from the width, the sample count is at 8, the depth format at 12 and the colour
    // format at 16.
    std::memcpy(&format, unknown.data() + at + 16, 4);
    ASSERT_EQ(format, kRTFormatARGBHalf) << "depth format, then colour format after the sample count";
    const int32_t badFormat = 99;
    std::memcpy(unknown.data() + at + 16, &badFormat, 4);
    auto* odd =
        static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Textures.push_back(odd);
    EXPECT_EQ(ReadObjectBytes(*odd, unknown), unknown.size());
    odd->AwakeAfterLoad(kAwakeMadeFromCode);
    CapturedReports reports;
    // Reading and the awake step let the unknown format through; creation is the step that refuses
    // it.
    EXPECT_FALSE(odd->Create());
    EXPECT_TRUE(reports.Contains("RenderTexture.Create failed: format unsupported.")) << reports.Text();
    EXPECT_FALSE(odd->IsCreated());
    EXPECT_GT(odd->GetRuntimeMemorySize(), 0) << "the estimate of an unknown format stays finite";
}
