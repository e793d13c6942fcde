// The webcam texture over a camera that is a small movie: the device list and its unique names,
// the capture on a test clock into frames sent to a recording device (whole first, then as
// sub-images), did-update-this-frame, the camera going on past the file's end, and the bad inputs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <thread>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Media/CameraCapture.h"
#include "Platform/Media/MovieWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
constexpr int kCamW = 16, kCamH = 8, kCamFrames = 5;

// The cameras' clock, which the capture threads read.
std::atomic<double> s_CameraTestNow {0.0};
double CameraTestClock() { return s_CameraTestNow.load(); }

std::string s_CameraTestErrors;
int CaptureCameraTestConsole(int, const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    s_CameraTestErrors += line;
    return 0;
}

class UploadRecordingDevice : public GfxNullDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, int dataSize, int width, int height, int format, int, uint32_t, int, int,
                         int) override
    {
        whole.push_back({width, height, format, std::vector<uint8_t>(data, data + dataSize)});
    }
    void UploadTextureSubData2D(TextureID, const uint8_t* data, int dataSize, int, int, int, int width, int height, int format, int) override
    {
        sub.push_back({width, height, format, std::vector<uint8_t>(data, data + dataSize)});
    }
    struct Upload
    {
        int width, height, format;
        std::vector<uint8_t> pixels;
    };
    std::vector<Upload> whole, sub;
};

// Frame i is flat: red 30 + 40 i, green 90, blue 200.
std::string WriteCameraMovie()
{
    const std::string path = ::testing::TempDir() + "webcam_texture_camera.mp4";
    MovieWriterSettings settings;
    settings.width = kCamW;
    settings.height = kCamH;
    settings.framesPerSecond = 10;
    settings.quality = 5;
    std::string error;
    auto writer = MovieWriter::Create(path, settings, error);
    EXPECT_NE(writer, nullptr) << error;
    std::vector<uint8_t> rgba(static_cast<size_t>(kCamW) * kCamH * 4);
    for (int i = 0; i < kCamFrames && writer != nullptr; ++i)
    {
        for (size_t p = 0; p < rgba.size(); p += 4)
        {
            rgba[p] = static_cast<uint8_t>(30 + 40 * i);
            rgba[p + 1] = 90;
            rgba[p + 2] = 200;
            rgba[p + 3] = 255;
        }
        writer->WriteVideoFrame(rgba.data(), error);
    }
    if (writer != nullptr)
    {
        EXPECT_TRUE(writer->Finish(error)) << error;
    }
    return path;
}

class WebCamTextureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Movie = WriteCameraMovie();
        if (Object::ClassIDToClassRecord(WebCamTexture::kClassID) == nullptr)
        {
            RegisterClassCallbacks(WebCamTexture::kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
    }
    static void TearDownTestSuite() { std::remove(s_Movie.c_str()); }
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.textureFormats[kTexFormatBGRA32] = true;
        // A device that takes non-power-of-two textures unless a test says otherwise.
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        WebCamTexture::SetClockForTests(&CameraTestClock);
        s_CameraTestNow = 50.0;
        s_CameraTestErrors.clear();
        SetConsolePrintCallback(&CaptureCameraTestConsole);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        SetWebCamFiles({});
        SetConsolePrintCallback(nullptr);
        WebCamTexture::SetClockForTests(nullptr);
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    WebCamTexture* Make(const std::string& device)
    {
        auto* texture = static_cast<WebCamTexture*>(Object::Produce(WebCamTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->Reset();
        texture->SetDevice(device);
        m_Objects.push_back(texture);
        return texture;
    }
    // The red channel of the frame (BGRA: byte 2).
    static int RedOf(const uint8_t* bgra) { return bgra[2]; }

    static std::string s_Movie;
    GraphicsCaps m_SavedCaps;
    UploadRecordingDevice m_Device;
    std::vector<Object*> m_Objects;
    // The video step until the camera shows a new image (its capture thread delivers on its own).
    static bool UpdateUntilNewImage(WebCamTexture& camera)
    {
        for (int i = 0; i < 2000; ++i)
        {
            BaseVideoTexture::UpdateVideoTextures();
            if (camera.DidUpdateThisFrame())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};
std::string WebCamTextureTest::s_Movie;

TEST_F(WebCamTextureTest, DevicesAreTheCameraFilesWithUniqueNamesOrNoneWithTheError)
{
    EXPECT_TRUE(GetWebCamDevices().empty());
    EXPECT_NE(s_CameraTestErrors.find("Video Capture is not available on this device. Make sure you are running iOS 4.0 or newer"),
              std::string::npos)
        << s_CameraTestErrors;

    SetWebCamFiles({"/a/Front.mp4", "/b/Front.mov", "/c/Back.mp4"});
    const std::vector<WebCamDeviceInfo> devices = GetWebCamDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "Front");
    EXPECT_EQ(devices[1].name, "Front 1");
    EXPECT_EQ(devices[2].name, "Back");
    EXPECT_FALSE(devices[0].frontFacing);
    const struct
    {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"Camera", "Camera"}, {"Camera", "Camera 1"}},
        {{"Camera", "Camera", "Camera"}, {"Camera", "Camera 1", "Camera 1 2"}},
        {{"A 1", "A", "A"}, {"A 1", "A", "A 1 2"}},
        {{"A", "A", "A 1"}, {"A", "A 1", "A 1 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeWebCamNamesUnique(c.in), c.out);
}

TEST_F(WebCamTextureTest, CapturesTheFrameForTheTimeAndGoesOnPastTheFilesEnd)
{
    SetWebCamFiles({s_Movie});
    WebCamTexture* camera = Make("");
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());  // not playing yet
    camera->Play();
    ASSERT_TRUE(UpdateUntilNewImage(*camera));
    // The frames' own size: no preset fits a camera this small.
    EXPECT_EQ(camera->GetDataWidth(), kCamW);
    EXPECT_EQ(camera->GetDataHeight(), kCamH);
    EXPECT_EQ(camera->GetController()->GetPreset(), -1);
    ASSERT_EQ(m_Device.whole.size(), 1u);
    EXPECT_EQ(m_Device.whole[0].format, kTexFormatBGRA32);
    EXPECT_NEAR(RedOf(m_Device.whole[0].pixels.data()), 30, 6);

    // The same time: no new image this frame.
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());

    s_CameraTestNow += 0.25;  // frame 2 starts by then (frame 1 came late and was dropped)
    ASSERT_TRUE(UpdateUntilNewImage(*camera));
    ASSERT_EQ(m_Device.sub.size(), 1u);
    EXPECT_NEAR(RedOf(m_Device.sub[0].pixels.data()), 30 + 40 * 2, 6);
    EXPECT_EQ(camera->GetController()->GetCapture()->FramesDelivered(), 2);

    // Past the file's end the camera starts the file over.
    s_CameraTestNow += 0.4;
    ASSERT_TRUE(UpdateUntilNewImage(*camera));
    EXPECT_LT(RedOf(m_Device.sub.back().pixels.data()), 30 + 40 * 3);
    EXPECT_TRUE(s_CameraTestErrors.empty()) << s_CameraTestErrors;

    // Paused, the session delivers nothing; played again it goes on.
    camera->Pause();
    s_CameraTestNow += 1.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());
    camera->Play();
    ASSERT_TRUE(UpdateUntilNewImage(*camera));

    camera->Stop();
    s_CameraTestNow += 1.0;
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());
    EXPECT_FALSE(camera->IsCapturing());
}

TEST_F(WebCamTextureTest, UnknownDevicesAndFilesThatAreNoVideoCaptureNothing)
{
    const std::string garbage = ::testing::TempDir() + "webcam_texture_garbage.mp4";
    std::ofstream(garbage, std::ios::binary) << std::string(100, '\x01');
    SetWebCamFiles({s_Movie, garbage});
    WebCamTexture* unknown = Make("Nobody");
    unknown->Play();
    EXPECT_FALSE(unknown->IsCapturing());
    EXPECT_NE(s_CameraTestErrors.find("Cannot find webcam device Nobody."), std::string::npos) << s_CameraTestErrors;

    WebCamTexture* broken = Make("webcam_texture_garbage");
    broken->Play();
    EXPECT_FALSE(broken->IsCapturing());
    EXPECT_NE(s_CameraTestErrors.find("Could not start the camera webcam_texture_garbage: " + garbage), std::string::npos)
        << s_CameraTestErrors;
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(broken->DidUpdateThisFrame());
    EXPECT_TRUE(m_Device.whole.empty());
    std::remove(garbage.c_str());
}

// The texture of a frame: the video's own size where the device takes non-power-of-two
// textures, else the next powers of two with a border of one row and column and the UV scale.
TEST(VideoTextureLayoutTest, PowerOfTwoTexturesPadTheFrame)
{
    struct Case
    {
        int width, height;
        bool npot;
        int textureWidth, textureHeight, paddedWidth, paddedHeight;
        float uvX, uvY;
    } cases[] = {
        {640, 480, false, 1024, 512, 641, 481, 0.625f, 0.9375f},
        {640, 480, true, 640, 480, 640, 480, 1.0f, 1.0f},
        {16, 16, false, 16, 16, 16, 16, 1.0f, 1.0f},
        {0, 0, false, 1, 1, 1, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const VideoTextureLayout layout = ComputeVideoTextureLayout(c.width, c.height, c.npot);
        EXPECT_EQ(layout.textureWidth, c.textureWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layout.textureHeight, c.textureHeight) << c.width << "x" << c.height;
        EXPECT_EQ(layout.paddedWidth, c.paddedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layout.paddedHeight, c.paddedHeight) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(layout.uvScaleX, c.uvX) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(layout.uvScaleY, c.uvY) << c.width << "x" << c.height;
    }
}

// Without non-power-of-two textures the frame goes into a power-of-two texture with its last
// column and row duplicated into the border; a texture larger than the padded frame is filled whole
// first and the frame follows as a sub-image. The UV scale is the video's share; a frame of
// another size makes the memory again.
TEST_F(WebCamTextureTest, APaddedFrameDuplicatesItsEdgeIntoTheBorder)
{
    gGraphicsCaps.npotTextures = 0;
    WebCamTexture* texture = Make("");
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    texture->SetFrame(pixels.data(), 3, 2);
    // 3 x 2 in a 4 x 2 texture: the padded frame fills it, uploaded whole.
    ASSERT_EQ(m_Device.whole.size(), 1u);
    EXPECT_EQ(m_Device.whole[0].width, 4);
    EXPECT_EQ(m_Device.whole[0].height, 2);
    EXPECT_TRUE(m_Device.sub.empty());
    const std::vector<uint8_t>& frame = m_Device.whole[0].pixels;
    ASSERT_EQ(frame.size(), 4u * 2u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 12, frame.begin() + 16), std::vector<uint8_t>(pixels.begin() + 8, pixels.begin() + 12));
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 28, frame.begin() + 32), std::vector<uint8_t>(pixels.begin() + 20, pixels.begin() + 24));
    EXPECT_FLOAT_EQ(texture->GetUVScaleX(), 0.75f);
    EXPECT_FLOAT_EQ(texture->GetUVScaleY(), 1.0f);

    std::vector<uint8_t> larger(5 * 5 * 4, 9);
    texture->SetFrame(larger.data(), 5, 5);
    EXPECT_EQ(texture->GetDataWidth(), 5);
    EXPECT_EQ(texture->GetLayout().textureWidth, 8);
    EXPECT_EQ(m_Device.whole.back().width, 8);
    EXPECT_EQ(m_Device.whole.back().pixels.size(), 8u * 8u * 4u);
    ASSERT_EQ(m_Device.sub.size(), 1u);
    EXPECT_EQ(m_Device.sub.back().width, 6);
    EXPECT_EQ(m_Device.sub.back().pixels.size(), 6u * 6u * 4u);
}

// Without any camera Play reports it, captures nothing and plays on (the scripts see it playing).
TEST_F(WebCamTextureTest, PlayWithoutCamerasReportsItAndPlaysOn)
{
    SetWebCamFiles({});
    WebCamTexture* texture = Make("");
    texture->Play();
    EXPECT_FALSE(texture->IsCapturing());
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_NE(s_CameraTestErrors.find("No available webcams are found. Either there is no webcam connected, or they are all in use by "
                                      "other applications (like Skype)."),
              std::string::npos)
        << s_CameraTestErrors;
}
// The session preset for a requested width: strictly closer replaces, and only presets the
// camera can use count; the frame-rate range the request clamps closest into.
TEST(CameraSessionTest, PresetAndFrameRateRangeChoice)
{
    const auto all = [](const CameraPreset&) { return true; };
    const auto no1080 = [](const CameraPreset& preset) { return preset.width != 1920; };
    const struct
    {
        int width;
        bool full;
        int preset;
    } presets[] = {
        {1000, true, 3},  // 1280 (280 away) over 640 (360)
        {560, true, 1},   // 640 is not strictly closer than 480 (80 each)
        {1920, false, 3}, // without 1920 x 1080
        {1920, true, 4},
        {0, true, 0},
        {100000, true, 4},
    };
    for (const auto& c : presets)
        EXPECT_EQ(ChooseCameraPreset(c.width, c.full ? std::function<bool(const CameraPreset&)>(all) : no1080), c.preset) << c.width;
    EXPECT_EQ(ChooseCameraPreset(640, [](const CameraPreset&) { return false; }), -1);

    const std::vector<CameraFrameRateRange> ranges = {{2, 30}, {2, 60}, {15, 24}, {2, 60}};
    const struct
    {
        double fps;
        int range;
    } rates[] = {
        {120, 1}, // above every maximum: the highest maximum, the first of the two
        {20, 0},  // inside three ranges: the first
        {1, 0},   // below every minimum at 2 before 15
        {45, 1},
    };
    for (const auto& c : rates)
        EXPECT_EQ(ChooseFrameRateRange(ranges, c.fps), c.range) << c.fps;
    EXPECT_EQ(ChooseFrameRateRange({}, 30), -1);
}

// The hand-over keeps three buffers apart: whatever the order of publishing and taking, the
// writer's buffer is never the one the reader holds, and a frame taken is the newest published.
TEST(CameraFrameExchangeTest, TheWriterAndTheReaderNeverShareABuffer)
{
    CameraFrameExchange exchange;
    EXPECT_EQ(exchange.Take(), nullptr);
    long published = 0;
    const CameraFrame* held = nullptr;
    for (const char step : std::string("PPTTPTPPPTTPTP"))
    {
        if (step == 'P')
        {
            exchange.WriteBuffer().sequence = ++published;
            exchange.Publish();
        }
        else if (const CameraFrame* frame = exchange.Take())
        {
            EXPECT_EQ(frame->sequence, published);
            held = frame;
        }
        else
            EXPECT_NE(held, nullptr);
        EXPECT_NE(exchange.WriterBufferForTests(), exchange.ReaderBufferForTests()) << step;
        EXPECT_NE(exchange.WriterBufferForTests(), held);
    }

    // Across threads: every frame taken is whole (one value throughout) and newer than the last.
    CameraFrameExchange shared;
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (long n = 1; n <= 20000; ++n)
        {
            CameraFrame& frame = shared.WriteBuffer();
            frame.pixels.assign(256, static_cast<uint8_t>(n));
            frame.sequence = n;
            shared.Publish();
        }
        done = true;
    });
    long last = 0;
    bool whole = true;
    while (!done.load() || shared.HasNewFrame())
        if (const CameraFrame* frame = shared.Take())
        {
            whole &= std::all_of(frame->pixels.begin(), frame->pixels.end(),
                                 [&](uint8_t value) { return value == static_cast<uint8_t>(frame->sequence); });
            EXPECT_GT(frame->sequence, last);
            last = frame->sequence;
        }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(last, 20000);
}

// A camera larger than the smallest preset delivers at the preset the requested width picks, and
// a frame of another size makes the texture's memory again.
TEST_F(WebCamTextureTest, TheRequestedWidthPicksThePresetTheCameraDeliversAt)
{
    const std::string path = ::testing::TempDir() + "webcam_texture_large.mp4";
    MovieWriterSettings settings;
    settings.width = 640;
    settings.height = 480;
    settings.framesPerSecond = 10;
    std::string error;
    {
        auto writer = MovieWriter::Create(path, settings, error);
        ASSERT_NE(writer, nullptr) << error;
        std::vector<uint8_t> rgba(640 * 480 * 4, 128);
        for (int i = 0; i < 2; ++i)
            writer->WriteVideoFrame(rgba.data(), error);
        ASSERT_TRUE(writer->Finish(error)) << error;
    }
    SetWebCamFiles({path});
    const struct
    {
        int width, textureWidth, textureHeight;
    } cases[] = {{500, 480, 360}, {1000, 640, 480}, {0, 192, 144}};
    for (const auto& c : cases)
    {
        WebCamTexture* camera = Make("");
        camera->SetRequestedWidth(c.width);
        camera->SetRequestedFPS(30.0f);
        camera->Play();
        ASSERT_TRUE(UpdateUntilNewImage(*camera)) << c.width;
        EXPECT_EQ(camera->GetDataWidth(), c.textureWidth) << c.width;
        EXPECT_EQ(camera->GetDataHeight(), c.textureHeight) << c.width;
        // The one range, 1 to the file's 10 frames a second: its frame durations are the device's.
        EXPECT_EQ(camera->GetController()->GetFrameRateRange(), 0);
        EXPECT_DOUBLE_EQ(camera->GetController()->GetCapture()->GetMinFrameDuration(), 0.1);
        camera->Stop();
    }
    std::remove(path.c_str());
}
}  // namespace
