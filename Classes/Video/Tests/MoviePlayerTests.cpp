// The full-screen movie: a movie that cannot be made ends at once (not playing, no context), one
// that plays pauses the engine, shows its frames in the key window on a test clock, ends on a touch
// of the cancel view or at its end, and plays its sound on the given device.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Video/MoviePlayer.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Sound/SoundDevice.h"
#include "Platform/UI/Window.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
double s_MovieTestNow = 0.0;
double MovieTestClock() { return s_MovieTestNow; }
int s_MovieTestPause = 0;
void RecordMovieTestPause(int state) { s_MovieTestPause = state; }

// Writes half a second of film: five frames at 10 per second, each followed by 2205 sound frames,
// which at 22050 Hz is the same 0.1 s, so picture and sound end together.
std::string WriteSmallMovie()
{
    const std::string path = ::testing::TempDir() + "movie_player_small.mp4";
    MovieWriterSettings settings;
    settings.width = 32;
    settings.height = 16;
    settings.framesPerSecond = 10;
    settings.soundRate = 22050;
    std::string error;
    auto writer = MovieWriter::Create(path, settings, error);
    EXPECT_NE(writer, nullptr) << error;
    // Each byte is 180, giving a flat grey that the overlay check can tell from a dark background.
    std::vector<uint8_t> rgba(32 * 16 * 4, 180);
    // Two floats for each of the 2205 sound frames, one per channel.
    std::vector<float> sound(2205 * 2, 0.1f);
    for (int i = 0; i < 5 && writer != nullptr; ++i)
    {
        writer->WriteVideoFrame(rgba.data(), error);
        writer->WriteAudio(sound.data(), 2205, error);
    }
    if (writer != nullptr)
    {
        EXPECT_TRUE(writer->Finish(error)) << error;
    }
    return path;
}

// The movie file is written once for the suite and only read by the tests. The clock, the sound
// device and the pause function are set globally, so each test installs its own and takes them
// away again.
class FullScreenMovie : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Movie = WriteSmallMovie(); }
    static void TearDownTestSuite() { std::remove(s_Movie.c_str()); }
    void SetUp() override
    {
        SetMovieClock(&MovieTestClock);
        // The clock variable outlives a test, so it goes back to the same start; otherwise a test
        // would begin at the time the last one reached.
        s_MovieTestNow = 10.0;
        m_Window = std::make_shared<UIWindow>(UIRect::Make(0, 0, 64, 48));
        m_Window->MakeKeyAndVisible();
        // Starting from running means that a paused state seen later was recorded during this
        // test.
        s_MovieTestPause = kPlayerRunning;
        SetMoviePauseFunction(&RecordMovieTestPause);
    }
    void TearDown() override
    {
        // The movie is stopped first, while the test clock and pause function are still installed;
        // null then puts the default pause function back.
        StopCurrentMovie();
        SetMovieSoundDevice(nullptr);
        SetMovieClock(nullptr);
        SetMoviePauseFunction(nullptr);
    }
    static std::string s_Movie;
    std::shared_ptr<UIWindow> m_Window;
};
std::string FullScreenMovie::s_Movie;

TEST_F(FullScreenMovie, AMovieThatCannotBeMadeEndsAtOnceAndLeavesTheEnginePaused)
{
    const std::string garbage = ::testing::TempDir() + "movie_player_garbage.mp4";
    std::ofstream(garbage, std::ios::binary) << std::string(64, 'z');
    StopCurrentMovie();  // no movie: nothing happens
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    // The test's own pointer keeps the context alive after finish, so its emptied members can
    // still be examined.
    auto context = MoviePlayerContext::initAndPlay(garbage, ColorRGBAf(0, 0, 0, 1), kMovieControlStyleFullscreen,
                                                   kMovieScalingModeAspectFit, false);
    // Starting: playing, current, the engine paused by the system; the player comes on the next turn.
    EXPECT_TRUE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(MoviePlayerContext::currentPlayingContext(), context.get());
    EXPECT_EQ(s_MovieTestPause, kPlayerPausedBySystem);
    EXPECT_EQ(context->movieController(), nullptr);
    // This turn runs the deferred creation, which fails on the 64 bytes of text and goes straight
    // to finish.
    RunPendingMovieWork();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(MoviePlayerContext::currentPlayingContext(), nullptr);
    EXPECT_EQ(context->movieController(), nullptr);
    EXPECT_EQ(s_MovieTestPause, kPlayerPausedBySystem);  // resuming is the caller's
    std::remove(garbage.c_str());
}

TEST_F(FullScreenMovie, PlaysInTheWindowAndATouchAnywhereStopsIt)
{
    SoundDevice sound;
    std::string error;
    ASSERT_TRUE(sound.OpenLoopback(error)) << error;
    SetMovieSoundDevice(&sound);
    // The URL form is used here and the bare path in the end-of-playback test, so both are
    // covered. The last argument asks for the cancel view.
    auto context = MoviePlayerContext::initAndPlay("file://" + s_Movie, ColorRGBAf(0.2f, 0, 0, 1), kMovieControlStyleFullscreen,
                                                   kMovieScalingModeAspectFit, true);
    RunPendingMovieWork();
    ASSERT_NE(context->moviePlayer(), nullptr);
    ASSERT_NE(context->auxView(), nullptr);
    EXPECT_EQ(context->moviePlayer()->GetFrame(), m_Window->GetBounds());
    EXPECT_TRUE(context->moviePlayer()->HasSound());
    EXPECT_TRUE(context->moviePlayer()->IsPlaying());
    EXPECT_EQ(context->auxView()->moviePlayerContext, context.get());
    // The first frame is already up after the turn that created the player, with the clock still
    // at 10.0.
    EXPECT_EQ(context->moviePlayer()->FramesShown(), 1);
    // At 0.25 s the frames for 0.1 s and 0.2 s are both due, yet the count rises by one only: a
    // turn shows one new frame however many have passed.
    s_MovieTestNow += 0.25;
    RunPendingMovieWork();
    EXPECT_EQ(context->moviePlayer()->FramesShown(), 2);
    // The overlay holds the movie over the background colour: the window's pixels are drawn.
    const UIWindow::Overlay overlay = m_Window->Compose(1.0f);
    ASSERT_EQ(overlay.width, 64);
    // The red byte at column 32, row 24. Aspect fit doubles the 32x16 movie to 64x32, covering
    // rows 8 to 39, so this pixel lies in the picture. The background's red is only 0.2 * 255 =
    // 51, so a value above 120 must come from the movie.
    EXPECT_GT(overlay.rgba[(24 * 64 + 32) * 4], 120);

    context->auxView()->touchesEnded();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(MoviePlayerContext::currentPlayingContext(), nullptr);
    EXPECT_EQ(context->auxView(), nullptr);
    EXPECT_EQ(context->moviePlayer(), nullptr);
    // Stopping has to give the voice back before the local device is destroyed at the end of the
    // test.
    EXPECT_EQ(sound.GetVoiceCount(), 0);
}

TEST_F(FullScreenMovie, TheEndOfPlaybackFinishesTheMovie)
{
    auto context = MoviePlayerContext::initAndPlay(s_Movie, ColorRGBAf(0, 0, 0, 1), kMovieControlStyleNone, kMovieScalingModeFill, false);
    RunPendingMovieWork();
    ASSERT_NE(context->moviePlayer(), nullptr);
    EXPECT_EQ(context->auxView(), nullptr);
    // Five seconds is far past the half-second movie, so a single turn must notice the end and run
    // finish. No device is set here, so the movie plays silent.
    s_MovieTestNow += 5.0;
    RunPendingMovieWork();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(context->movieController(), nullptr);
}
}  // namespace
