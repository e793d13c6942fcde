// The webcam texture over a camera that is a small movie: the device list and its unique names,
// the capture on a test clock into frames sent to a recording device (whole first, then as
// sub-images), did-update-this-frame, the camera going on past the file's end, and the bad inputs.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

double s_CameraTestNow = 0.0;
double CameraTestClock() { return s_CameraTestNow; }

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
    EXPECT_EQ(devices[1].name, "Front 2");
    EXPECT_EQ(devices[2].name, "Back");
    EXPECT_FALSE(devices[0].frontFacing);
    const struct
    {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"A", "A", "A"}, {"A", "A 2", "A 3"}},
        {{"A 2", "A", "A"}, {"A 2", "A", "A 3"}},
        {{"A", "A", "A 2"}, {"A", "A 2", "A 2 2"}},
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
    EXPECT_EQ(camera->GetDataWidth(), kCamW);
    EXPECT_EQ(camera->GetDataHeight(), kCamH);
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(camera->DidUpdateThisFrame());
    ASSERT_EQ(m_Device.whole.size(), 1u);
    EXPECT_EQ(m_Device.whole[0].format, kTexFormatBGRA32);
    EXPECT_NEAR(RedOf(m_Device.whole[0].pixels.data()), 30, 6);

    // The same time: no new image this frame.
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());

    s_CameraTestNow += 0.25;  // frames 1 and 2 start by then: frame 3 is the one read past
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(camera->DidUpdateThisFrame());
    ASSERT_EQ(m_Device.sub.size(), 1u);
    EXPECT_NEAR(RedOf(m_Device.sub[0].pixels.data()), 30 + 40 * 3, 6);

    // Past the file's end the camera starts the file over.
    s_CameraTestNow += 0.4;
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(camera->DidUpdateThisFrame());
    EXPECT_LT(RedOf(m_Device.sub.back().pixels.data()), 30 + 40 * 3);
    EXPECT_TRUE(s_CameraTestErrors.empty()) << s_CameraTestErrors;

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
}  // namespace
