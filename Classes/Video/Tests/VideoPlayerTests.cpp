// The video player on the real Mesa context: a small movie of flat-coloured frames is loaded,
// played into textures on a test clock, and read back through a framebuffer; readiness, the frame
// for the time, the two alternating textures, the end of the track and the bad inputs.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Orvel/RenderingSurface.h"
#include "Classes/Video/CMVideoSampling.h"
#include "Classes/Video/VideoPlayer.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/Media/MovieWriter.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// Ten frames at 10 per second make a track of one second, with frame i starting at i / 10 s.
constexpr int kMovieW = 32, kMovieH = 16, kMovieFrames = 10, kMovieRate = 10;

std::string s_VideoTestConsole;
// Appends each console line to one string so that tests can search it; a line longer than 1023
// characters is cut.
int CaptureVideoTestConsole(int, const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    s_VideoTestConsole += line;
    return 0;
}

// Frame i: red 20 + 20 i, green 200 - 20 i, blue 60.
std::string WriteFlatMovie(const std::string& name)
{
    const std::string path = ::testing::TempDir() + name;
    MovieWriterSettings settings;
    settings.width = kMovieW;
    settings.height = kMovieH;
    settings.framesPerSecond = kMovieRate;
    settings.quality = 8;
    std::string error;
    auto writer = MovieWriter::Create(path, settings, error);
    EXPECT_NE(writer, nullptr) << error;
    std::vector<uint8_t> rgba(static_cast<size_t>(kMovieW) * kMovieH * 4);
    for (int i = 0; i < kMovieFrames && writer != nullptr; ++i)
    {
        for (size_t p = 0; p < rgba.size(); p += 4)
        {
            // The last frame, i = 9, has red 200 and green 20, so neither channel leaves the byte
            // range. Neighbouring frames differ by 20 in red, which lets a tolerance of 6 absorb
            // the coding loss and still identify a single frame.
            rgba[p] = static_cast<uint8_t>(20 + 20 * i);
            rgba[p + 1] = static_cast<uint8_t>(200 - 20 * i);
            rgba[p + 2] = 60;
            rgba[p + 3] = 255;
        }
        EXPECT_TRUE(writer->WriteVideoFrame(rgba.data(), error)) << error;
    }
    if (writer != nullptr)
    {
        EXPECT_TRUE(writer->Finish(error)) << error;
    }
    return path;
}

// Counts the callbacks instead of flagging them, so a notification sent twice would fail a test.
class RecordingDelegate : public VideoPlayerDelegate
{
public:
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    int ready = 0;
    int finished = 0;
};

// The surface is declared before the player and so destroyed after it, which keeps the GL context
// there for as long as the player exists. The delegate is declared later and goes first, but
// TearDown has unloaded the player by then.
class VideoPlayerOnMesa : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Movie = WriteFlatMovie("video_player_flat.mp4"); }
    static void TearDownTestSuite() { std::remove(s_Movie.c_str()); }

    void SetUp() override
    {
        // The surface can be smaller than the movie because pixels are read from a texture through
        // a framebuffer of its own, not from the surface.
        DisplaySurface::Options options;
        options.width = 16;
        options.height = 16;
        ASSERT_TRUE(m_Surface.Create(options)) << m_Surface.GetError();
        s_VideoTestConsole.clear();
        SetConsolePrintCallback(&CaptureVideoTestConsole);
        // The player asks for the time through this lambda, so a test moves playback by changing
        // m_Now and nothing depends on real time.
        m_Player.SetClock([this] { return m_Now; });
        m_Player.SetDelegate(&m_Delegate);
    }
    void TearDown() override
    {
        // Unloading comes while the console is still captured, so that GL errors raised by the
        // release are also seen by the check below.
        m_Player.UnloadPlayer();
        SetConsolePrintCallback(nullptr);
        EXPECT_EQ(s_VideoTestConsole.find("OpenGLES error"), std::string::npos) << s_VideoTestConsole;
    }
    // The red channel at the centre of a texture, read through a framebuffer.
    int RedOf(unsigned texture)
    {
        // A texture that cannot be attached, such as name 0, leaves the framebuffer incomplete;
        // the pixel then keeps its zeros and the answer is 0.
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        uint8_t pixel[4] = {};
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glReadPixels(kMovieW / 2, kMovieH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixel[0];
    }
    // LoadVideo only accepts the URL; the Update after it does the preparation. A failed assertion
    // here leaves this helper only, and the calling test goes on.
    void LoadAndPrepare(const std::string& url)
    {
        ASSERT_TRUE(m_Player.LoadVideo(url));
        m_Player.Update();
    }

    static std::string s_Movie;
    DisplaySurface m_Surface;
    VideoPlayer m_Player;
    RecordingDelegate m_Delegate;
    double m_Now = 100.0;
};
std::string VideoPlayerOnMesa::s_Movie;

TEST_F(VideoPlayerOnMesa, BecomesReadyOnTheNextUpdateAndRefusesToPlayBefore)
{
    // Until Update has run, the player accepts the URL but answers zero or false to everything
    // asked below.
    ASSERT_TRUE(m_Player.LoadVideo("file://" + s_Movie));
    EXPECT_FALSE(m_Player.ReadyToPlay());
    EXPECT_EQ(m_Player.DurationSeconds(), 0.0f);
    EXPECT_FALSE(m_Player.PlayToTexture());
    EXPECT_FALSE(m_Player.IsPlaying());
    EXPECT_FALSE(m_Player.SetAudioVolume(0.5f));
    m_Player.Update();
    EXPECT_TRUE(m_Player.ReadyToPlay());
    EXPECT_EQ(m_Delegate.ready, 1);
    EXPECT_EQ(m_Player.VideoWidth(), kMovieW);
    EXPECT_EQ(m_Player.VideoHeight(), kMovieH);
    EXPECT_NEAR(m_Player.DurationSeconds(), 1.0f, 0.05f);
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u);  // no reader before playing to a texture
}

TEST_F(VideoPlayerOnMesa, TheFrameForTheTimeAlternatesBetweenTwoTexturesUntilTheEnd)
{
    LoadAndPrepare(s_Movie);
    ASSERT_TRUE(m_Player.PlayToTexture());
    EXPECT_TRUE(m_Player.IsPlaying());
    const CMVideoSampling& sampling = m_Player.Sampling();
    ASSERT_NE(sampling.glTex[0], 0u);
    ASSERT_NE(sampling.glTex[1], 0u);
    EXPECT_EQ(sampling.LastTexture(), sampling.glTex[0]);  // the front texture before any frame

    // 0.25 s in: the frame read past the time is frame 3.
    m_Now += 0.25;
    // Samples are read until one lies past 0.25 s. Those at 0, 0.1 and 0.2 s do not, the one at
    // 0.3 s does, so frame 3 with red 80 is shown.
    const unsigned first = m_Player.CurFrameTexture();
    ASSERT_NE(first, 0u);
    EXPECT_NEAR(RedOf(first), 20 + 20 * 3, 6);
    // The same time again reads nothing and answers the same texture.
    const long read = m_Player.SamplesRead();
    EXPECT_EQ(m_Player.CurFrameTexture(), first);
    EXPECT_EQ(m_Player.SamplesRead(), read);

    // At 0.45 s the first sample past the time is the one at 0.5 s: frame 5, red 120, in the other
    // texture.
    m_Now += 0.2;
    const unsigned second = m_Player.CurFrameTexture();
    EXPECT_NE(second, first);
    EXPECT_NEAR(RedOf(second), 20 + 20 * 5, 6);
    // The third frame shown goes back into the first texture, so a texture name kept by a caller
    // gets new contents two frames later.
    m_Now += 0.2;
    EXPECT_EQ(m_Player.CurFrameTexture(), first);

    // Paused, the time stands: the frame stays.
    m_Player.Pause();
    EXPECT_FALSE(m_Player.IsPlaying());
    // Had the paused clock counted, these five seconds would have passed the end of the one-second
    // track and left no texture.
    m_Now += 5.0;
    const unsigned paused = m_Player.CurFrameTexture();
    EXPECT_EQ(paused, first);
    m_Player.Resume();
    // Counting again from about 0.65 s, the time is now well past the end. Update notices it,
    // tells the delegate once and drops the reader with its textures.
    m_Now += 5.0;
    m_Player.Update();
    EXPECT_EQ(m_Delegate.finished, 1);
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u);
    EXPECT_FALSE(m_Player.Sampling().IsStarted());
    EXPECT_EQ(m_Player.Sampling().glTex[0], 0u);
}

TEST_F(VideoPlayerOnMesa, RewindStartsTheTrackOver)
{
    LoadAndPrepare(s_Movie);
    ASSERT_TRUE(m_Player.PlayToTexture());
    m_Now += 0.75;
    // At 0.75 s the sample past the time is the one at 0.8 s, frame 8, with red 180.
    EXPECT_NEAR(RedOf(m_Player.CurFrameTexture()), 20 + 20 * 8, 6);
    m_Player.Rewind();
    m_Now += 0.01;
    // At 0.01 s of the restarted track, frame 0 is not past the time and frame 1 is, so red is 40.
    // Without the restart it would have stayed near 180.
    EXPECT_NEAR(RedOf(m_Player.CurFrameTexture()), 20 + 20 * 1, 6);
}

TEST_F(VideoPlayerOnMesa, BadInputsReportAndLeaveNoTexture)
{
    // A network URL can make an asset but never a texture.
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("http://127.0.0.1/movie.mp4"));
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture("file:///tmp/movie.mp4"));
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture("/tmp/movie.mp4"));
    // The scheme is removed and %20 becomes a space, since the result is used as a file path.
    EXPECT_EQ(VideoPlayer::FilePathOfURL("file:///tmp/a%20b.mp4"), "/tmp/a b.mp4");
    LoadAndPrepare("http://127.0.0.1/movie.mp4");
    // Playing is accepted although no reader can be made; the failure shows only in the console
    // message and in the texture name staying 0.
    ASSERT_TRUE(m_Player.PlayToTexture());
    EXPECT_NE(s_VideoTestConsole.find("[prepareReader]Error: non-file url. no video to texture.\n"), std::string::npos)
        << s_VideoTestConsole;
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u);
    m_Player.UnloadPlayer();

    // A file that is no movie: the preparation reports it and the player never becomes ready.
    const std::string garbage = ::testing::TempDir() + "video_player_garbage.mp4";
    std::ofstream(garbage, std::ios::binary) << std::string(300, '\x11');
    s_VideoTestConsole.clear();
    // LoadVideo succeeds even for this file, because its contents are not examined before Update.
    LoadAndPrepare(garbage);
    // Searching backwards from position 0 can match only at the very start, so this must be the
    // first thing printed since the clear. The reason after the path is left open.
    EXPECT_EQ(s_VideoTestConsole.rfind("[prepareAsset]Error: " + garbage + ": ", 0), 0u) << s_VideoTestConsole;
    EXPECT_FALSE(m_Player.ReadyToPlay());
    EXPECT_FALSE(m_Player.PlayToTexture());
    // An empty URL and an unknown scheme are refused by LoadVideo itself, without waiting for
    // Update.
    EXPECT_FALSE(m_Player.LoadVideo(""));
    EXPECT_FALSE(m_Player.LoadVideo("gopher://host/movie"));
    std::remove(garbage.c_str());
}
}  // namespace
