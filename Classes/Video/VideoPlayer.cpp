/*
 * Plays a movie by computing a time position and decoding frames up to it on demand. A load only
 * records the URL; the next Update probes a file, stores its size and duration and marks the
 * player ready, which Play, Pause and Resume require. The position follows from an anchor (media
 * time plus clock reading) and a rate, so pausing, resuming and seeking set a new anchor.
 * PlayToTexture opens a separate decoder, from which CurFrameTexture pulls frames. UnloadPlayer
 * drops all of this, and a new load is needed afterwards.
 */
#include "Classes/Video/VideoPlayer.h"

#include <chrono>

#include "Platform/Media/VideoDecoder.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
bool s_VideoPlayerAudioRouteChanged = false;

// Falls back to the steady clock while there is no time manager. CurrentTime uses only differences
// between readings, so the clock's origin does not matter.
double VideoPlayerDefaultClock()
{
    if (TimeManager* time = GetTimeManager())
        return time->GetCurTime();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool HasScheme(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

bool IsFileScheme(const std::string& url)
{
    return url.size() >= 7 && (url.compare(0, 7, "file://") == 0 || url.compare(0, 7, "FILE://") == 0);
}
}  // namespace

VideoPlayer::VideoPlayer() : m_Clock(&VideoPlayerDefaultClock) {}

VideoPlayer::~VideoPlayer() { UnloadPlayer(); }

bool VideoPlayer::CanPlayToTexture(const std::string& url) { return !url.empty() && (IsFileScheme(url) || !HasScheme(url)); }

std::string VideoPlayer::FilePathOfURL(const std::string& url)
{
    // A plain path returns here undecoded, so a '%' in its file name stays as it is.
    if (!IsFileScheme(url))
        return url;
    std::string rest = url.substr(7);
    // "file://localhost/a" and "file:///a" name /a.
    if (rest.compare(0, 9, "localhost") == 0)
        rest = rest.substr(9);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        // Both digits must be present and valid: "%41" becomes 4 * 16 + 1 = 65, 'A', while a cut
        // "%4" at the end or "%zz" is copied literally.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0)
        {
            path.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
            i += 2;
        }
        else
            path.push_back(rest[i]);
    }
    return path;
}

void VideoPlayer::ReportError(const std::string& text, const char* category)
{
    PrintToConsole("[%s]Error: %s\n", category, text.c_str());
}

bool VideoPlayer::LoadVideo(const std::string& url)
{
    // The asset is the URL itself; a URL with neither a path nor a scheme makes none.
    if (url.empty() || (HasScheme(url) && !IsFileScheme(url) && url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0))
        return false;
    m_URL = url;
    m_AssetMade = true;
    // The keys load asynchronously; their answer reaches the main thread on the next Update.
    m_AssetPending = true;
    return true;
}

void VideoPlayer::Update()
{
    if (m_AssetPending)
    {
        // Cleared before the preparation, so a file that fails to open is not probed again every
        // frame, and a LoadVideo made from the ready callback keeps its own request.
        m_AssetPending = false;
        PrepareAsset();
    }
    // CurrentTime stops at the duration, so the comparison holds from the end onwards;
    // m_EndReported limits the callback to one until a seek or a new item clears it. Without a
    // valid duration no end is reported.
    if (m_PlayerReady && m_Rate != 0.0 && m_DurationValid && !m_EndReported && CurrentTime() >= m_Duration)
    {
        m_EndReported = true;
        if (m_Delegate != nullptr)
            m_Delegate->onPlayerDidFinishPlayingVideo();
    }
}

void VideoPlayer::PrepareAsset()
{
    const bool file = CanPlayToTexture(m_URL);
    int width = 0, height = 0;
    double duration = 0.0;
    bool durationValid = false;
    if (file)
    {
        // Loading "tracks" and "playable": the file must open and hold a video stream we decode.
        std::string error;
        // The probe serves only to check the file and read its properties; PrepareReader opens its
        // own decoder. On failure the return below comes before any player state is changed.
        std::unique_ptr<VideoDecoder> probe = VideoDecoder::Open(FilePathOfURL(m_URL), VideoPixelOrder::BGRA, error);
        if (probe == nullptr)
        {
            ReportError(error, "prepareAsset");
            return;
        }
        width = probe->Width();
        height = probe->Height();
        duration = probe->DurationSeconds();
        durationValid = duration > 0.0;
    }
    // A network asset: this build has no network playback, but the item is made (its size and
    // duration unknown) so that a view could show it; texture output refuses it.
    CleanupPlayer();
    m_ItemMade = true;
    // A player that already exists keeps its rate, so a load during playback runs on with the new
    // item from time 0.
    if (!m_PlayerMade)
    {
        m_PlayerMade = true;
        m_Rate = 0.0;
    }
    m_TimeAtRateChange = 0.0;
    m_ClockAtRateChange = m_Clock();
    // The item's status turns ready: its size and duration are known.
    m_VideoWidth = width;
    m_VideoHeight = height;
    m_Duration = duration;
    m_DurationValid = durationValid;
    m_AssetReady = true;
    // After a first load or an unload this call does nothing, since m_ItemReady is still false;
    // the second call below completes the pair, when the size and duration are in place for the
    // delegate.
    MarkReady();
    // The player's current item is the new item.
    m_ItemReady = true;
    MarkReady();
}

void VideoPlayer::MarkReady()
{
    if (m_AssetReady && m_ItemReady && !m_PlayerReady)
    {
        // Set before the callback, so that the delegate can call PlayToTexture from inside
        // onPlayerReady.
        m_PlayerReady = true;
        if (m_Delegate != nullptr)
            m_Delegate->onPlayerReady();
    }
}

double VideoPlayer::CurrentTime() const
{
    if (!m_PlayerMade)
        return 0.0;
    // With an anchor of 3 s taken at clock 10 and rate 1, clock 12.5 gives 3 + 2.5 = 5.5 s; at
    // rate 0 it stays 3 s.
    double time = m_TimeAtRateChange + (m_Clock() - m_ClockAtRateChange) * m_Rate;
    if (m_DurationValid && time > m_Duration)
        time = m_Duration;
    return time < 0.0 ? 0.0 : time;
}

bool VideoPlayer::IsPlaying() const { return m_PlayerReady && m_Rate != 0.0; }

void VideoPlayer::Pause()
{
    if (!m_PlayerReady || m_Rate == 0.0)
        return;
    // The position must be taken while the old rate and clock anchor still stand; changing either
    // first would lose the time played since the last anchor.
    m_TimeAtRateChange = CurrentTime();
    m_ClockAtRateChange = m_Clock();
    m_Rate = 0.0;
}

void VideoPlayer::Resume()
{
    if (!m_PlayerReady || m_Rate != 0.0)
        return;
    m_TimeAtRateChange = CurrentTime();
    // Moving the clock anchor to now keeps the time spent paused out of the position.
    m_ClockAtRateChange = m_Clock();
    m_Rate = 1.0;
}

void VideoPlayer::SeekToTimestamp(double seconds)
{
    if (!m_PlayerMade)
        return;
    if (seconds < 0.0)
        seconds = 0.0;
    m_TimeAtRateChange = seconds;
    m_ClockAtRateChange = m_Clock();
    m_EndReported = false;
    // Reading goes on from the new time: a seek back starts the track over.
    if (m_Reader != nullptr && seconds < m_CurFrameTimestamp)
    {
        m_Reader->Rewind();
        m_CurFrameTimestamp = 0.0;
        m_LastFrameTimestamp = -1.0;
        m_CurTimeValid = false;
        m_HasSample = false;
    }
}

// The fraction is cut off: 7.9 seeks to second 7. SeekToTimestamp keeps fractions.
void VideoPlayer::SeekTo(float seconds) { SeekToTimestamp(static_cast<double>(static_cast<long long>(seconds))); }

void VideoPlayer::Rewind() { SeekToTimestamp(0.0); }

bool VideoPlayer::Play(VideoPlayerView* view)
{
    if (!m_PlayerReady)
        return false;
    if (view != nullptr)
    {
        // The view is not owned, and UnloadPlayer writes to it again, also from the destructor, so
        // it must live until then.
        view->player = this;
        m_View = view;
    }
    else
        PrepareReader();
    m_CurFrameTimestamp = 0.0;
    m_LastFrameTimestamp = -1.0;
    // Playback starts at the present position, so a seek made before Play is kept.
    m_TimeAtRateChange = CurrentTime();
    m_ClockAtRateChange = m_Clock();
    m_Rate = 1.0;
    return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view) { return Play(view); }

bool VideoPlayer::PlayToTexture() { return Play(nullptr); }

void VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return;
    // The old reader goes first, so after either error below m_Reader is null and CurFrameTexture
    // answers 0.
    CleanupAssetReader();
    if (!CanPlayToTexture(m_URL))
    {
        ReportError("non-file url. no video to texture.", "prepareReader");
        return;
    }
    std::string error;
    m_Reader = VideoDecoder::Open(FilePathOfURL(m_URL), PreferredVideoPixelOrder(), error);
    if (m_Reader == nullptr)
    {
        ReportError(error, "prepareReader");
        return;
    }
    m_HasSample = false;
    m_SamplesRead = 0;
    CleanupCVTextureCache();
    m_VideoSampling.Start();
}

unsigned VideoPlayer::CurFrameTexture()
{
    if (m_Reader == nullptr)
        return 0;
    unsigned result = m_VideoSampling.LastTexture();
    const double now = m_PlayerMade ? CurrentTime() : 0.0;
    if (s_VideoPlayerAudioRouteChanged && m_Rate == 0.0)
    {
        m_TimeAtRateChange = now;
        m_ClockAtRateChange = m_Clock();
        m_Rate = 1.0;
    }
    // A paused player, or a second call at the same clock reading, gets the last texture without
    // decoding anything.
    if (m_CurTimeValid && now == m_CurTime)
        return result;
    m_CurTime = now;
    m_CurTimeValid = true;
    // With frames at 0, 0.5 and 1.0 s and the position at 0.7, three reads are made; a call at 0.9
    // then reads nothing, as 1.0 is still ahead.
    while (!m_HasSample || m_CurFrameTimestamp <= m_CurTime)
    {
        const VideoDecoder::Result read = m_Reader->ReadFrame();
        if (read != VideoDecoder::Result::Frame)
        {
            // The message belongs to the reader, so it is fetched before the reset below. Later
            // calls stop at the null check, so the error is printed once.
            if (read == VideoDecoder::Result::Error)
                ReportError(m_Reader->LastError(), "curFrameTexture");
            // The end of the track (or a track that cannot be read on): the sampling is dropped.
            CleanupCVTextureCache();
            m_Reader.reset();
            m_HasSample = false;
            return 0;
        }
        ++m_SamplesRead;
        m_HasSample = true;
        m_SampleBuffer.pixels = m_Reader->Pixels();
        m_SampleBuffer.width = m_Reader->Width();
        m_SampleBuffer.height = m_Reader->Height();
        m_SampleBuffer.order = m_Reader->PixelOrder();
        m_SampleBuffer.presentationTime = m_Reader->FrameTime();
        m_CurFrameTimestamp = m_Reader->FrameTime();
        // The frame for the current time is the last one that starts at or before it; the frame
        // read past it is kept for the next call.
        if (m_CurFrameTimestamp > m_CurTime)
            break;
    }
    // Only a frame with a later timestamp is sampled. The start value of -1 lets a first frame at
    // 0 s through.
    if (m_LastFrameTimestamp < m_CurFrameTimestamp)
    {
        m_LastFrameTimestamp = m_CurFrameTimestamp;
        result = m_VideoSampling.SampleFrame(m_SampleBuffer, m_VideoWidth, m_VideoHeight);
    }
    return result;
}

bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    m_Volume = volume;
    return true;
}

void VideoPlayer::AudioRouteChanged() { s_VideoPlayerAudioRouteChanged = true; }

void VideoPlayer::CleanupCVTextureCache() { m_VideoSampling.Stop(); }

void VideoPlayer::CleanupAssetReader()
{
    m_Reader.reset();
    m_HasSample = false;
}

// Resets only what belongs to the item; the player, its rate and its ready flags stay, as
// PrepareAsset relies on when it replaces an item.
void VideoPlayer::CleanupPlayer()
{
    m_ItemMade = false;
    m_EndReported = false;
}

void VideoPlayer::UnloadPlayer()
{
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    if (m_View != nullptr)
    {
        m_View->player = nullptr;
        m_View = nullptr;
    }
    m_PlayerMade = false;
    m_Rate = 0.0;
    m_TimeAtRateChange = 0.0;
    m_VideoWidth = m_VideoHeight = 0;
    m_Duration = 0.0;
    m_DurationValid = false;
    m_CurTime = -1.0;
    m_CurTimeValid = false;
    m_CurFrameTimestamp = 0.0;
    m_LastFrameTimestamp = -1.0;
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
    // Cancels a load that no Update has prepared yet. The delegate, clock and volume survive an
    // unload.
    m_AssetPending = false;
}
