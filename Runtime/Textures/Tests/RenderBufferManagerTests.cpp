// The temporary render-texture pool on a recording device: sizes from the current camera, refused
// requests, exact-match reuse, aging by frames, names, and the give-back of textures the pool did
// not hand out.
#include "Runtime/Textures/RenderBufferManager.h"

#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

namespace
{
// The hooks installed in SetUp read these flags on every call, so a test can change the answer
// halfway through; SetUp sets both back so that no value carries over to the next test.
bool s_HasCamera = true;
bool s_Linear = false;

class RenderBufferManagerTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        s_HasCamera = true;
        s_Linear = false;
        RenderTextureCalls calls;
        calls.getCurrentCameraPixelRect = [](int rect[4]) {
            rect[0] = 0;
            rect[1] = 0;
            rect[2] = 1024;
            rect[3] = 768;
            return s_HasCamera;
        };
        calls.isLinearColorSpace = [] { return s_Linear; };
        SetRenderTextureCalls(&calls);
    }
    void TearDown() override
    {
        // The pool's textures are not in the fixture's own list, so they are destroyed here, while
        // the device and the changed capabilities are still in place; the base TearDown removes
        // both.
        m_Pool.Cleanup();
        RenderTextureTest::TearDown();
    }

    // Fixes the depth format at 2 and defaults the rest, so each test spells out only the
    // properties it is about.
    RenderTexture* Get(int width, int height, int colorFormat = 0, uint32_t flags = 0, int readWrite = 0, int samples = 1)
    {
        return m_Pool.GetTempBuffer(width, height, 2, colorFormat, flags, readWrite, samples);
    }

    // Looks the object up by ID and never touches a pointer, so it can be asked after the texture
    // was destroyed. Tests read the ID while the texture still exists.
    static bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

    RenderBufferManager m_Pool;
};

TEST_F(RenderBufferManagerTest, SizesBelowOneComeFromTheCurrentCamera)
{
    // One side below one is enough to take both from the 1024x768 camera. A negative side divides:
    // -2, -2 gives 512x384 and -3 gives 768 / 3 = 256, while 0 and -1 give the full side. In {256,
    // 0} the 256 is not kept and the width becomes 1024.
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{-2, -2, 512, 384}, {-1, 0, 1024, 768}, {256, 0, 1024, 768}, {0, -3, 1024, 256}, {64, 32, 64, 32}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = Get(c.width, c.height);
        ASSERT_NE(texture, nullptr) << c.width << ", " << c.height;
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth) << c.width << ", " << c.height;
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight) << c.width << ", " << c.height;
    }
}

TEST_F(RenderBufferManagerTest, InvalidRequestsGiveNullWithoutAMessage)
{
    CapturedReports reports;
    // The camera size 1024x768 is not square, so it can never serve a cube.
    EXPECT_EQ(Get(0, 0, 0, kTempBufferCube), nullptr) << "a cube from the camera size";
    EXPECT_EQ(Get(64, 32, 0, kTempBufferCube), nullptr) << "a cube that is not square";
    EXPECT_EQ(Get(48, 48, 0, kTempBufferCube), nullptr) << "a cube that is not a power of two";
    EXPECT_EQ(Get(64, 64, 0, 0, 0, 3), nullptr) << "three samples";
    EXPECT_EQ(Get(64, 64, 0, 0, 0, 0), nullptr) << "no samples";
    EXPECT_EQ(Get(64, 64, 0, 0, 0, 16), nullptr) << "sixteen samples";
    s_HasCamera = false;
    EXPECT_EQ(Get(-1, -1), nullptr) << "the camera size without a camera";
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    // A refused request must leave no trace in the counts, or later names and statistics would be
    // off.
    EXPECT_EQ(m_Pool.GetTakenCount(), 0);
    EXPECT_EQ(m_Pool.GetCreatedCount(), 0);

    // The same flag with a square power-of-two size succeeds, which shows that the refusals above
    // came from the sizes and not from the flag.
    RenderTexture* cube = Get(64, 64, 0, kTempBufferCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), 4);
}

TEST_F(RenderBufferManagerTest, NewTexturesAreNamedByCountHiddenAndNotYetCreated)
{
    RenderTexture* first = Get(64, 64);
    // The first texture is still taken, so an identical request cannot share it and has to make
    // another.
    RenderTexture* second = Get(64, 64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1");
    EXPECT_STREQ(second->GetName(), "TempBuffer 2");
    EXPECT_EQ(first->GetHideFlags(), 4);
    // The pool only describes the texture; its surfaces come with a later Create.
    EXPECT_FALSE(first->IsCreated());
    EXPECT_EQ(first->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(m_Pool.GetTakenCount(), 2);
}

TEST_F(RenderBufferManagerTest, AGivenBackTextureIsReusedOnlyByAnExactMatch)
{
    RenderTexture* texture = Get(128, 64, 0, kTempBufferSampleOnlyDepth);
    const int id = texture->GetInstanceID();
    m_Pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
    // Each row differs from the free 128x64 texture in exactly one property, so a wrong reuse
    // points at the part of the key that was not compared.
    struct Case
    {
        const char* what;
        int width, height, colorFormat;
        uint32_t flags;
        int samples;
    } misses[] = {
        {"width", 64, 64, 0, kTempBufferSampleOnlyDepth, 1},
        {"height", 128, 128, 0, kTempBufferSampleOnlyDepth, 1},
        {"format", 128, 64, 4, kTempBufferSampleOnlyDepth, 1},
        {"sample-only depth", 128, 64, 0, 0, 1},
        {"samples", 128, 64, 0, kTempBufferSampleOnlyDepth, 2},
    };
    for (const Case& c : misses)
    {
        RenderTexture* other = Get(c.width, c.height, c.colorFormat, c.flags, 0, c.samples);
        EXPECT_NE(other->GetInstanceID(), id) << c.what;
    }
    // The misses are never given back, so the only free entry is still the first texture.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
    // The default format asked for by 7 matches the texture made for it by number.
    RenderTexture* reused = Get(128, 64, kRTFormatDefault, kTempBufferSampleOnlyDepth);
    EXPECT_EQ(reused, texture);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
    EXPECT_EQ(m_Pool.GetReusedCount(), 1) << "the misses made textures of their own";
    // One original plus five misses makes six; the reuse adds none.
    EXPECT_EQ(m_Pool.GetCreatedCount(), 6);
}

TEST_F(RenderBufferManagerTest, ReuseResetsTheSamplingAndAScriptRequestDiscardsTheContents)
{
    RenderTexture* texture = Get(64, 64);
    // Without surfaces there would be nothing to discard on reuse.
    ASSERT_TRUE(texture->Create());
    texture->SetFilterMode(0);
    texture->GetSettings().m_Aniso = 4;
    texture->GetSettings().m_WrapMode = 0;
    m_Pool.ReleaseTempBuffer(texture);
    // Forgets earlier discards, so the count below belongs to the reuse alone.
    Device().discarded.clear();
    RenderTexture* reused = Get(64, 64, 0, kTempBufferFromScript);
    ASSERT_EQ(reused, texture);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
    EXPECT_TRUE(texture->GetCreatedFromScript());
    EXPECT_EQ(Device().discarded.size(), 2u) << "colour and depth";
    EXPECT_TRUE(texture->IsCreated()) << "a free texture keeps its surfaces";
}

TEST_F(RenderBufferManagerTest, AFreeTextureLivesFifteenFramesAndIsDestroyedInTheSixteenth)
{
    RenderTexture* texture = Get(32, 32);
    m_Pool.ReleaseTempBuffer(texture);
    for (int i = 0; i < 15; ++i)
        m_Pool.GarbageCollect(15);
    // Fifteen collections leave the texture available, and taking it here also removes it from the
    // free ones.
    ASSERT_EQ(Get(32, 32), texture) << "still free at frame f + 15";
    const int id = texture->GetInstanceID();
    // Giving it back again restarts its age: fifteen more collections spare it, although thirty
    // have run since the first release, and the sixteenth destroys it.
    m_Pool.ReleaseTempBuffer(texture);
    for (int i = 0; i < 15; ++i)
        m_Pool.GarbageCollect(15);
    EXPECT_TRUE(Alive(id));
    m_Pool.GarbageCollect(15);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
}

TEST_F(RenderBufferManagerTest, CollectingWithZeroFramesDestroysEveryFreeTextureButNoTakenOne)
{
    RenderTexture* given = Get(32, 32);
    RenderTexture* kept = Get(32, 32);
    const int givenID = given->GetInstanceID();
    m_Pool.ReleaseTempBuffer(given);
    m_Pool.GarbageCollect(0);
    EXPECT_FALSE(Alive(givenID));
    EXPECT_TRUE(Alive(kept->GetInstanceID()));
    // A texture that someone else destroyed is skipped and its entry dropped.
    RenderTexture* gone = Get(16, 16);
    m_Pool.ReleaseTempBuffer(gone);
    // The pool still has a free entry for this texture, so the next request of the same size must
    // notice that the object is gone rather than hand it out.
    Object::DestroySingleObject(gone);
    EXPECT_NE(Get(16, 16), nullptr);
    m_Pool.GarbageCollect(0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
}

TEST_F(RenderBufferManagerTest, GivingBackATextureThePoolDoesNotHoldIsReportedAndChangesNothing)
{
    RenderTexture* texture = Get(32, 32);
    m_Pool.ReleaseTempBuffer(texture);
    CapturedReports reports;
    // The first release already moved the texture out of the taken ones, so this second one finds
    // nothing to give back.
    m_Pool.ReleaseTempBuffer(texture);
    RenderTexture* foreign = Make(32, 32);
    m_Pool.ReleaseTempBuffer(foreign);
    m_Pool.ReleaseTempBuffer(nullptr);
    // Three bad releases give two messages: the repeated one and the foreign one. Null is ignored
    // silently.
    EXPECT_EQ(CountOf(reports.Text(), "Attempting to release RenderTexture that were not gotten as a temp buffer"), 2)
        << reports.Text();
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
}

TEST_F(RenderBufferManagerTest, TheColourSpaceKeyFollowsWhatTheTextureStores)
{
    RenderTexture* gammaSRGB = Get(32, 32, 0, 0, kRTReadWriteSRGB);
    // In gamma space an sRGB request is stored as not sRGB. Reuse therefore has to compare the
    // stored result; comparing the requested mode with it would miss every time.
    EXPECT_FALSE(gammaSRGB->GetSRGBReadWrite());
    m_Pool.ReleaseTempBuffer(gammaSRGB);
    EXPECT_EQ(Get(32, 32, 0, 0, kRTReadWriteSRGB), gammaSRGB) << "reused in gamma space";

    s_Linear = true;
    RenderTexture* linearDefault = Get(16, 16);
    EXPECT_TRUE(linearDefault->GetSRGBReadWrite());
    m_Pool.ReleaseTempBuffer(linearDefault);
    // The default request stored sRGB in linear space, so a linear request misses and leaves the
    // texture free for the sRGB request that follows.
    EXPECT_NE(Get(16, 16, 0, 0, kRTReadWriteLinear), linearDefault);
    EXPECT_EQ(Get(16, 16, 0, 0, kRTReadWriteSRGB), linearDefault);
    // The HDR default is replaced by the device's actual format, and sRGB stays off there even
    // when it is asked for in linear space.
    RenderTexture* hdr = Get(16, 16, kRTFormatDefaultHDR, 0, kRTReadWriteSRGB);
    EXPECT_EQ(hdr->GetColorFormat(), Device().GetDefaultHDRRenderTextureFormat());
    EXPECT_FALSE(hdr->GetSRGBReadWrite());
}

TEST_F(RenderBufferManagerTest, CleanupDestroysTakenAndFreeTextures)
{
    const int taken = Get(32, 32)->GetInstanceID();
    RenderTexture* free = Get(32, 32);
    const int freeID = free->GetInstanceID();
    m_Pool.ReleaseTempBuffer(free);
    // TearDown calls Cleanup once more, so it also has to work on an emptied pool.
    m_Pool.Cleanup();
    EXPECT_FALSE(Alive(taken));
    EXPECT_FALSE(Alive(freeID));
    EXPECT_EQ(m_Pool.GetTakenCount(), 0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
}

TEST(RenderBufferManagerGlobal, ExistsBetweenInitAndCleanup)
{
    EXPECT_EQ(GetRenderBufferManagerPtr(), nullptr);
    InitRenderBufferManager();
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    ASSERT_NE(manager, nullptr);
    // A second init keeps the existing manager instead of replacing it, so pointers obtained
    // earlier stay good.
    InitRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManagerPtr(), manager);
    CleanupRenderBufferManager();
    EXPECT_EQ(GetRenderBufferManagerPtr(), nullptr);
}
} // namespace
