/*
 * Plays the songs of a music library or, when that is empty, one built-in song, and supplies a
 * spectrum that follows the playback. Update pumps the players and runs two delayed jobs:
 * preparing the reader and rescanning the library. A change of song starts the first delay, after
 * which a worker thread opens a separate decoder for the song and seeks it to the player's time.
 * From then on readItem tracks that time, passes decoded samples to the analyser and hands out its
 * spectrum. While the worker replaces the decoder, m_IsReadyAssetReader is false and readItem
 * returns 0.
 */
#include "App/Main/MusicPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "App/Main/FFTManager.h"
#include "Platform/Media/AudioReader.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
constexpr double kMusicStartFFTDelay = 0.3;
constexpr double kMusicLibraryChangeDelay = 3.0;
constexpr double kMusicRewindThreshold = 3.0;
// The leads of the reader: the single-precision 0.01 and 0.02, widened.
constexpr double kMusicSongLead = static_cast<double>(0.01f);
// The float is slightly below 0.02, which shows after truncation: at time 0 the lead times 22050
// is just under 441 and gives 440 frames.
constexpr double kMusicLibraryLead = static_cast<double>(0.02f);
constexpr double kMusicReaderRate = 22050.0;

double MusicMonotonicSeconds()
{
    // A steady clock is not moved by changes to the system time, so the delays measured with it
    // keep their length.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

CMusicPlayer::CMusicPlayer(Setup setup)
    : m_Setup(std::move(setup)), m_Analyser(m_Setup.analyser != nullptr ? m_Setup.analyser : &CFFTManager::sharedInstance()),
      m_Library(m_Setup.libraryFolder), m_MusicPlayer(m_Setup.device)
{
    m_MusicPlayer.onNowPlayingItemChanged = [this] { handle_NowPlayingItemChanged(); };
    m_MusicPlayer.onPlaybackStateChanged = [this] { handle_PlaybackStateChanged(); };
    handle_NowPlayingItemChanged();
    resetState();
    // Set after the handler above, whose startMusic clears it. A song already current at
    // construction is thus remembered, and the next startMusic does not announce it.
    m_FirstItem = m_MusicPlayer.nowPlayingItem();
    // Type 0 plays the library, type 1 the built-in song; the other methods branch on this.
    m_PlayerType = m_Library.songsQuery().empty() ? 1 : 0;
}

CMusicPlayer::~CMusicPlayer()
{
    // The worker uses this object's members, so it must end before they are destroyed.
    WaitForPreparation();
    m_MusicPlayer.onNowPlayingItemChanged = nullptr;
    m_MusicPlayer.onPlaybackStateChanged = nullptr;
}

double CMusicPlayer::Now() const { return m_Setup.clock ? m_Setup.clock() : MusicMonotonicSeconds(); }

void CMusicPlayer::WaitForPreparation()
{
    if (m_Preparation.valid())
        m_Preparation.wait();
}

void CMusicPlayer::setupCategory()
{
    if (m_PlayerType != 0)
        setCategoryMediaPlayback();
    else
        setCategoryAmbient();
}

bool CMusicPlayer::isAudioPlaying() const
{
    if (m_PlayerType != 0)
        return m_AudioPlayer != nullptr && m_AudioPlayer->isPlaying();
    // The library's songs are the only other audio of this system.
    return m_MusicPlayer.playbackState() != LibraryPlayer::kStopped && m_MusicPlayer.playbackState() == LibraryPlayer::kPlaying;
}

double CMusicPlayer::activePlayerTime() const
{
    if (m_PlayerType != 0)
        return m_AudioPlayer != nullptr ? m_AudioPlayer->currentTime() : 0.0;
    return m_MusicPlayer.currentPlaybackTime();
}

void CMusicPlayer::playActive()
{
    if (m_PlayerType != 0)
    {
        if (m_AudioPlayer != nullptr)
            m_AudioPlayer->play();
        return;
    }
    m_MusicPlayer.play();
    // checkNowPlayingItem sets mode 2 before it queues the whole library; the mode becomes 0 only
    // once playback has been requested.
    m_MusicPlayer.setShuffleMode(0);
}

void CMusicPlayer::playOrPauseMusic()
{
    if (!checkNowPlayingItem())
        return;
    // Read once before anything changes, because both the action and the button depend on the
    // earlier state.
    const bool playing = isAudioPlaying();
    if (playing)
    {
        if (m_PlayerType != 0)
            m_AudioPlayer->pause();
        else
            m_MusicPlayer.pause();
        ORVEL_LOG("Pause");
    }
    else
        playActive();
    setPlayOrPauseButton(!playing);
}

void CMusicPlayer::playMusic()
{
    if (!checkNowPlayingItem())
        return;
    playActive();
    setPlayOrPauseButton(true);
}

void CMusicPlayer::stopMusic() { m_MusicPlayer.stop(); }

void CMusicPlayer::rewindMusic()
{
    // Skips are ignored during a preparation, when openItem may be reading the now-playing item on
    // the worker thread.
    if (m_IsPrepare)
        return;
    // At 2.5 seconds this goes to the previous song; from 3.0 on it restarts the current one.
    if (m_MusicPlayer.currentPlaybackTime() < kMusicRewindThreshold)
    {
        m_MusicPlayer.skipToPreviousItem();
        return;
    }
    m_MusicPlayer.skipToBeginning();
    // The song stays the same on a restart, so the work of handle_NowPlayingItemChanged is
    // requested here directly.
    startFFT();
    startMusic();
}

void CMusicPlayer::fastForwardMusic()
{
    if (!m_IsPrepare)
        m_MusicPlayer.skipToNextItem();
}

void CMusicPlayer::setQueueWithItemCollection(std::vector<std::shared_ptr<MediaItem>> items)
{
    if (m_PlayerType == 1)
        return;
    m_MusicPlayer.setQueueWithItemCollection(std::move(items));
    m_MusicPlayer.play();
    setPlayOrPauseButton(true);
    startFFT();
}

// Makes sure there is something to play, creating the built-in song's player or queueing the
// library on first need. False means the caller must do nothing: a library change is pending, or
// there is no song.
bool CMusicPlayer::checkNowPlayingItem()
{
    if (m_IsLibraryChangedBusy)
        return false;
    if (m_PlayerType != 0)
    {
        if (m_AudioPlayer != nullptr)
            return true;
        if (m_Setup.songPath.empty())
            return false;
        m_AudioPlayer = std::make_unique<SongPlayer>(m_Setup.device, m_Setup.songPath);
        if (!m_AudioPlayer->IsLoaded())
            ORVEL_WARNING("The built-in song cannot be played: %s", m_AudioPlayer->GetLoadError().c_str());
        startFFT();
        startMusic();
        return true;
    }
    if (m_MusicPlayer.nowPlayingItem() != nullptr)
        return true;
    const auto& songs = m_Library.songsQuery();
    if (songs.empty())
        return false;
    m_MusicPlayer.setShuffleMode(2);
    m_MusicPlayer.setQueueWithItemCollection(songs);
    return true;
}

void CMusicPlayer::setPlayOrPauseButton(bool playing)
{
    if (m_Delegate != nullptr)
        m_Delegate->changePlaybackState(playing ? 1 : 0);
}

void CMusicPlayer::handle_NowPlayingItemChanged()
{
    if (m_Delegate != nullptr)
        m_Delegate->setInformationViewWithItem(m_MusicPlayer.nowPlayingItem().get());
    startFFT();
    startMusic();
}

void CMusicPlayer::startMusic()
{
    const std::shared_ptr<MediaItem> now = m_MusicPlayer.nowPlayingItem();
    // With song A current at construction, the first call is silent and the move to B is announced
    // with true. With none at construction, the first song is announced with false, since
    // m_LastItem is still null.
    if (m_Delegate != nullptr && now != nullptr && m_FirstItem == nullptr)
        m_Delegate->startMusic(m_LastItem != nullptr);
    m_FirstItem = nullptr;
    m_LastItem = now;
}

void CMusicPlayer::handle_PlaybackStateChanged()
{
    if (m_MusicPlayer.playbackState() == LibraryPlayer::kStopped)
        setPlayOrPauseButton(false);
}

void CMusicPlayer::handle_iPodLibraryChanged()
{
    ORVEL_LOG("handle_iPodLibraryChanged");
    if (m_PlayerType != 0)
    {
        if (m_AudioPlayer != nullptr)
            m_AudioPlayer->stop();
        m_AudioPlayer.reset();
    }
    else
        m_MusicPlayer.stop();
    setPlayOrPauseButton(false);
    // Blocks playback through checkNowPlayingItem until updatePlayer has rescanned. A further
    // change within the 3 seconds restarts the wait.
    m_IsLibraryChangedBusy = true;
    m_UpdatePlayerTimer = Now() + kMusicLibraryChangeDelay;
    if (m_Delegate != nullptr)
        m_Delegate->iPodLibraryChanged();
}

void CMusicPlayer::updatePlayer()
{
    m_Library.Rescan();
    // The type depends on the rescan above, and setupCategory below depends on the type.
    m_PlayerType = m_Library.songsQuery().empty() ? 1 : 0;
    setupCategory();
    m_IsLibraryChangedBusy = false;
    ORVEL_LOG("updatePlayer");
}

void CMusicPlayer::handle_applicationDidBecomeActive()
{
    setPlayOrPauseButton(isAudioPlaying());
    startFFT();
}

void CMusicPlayer::audioPlayerDidFinishPlaying(bool)
{
    setPlayOrPauseButton(false);
    // The length must be taken before the reset destroys the player. The next play request then
    // creates a new one.
    if (m_AudioPlayer != nullptr)
        m_SongLengthPlayedToEnd = m_AudioPlayer->duration();
    m_AudioPlayer.reset();
}

// Moves the deadline instead of queueing: calls at 10.0 and 10.2 seconds lead to one preparation,
// in the first Update from 10.5 on.
void CMusicPlayer::startFFT() { m_StartFFTTimer = Now() + kMusicStartFFTDelay; }

void CMusicPlayer::startFFTCore()
{
    if (m_IsPrepare)
        return;
    // m_IsPrepare turns false just before the worker returns, so the previous task may still be
    // ending.
    WaitForPreparation();
    m_IsPrepare = true;
    // Cleared before the worker starts, so readItem stays away from m_AssetReader while it is
    // replaced.
    m_IsReadyAssetReader = false;
    // With nothing to open, the worker still closes the old reader.
    const bool open = (m_PlayerType == 0 && m_MusicPlayer.nowPlayingItem() != nullptr) || (m_PlayerType != 0 && m_AudioPlayer != nullptr);
    // The player's time is taken here, on the main thread, where the players change.
    m_SeekTime = activePlayerTime();
    m_Preparation = std::async(std::launch::async, [this, open] {
        closeItem();
        if (open)
        {
            openItem();
            seekItem();
        }
        m_IsPrepare = false;
    });
}

void CMusicPlayer::resetState()
{
    m_IsEndOfReadBuffer = false;
    // An empty range contains no position, so the next new block makes readItem decode afresh.
    m_ReadBufferRange = {};
    m_SampleBufferPosition = 0;
    m_SamplesLastCurrent = 0;
}

void CMusicPlayer::openItem()
{
    resetState();
    std::string location;
    if (m_PlayerType != 0)
    {
        if (m_Setup.songPath.empty())
            return;
        location = m_Setup.songPath;
    }
    else
    {
        const std::shared_ptr<MediaItem> item = m_MusicPlayer.nowPlayingItem();
        if (item == nullptr)
            return;
        if (item->assetURL.empty())
        {
            // No reader is opened for a song without an address; its ID and the flag are kept,
            // seekItem returns early and readItem gives 0.
            m_PersistentID = item->persistentID;
            m_CantGetAssetURL = true;
            return;
        }
        location = item->assetURL;
    }
    m_CantGetAssetURL = false;
    std::string error;
    m_AssetReader = AudioReader::Open(location, error, static_cast<int>(kMusicReaderRate), 1);
    if (m_AssetReader == nullptr)
        ORVEL_WARNING("The music reader cannot read the song: %s", error.c_str());
}

void CMusicPlayer::closeItem()
{
    m_AssetReader.reset();
    resetState();
}

void CMusicPlayer::seekItem()
{
    if (m_AssetReader == nullptr)
        return;
    // The active player's time (the library player's only for the library), as the preparation
    // began.
    const double t = m_SeekTime;
    const int64_t frames = static_cast<int64_t>((t + kMusicLibraryLead) * kMusicReaderRate);
    // Positions are in bytes, with one 4-byte float per frame.
    const int64_t bytes = frames * 4;
    const int64_t block = m_Analyser->waveBufferBlockSize();
    // Rounds down to a block boundary, so that block indexes in the buffer line up with those of
    // the song. At 10 seconds, 220940 frames are 883760 bytes; with blocks of, say, 4096 bytes the
    // start is 880640, or frame 220160.
    const int64_t start = bytes - bytes % block;
    m_SampleBufferPosition = static_cast<int32_t>(start);
    if (m_AssetReader->Seek(start / 4))
    {
        m_IsReadyAssetReader = true;
        // The reader is already usable during this pause, but m_IsPrepare stays true, so skips are
        // refused for 16 ms more.
        std::this_thread::sleep_for(std::chrono::microseconds(16000));
    }
}

// Returns the number of spectrum values and points spectrum at the analyser's own buffer, or
// returns 0 and leaves the pointer untouched. Within one block, repeated calls hand out the
// spectrum already computed.
int32_t CMusicPlayer::readItem(float** spectrum)
{
    if (!m_IsReadyAssetReader || m_AssetReader == nullptr || m_IsEndOfReadBuffer || !m_Analyser->isUsable())
        return 0;
    const double t = activePlayerTime();
    const double lead = m_PlayerType != 0 ? kMusicSongLead : kMusicLibraryLead;
    const int64_t frames = static_cast<int64_t>((t + lead) * kMusicReaderRate);
    const int64_t wide = frames * 4;
    // Byte positions are kept in 32 bits, which at 88200 bytes a second lasts for about 24347
    // seconds of a song.
    if (wide < 0 || wide > INT32_MAX)
        return 0;
    const int32_t pos = static_cast<int32_t>(wide);
    const int32_t block = static_cast<int32_t>(m_Analyser->waveBufferBlockSize());
    // Compares block numbers, so with 4096-byte blocks a step from 3000 to 5000 computes a
    // spectrum and one from 5000 to 6000 does not. Only forward steps count; after a jump back, a
    // new preparation has to reset m_SamplesLastCurrent.
    if (m_SamplesLastCurrent / block < pos / block)
    {
        m_SamplesLastCurrent = pos;
        const uint32_t upos = static_cast<uint32_t>(pos);
        if (!(upos >= m_ReadBufferRange.location && upos < m_ReadBufferRange.location + m_ReadBufferRange.length))
        {
            if (!m_AssetReader->ReadFrames(m_SampleBuffer, m_SampleBufferFrames))
            {
                m_IsEndOfReadBuffer = true;
                ORVEL_LOG("End of Music");
                return 0;
            }
            const size_t total = m_SampleBuffer.size() * sizeof(float);
            // Never beyond the wave buffer: the range says the bytes that are in it.
            const size_t copied = std::min<size_t>(total, CFFTManager::waveBufferMaxSize()) & ~size_t(3);
            std::memcpy(m_Analyser->waveBuffer(), m_SampleBuffer.data(), copied);
            m_SamplesDecoded += static_cast<int64_t>(m_SampleBuffer.size());
            m_ReadBufferRange = {static_cast<uint32_t>(m_SampleBufferPosition), static_cast<uint32_t>(copied)};
            // Advances by everything decoded, not just what was copied, because the reader has
            // moved past all of it.
            m_SampleBufferPosition += static_cast<int32_t>(total);
        }
        // One call reads at most one chunk; if the position lies beyond that too, a later block
        // reads the next.
        if (!(upos >= m_ReadBufferRange.location && upos < m_ReadBufferRange.location + m_ReadBufferRange.length))
            return 0;
        // The index counts from the start of the buffer: byte 885000 in a range from 880640 is
        // 4360 bytes in, which is block 1 of 4096 bytes.
        m_Analyser->setWaveBufferIndex(static_cast<int32_t>((upos - m_ReadBufferRange.location) / static_cast<uint32_t>(block)));
        m_Analyser->computeFFT();
    }
    *spectrum = m_Analyser->spectrumBuffer();
    ++m_SpectraHandedOut;
    return static_cast<int32_t>(m_Analyser->spectrumBufferSize());
}

void CMusicPlayer::Update(double deltaSeconds)
{
    const double now = Now();
    if (m_StartFFTTimer >= 0.0 && now >= m_StartFFTTimer)
    {
        // A negative time marks an idle timer, so each deadline fires once.
        m_StartFFTTimer = -1.0;
        startFFTCore();
    }
    if (m_UpdatePlayerTimer >= 0.0 && now >= m_UpdatePlayerTimer)
    {
        m_UpdatePlayerTimer = -1.0;
        updatePlayer();
    }
    // The timers were checked above, so one set while the players are pumped is acted on by a
    // later Update.
    m_MusicPlayer.Pump(deltaSeconds);
    // The end is handled after Pump has returned, because the handler destroys the player.
    if (m_AudioPlayer != nullptr && m_AudioPlayer->Pump(deltaSeconds))
        audioPlayerDidFinishPlaying(true);
}
