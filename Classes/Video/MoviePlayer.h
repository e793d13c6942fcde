#pragma once
// The full-screen movie: MoviePlayerContext plays one movie over the engine while the engine is
// paused, with the movie view controller (OrvelVideoViewController) whose view, a MoviePlayerView,
// draws the movie's frames (through the media decoder, scaled by the scaling mode over the
// background colour) and its controls with Cairo into the key window's overlay, and plays its
// sound (resampled to the sound device's rate) through the sound kit. One movie plays at a time;
// it ends when playback finishes, when the user leaves full screen, on a touch of the cancel view
// (optional), when the application resigns active (StopCurrentMovie), or on stop.
//
// Starting pauses the player (pause mode 2) and schedules the creation for the next turn of the
// main loop (RunPendingMovieWork). A movie from which no controller can be made (a file that is
// no movie) ends at once: finish runs, so the movie is no longer playing and no context is left;
// the engine stays paused until its caller resumes it, as after any movie.
// Main thread only.

#include <memory>
#include <string>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/UI/View.h"
#include "Runtime/Core/ColorRGBA.h"

class MoviePlayerView;
class OrvelVideoViewController;
class SoundDevice;
class CancelMovieView;

// Control styles and scaling modes of the movie player.
enum MovieControlStyle { kMovieControlStyleNone = 0, kMovieControlStyleEmbedded = 1, kMovieControlStyleFullscreen = 2 };
enum MovieScalingMode { kMovieScalingModeNone = 0, kMovieScalingModeAspectFit = 1, kMovieScalingModeAspectFill = 2, kMovieScalingModeFill = 3 };

class MoviePlayerContext
{
public:
    static bool isPlaying();
    static MoviePlayerContext* currentPlayingContext();

    // Starts a movie; the context lives until finish (StopCurrentMovie, the end, a touch) or until
    // its owner releases it (which finishes it first).
    static std::shared_ptr<MoviePlayerContext> initAndPlay(const std::string& url, const ColorRGBAf& backgroundColor, int movieControlMode,
                                                           int scalingMode, bool cancelOnTouch);
    ~MoviePlayerContext();

    void actuallyStartTheMovie(const std::string& url);
    void moviePlayBackDidFinish();
    void audioRouteChanged();
    void moviePreloadDidFinish() {}
    void stop() { finish(); }
    void finish();

    MoviePlayerView* moviePlayer() const { return m_MoviePlayer; }
    OrvelVideoViewController* movieController() const { return m_MovieController.get(); }
    CancelMovieView* auxView() const { return m_AuxView.get(); }
    int movieControlMode() const { return m_MovieControlMode; }
    int scalingMode() const { return m_ScalingMode; }
    const ColorRGBAf& backgroundColor() const { return m_BackgroundColor; }

private:
    MoviePlayerContext() = default;

    MoviePlayerView* m_MoviePlayer = nullptr; // the controller's view, not owned
    std::shared_ptr<OrvelVideoViewController> m_MovieController;
    std::shared_ptr<CancelMovieView> m_AuxView;
    int m_MovieControlMode = 0;
    ColorRGBAf m_BackgroundColor;
    int m_ScalingMode = 0;
    bool m_CancelOnTouch = false;
    std::weak_ptr<MoviePlayerContext> m_Self;
};

// Sends stop to the current movie context, when there is one.
void StopCurrentMovie();
// Runs the movie work scheduled on the main loop (the deferred start) and advances the playing
// movie: its next frame for the clock, its end. The shell calls it once per turn of its loop.
void RunPendingMovieWork();
// The device the movies' sound plays on (the engine's); null: movies play silent.
void SetMovieSoundDevice(SoundDevice* device);
// The clock movies play on (seconds); the engine's time since start-up by default.
void SetMovieClock(double (*clock)());
// How a movie pauses the engine: SetPlayerPause by default (null puts it back).
void SetMoviePauseFunction(void (*pause)(int state));

// The view that catches a touch anywhere on the window during a movie with cancel on touch.
class CancelMovieView : public UIView
{
public:
    explicit CancelMovieView(const UIRect& frame) : UIView(frame) {}
    // A touch ended on the view: it leaves its superview and stops its context.
    void touchesEnded();
    MoviePlayerContext* moviePlayerContext = nullptr;
    float movieStartTime = 0.0f;
};

// The movie's view: the frames and the controls.
class MoviePlayerView : public UIView
{
public:
    // Null (with the reason) when the URL's file is no movie with video.
    static std::shared_ptr<MoviePlayerView> Create(const std::string& url, std::string& error);
    ~MoviePlayerView() override;

    void SetControlStyle(int style) { m_ControlStyle = style; SetNeedsDisplay(); }
    void SetScalingMode(int mode) { m_ScalingMode = mode; SetNeedsDisplay(); }
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_Rate != 0.0; }
    // Leaves full screen (the controls' "Done"): tells the finish handler.
    void ExitFullScreen();
    // Advances to the clock: the frame for the time, the end (the finish handler).
    void Advance(double now);
    double CurrentTime(double now) const;
    long FramesShown() const { return m_FramesShown; }
    bool HasSound() const { return m_Voice != 0; }
    void Draw(cairo_t* cr) override;

    std::function<void()> onFinish; // playback did finish / did exit full screen

private:
    MoviePlayerView() = default;
    std::unique_ptr<class VideoDecoder> m_Decoder;
    std::vector<uint8_t> m_Frame; // premultiplied BGRA (Cairo's ARGB32 on a little-endian machine)
    int m_Width = 0, m_Height = 0;
    double m_Duration = 0.0;
    int m_ControlStyle = 0;
    int m_ScalingMode = 1;
    double m_Rate = 0.0;
    double m_TimeAtRate = 0.0;
    double m_ClockAtRate = 0.0;
    double m_LastNow = 0.0;
    long m_FramesShown = 0;
    bool m_Finished = false;
    SoundDevice* m_Sound = nullptr;
    uint32_t m_Buffer = 0;
    uint32_t m_Voice = 0;
};
