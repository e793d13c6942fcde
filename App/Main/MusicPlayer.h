#pragma once
// CMusicPlayer: the music source of the main screen. It plays the music library (type 0, a folder
// of songs, --music FOLDER) through the library player, or the built-in song "vovazari_dov.mp3" of
// the bundle (type 1, when the library has no songs) through a song player, keeps its delegate
// told of the now-playing item and the play state, and decodes the playing song with a reader so
// that readItem hands the analyser (CFFTManager) the samples at the player's current time.
//
// The reader is prepared on a background thread 0.3 s after the last change (startFFT): it opens
// the song as mono 32-bit floats at 22,050 Hz and seeks to the block of 1,024 frames that holds
// the active player's time + 0.02 s. readItem (main thread) takes the active player's time plus a
// lead (0.01 s for the built-in song, 0.02 s for the library), and when that position has entered
// a new block it decodes at most one sample buffer (8,192 frames) into the wave buffer and
// transforms the block; it hands back the spectrum and its size (2,048 bytes), or 0 with no
// spectrum. The copy into the wave buffer never goes beyond its 32,768 bytes, and the range says
// the bytes copied.
//
// Timers and the players advance in Update, once per frame on the main thread; the clock is the
// process's monotonic time unless a test sets another.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "App/Main/SongPlayer.h"

class AudioReader;
class CFFTManager;
class SoundDevice;

class CMusicPlayerDelegate
{
public:
    virtual ~CMusicPlayerDelegate() = default;
    virtual void setInformationViewWithItem(const MediaItem*) {}
    virtual void changePlaybackState(int) {}
    virtual void iPodLibraryChanged() {}
    virtual void startMusic(bool) {}
};

struct ReadBufferRange
{
    uint32_t location = 0;
    uint32_t length = 0;
};

class CMusicPlayer
{
public:
    static constexpr const char* kSongName = "vovazari_dov";
    static constexpr const char* kSongType = "mp3";

    struct Setup
    {
        SoundDevice* device = nullptr;   // the sound kit's device (none: players keep time by Update)
        std::string songPath;            // the bundle's "vovazari_dov.mp3" ("" when the bundle has none)
        std::string libraryFolder;       // --music; "" or no songs: the built-in song
        CFFTManager* analyser = nullptr; // the analyser (none: the shared one)
        std::function<double()> clock;   // seconds (none: the monotonic clock)
    };

    explicit CMusicPlayer(Setup setup);
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    void setDelegate(CMusicPlayerDelegate* delegate) { m_Delegate = delegate; }

    // Audio session.
    void setCategoryMediaPlayback() { m_Category = "medi"; }
    void setCategoryAmbient() { m_Category = "ambi"; }
    void setupCategory();
    const std::string& category() const { return m_Category; }

    bool isAudioPlaying() const;
    bool cantGetAssetURL() const { return m_CantGetAssetURL; }
    uint64_t persistentID() const { return m_PersistentID; }
    bool isLibraryChangedBusy() const { return m_IsLibraryChangedBusy; }
    int32_t playerType() const { return m_PlayerType; }

    // Transport.
    void playOrPauseMusic();
    void playMusic();
    void stopMusic();
    void rewindMusic();
    void fastForwardMusic();
    void setQueueWithItemCollection(std::vector<std::shared_ptr<MediaItem>> items);
    bool checkNowPlayingItem();
    void setPlayOrPauseButton(bool playing);

    // Notifications.
    void handle_NowPlayingItemChanged();
    void handle_PlaybackStateChanged();
    void handle_iPodLibraryChanged();
    void handle_applicationWillEnterForeground() {}
    void handle_applicationDidBecomeActive();
    void audioPlayerDidFinishPlaying(bool successfully);
    void updatePlayer();

    // The reader.
    void startFFT();
    void startFFTCore();
    void resetState();
    void openItem();
    void closeItem();
    void seekItem();
    // The spectrum into *spectrum and its size in bytes, or 0 (spectrum untouched).
    int32_t readItem(float** spectrum);

    // Fires due timers, feeds the players, reports the end of the built-in song. deltaSeconds is the
    // frame's time (the players' clock without a device).
    void Update(double deltaSeconds);
    // Waits for a running preparation (tests, shut-down).
    void WaitForPreparation();

    // State for tests and the run's summary.
    bool isReadyAssetReader() const { return m_IsReadyAssetReader; }
    bool isPrepare() const { return m_IsPrepare; }
    bool isEndOfReadBuffer() const { return m_IsEndOfReadBuffer; }
    ReadBufferRange readBufferRange() const { return m_ReadBufferRange; }
    int32_t sampleBufferPosition() const { return m_SampleBufferPosition; }
    // The time readItem reads: the active player's time in seconds.
    double activePlayerTime() const;
    // The built-in song's length once it has played to its end (its player is then gone and the
    // active time reads 0); 0 before.
    double songLengthPlayedToEnd() const { return m_SongLengthPlayedToEnd; }
    SongPlayer* audioPlayer() const { return m_AudioPlayer.get(); }
    LibraryPlayer& musicPlayer() { return m_MusicPlayer; }
    MusicLibrary& library() { return m_Library; }
    int64_t spectraHandedOut() const { return m_SpectraHandedOut; }
    int64_t samplesDecoded() const { return m_SamplesDecoded; }
    // Frames of one sample buffer of the reader (8,192; tests make it larger than the wave buffer).
    void setSampleBufferFrames(size_t frames) { m_SampleBufferFrames = frames; }
    bool hasPendingFFTTimer() const { return m_StartFFTTimer >= 0.0; }

private:
    double Now() const;
    void startMusic();
    void playActive();

    Setup m_Setup;
    CFFTManager* m_Analyser;
    CMusicPlayerDelegate* m_Delegate = nullptr;
    MusicLibrary m_Library;
    LibraryPlayer m_MusicPlayer;
    std::unique_ptr<SongPlayer> m_AudioPlayer;
    double m_SongLengthPlayedToEnd = 0.0;
    std::shared_ptr<MediaItem> m_FirstItem;
    std::shared_ptr<MediaItem> m_LastItem;
    std::string m_Category;
    int32_t m_PlayerType = 1;

    // The reader's state (see readItem).
    std::atomic<bool> m_IsEndOfReadBuffer{false};
    ReadBufferRange m_ReadBufferRange;
    int32_t m_SampleBufferPosition = 0;
    int32_t m_SamplesLastCurrent = 0;
    std::atomic<bool> m_IsReadyAssetReader{false};
    std::atomic<bool> m_IsPrepare{false};
    bool m_CantGetAssetURL = false;
    bool m_IsLibraryChangedBusy = false;
    uint64_t m_PersistentID = 0;
    std::unique_ptr<AudioReader> m_AssetReader;
    std::future<void> m_Preparation;
    double m_SeekTime = 0.0;
    std::vector<float> m_SampleBuffer;
    size_t m_SampleBufferFrames = 8192;

    double m_StartFFTTimer = -1.0;     // when the pending preparation starts (-1: none)
    double m_UpdatePlayerTimer = -1.0; // when the library-change pause ends (-1: none)
    int64_t m_SpectraHandedOut = 0;
    int64_t m_SamplesDecoded = 0;
};
