#pragma once
// VideoPlayer: plays a movie file into an OpenGL ES texture (or, for the caller that shows it, into
// a view), with seeking, pause and resume, the sound volume and a delegate that hears when the
// player is ready and when the movie ends.
//
// Loading is asynchronous as on a device: LoadVideo makes the asset and returns; the asset is
// prepared on the next Update (main thread, once per frame), which makes the item and the player
// and, when both report in, marks the player ready and tells the delegate. PlayToTexture then
// opens the movie's video track for reading (a file URL only: "[prepareReader]Error: non-file
// url. no video to texture."), and CurFrameTexture, once per rendered frame, reads the frames up
// to the player's current time and hands the newest to the video sampling (CMVideoSampling).
//
// The player's clock is the engine's time since start-up by default (SetClock replaces it), so
// that captured runs are the same every time. Errors print "[%s]Error: %s" with the category.
// A damaged file reports its error once and the frame goes on: the last good texture stays.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "Classes/Video/CMVideoSampling.h"

class VideoDecoder;

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
};

// The view a player can play into: it only holds the player (this build draws no platform view).
class VideoPlayer;
struct VideoPlayerView
{
    VideoPlayer* player = nullptr;
};

class VideoPlayer
{
public:
    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Whether the URL is a file URL ("file://..." or a plain path).
    static bool CanPlayToTexture(const std::string& url);
    // The path of a file URL ("file:///a/b.mp4" -> "/a/b.mp4", a plain path as it is).
    static std::string FilePathOfURL(const std::string& url);

    // False when no asset can be made from the URL (empty, or a scheme this build cannot read).
    bool LoadVideo(const std::string& url);
    bool PlayToView(VideoPlayerView* view);
    bool PlayToTexture();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    void SeekTo(float seconds);
    void SeekToTimestamp(double seconds);
    // The texture of the frame for the player's current time, or 0.
    unsigned CurFrameTexture();
    bool SetAudioVolume(float volume);
    float AudioVolume() const { return m_Volume; }
    void UnloadPlayer();
    bool ReadyToPlay() const { return m_PlayerReady; }
    int VideoWidth() const { return m_VideoWidth; }
    int VideoHeight() const { return m_VideoHeight; }
    double Duration() const { return m_DurationValid ? m_Duration : 0.0; }
    float DurationSeconds() const { return m_DurationValid ? static_cast<float>(m_Duration) : 0.0f; }
    VideoPlayerDelegate* Delegate() const { return m_Delegate; }
    void SetDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }

    // Runs the asset preparation a load scheduled, and the end of the movie (delegate). Call once
    // per frame on the main thread.
    void Update();
    // The clock the player's time runs on (seconds); default the engine's time since start-up.
    void SetClock(std::function<double()> clock) { m_Clock = std::move(clock); }
    // The player's current time in seconds.
    double CurrentTime() const;
    double PlayerRate() const { return m_Rate; }
    // Samples read from the track since the reader was made (tests: nothing read twice).
    long SamplesRead() const { return m_SamplesRead; }
    const CMVideoSampling& Sampling() const { return m_VideoSampling; }
    // A seen audio-route change (process-wide, never cleared) puts a stopped player back to rate 1.
    static void AudioRouteChanged();

private:
    void PrepareAsset();
    bool Play(VideoPlayerView* view);
    void PrepareReader();
    void CleanupCVTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();
    void ReportError(const std::string& text, const char* category);
    void MarkReady();

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::string m_URL;
    bool m_AssetMade = false;
    bool m_AssetPending = false;
    bool m_ItemMade = false;
    bool m_PlayerMade = false;
    std::unique_ptr<VideoDecoder> m_Reader;
    VideoSampleBuffer m_SampleBuffer;
    bool m_HasSample = false;
    CMVideoSampling m_VideoSampling;
    double m_Duration = 0.0;
    bool m_DurationValid = false;
    double m_CurTime = -1.0;
    double m_CurFrameTimestamp = 0.0;
    double m_LastFrameTimestamp = -1.0;
    bool m_CurTimeValid = false;
    int m_VideoWidth = 0;
    int m_VideoHeight = 0;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    bool m_EndReported = false;
    float m_Volume = 1.0f;
    // The player's clock: time = m_TimeAtRateChange + (clock - m_ClockAtRateChange) * m_Rate.
    double m_Rate = 0.0;
    double m_TimeAtRateChange = 0.0;
    double m_ClockAtRateChange = 0.0;
    std::function<double()> m_Clock;
    long m_SamplesRead = 0;
    VideoPlayerView* m_View = nullptr;
};
