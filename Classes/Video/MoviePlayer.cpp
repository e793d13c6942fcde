/*
 * Plays a movie full screen over the engine. A MoviePlayerContext pauses the engine and queues the
 * start; the main loop's RunPendingMovieWork then builds the view and, on each turn, advances it
 * by the movie clock. MoviePlayerView decodes frames up to the current time, draws them with cairo
 * and runs the sound beside them. The end of the movie, a failed start and the context's
 * destructor lead to finish(), which takes the views down and clears the shared playing state.
 * That state and the work queue are plain globals without locks, so all of this belongs on one
 * thread.
 */
#include "Classes/Video/MoviePlayer.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <deque>

#include "Classes/EngineView/OrvelView.h"
#include "Classes/Video/VideoPlayer.h"
#include "Platform/Media/MovieSoundTrack.h"
#include "Platform/Media/VideoDecoder.h"
#include "Platform/Sound/SoundDevice.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
// Set as soon as a movie is requested, so it already reads true while the start still waits in the
// queue.
bool s_MovieIsPlaying = false;
// Not an owner: finish() and the destructor clear it, each only if it still points at that
// context, so a newer movie's entry is left alone.
MoviePlayerContext* s_CurrentMovieContext = nullptr;
std::deque<std::function<void()>> s_PendingMovieWork;
SoundDevice* s_MovieSoundDevice = nullptr;
double (*s_MovieClock)() = nullptr;
void (*s_MoviePause)(int state) = &SetPlayerPause;
constexpr int kMovieSoundRate = 44100;

// Play, Pause and RunPendingMovieWork all take the time from here, so positions and anchors share
// one clock. The steady clock does not jump when the system time is changed.
double MovieNow()
{
    if (s_MovieClock != nullptr)
        return s_MovieClock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// --- The context ---

bool MoviePlayerContext::isPlaying() { return s_MovieIsPlaying; }

MoviePlayerContext* MoviePlayerContext::currentPlayingContext() { return s_CurrentMovieContext; }

std::shared_ptr<MoviePlayerContext> MoviePlayerContext::initAndPlay(const std::string& url, const ColorRGBAf& backgroundColor,
                                                                    int movieControlMode, int scalingMode, bool cancelOnTouch)
{
    std::shared_ptr<MoviePlayerContext> context(new MoviePlayerContext());
    context->m_Self = context;
    s_MovieIsPlaying = true;
    s_CurrentMovieContext = context.get();
    s_MoviePause(kPlayerPausedBySystem);
    context->m_MovieController.reset();
    context->m_MoviePlayer = nullptr;
    context->m_AuxView.reset();
    context->m_BackgroundColor = backgroundColor;
    context->m_MovieControlMode = movieControlMode;
    context->m_ScalingMode = scalingMode;
    context->m_CancelOnTouch = cancelOnTouch;
    // The movie starts after the current call has returned, on the next turn of the main loop.
    std::weak_ptr<MoviePlayerContext> weak = context;
    // The queued start holds only a weak reference: if the context is released before the next
    // turn, the movie is not started.
    s_PendingMovieWork.push_back([weak, url] {
        if (std::shared_ptr<MoviePlayerContext> alive = weak.lock())
            alive->actuallyStartTheMovie(url);
    });
    return context;
}

MoviePlayerContext::~MoviePlayerContext()
{
    if (m_MovieController != nullptr)
        finish();
    if (s_CurrentMovieContext == this)
        s_CurrentMovieContext = nullptr;
}

void MoviePlayerContext::actuallyStartTheMovie(const std::string& url)
{
    OrvelVideoViewController::Initialize();
    std::string error;
    std::shared_ptr<MoviePlayerView> player = MoviePlayerView::Create(url, error);
    if (player == nullptr)
    {
        // No controller can be made: the movie ends here, rather than leaving the flag set and
        // the context current with nothing that could ever finish it.
        PrintToConsole("Could not play the movie %s: %s\n", url.c_str(), error.c_str());
        finish();
        return;
    }
    m_MovieController = std::make_shared<OrvelVideoViewController>();
    m_MovieController->SetView(player);
    m_MoviePlayer = player.get();
    player->SetBackgroundColor(UIColor::RGBA(m_BackgroundColor.r, m_BackgroundColor.g, m_BackgroundColor.b, m_BackgroundColor.a));
    player->SetControlStyle(m_MovieControlMode);
    player->SetScalingMode(m_ScalingMode);
    // The view is owned through this context, so its callback refers back weakly. A strong
    // reference here would keep the two alive through each other.
    std::weak_ptr<MoviePlayerContext> weak = m_Self;
    player->onFinish = [weak] {
        if (std::shared_ptr<MoviePlayerContext> alive = weak.lock())
            alive->moviePlayBackDidFinish();
    };
    // Presented over the engine: the movie's view fills the key window.
    UIWindow* window = UIWindow::GetKeyWindow();
    if (window != nullptr)
    {
        player->SetFrame(window->GetBounds());
        window->AddSubview(player);
    }
    player->Play();
    if (m_CancelOnTouch)
    {
        // The touch view is added after the movie's view so that it lies above it and gets the
        // touch. Without a key window it has an empty frame and is attached to nothing.
        const UIRect frame = window != nullptr ? window->GetFrame() : UIRect{};
        m_AuxView = std::make_shared<CancelMovieView>(frame);
        m_AuxView->SetBackgroundColor(UIColor::Clear());
        m_AuxView->moviePlayerContext = this;
        m_AuxView->movieStartTime = static_cast<float>(MovieNow());
        if (window != nullptr)
            window->AddSubview(m_AuxView);
    }
}

void MoviePlayerContext::moviePlayBackDidFinish() { finish(); }

// Play returns at once while the movie runs, so this only has an effect on a movie that is paused.
void MoviePlayerContext::audioRouteChanged()
{
    if (m_MoviePlayer != nullptr)
        m_MoviePlayer->Play();
}

// Each part is checked before it is taken down, so a repeated call finds nothing left to remove.
// The player pointer is a plain one into the view that the controller holds, so the player is
// stopped before the controller is let go.
void MoviePlayerContext::finish()
{
    if (s_CurrentMovieContext == this)
        s_CurrentMovieContext = nullptr;
    if (m_AuxView != nullptr)
    {
        m_AuxView->RemoveFromSuperview();
        m_AuxView.reset();
    }
    if (m_MoviePlayer != nullptr)
    {
        // Cleared first, so that nothing the player does while stopping can call back into
        // finish().
        m_MoviePlayer->onFinish = nullptr;
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
    }
    if (m_MovieController != nullptr)
    {
        if (const std::shared_ptr<UIView>& view = m_MovieController->GetView())
            view->RemoveFromSuperview();
        m_MovieController.reset();
    }
    m_MoviePlayer = nullptr;
    s_MovieIsPlaying = false;
}

void StopCurrentMovie()
{
    if (MoviePlayerContext* context = MoviePlayerContext::currentPlayingContext())
        context->stop();
}

void RunPendingMovieWork()
{
    std::deque<std::function<void()>> work;
    // The queue is emptied before its items run, so work queued by an item waits for the next turn
    // and the loop does not walk a changing deque.
    work.swap(s_PendingMovieWork);
    for (std::function<void()>& item : work)
        item();
    // The context is looked up after the work has run, since an item may have started or ended a
    // movie. A movie started above thus gets its first frame in the same turn.
    if (MoviePlayerContext* context = MoviePlayerContext::currentPlayingContext())
        if (MoviePlayerView* player = context->moviePlayer())
            player->Advance(MovieNow());
}

void SetMovieSoundDevice(SoundDevice* device) { s_MovieSoundDevice = device; }

void SetMovieClock(double (*clock)()) { s_MovieClock = clock; }

// Null brings back the engine's own pause function, so the pointer can be called without a check.
void SetMoviePauseFunction(void (*pause)(int state)) { s_MoviePause = pause != nullptr ? pause : &SetPlayerPause; }

void CancelMovieView::touchesEnded()
{
    // The context is copied to a local before the view leaves its parent, so nothing after that
    // reads this view's own fields.
    MoviePlayerContext* context = moviePlayerContext;
    RemoveFromSuperview();
    if (context != nullptr)
        context->stop();
}

// --- The view ---

std::shared_ptr<MoviePlayerView> MoviePlayerView::Create(const std::string& url, std::string& error)
{
    if (!VideoPlayer::CanPlayToTexture(url))
    {
        error = "non-file url";
        return nullptr;
    }
    const std::string path = VideoPlayer::FilePathOfURL(url);
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Open(path, VideoPixelOrder::BGRA, error);
    if (decoder == nullptr)
        return nullptr;
    std::shared_ptr<MoviePlayerView> view(new MoviePlayerView());
    view->m_Width = decoder->Width();
    view->m_Height = decoder->Height();
    view->m_Duration = decoder->DurationSeconds();
    // All zero bytes are transparent in cairo's ARGB32, so the view's background shows until the
    // first frame has been decoded.
    view->m_Frame.assign(static_cast<size_t>(view->m_Width) * view->m_Height * 4, 0);
    view->m_Decoder = std::move(decoder);
    // Sound is optional: with no open device, an unreadable track or an empty one, m_Voice stays 0
    // and the movie plays silently. The view keeps its own device pointer, so a later
    // SetMovieSoundDevice does not affect it.
    if (s_MovieSoundDevice != nullptr && s_MovieSoundDevice->IsOpen())
    {
        MovieSoundTrack sound;
        std::string soundError;
        if (sound.Read(path, kMovieSoundRate, soundError) && sound.Frames() > 0)
        {
            view->m_Sound = s_MovieSoundDevice;
            view->m_Buffer = s_MovieSoundDevice->CreateBuffer(sound.stereo.data(), sound.Frames(), 2, kMovieSoundRate);
            view->m_Voice = view->m_Buffer != 0 ? s_MovieSoundDevice->CreateVoice() : 0;
            if (view->m_Voice != 0)
                s_MovieSoundDevice->SetVoiceBuffer(view->m_Voice, view->m_Buffer);
        }
    }
    return view;
}

// The voice goes before the buffer it plays. A device that has been closed is not called.
MoviePlayerView::~MoviePlayerView()
{
    if (m_Sound != nullptr && m_Sound->IsOpen())
    {
        if (m_Voice != 0)
            m_Sound->DeleteVoice(m_Voice);
        if (m_Buffer != 0)
            m_Sound->ReleaseBuffer(m_Buffer);
    }
}

// The position is an anchor plus the clock time since then, times the rate. With anchor 2 at clock
// 10 and rate 1, clock 13 gives 5, or 4 if the duration is 4. At rate 0 the anchor itself is the
// answer. An unknown duration, 0, sets no upper limit.
double MoviePlayerView::CurrentTime(double now) const
{
    const double time = m_TimeAtRate + (now - m_ClockAtRate) * m_Rate;
    return std::max(0.0, m_Duration > 0.0 ? std::min(time, m_Duration) : time);
}

void MoviePlayerView::Play()
{
    if (m_Rate != 0.0 || m_Decoder == nullptr)
        return;
    const double now = MovieNow();
    // The anchor is renewed while the rate is still 0, so the time spent paused is not counted.
    m_TimeAtRate = CurrentTime(now);
    m_ClockAtRate = now;
    m_Rate = 1.0;
    // The voice starts at the sample frame of the same position: 2.5 seconds is 110250 at 44100
    // per second.
    if (m_Voice != 0)
        m_Sound->PlayVoice(m_Voice, static_cast<int64_t>(m_TimeAtRate * kMovieSoundRate));
}

void MoviePlayerView::Pause()
{
    if (m_Rate == 0.0)
        return;
    const double now = MovieNow();
    // The position has to be taken before the rate becomes 0, or the time played since the last
    // anchor would be lost.
    m_TimeAtRate = CurrentTime(now);
    m_ClockAtRate = now;
    m_Rate = 0.0;
    if (m_Voice != 0)
        m_Sound->StopVoice(m_Voice);
}

void MoviePlayerView::Stop()
{
    Pause();
    m_TimeAtRate = 0.0;
}

void MoviePlayerView::ExitFullScreen()
{
    if (onFinish)
        onFinish();
}

void MoviePlayerView::Advance(double now)
{
    m_LastNow = now;
    if (m_Decoder == nullptr || m_Finished)
        return;
    const double time = CurrentTime(now);
    bool changed = false;
    // Reads on until a frame is no longer behind the clock; frames passed on the way are decoded
    // but not shown. With frame times 0, 0.04 and 0.08 and a time of 0.05, the one at 0.08 is
    // kept. The FramesRead test makes sure that a first frame is read even at time 0.
    while (m_Decoder->FramesRead() == 0 || m_Decoder->FrameTime() < time)
    {
        const VideoDecoder::Result result = m_Decoder->ReadFrame();
        if (result != VideoDecoder::Result::Frame)
        {
            if (result == VideoDecoder::Result::Error)
                PrintToConsole("[moviePlayer]Error: %s\n", m_Decoder->LastError().c_str());
            // A decoding error ends the movie just as the last frame does, so onFinish still runs
            // and the engine is not left waiting.
            m_Finished = true;
            break;
        }
        std::copy(m_Decoder->Pixels(), m_Decoder->Pixels() + m_Frame.size(), m_Frame.begin());
        changed = true;
    }
    if (changed)
    {
        ++m_FramesShown;
        SetNeedsDisplay();
    }
    if (m_ControlStyle != kMovieControlStyleNone)
        SetNeedsDisplay(); // the progress bar follows the time
    if (m_Finished && onFinish)
    {
        // A copy is called because finish() sets onFinish to null, which would destroy the
        // function while it runs. It may also release this view, so no member is touched after the
        // call.
        std::function<void()> finished = onFinish;
        finished();
    }
}

void MoviePlayerView::Draw(cairo_t* cr)
{
    const UIRect bounds = GetBounds();
    const double viewW = bounds.size.width, viewH = bounds.size.height;
    if (m_Width <= 0 || m_Height <= 0 || viewW <= 0.0 || viewH <= 0.0)
        return;
    // The frame, placed by the scaling mode (the background colour is the view's own fill).
    double scaleX = 1.0, scaleY = 1.0;
    // For a 640 by 480 movie in a 320 by 480 view the factors are 0.5 and 1. Aspect fit takes 0.5
    // and leaves 120 free above and below; aspect fill takes 1 and has 160 cut off by the clip on
    // each side. Any other mode keeps the movie's own size, centred.
    const double fitX = viewW / m_Width, fitY = viewH / m_Height;
    switch (m_ScalingMode)
    {
    case kMovieScalingModeAspectFit: scaleX = scaleY = std::min(fitX, fitY); break;
    case kMovieScalingModeAspectFill: scaleX = scaleY = std::max(fitX, fitY); break;
    case kMovieScalingModeFill: scaleX = fitX; scaleY = fitY; break;
    default: break;
    }
    // The surface uses m_Frame directly without a copy, so the vector must keep its storage until
    // the surface is destroyed below.
    cairo_surface_t* image = cairo_image_surface_create_for_data(m_Frame.data(), CAIRO_FORMAT_ARGB32, m_Width, m_Height, m_Width * 4);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, viewW, viewH);
    cairo_clip(cr);
    cairo_translate(cr, (viewW - m_Width * scaleX) * 0.5, (viewH - m_Height * scaleY) * 0.5);
    cairo_scale(cr, scaleX, scaleY);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    if (m_ControlStyle == kMovieControlStyleNone)
        return;
    // The controls: a dark bar along the bottom with the play or pause sign and the progress.
    const double barH = std::min(32.0, viewH * 0.15), barY = viewH - barH;
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.6);
    cairo_rectangle(cr, 0, barY, viewW, barH);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.9);
    const double signX = barH * 0.35, signY = barY + barH * 0.25, signH = barH * 0.5;
    if (IsPlaying())
    {
        cairo_rectangle(cr, signX, signY, signH * 0.3, signH);
        cairo_rectangle(cr, signX + signH * 0.5, signY, signH * 0.3, signH);
    }
    else
    {
        cairo_move_to(cr, signX, signY);
        cairo_line_to(cr, signX + signH * 0.8, signY + signH * 0.5);
        cairo_line_to(cr, signX, signY + signH);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    // With a bar of 32 and a view 320 wide the track starts at 41.6 and is 262.4 wide. The lower
    // limit of 0 keeps a very narrow view from getting a negative width.
    const double trackX = barH * 1.3, trackW = std::max(0.0, viewW - trackX - barH * 0.5), trackY = barY + barH * 0.45;
    // Uses the time of the last Advance rather than a new clock reading, so the bar matches the
    // frame on show. Without a known duration it stays at 0.
    const double progress = m_Duration > 0.0 ? CurrentTime(m_LastNow) / m_Duration : 0.0;
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.3);
    cairo_rectangle(cr, trackX, trackY, trackW, barH * 0.1);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.9);
    cairo_rectangle(cr, trackX, trackY, trackW * progress, barH * 0.1);
    cairo_fill(cr);
}
