#pragma once
// The players of the music over the sound kit (Platform/Sound):
//
// - SongPlayer: one song file played through a stream of the device, decoded as it plays
//   (44,100 Hz stereo). Its time is the stream's frame, so headless (the loopback device renders
//   each frame's samples by the game time) a song's time depends only on the game time. Without a
//   device it keeps time by the seconds Pump is given while it plays.
// - MusicLibrary / LibraryPlayer: the device's music library, a folder of song files (--music
//   FOLDER), with titles and artists from the files' metadata; the library player plays a queue
//   of its items one after the other.
//
// Pump feeds the stream and is called once per frame on the main thread; everything else runs
// there too, except currentTime, which the reader's preparation may read.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioReader;
class SoundDevice;

class SongPlayer
{
public:
    static constexpr int kRate = 44100;

    // A load error is only remembered (IsLoaded false; the player then plays nothing).
    SongPlayer(SoundDevice* device, const std::string& path);
    ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    bool IsLoaded() const { return m_Reader != nullptr; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetLoadError() const { return m_LoadError; }

    void play();
    void pause();
    // Stops and goes back to the start.
    void stop();
    bool isPlaying() const { return m_Playing; }
    double currentTime() const { return static_cast<double>(m_Frame.load()) / kRate; }
    void setCurrentTime(double seconds);
    double duration() const { return m_Duration; }

    // Feeds the device; deltaSeconds is the frame's time, used only without a device. True once,
    // on the call that finds the song played to its end (it is then stopped).
    bool Pump(double deltaSeconds);

private:
    void Fill();

    SoundDevice* m_Device = nullptr;
    uint32_t m_Stream = 0;
    std::string m_Path;
    std::string m_LoadError;
    std::unique_ptr<AudioReader> m_Reader;
    double m_Duration = 0.0;
    int64_t m_StartFrame = 0;         // the song's frame the stream started at
    std::atomic<int64_t> m_Frame{0};  // the song's frame now
    double m_ClockFrames = 0.0;       // without a device: frames passed while playing
    bool m_Playing = false;
    std::vector<float> m_Samples;
};

struct MediaItem
{
    std::string path;
    std::string title;
    std::string artist;
    std::string genre;
    uint64_t persistentID = 0;
    // The file's location, or "" when it cannot be read (the item can be listed, not decoded).
    std::string assetURL;
};

// The music library: every regular file of the folder that holds an audio track, by file name.
class MusicLibrary
{
public:
    explicit MusicLibrary(std::string folder = "") : m_Folder(std::move(folder)) { Rescan(); }
    void Rescan();
    const std::vector<std::shared_ptr<MediaItem>>& songsQuery() const { return m_Songs; }
    const std::string& GetFolder() const { return m_Folder; }

private:
    std::string m_Folder;
    std::vector<std::shared_ptr<MediaItem>> m_Songs;
};

class LibraryPlayer
{
public:
    enum PlaybackState { kStopped = 0, kPlaying = 1, kPaused = 2 };

    explicit LibraryPlayer(SoundDevice* device) : m_Device(device) {}

    void setQueueWithItemCollection(std::vector<std::shared_ptr<MediaItem>> items);
    std::shared_ptr<MediaItem> nowPlayingItem() const;
    PlaybackState playbackState() const { return m_State; }
    double currentPlaybackTime() const { return m_Song != nullptr ? m_Song->currentTime() : 0.0; }
    void play();
    void pause();
    void stop();
    void skipToNextItem();
    void skipToPreviousItem();
    void skipToBeginning();
    void setShuffleMode(int mode) { m_ShuffleMode = mode; }
    int shuffleMode() const { return m_ShuffleMode; }
    // The repeat mode at a song's end: 0 the default (as 1), 1 none (the queue ends), 2 one (the
    // song again), 3 all (after the last song the first). Other values are kept and act as 1.
    enum RepeatMode { kRepeatDefault = 0, kRepeatNone = 1, kRepeatOne = 2, kRepeatAll = 3 };
    void setRepeatMode(int mode) { m_RepeatMode = mode; }
    int repeatMode() const { return m_RepeatMode; }
    void Pump(double deltaSeconds);

    // The notifications (main thread).
    std::function<void()> onNowPlayingItemChanged;
    std::function<void()> onPlaybackStateChanged;

private:
    void SetIndex(size_t index);
    void SetState(PlaybackState state);

    SoundDevice* m_Device;
    std::vector<std::shared_ptr<MediaItem>> m_Queue;
    size_t m_Index = 0;
    std::unique_ptr<SongPlayer> m_Song;
    PlaybackState m_State = kStopped;
    int m_ShuffleMode = 0;
    int m_RepeatMode = kRepeatDefault;
};
