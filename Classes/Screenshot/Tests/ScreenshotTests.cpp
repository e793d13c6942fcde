#include <gtest/gtest.h>

#include "Classes/Screenshot/Screenshot.h"
#include "Classes/Screenshot/Tests/ScreenshotTestSupport.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Services/ModuleCallbackTable.h"

#include <GLES3/gl3.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 8;
constexpr int kHeight = 6;

struct DecodedPng
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

bool ReadPng(const std::string& path, DecodedPng& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

class ScreenshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Nothing here may land in the user's folders: the documents folder and the device's
        // program-binary cache are the process's private temporary ones while the tests run.
        const char* documents = std::getenv("XDG_DATA_HOME");
        s_SavedDataHome = documents != nullptr ? std::optional<std::string>(documents) : std::nullopt;
        setenv("XDG_DATA_HOME", (::testing::TempDir() + "screenshot-documents").c_str(), 1);
        SetProgramBinaryCacheFolderOverride(::testing::TempDir() + "OrvelShaderCache");
        s_Surface = new DisplaySurface();
        DisplaySurface::Options options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(s_Surface->Create(options)) << s_Surface->GetError();
        s_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(s_Device, nullptr);
        s_Device->SetBackBuffer(s_Surface->GetBackBufferFramebuffer(), kWidth, kHeight);
        // Cameras and textures reach the device as the process's one.
        SetGfxDevice(s_Device);
        EnsureScreenshotTestClassesRegistered();
    }
    static void TearDownTestSuite()
    {
        SetProgramBinaryCacheFolderOverride(std::string());
        if (s_SavedDataHome)
            setenv("XDG_DATA_HOME", s_SavedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_Surface->MakeCurrent());
        s_Surface->BindBackBuffer();
        m_Folder = std::filesystem::temp_directory_path() / ("orvel-screenshot-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        m_World.SetUp(kWidth, kHeight);
    }
    void TearDown() override
    {
        WaitForScreenshotWriter();
        StoredScreenshot ended;
        while (TakeStoredScreenshot(ended))
        {
        }
        m_World.TearDown();
        std::filesystem::remove_all(m_Folder);
    }

    static void ClearTo(float r, float g, float b)
    {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::string PathOf(const char* name) const { return (m_Folder / name).string(); }

    // Kept to process exit: tearing EGL down from a static destructor races the driver.
    static inline DisplaySurface* s_Surface = nullptr;
    static inline GfxDeviceGLES30* s_Device = nullptr;
    static inline std::optional<std::string> s_SavedDataHome;
    std::filesystem::path m_Folder;
    ScreenshotTestWorld m_World;
};

TEST_F(ScreenshotTest, CapturesTheClearColourAtFrameSizeForSuperSizesZeroAndOne)
{
    ClearTo(1.0f, 0.0f, 0.0f);
    for (int superSize : {0, 1})
    {
        const std::string path = PathOf(superSize == 0 ? "zero.png" : "one.png");
        RequestScreenshot(path, superSize);
        ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
        EXPECT_FALSE(IsScreenshotPending());
        ASSERT_TRUE(WaitForScreenshotWriter());
        DecodedPng png;
        ASSERT_TRUE(ReadPng(path, png));
        EXPECT_EQ(png.width, kWidth);
        EXPECT_EQ(png.height, kHeight);
        for (size_t p = 0; p < png.rgba.size(); p += 4)
        {
            ASSERT_EQ(png.rgba[p], 255) << p;
            ASSERT_EQ(png.rgba[p + 1], 0) << p;
            ASSERT_EQ(png.rgba[p + 2], 0) << p;
        }
    }
}

// Captures back to back, each of a frame of its own colour, without waiting between them: each
// waits for the write before it and reads into the pixel buffer that write gave back, which after
// the super-size capture is larger than the plain frames need. Every file holds its own frame, at
// its own size.
TEST_F(ScreenshotTest, BackToBackCapturesReuseThePixelBufferAndEachWritesItsOwnFrame)
{
    struct Shot
    {
        const char* name;
        int superSize;
        uint8_t red, green;
    };
    const Shot shots[] = {{"red.png", 1, 255, 0}, {"green.png", 1, 0, 255}, {"yellow.png", 2, 255, 255}, {"black.png", 1, 0, 0}};
    m_World.NewCamera(Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, kCameraClearNothing);
    const Shot* current = nullptr;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera&, const CullResults&, void* user) {
            const Shot& shot = **static_cast<const Shot**>(user);
            ClearTo(shot.red / 255.0f, shot.green / 255.0f, 0.0f);
        },
        &current);
    for (const Shot& shot : shots)
    {
        current = &shot;
        ClearTo(shot.red / 255.0f, shot.green / 255.0f, 0.0f);
        RequestScreenshot(PathOf(shot.name), shot.superSize);
        ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight)) << shot.name;
    }
    ASSERT_TRUE(WaitForScreenshotWriter());
    for (const Shot& shot : shots)
    {
        DecodedPng png;
        ASSERT_TRUE(ReadPng(PathOf(shot.name), png)) << shot.name;
        EXPECT_EQ(png.width, kWidth * shot.superSize) << shot.name;
        EXPECT_EQ(png.height, kHeight * shot.superSize) << shot.name;
        for (size_t p = 0; p < png.rgba.size(); p += 4)
        {
            ASSERT_EQ(png.rgba[p], shot.red) << shot.name << " " << p;
            ASSERT_EQ(png.rgba[p + 1], shot.green) << shot.name << " " << p;
        }
    }
}

// Captures queue their writes without waiting for the ones before: the writes happen in the order
// taken (a later capture of the same name wins), and they end, and are reported, in that order.
TEST_F(ScreenshotTest, QueuedWritesEndInTheOrderTaken)
{
    struct Shot
    {
        const char* name;
        float red, green;
    };
    const Shot shots[] = {{"same.png", 1.0f, 0.0f}, {"same.png", 0.0f, 1.0f}, {"other.png", 0.0f, 0.0f}, {"last.png", 1.0f, 1.0f}};
    for (const Shot& shot : shots)
    {
        ClearTo(shot.red, shot.green, 0.0f);
        RequestScreenshot(PathOf(shot.name), 1);
        ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight)) << shot.name;
    }
    ASSERT_TRUE(WaitForScreenshotWriter());
    DecodedPng png;
    ASSERT_TRUE(ReadPng(PathOf("same.png"), png));
    EXPECT_EQ(png.rgba[0], 0) << "the second capture of the name is written last";
    EXPECT_EQ(png.rgba[1], 255);
    ASSERT_TRUE(ReadPng(PathOf("last.png"), png));
    EXPECT_EQ(png.rgba[0], 255);
    EXPECT_EQ(png.rgba[1], 255);
    for (const Shot& shot : shots)
    {
        StoredScreenshot ended;
        ASSERT_TRUE(TakeStoredScreenshot(ended)) << shot.name;
        EXPECT_EQ(ended.path, PathOf(shot.name));
        EXPECT_TRUE(ended.stored) << shot.name;
    }
    StoredScreenshot none;
    EXPECT_FALSE(TakeStoredScreenshot(none));
    // Stopping the writer thread loses nothing and the next capture starts it again.
    ClearTo(0.0f, 0.0f, 1.0f);
    RequestScreenshot(PathOf("after-stop.png"), 1);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    StopScreenshotWriter();
    ASSERT_TRUE(ReadPng(PathOf("after-stop.png"), png));
    EXPECT_EQ(png.rgba[2], 255);
    RequestScreenshot(PathOf("restarted.png"), 1);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());
    EXPECT_TRUE(std::filesystem::exists(PathOf("restarted.png")));
}

// A capture queues its write without waking the writer while the writer still looks for work by
// itself; once it has gone to sleep (at once here, with no poll window) a capture must wake it, and
// so must stopping it. Each capture is written, whichever state the writer was in. The writes are
// watched for a while rather than waited for, so a writer that was never woken fails the test.
TEST_F(ScreenshotTest, CapturesAreWrittenWhetherTheWriterPollsOrSleeps)
{
    const auto writtenSoon = [](const std::string& path) {
        for (int i = 0; i < 200; ++i)
        {
            StoredScreenshot ended;
            if (TakeStoredScreenshot(ended))
                return ended.path == path && ended.stored;
            usleep(10000);
        }
        return false;
    };
    for (const double window : {0.0, -1.0})
    {
        SetScreenshotWriterPollWindow(window);
        StopScreenshotWriter();
        for (int i = 0; i < 3; ++i)
        {
            const std::string path = PathOf(("shot-" + std::to_string(i) + ".png").c_str());
            ClearTo(i == 1 ? 1.0f : 0.0f, 0.0f, 1.0f);
            RequestScreenshot(path, 1);
            ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
            ASSERT_TRUE(writtenSoon(path)) << "window " << window << ", capture " << i;
            DecodedPng png;
            ASSERT_TRUE(ReadPng(path, png));
            EXPECT_EQ(png.rgba[0], i == 1 ? 255 : 0);
            // Long enough for a writer without a poll window to be asleep before the next capture.
            usleep(20000);
        }
        StopScreenshotWriter();
    }
}

// The app's photos share the writer: saves queued between screenshots are written in the order
// queued, each completion says how its write ended (a folder that is not there fails that save
// alone), and they are no screenshot records.
TEST_F(ScreenshotTest, ImageSavesJoinTheWriterQueueInOrderAndReportTheirOwnOutcome)
{
    const std::vector<uint8_t> red = {255, 0, 0, 255, 0, 0, 255, 255}; // 1 x 2, rows top-down: red over blue
    std::vector<std::string> outcomes;
    auto note = [&outcomes](const char* name) {
        return [&outcomes, name](bool stored, const std::string& error) {
            outcomes.push_back(std::string(name) + (stored ? " stored" : " failed: " + error));
        };
    };
    ClearTo(0.0f, 1.0f, 0.0f);
    QueueImageSave(PathOf("photo-1.png"), red.data(), 1, 2, note("first"));
    RequestScreenshot(PathOf("between.png"), 1);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    QueueImageSave(PathOf("no-such-folder/photo-2.png"), red.data(), 1, 2, note("second"));
    QueueImageSave(PathOf("photo-3.png"), red.data(), 1, 2, note("third"));
    EXPECT_TRUE(WaitForScreenshotWriter());
    CollectImageSaves();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0], "first stored");
    EXPECT_EQ(outcomes[1].rfind("second failed: cannot write", 0), 0u) << outcomes[1];
    EXPECT_EQ(outcomes[2], "third stored");
    DecodedPng png;
    ASSERT_TRUE(ReadPng(PathOf("photo-3.png"), png));
    EXPECT_EQ(png.rgba[0], 255) << "the top row stays on top";
    EXPECT_EQ(png.rgba[2], 0);
    StoredScreenshot ended;
    ASSERT_TRUE(TakeStoredScreenshot(ended));
    EXPECT_EQ(ended.path, PathOf("between.png"));
    EXPECT_FALSE(TakeStoredScreenshot(ended)) << "the photos are not screenshot records";
}

// Each tile is cleared to its own colour by the camera's render function (called once per camera
// and tile, tiles in row-major order), so the interleaving shows: result pixel (x*n+j, y*n+i)
// comes from tile (row i, column j).
TEST_F(ScreenshotTest, SuperSizeTwoInterleavesFourTilesIntoTwiceTheSize)
{
    m_World.NewCamera(Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, kCameraClearNothing);
    int call = 0;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera&, const CullResults&, void* user) {
            int& tile = *static_cast<int*>(user);
            ClearTo((tile % 2) == 1 ? 1.0f : 0.0f, (tile / 2) == 1 ? 1.0f : 0.0f, 0.0f);
            ++tile;
        },
        &call);
    const std::string path = PathOf("two.png");
    RequestScreenshot(path, 2);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    EXPECT_EQ(call, 4);
    ASSERT_TRUE(WaitForScreenshotWriter());
    DecodedPng png;
    ASSERT_TRUE(ReadPng(path, png));
    ASSERT_EQ(png.width, 2 * kWidth);
    ASSERT_EQ(png.height, 2 * kHeight);
    // The PNG is top-down and the frame bottom-up: tile row i lands on frame rows with y*2+i
    // counted from the bottom.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
        {
            const uint8_t* pixel = &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
            const int frameY = png.height - 1 - y;
            ASSERT_EQ(pixel[0], x % 2 == 1 ? 255 : 0) << x << "," << y;
            ASSERT_EQ(pixel[1], frameY % 2 == 1 ? 255 : 0) << x << "," << y;
        }
    // The main thread learns of the write with the size the file's header gives.
    StoredScreenshot stored;
    ASSERT_TRUE(TakeStoredScreenshot(stored));
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.path, path);
    EXPECT_EQ(stored.width, 2 * kWidth);
    EXPECT_EQ(stored.height, 2 * kHeight);
    EXPECT_EQ(stored.superSize, 2);
    EXPECT_EQ(stored.frameWidth, kWidth);
    EXPECT_FALSE(TakeStoredScreenshot(stored));
}

// The player captures at the present, after the frame ended: the tiles are drawn inside a frame of
// their own (outside one the forward loops draw nothing, and the photo was black where they were),
// the screen-space canvases go over each tile's cameras, and the frame is ended again afterwards.
struct FrameProbe
{
    int tiles = 0;
    int insideFrame = 0;
    static int s_Canvases;
    static void CountCanvases() { ++s_Canvases; }
};
int FrameProbe::s_Canvases = 0;

TEST_F(ScreenshotTest, SuperSizeTilesAfterTheFrameEndedAreDrawnInsideAFrameWithTheCanvases)
{
    m_World.NewCamera(Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, kCameraClearNothing);
    FrameProbe probe;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera&, const CullResults&, void* user) {
            FrameProbe& seen = *static_cast<FrameProbe*>(user);
            ++seen.tiles;
            seen.insideFrame += GetGfxDevice().IsInsideFrame() ? 1 : 0;
        },
        &probe);
    ModuleCallbackTable& modules = GetModuleCallbackTable();
    const ModuleStepFunction previousCanvases = modules.canvasAfterCamerasStep;
    modules.canvasAfterCamerasStep = &FrameProbe::CountCanvases;
    FrameProbe::s_Canvases = 0;
    ASSERT_FALSE(s_Device->IsInsideFrame());
    RequestScreenshot(PathOf("after-frame.png"), 2);
    const bool captured = CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight);
    modules.canvasAfterCamerasStep = previousCanvases;
    ASSERT_TRUE(captured);
    EXPECT_EQ(probe.tiles, 4);
    EXPECT_EQ(probe.insideFrame, 4) << "tiles drawn outside a frame";
    EXPECT_EQ(FrameProbe::s_Canvases, 4);
    EXPECT_FALSE(s_Device->IsInsideFrame()) << "the capture's own frame was left open";
    ASSERT_TRUE(WaitForScreenshotWriter());
}

// A camera clearing the left half red and one clearing the lower right quarter green, over a blue
// frame: the super-size image shows them where they are on screen (the PNG's rows top-down).
TEST_F(ScreenshotTest, CamerasClearingPartsOfTheScreenShowUpInTheSuperSizeImage)
{
    m_World.NewCamera(Rectf(0.0f, 0.0f, 0.5f, 1.0f), false, kCameraClearSolidColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    m_World.NewCamera(Rectf(0.5f, 0.0f, 0.5f, 0.5f), true, kCameraClearSolidColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    // Taken inside the frame, so the frame's blue stays where no camera draws.
    s_Device->BeginFrame();
    ClearTo(0.0f, 0.0f, 1.0f);
    const std::string path = PathOf("halves.png");
    RequestScreenshot(path, 3);
    const bool captured = CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight);
    s_Device->EndFrame();
    ASSERT_TRUE(captured);
    ASSERT_TRUE(WaitForScreenshotWriter());
    DecodedPng png;
    ASSERT_TRUE(ReadPng(path, png));
    ASSERT_EQ(png.width, 3 * kWidth);
    ASSERT_EQ(png.height, 3 * kHeight);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
        {
            const uint8_t* pixel = &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
            const bool left = x < png.width / 2;
            const bool lower = y >= png.height / 2;
            const uint8_t expected[3] = {uint8_t(left ? 255 : 0), uint8_t(!left && lower ? 255 : 0),
                                         uint8_t(!left && !lower ? 255 : 0)};
            ASSERT_EQ(pixel[0], expected[0]) << x << "," << y;
            ASSERT_EQ(pixel[1], expected[1]) << x << "," << y;
            ASSERT_EQ(pixel[2], expected[2]) << x << "," << y;
        }
}

// What each tile renders with, seen from inside the render manager's camera loop.
struct TileRecord
{
    int camera = 0;
    Matrix4x4f projection;
    bool deviceHasIt = false;
    float mipBias = 0.0f;
    float noMipBias = 0.0f;
    int minAniso = 0;
    int maxAniso = 0;
};
struct TileRecorder
{
    std::vector<TileRecord> records;
    ScreenshotTestTexture* withMips = nullptr;
    ScreenshotTestTexture* withoutMips = nullptr;
    GameObject* destroyOnFirstTile = nullptr;
    const float* (*deviceProjection)() = nullptr;
};

// A perspective camera on the left half, an orthographic one on the right and a third one that a
// render function destroys during the first tile; a texture with mip maps and one without.
TEST_F(ScreenshotTest, SuperSizeShiftsEachCamerasProjectionPerTileAndPutsEverythingBack)
{
    Camera& perspective = m_World.NewCamera(Rectf(0.0f, 0.0f, 0.5f, 1.0f), false, kCameraClearSolidColor);
    Camera& orthographic = m_World.NewCamera(Rectf(0.5f, 0.0f, 0.5f, 1.0f), true, kCameraClearSolidColor, ColorRGBAf(), 1.0f);
    Camera& doomed = m_World.NewCamera(Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, kCameraClearNothing, ColorRGBAf(), 2.0f);
    const int perspectiveID = perspective.GetInstanceID();
    const int orthographicID = orthographic.GetInstanceID();
    const Matrix4x4f perspectiveBase = perspective.GetProjectionMatrix();
    const Matrix4x4f orthographicBase = orthographic.GetProjectionMatrix();
    TileRecorder recorder;
    recorder.withMips = &m_World.NewTexture(true, 0.5f);
    recorder.withoutMips = &m_World.NewTexture(false, 0.25f);
    recorder.destroyOnFirstTile = doomed.GetGameObjectPtr();
    recorder.deviceProjection = [] { return s_Device->GetProjectionMatrix(); };
    int savedMin = 0, savedMax = 0;
    Texture::GetAnisoLimits(savedMin, savedMax);
    Texture::SetAnisoLimits(2, 8);
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& camera, const CullResults&, void* user) {
            TileRecorder& r = *static_cast<TileRecorder*>(user);
            if (r.destroyOnFirstTile != nullptr && camera.GetGameObjectPtr() == r.destroyOnFirstTile)
            {
                GameObject* doomedObject = r.destroyOnFirstTile;
                r.destroyOnFirstTile = nullptr;
                DestroyObjectChecked(doomedObject);
                return;
            }
            TileRecord record;
            record.camera = camera.GetInstanceID();
            record.projection = camera.GetProjectionMatrix();
            record.deviceHasIt = std::equal(record.projection.m_Data, record.projection.m_Data + 16, r.deviceProjection());
            record.mipBias = r.withMips->GetMipMapBias();
            record.noMipBias = r.withoutMips->GetMipMapBias();
            Texture::GetAnisoLimits(record.minAniso, record.maxAniso);
            r.records.push_back(record);
        },
        &recorder);

    RequestScreenshot(PathOf("tiles.png"), 2);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());

    // Both cameras' pixel rects are 4 x 6: dx = (j/2 - 0.5)/2, dy = (i/2 - 0.5)/3.
    ASSERT_EQ(recorder.records.size(), 8u);
    for (int tile = 0; tile < 4; ++tile)
    {
        const int i = tile / 2, j = tile % 2;
        const float dx = (j / 2.0f - 0.5f) / 2.0f;
        const float dy = (i / 2.0f - 0.5f) / 3.0f;
        Matrix4x4f expectedPerspective = perspectiveBase;
        expectedPerspective.Get(0, 2) += dx;
        expectedPerspective.Get(1, 2) += dy;
        Matrix4x4f expectedOrthographic = orthographicBase;
        expectedOrthographic.Get(0, 3) -= dx;
        expectedOrthographic.Get(1, 3) -= dy;
        const TileRecord& p = recorder.records[tile * 2];
        const TileRecord& o = recorder.records[tile * 2 + 1];
        ASSERT_EQ(p.camera, perspectiveID) << tile;
        ASSERT_EQ(o.camera, orthographicID) << tile;
        for (int e = 0; e < 16; ++e)
        {
            EXPECT_FLOAT_EQ(p.projection[e], expectedPerspective[e]) << "tile " << tile << " element " << e;
            EXPECT_FLOAT_EQ(o.projection[e], expectedOrthographic[e]) << "tile " << tile << " element " << e;
        }
        EXPECT_TRUE(p.deviceHasIt && o.deviceHasIt) << "the device draws with the shifted projection";
        // Lowered by 1 + log2(2) while the tiles render, only where there are mip maps.
        EXPECT_FLOAT_EQ(p.mipBias, -1.5f);
        EXPECT_FLOAT_EQ(p.noMipBias, 0.25f);
        EXPECT_EQ(p.minAniso, 16);
        EXPECT_EQ(p.maxAniso, 16);
    }

    EXPECT_EQ(perspective.GetNormalizedViewportRect(), Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(orthographic.GetNormalizedViewportRect(), Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_TRUE(perspective.IsImplicitProjection());
    EXPECT_TRUE(orthographic.IsImplicitProjection());
    for (int e = 0; e < 16; ++e)
        EXPECT_FLOAT_EQ(orthographic.GetProjectionMatrix()[e], orthographicBase[e]);
    EXPECT_FLOAT_EQ(recorder.withMips->GetMipMapBias(), 0.5f);
    EXPECT_FLOAT_EQ(recorder.withoutMips->GetMipMapBias(), 0.25f);
    // Re-applied when sharpened and again when put back.
    EXPECT_EQ(recorder.withMips->m_AppliedBiases, (std::vector<float>{-1.5f, 0.5f}));
    int min = 0, max = 0;
    Texture::GetAnisoLimits(min, max);
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 8);
    Texture::SetAnisoLimits(savedMin, savedMax);
}

// A projection a script set stays the camera's after the capture, and the tiles shift it.
TEST_F(ScreenshotTest, AnExplicitProjectionIsTheBaseOfTheTilesAndIsPutBack)
{
    Camera& camera = m_World.NewCamera(Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, kCameraClearNothing);
    Matrix4x4f scripted;
    scripted.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    camera.SetProjectionMatrix(scripted);
    std::vector<Matrix4x4f> seen;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& c, const CullResults&, void* user) { static_cast<std::vector<Matrix4x4f>*>(user)->push_back(c.GetProjectionMatrix()); }, &seen);
    RequestScreenshot(PathOf("explicit.png"), 2);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());
    ASSERT_EQ(seen.size(), 4u);
    // Tile (0, 0) of a perspective camera: dx = -0.5 / (8 * 0.5) on row 0, column 2.
    EXPECT_FLOAT_EQ(seen[0].Get(0, 2), scripted.Get(0, 2) - 0.125f);
    EXPECT_FALSE(camera.IsImplicitProjection());
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(camera.GetProjectionMatrix()[e], scripted[e]);
}

TEST_F(ScreenshotTest, RequestsClampTheSuperSizeAndTheLastOneWins)
{
    RequestScreenshot(PathOf("first.png"), 20);
    EXPECT_EQ(GetPendingScreenshotSuperSize(), kMaxScreenshotSuperSize);
    RequestScreenshot(PathOf("second.png"), -3);
    EXPECT_EQ(GetPendingScreenshotSuperSize(), 0);
    EXPECT_EQ(GetPendingScreenshotPath(), PathOf("second.png"));
    ClearTo(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());
    EXPECT_FALSE(std::filesystem::exists(PathOf("first.png")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("second.png")));
    // Nothing pending: nothing happens.
    EXPECT_FALSE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
}

// 2048 × 1536 at n = 16 is 3 GiB of RGBA: in 32 bits it wraps to a small buffer the tile copy
// overruns. It is refused before anything is allocated or read, and the request is cleared.
TEST_F(ScreenshotTest, RefusesAResultBeyondTheSizeLimitComputedIn64Bits)
{
    EXPECT_EQ(ComputeScreenshotBytes(2048, 1536, 16), 0u);
    EXPECT_EQ(ComputeScreenshotBytes(kWidth, kHeight, 2), 4u * kWidth * kHeight * 4u);
    EXPECT_EQ(ComputeScreenshotBytes(0, kHeight, 1), 0u);
    RequestScreenshot(PathOf("huge.png"), 16);
    EXPECT_FALSE(CaptureScreenshotIfPending(*s_Device, 0, 0, 2048, 1536));
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_FALSE(std::filesystem::exists(PathOf("huge.png")));
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenIsReportedAsAFailedWrite)
{
    const std::string path = PathOf("missing-folder/shot.png");
    RequestScreenshot(path, 1);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    EXPECT_FALSE(WaitForScreenshotWriter());
    EXPECT_FALSE(std::filesystem::exists(path));
    StoredScreenshot ended;
    ASSERT_TRUE(TakeStoredScreenshot(ended));
    EXPECT_FALSE(ended.stored) << "a failed write is never reported as stored";
    // A file that is no PNG has no PNG size.
    const std::string text = PathOf("not.png");
    std::FILE* file = std::fopen(text.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("\x89PNG but not really, just text long enough", file);
    std::fclose(file);
    int width = 0, height = 0;
    EXPECT_FALSE(ReadPNGSize(text, width, height));
    EXPECT_FALSE(ReadPNGSize(PathOf("missing.png"), width, height));
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A script's name is joined to the documents folder; a link someone left there at that name would
// carry the write out of it. The write replaces the link and leaves its target alone.
TEST_F(ScreenshotTest, ALinkAtTheNameIsReplacedNotWrittenThrough)
{
    const std::string documents = GetDocumentsPath();
    std::filesystem::create_directories(documents);
    const std::string target = PathOf("precious.txt");
    std::ofstream(target) << "not a screenshot";
    const std::string link = documents + "/linked.png";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    ClearTo(0.0f, 1.0f, 0.0f);
    RequestScreenshot("linked.png", 1);
    EXPECT_EQ(GetPendingScreenshotPath(), link);
    ASSERT_TRUE(CaptureScreenshotIfPending(*s_Device, 0, 0, kWidth, kHeight));
    ASSERT_TRUE(WaitForScreenshotWriter());
    EXPECT_EQ(ReadBytes(target), "not a screenshot");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    int width = 0, height = 0;
    EXPECT_TRUE(ReadPNGSize(link, width, height));
    EXPECT_EQ(width, kWidth);
    std::filesystem::remove(link);
}

// A write cut short, by a failing disk or by the process being killed in the middle of it (here
// the file-size limit of a child process: the signal kills it, or when ignored, fails the write),
// leaves the earlier screenshot of the name whole; a failed write leaves no temporary file either.
TEST_F(ScreenshotTest, AWriteCutShortLeavesTheEarlierFileWhole)
{
    const std::string path = PathOf("kept.png");
    std::vector<uint8_t> small(4u * kWidth * kHeight, 200);
    ASSERT_TRUE(WriteScreenshotPNG(path, small.data(), kWidth, kHeight, nullptr));
    const std::string earlier = ReadBytes(path);
    // Noise does not compress: its PNG is far beyond the limit.
    std::vector<uint8_t> noise(4u * 128 * 128);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    for (const bool killed : {true, false})
    {
        SCOPED_TRACE(killed ? "killed" : "failed");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(earlier.size() / 2), static_cast<rlim_t>(earlier.size() / 2)};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            const bool written = WriteScreenshotPNG(path, noise.data(), 128, 128, &error);
            _exit(written ? 1 : error.find("File too large") != std::string::npos ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (killed)
        {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        else
        {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the write fails with the platform's reason";
        }
        EXPECT_EQ(ReadBytes(path), earlier);
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
            if (!killed)
                EXPECT_EQ(entry.path().filename(), "kept.png") << "nothing but the earlier file is left";
            else if (entry.path().filename() != "kept.png")
                std::filesystem::remove(entry.path()); // the killed write's temporary file
    }
}

// A screenshot write killed in the middle (the file-size limit of a child process) leaves its
// temporary file; the next screenshot of that name removes it, so the folder holds the picture
// alone.
TEST_F(ScreenshotTest, TheNextScreenshotRemovesWhatAKilledWriteLeft)
{
    const std::string path = PathOf("shot.png");
    std::vector<uint8_t> noise(4u * 128 * 128);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        WriteScreenshotPNG(path, noise.data(), 128, 128, nullptr);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
            found.push_back(entry.path().filename().string());
        return found;
    };
    ASSERT_EQ(names().size(), 1u) << "the killed write's temporary file";
    EXPECT_EQ(names()[0].rfind(".shot.png.tmp-", 0), 0u) << names()[0];

    std::vector<uint8_t> small(4u * kWidth * kHeight, 90);
    ASSERT_TRUE(WriteScreenshotPNG(path, small.data(), kWidth, kHeight, nullptr));
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
}

// The player's --screenshot N:FILE: at the end of the run it learns whether the file was written,
// and says why when it was not.
TEST_F(ScreenshotTest, TheFramesScreenshotTellsWhetherItWasWritten)
{
    struct Case
    {
        const char* name;
        long frame;
        long framesRun;
        std::string file;
        FrameScreenshotOutcome outcome;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"written", 2, 3, PathOf("frame.png"), FrameScreenshotOutcome::kStored, {"Screenshot stored: " + PathOf("frame.png")}},
        {"folder missing", 1, 3, PathOf("missing/frame.png"), FrameScreenshotOutcome::kNotWritten,
         {"Failed to store screen shot (cannot write " + PathOf("missing/frame.png"),
          "The screenshot of frame 1 was not written to " + PathOf("missing/frame.png")}},
        {"never reached", 5, 1, PathOf("late.png"), FrameScreenshotOutcome::kNotReached,
         {"The screenshot of frame 5 (" + PathOf("late.png") +
          ") was not written: the run ended after 1 frame, so frame 5 was never reached"}},
    };
    ClearTo(1.0f, 1.0f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetScreenshotAtFrame(c.frame, c.file);
        CapturedReports reports;
        for (long frame = 1; frame <= c.framesRun; ++frame)
            CaptureScreenshotAtPresent(frame);
        EXPECT_EQ(FinishScreenshotAtFrame(), c.outcome == FrameScreenshotOutcome::kStored);
        EXPECT_EQ(GetScreenshotAtFrameOutcome(), c.outcome);
        for (const std::string& piece : c.says)
            EXPECT_TRUE(reports.Contains(piece)) << reports.Text();
    }
    SetScreenshotAtFrame(0, std::string());
    EXPECT_TRUE(FinishScreenshotAtFrame()) << "none asked for";
    EXPECT_EQ(GetScreenshotAtFrameOutcome(), FrameScreenshotOutcome::kNotAsked);
}

// Two screenshots asked for one frame are both written, and so is a script's request of that
// frame (taken after them); a script's screenshot that was not written fails the end of the run as
// a frame's does, with a message naming its frame and file, once.
TEST_F(ScreenshotTest, EveryScreenshotOfAFrameIsWrittenAndAScriptsFailureIsReported)
{
    ClearTo(0.0f, 0.0f, 1.0f);
    SetScreenshotAtFrame(2, PathOf("first.png"));
    AddScreenshotAtFrame(2, PathOf("second.png"));
    CapturedReports reports;
    CaptureScreenshotAtPresent(1);
    RequestScreenshot(PathOf("script.png"), 1);
    CaptureScreenshotAtPresent(2);
    EXPECT_TRUE(FinishScreenshotAtFrame()) << reports.Text();
    EXPECT_EQ(GetScreenshotAtFrameOutcome(0), FrameScreenshotOutcome::kStored);
    EXPECT_EQ(GetScreenshotAtFrameOutcome(1), FrameScreenshotOutcome::kStored);
    for (const char* name : {"first.png", "second.png", "script.png"})
    {
        int width = 0, height = 0;
        EXPECT_TRUE(ReadPNGSize(PathOf(name), width, height)) << name;
        EXPECT_TRUE(reports.Contains("Screenshot stored: " + PathOf(name))) << reports.Text();
    }
    EXPECT_FALSE(reports.Contains("never reached")) << reports.Text();

    SetScreenshotAtFrame(0, std::string());
    const std::string unwritable = PathOf("missing/script.png");
    RequestScreenshot(unwritable, 1);
    CaptureScreenshotAtPresent(3);
    EXPECT_FALSE(FinishScreenshotAtFrame());
    EXPECT_TRUE(reports.Contains("Failed to store screen shot (cannot write " + unwritable)) << reports.Text();
    EXPECT_TRUE(reports.Contains("The screenshot that a script asked for in frame 3 was not written to " + unwritable))
        << reports.Text();
    EXPECT_TRUE(FinishScreenshotAtFrame()) << "reported once";
}
} // namespace

namespace
{
TEST(ScreenshotFrameOption, ParsesFrameAndFileAndRefusesMalformedText)
{
    struct Case
    {
        const char* text;
        bool ok;
        long frame;
        const char* file;
    };
    const Case cases[] = {
        {"3:shot.png", true, 3, "shot.png"},
        {"12:/tmp/a:b.png", true, 12, "/tmp/a:b.png"},
        {"0:shot.png", false, 0, ""},
        {"-1:shot.png", false, 0, ""},
        {"3:", false, 0, ""},
        {":shot.png", false, 0, ""},
        {"shot.png", false, 0, ""},
        {"3x:shot.png", false, 0, ""},
        {"99999999999999999999:shot.png", false, 0, ""},
    };
    for (const Case& c : cases)
    {
        long frame = 0;
        std::string file;
        EXPECT_EQ(ParseScreenshotFrameOption(c.text, frame, file), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(frame, c.frame) << c.text;
            EXPECT_EQ(file, c.file) << c.text;
        }
    }
}
} // namespace
