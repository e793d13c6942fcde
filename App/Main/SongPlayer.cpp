/*
 * Decodes song files into a sound stream and plays a queue of library items one after the other.
 * MusicLibrary turns a folder into MediaItems; LibraryPlayer keeps an index into its queue and one
 * SongPlayer for the item there, rebuilt on each index change. Both Pump methods drive playback:
 * the song's refills the stream, updates its time and reports the end, and the library player's
 * answers that report by moving the index. The play state lives twice, in SongPlayer's m_Playing
 * and LibraryPlayer's m_State, and the second survives the end of a song so that the next one
 * starts by itself.
 */
#include "App/Main/SongPlayer.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "Platform/Media/AudioReader.h"
#include "Platform/Sound/SoundDevice.h"

namespace
{
// Decoded ahead of the stream's position: enough for several frames of any rate.
constexpr int64_t kSongQueueAheadFrames = SongPlayer::kRate / 2;
// About 93 ms at 44,100 Hz; with full chunks an empty queue takes six of them to pass the 22,050
// frames wanted ahead.
constexpr size_t kSongChunkFrames = 4096;

uint64_t SongPersistentID(const std::string& path)
{
    // FNV-1a of the path: stable across runs for one library.
    uint64_t hash = 1469598103934665603ull;
    // The bytes are taken as unsigned so that a non-ASCII path character does not sign-extend into
    // the upper bits of the hash.
    for (unsigned char c : path)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}
} // namespace

SongPlayer::SongPlayer(SoundDevice* device, const std::string& path) : m_Device(device), m_Path(path)
{
    m_Reader = AudioReader::Open(path, m_LoadError, kRate, 2);
    if (m_Reader == nullptr)
        return;
    m_Duration = m_Reader->File().DurationSeconds();
    // m_Stream stays 0 without an open device, and 0 is what the other methods take as "keep time
    // by the clock".
    if (m_Device != nullptr && m_Device->IsOpen())
        m_Stream = m_Device->CreateStream();
}

SongPlayer::~SongPlayer()
{
    if (m_Stream != 0 && m_Device != nullptr)
        m_Device->DeleteStream(m_Stream);
}

void SongPlayer::Fill()
{
    // A stream is created only after the reader opened, so this test also covers a null m_Reader
    // below.
    if (m_Stream == 0)
        return;
    // The queue is measured before the read, since a chunk once read has left the reader and must
    // be queued. Samples are interleaved stereo, hence half their number in frames.
    while (m_Device->GetStreamQueuedFrames(m_Stream) < kSongQueueAheadFrames && m_Reader->ReadFrames(m_Samples, kSongChunkFrames))
        m_Device->QueueStream(m_Stream, m_Samples.data(), m_Samples.size() / 2, 2, kRate);
}

void SongPlayer::play()
{
    if (m_Reader == nullptr || m_Playing)
        return;
    m_Playing = true;
    // Queued before the stream starts, so that it has samples from its first frame.
    Fill();
    if (m_Stream != 0)
        m_Device->PlayStream(m_Stream);
}

void SongPlayer::pause()
{
    if (!m_Playing)
        return;
    m_Playing = false;
    if (m_Stream != 0)
        m_Device->PauseStream(m_Stream);
}

void SongPlayer::stop()
{
    // Cleared first, or setCurrentTime would refill the stream and start it again.
    m_Playing = false;
    setCurrentTime(0.0);
}

void SongPlayer::setCurrentTime(double seconds)
{
    if (m_Reader == nullptr)
        return;
    const int64_t frame = std::max<int64_t>(static_cast<int64_t>(seconds * kRate), 0);
    // The stream has to count from zero again after this, because Pump adds its frame to
    // m_StartFrame.
    if (m_Stream != 0)
        m_Device->StopStream(m_Stream);
    m_Reader->Seek(frame);
    m_StartFrame = frame;
    m_Frame = frame;
    m_ClockFrames = 0.0;
    if (m_Playing)
    {
        Fill();
        if (m_Stream != 0)
            m_Device->PlayStream(m_Stream);
    }
}

bool SongPlayer::Pump(double deltaSeconds)
{
    if (m_Reader == nullptr || !m_Playing)
        return false;
    if (m_Stream != 0)
    {
        Fill();
        // After a seek to 10 s m_StartFrame is 441,000; with 22,050 frames played since, the song
        // is at 463,050, or 10.5 s.
        m_Frame = m_StartFrame + m_Device->GetStreamFrame(m_Stream);
        // The reader ends well before the sound does, so the song is over only when the queue has
        // drained too.
        if (!m_Reader->AtEnd() || m_Device->GetStreamQueuedFrames(m_Stream) > 0)
            return false;
    }
    else
    {
        // Kept as a double so that fractions add up: a 1/144 s frame is 306.25 song frames, and
        // truncating each would lose time.
        m_ClockFrames += std::max(deltaSeconds, 0.0) * kRate;
        m_Frame = m_StartFrame + static_cast<int64_t>(m_ClockFrames);
        // A song of unknown length (0) never ends by the clock.
        if (m_Duration <= 0.0 || currentTime() < m_Duration)
            return false;
    }
    m_Playing = false;
    if (m_Stream != 0)
        m_Device->StopStream(m_Stream);
    return true;
}

void MusicLibrary::Rescan()
{
    m_Songs.clear();
    if (m_Folder.empty())
        return;
    // With an error code, a folder that cannot be opened gives an empty listing instead of an
    // exception.
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder, error))
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the song list the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
    {
        std::string reason;
        const std::unique_ptr<MediaFile> media = MediaFile::Open(file.string(), reason);
        if (media == nullptr || media->BestStream(MediaFile::StreamKind::Audio) < 0)
            continue;
        auto item = std::make_shared<MediaItem>();
        item->path = file.string();
        item->title = media->Metadata("title");
        if (item->title.empty())
            item->title = file.stem().string();
        item->artist = media->Metadata("artist");
        item->genre = media->Metadata("genre");
        item->persistentID = SongPersistentID(item->path);
        item->assetURL = access(item->path.c_str(), R_OK) == 0 ? item->path : std::string();
        m_Songs.push_back(std::move(item));
    }
}

void LibraryPlayer::setQueueWithItemCollection(std::vector<std::shared_ptr<MediaItem>> items)
{
    m_Queue = std::move(items);
    SetIndex(0);
}

std::shared_ptr<MediaItem> LibraryPlayer::nowPlayingItem() const
{
    // m_Index may equal the queue's size, the place after the last song, where there is no item.
    return m_Index < m_Queue.size() ? m_Queue[m_Index] : nullptr;
}

void LibraryPlayer::SetIndex(size_t index)
{
    // Read before anything changes: a song started by a skip or a new queue plays on only if the
    // player was playing.
    const bool playing = m_State == kPlaying;
    m_Index = index;
    m_Song.reset();
    if (m_Index < m_Queue.size() && !m_Queue[m_Index]->assetURL.empty())
        m_Song = std::make_unique<SongPlayer>(m_Device, m_Queue[m_Index]->assetURL);
    if (m_Index >= m_Queue.size())
        SetState(kStopped);
    else if (playing && m_Song != nullptr)
        m_Song->play();
    if (onNowPlayingItemChanged)
        onNowPlayingItemChanged();
}

void LibraryPlayer::SetState(PlaybackState state)
{
    if (m_State == state)
        return;
    m_State = state;
    if (onPlaybackStateChanged)
        onPlaybackStateChanged();
}

void LibraryPlayer::play()
{
    if (nowPlayingItem() == nullptr)
        return;
    if (m_Song != nullptr)
        m_Song->play();
    // Set even when the item has no SongPlayer; Pump needs this state to pass over it.
    SetState(kPlaying);
}

void LibraryPlayer::pause()
{
    if (m_Song != nullptr)
        m_Song->pause();
    if (m_State == kPlaying)
        SetState(kPaused);
}

void LibraryPlayer::stop()
{
    if (m_Song != nullptr)
        m_Song->stop();
    SetState(kStopped);
}

void LibraryPlayer::skipToNextItem()
{
    if (m_Index < m_Queue.size())
        SetIndex(m_Index + 1);
}

void LibraryPlayer::skipToPreviousItem()
{
    // From the place after the last of three songs (3) this goes to 2, the last one; from 0 it
    // starts the first again.
    if (!m_Queue.empty())
        SetIndex(m_Index > 0 && m_Index <= m_Queue.size() ? m_Index - 1 : 0);
}

void LibraryPlayer::skipToBeginning()
{
    if (m_Song != nullptr)
        m_Song->setCurrentTime(0.0);
}

void LibraryPlayer::Pump(double deltaSeconds)
{
    if (m_Song != nullptr && m_Song->Pump(deltaSeconds))
    {
        // The song ended: by the repeat mode the same song, the next one of the queue, or the
        // first one after the last.
        if (m_RepeatMode == kRepeatOne)
        {
            // stop() rewinds the reader, which is at its end; m_State is untouched, so no
            // notification goes out.
            m_Song->stop();
            m_Song->play();
            return;
        }
        const bool wraps = m_RepeatMode == kRepeatAll;
        if (wraps && m_Index + 1 >= m_Queue.size() && !m_Queue.empty())
            SetIndex(0);
        else
            skipToNextItem();
    }
    else if (m_State == kPlaying && m_Song == nullptr && nowPlayingItem() != nullptr)
        skipToNextItem(); // an item that cannot be decoded is passed over
}
