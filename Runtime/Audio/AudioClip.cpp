/*
 * Holds a sound as interleaved float samples, filled by decoding stored or downloaded bytes, by
 * taking over ready samples, or from a caller's callbacks. The decoding paths meet in LoadSound,
 * which empties the clip, picks the bytes and hands them to Decode. A download is decoded only
 * when complete, so IsReadyToPlay tries again until the samples are there. Changes to the samples
 * raise m_DataVersion, and the audio manager is told to forget the clip before its samples are
 * dropped.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaFile.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// FFmpeg's reader of a sound type; "" probes the bytes.
const char* AudioClipFormatName(int type)
{
    switch (type)
    {
    case kAudioTypeMPEG: return "mp3";
    case kAudioTypeOggVorbis: return "ogg";
    case kAudioTypeWAV: return "wav";
    case kAudioTypeIT:
    case kAudioTypeMOD:
    case kAudioTypeS3M:
    case kAudioTypeXM: return "libopenmpt";
    default: return "";
    }
}

// The bits of a stored sample format (1-5); 0 for none.
int AudioClipFormatBits(int format)
{
    switch (format)
    {
    case 1: return 8;
    case 2: return 16;
    case 3: return 24;
    case 4:
    case 5: return 32;
    default: return 0;
    }
}

std::string AudioClipLower(std::string text)
{
    // tolower is undefined for negative values other than EOF, so a char above 127 must pass
    // through unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a file name or URL (without query or fragment), or "".
std::string AudioClipExtension(const std::string& name)
{
    // The query goes first, as it may hold dots and slashes of its own: "a/song.wav?v=1.2" gives
    // "wav". A dot before the last slash belongs to a folder, so "a.b/song" gives "".
    std::string path = name.substr(0, name.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}
} // namespace

int GetAudioTypeFromExtension(const std::string& extension)
{
    const std::string ext = AudioClipLower(extension);
    if (ext == "ogg")
        return kAudioTypeOggVorbis;
    if (ext == "mp2" || ext == "mp3")
        return kAudioTypeMPEG;
    if (ext == "wav")
        return kAudioTypeWAV;
    if (ext == "it")
        return kAudioTypeIT;
    if (ext == "xm")
        return kAudioTypeXM;
    if (ext == "s3m")
        return kAudioTypeS3M;
    if (ext == "mod")
        return kAudioTypeMOD;
    return kAudioTypeUnknown;
}

bool IsTrackerAudioType(int type)
{
    return type == kAudioTypeIT || type == kAudioTypeMOD || type == kAudioTypeS3M || type == kAudioTypeXM;
}

bool IsAudioFormatSupported(const std::string& fileName)
{
    // Ogg Vorbis is a known type but counts as unsupported here, in line with InitFromStream,
    // which refuses it. Decode itself has a reader name for it.
    const int type = GetAudioTypeFromExtension(AudioClipExtension(fileName));
    return type != kAudioTypeUnknown && type != kAudioTypeOggVorbis;
}

// ---- AudioDownloadReader -------------------------------------------------------------------------

int AudioDownloadReader::Open(AudioDownloadStream* stream)
{
    if (stream == nullptr)
        return kSoundInvalidParam;
    stream->Lock();
    const size_t received = stream->GetBytesReceived();
    const float progress = stream->GetProgress();
    stream->Unlock();
    if (received == 0)
        return kSoundNotReady;
    // No reference is taken, so the stream must stay alive while the reader is in use. The full
    // size is estimated from the progress: 1000 bytes at 0.25 give 4000, and a progress above 1
    // counts as 1.
    m_Stream = stream;
    m_Position = 0;
    // A progress of 0 (or less) says nothing of the size: unknown.
    m_FileSize = progress > 0.0f && std::isfinite(progress) ? static_cast<size_t>(static_cast<double>(received) / std::min(progress, 1.0f)) : 0;
    return kSoundOK;
}

int AudioDownloadReader::Read(void* buffer, size_t size, size_t& read)
{
    read = 0;
    if (m_Stream == nullptr || buffer == nullptr)
        return kSoundInvalidParam;
    m_Stream->Lock();
    const size_t received = m_Stream->GetBytesReceived();
    if (received < m_Position)
    {
        m_Stream->Unlock();
        return kSoundNotReady;
    }
    // A short read still delivers what is there. With 100 bytes received, position 80 and size 50,
    // it copies 20, moves to 100 and returns kSoundFileEOF. The copy stays under the lock so that
    // count and bytes belong together.
    read = std::min(received - m_Position, size);
    if (read > 0)
        std::memcpy(buffer, m_Stream->GetBytes() + m_Position, read);
    m_Stream->Unlock();
    m_Position += read;
    return read < size ? kSoundFileEOF : kSoundOK;
}

int AudioDownloadReader::Seek(size_t position)
{
    if (m_Stream == nullptr)
        return kSoundInvalidParam;
    m_Stream->Lock();
    const size_t received = m_Stream->GetBytesReceived();
    m_Stream->Unlock();
    // Only bytes already received can be reached; the position just past the last one is allowed.
    // An estimated size of 0 means unknown and is not tested.
    if (position > received || (m_FileSize != 0 && position > m_FileSize))
        return kSoundSeekFailed;
    m_Position = position;
    return kSoundOK;
}

// ---- AudioClip -----------------------------------------------------------------------------------

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

AudioClip::~AudioClip()
{
    GetAudioManager().ForgetClip(*this);
    DropDownload();
}

// The order and names of the fields are the stored format, so they must not change freely.
// m_LoadType is stored under the name "m_Stream", while the member m_Stream is not stored at all.
// Channels, rate and sample count are missing here because Decode finds them again. The remap pass
// leaves early, as none of these fields is an object reference.
template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_3D, "m_3D");
    transfer.Transfer(m_UseHardware, "m_UseHardware");
    transfer.Align();
    transfer.Transfer(m_LoadType, "m_Stream");
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

template void AudioClip::Transfer(BinaryWriteTransfer&);
template void AudioClip::Transfer(BinaryReadTransfer&);
template void AudioClip::Transfer(PPtrRemapTransfer&);
template void AudioClip::Transfer(TypeTreeBuildTransfer&);

void AudioClip::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(AudioClip), &ProduceObjectOfClass<AudioClip>,
                              false);
}

void AudioClip::RegisterClassID() { RegisterClassCallbacks(kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr); }

void AudioClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A user clip has no stored bytes to decode, and LoadSound would begin by throwing its samples
    // away.
    if ((mode & 2) == 0 && !m_UserClip)
        LoadSound();
}

// The manager lets go of the clip before the samples are cleared. Download, stored bytes and
// format stay, so LoadSound can fill the clip again.
void AudioClip::ReleaseSound()
{
    GetAudioManager().ForgetClip(*this);
    m_Samples.clear();
    m_SampleCount = 0;
    m_Loaded = false;
    ++m_DataVersion;
}

void AudioClip::DropDownload()
{
    if (m_Download == nullptr)
        return;
    // The stream's pointer back to this clip is cleared before the reference taken in
    // InitFromStream is given up, since the stream may live on after the clip.
    m_Download->SetAudioClip(nullptr);
    m_Download->Release();
    m_Download = nullptr;
}

// Works on locals until decoding has succeeded, so a failed try leaves the members alone and
// LoadSound can try another type. A type or format already set is kept; only an unknown one is
// filled in.
bool AudioClip::Decode(const uint8_t* bytes, size_t size, int type)
{
    std::string error;
    std::unique_ptr<MediaFile> file = MediaFile::OpenMemory(bytes, size, AudioClipFormatName(type), GetName(), error);
    std::unique_ptr<AudioReader> reader = file != nullptr ? AudioReader::Open(std::move(file), error, 0, 0) : nullptr;
    if (reader == nullptr)
        return false;
    std::vector<float> samples, chunk;
    while (reader->Read(chunk))
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    const int channels = reader->Channels();
    // The limit of 2^28 frames is tested before the count is narrowed to int, so that the cast
    // cannot overflow.
    if (samples.empty() || channels <= 0 || samples.size() / static_cast<size_t>(channels) > static_cast<size_t>(1 << 28))
        return false;
    m_Samples = std::move(samples);
    m_Channels = channels;
    m_Frequency = reader->Rate();
    m_SampleCount = static_cast<int>(m_Samples.size() / static_cast<size_t>(channels));
    // Cuts off a partial last frame: 7 floats in 2 channels make 3 frames and leave 6 floats.
    m_Samples.resize(static_cast<size_t>(m_SampleCount) * channels);
    // The sample format the track gives when the stored one does not say.
    if (m_Format == 0)
    {
        const int bits = reader->SourceBits();
        m_Format = bits == 8 ? 1 : bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 5;
    }
    m_Bits = AudioClipFormatBits(m_Format);
    if (m_Type == kAudioTypeUnknown)
        m_Type = type;
    return true;
}

// While a download is attached it takes the place of m_AudioData. Its bytes are copied under the
// lock and decoded after it, so the stream is not held up meanwhile. An unfinished download or
// empty data returns false without noting an error.
bool AudioClip::LoadSound()
{
    ReleaseSound();
    const uint8_t* bytes = m_AudioData.data();
    size_t size = m_AudioData.size();
    std::vector<uint8_t> downloaded;
    if (m_Download != nullptr)
    {
        // A download is decoded once it is complete.
        m_Download->Lock();
        const bool done = m_Download->IsDone();
        if (done)
            downloaded.assign(m_Download->GetBytes(), m_Download->GetBytes() + m_Download->GetBytesReceived());
        m_Download->Unlock();
        if (!done)
            return false;
        bytes = downloaded.data();
        size = downloaded.size();
    }
    if (size == 0)
        return false;
    // Bytes in a bad format are tried once more as MPEG.
    if (!Decode(bytes, size, m_Type) && (m_Type == kAudioTypeMPEG || !Decode(bytes, size, kAudioTypeMPEG)))
    {
        GetAudioManager().NoteKitError(kSoundBadFormat);
        return false;
    }
    m_Loaded = true;
    ++m_DataVersion;
    GetAudioManager().NoteClipCreated();
    return true;
}

bool AudioClip::LoadFromMemory(const uint8_t* bytes, size_t size, bool is3D, bool useHardware, int loadType, int type, int format)
{
    m_3D = is3D;
    m_UseHardware = useHardware;
    m_LoadType = loadType;
    m_Type = type;
    m_Format = format;
    m_UserClip = false;
    // A null pointer counts as no bytes whatever size says, and LoadSound then returns false.
    m_AudioData.assign(bytes, bytes + (bytes != nullptr ? size : 0));
    return LoadSound();
}

// The checks come before anything is changed, so a refused stream leaves the clip as it was. True
// means the stream was accepted, not that samples exist: LoadSound does nothing useful until the
// download is complete, and IsReadyToPlay finishes the work.
bool AudioClip::InitFromStream(AudioDownloadStream* stream, bool streamed, int type)
{
    if (stream == nullptr)
        return false;
    const std::string url = stream->GetURL();
    const std::string extension = AudioClipLower(AudioClipExtension(url));
    if (type == kAudioTypeUnknown)
        type = GetAudioTypeFromExtension(extension);
    if (type == kAudioTypeUnknown)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Unable to determine the audio type from the URL (%s) . Please specify the type.", url.c_str());
        return false;
    }
    if (streamed && IsTrackerAudioType(type))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.");
        return false;
    }
    if (type == kAudioTypeOggVorbis)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Streaming of '%s' on this platform is not supported", extension.c_str());
        return false;
    }
    DropDownload();
    m_Download = stream;
    stream->Retain();
    stream->SetAudioClip(this);
    m_Type = type;
    m_Stream = false; // decoded whole once downloaded: the samples are there to read
    LoadSound();
    return true;
}

void AudioClip::InitWithSamples(std::vector<float> samples, int channels, int frequency)
{
    ReleaseSound();
    DropDownload();
    // Clamped before use as the divisor below, so the division cannot be by 0. The samples are
    // taken as they are; format 2 matters later, when SetData rounds to 16 bits.
    m_Channels = std::clamp(channels, 1, 8);
    m_Frequency = std::clamp(frequency, 1, 384000);
    m_Format = 2;
    m_Bits = 16;
    m_Samples = std::move(samples);
    m_SampleCount = static_cast<int>(m_Samples.size() / static_cast<size_t>(m_Channels));
    m_Samples.resize(static_cast<size_t>(m_SampleCount) * m_Channels);
    m_Loaded = true;
    m_UserClip = false;
    m_Stream = false;
    ++m_DataVersion;
}

bool AudioClip::IsReadyToPlay()
{
    if (m_Download == nullptr)
        return m_Loaded;
    if (!m_Loaded)
        LoadSound();
    return m_Loaded;
}

float AudioClip::GetLength() const
{
    // A user clip reports 0 even though it holds samples. The division is done in double because a
    // float cannot hold every frame count above 2^24.
    if (m_UserClip || m_Frequency <= 0 || m_Samples.empty())
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_SampleCount) / m_Frequency);
}

float AudioClip::Quantize(float value) const
{
    // As the format's bytes would hold it (truncated towards zero, clamped to its range).
    const auto fixed = [value](double scale) {
        // With format 1, 0.5 becomes 64/128 and stays 0.5, while 1.0 becomes 128, is clamped to
        // 127 and returns 0.9921875; −1 fits exactly. A NaN becomes 0. Formats outside 1 to 4
        // return the value unchanged.
        const double v = std::trunc(static_cast<double>(std::isnan(value) ? 0.0f : value) * scale);
        return static_cast<float>(std::clamp(v, -scale, scale - 1.0) / scale);
    };
    switch (m_Format)
    {
    case 1: return fixed(128.0);
    case 2: return fixed(32768.0);
    case 3: return fixed(8388608.0);
    case 4: return fixed(2147483648.0);
    default: return value;
    }
}

// Frames and offset count samples per channel, so buffer needs frames · m_Channels floats. A
// request past the end copies what there is and still returns false: offset 90 of 100 with 20
// frames copies 10 and leaves the rest of buffer alone.
bool AudioClip::GetData(float* buffer, int frames, int offset) const
{
    if (!m_Loaded)
        return false;
    if (m_Stream)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Cannot get data from streamed sample");
        return false;
    }
    if (offset < 0 || offset >= m_SampleCount)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "AudioClip.GetData failed; invalid offsetSamples");
        return false;
    }
    if (m_Channels <= 0 || frames <= 0 || buffer == nullptr)
        return true;
    const int copied = std::min(frames, m_SampleCount - offset);
    std::copy_n(m_Samples.begin() + static_cast<ptrdiff_t>(offset) * m_Channels, static_cast<size_t>(copied) * m_Channels, buffer);
    if (copied < frames)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Data longer than the AudioClip: %s. %i sample(s) copied", GetName(), copied);
        return false;
    }
    return true;
}

bool AudioClip::SetData(const float* buffer, int frames, int offset)
{
    if (!m_Loaded)
        return false;
    if (m_Stream)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Cannot set data on streamed sample");
        return false;
    }
    if (offset < 0 || offset >= m_SampleCount)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "AudioClip.SetData failed; invalid offsetSamples");
        return false;
    }
    if (m_Channels <= 0 || frames <= 0 || buffer == nullptr)
        return true;
    const int written = std::min(frames, m_SampleCount - offset);
    float* target = m_Samples.data() + static_cast<size_t>(offset) * m_Channels;
    for (size_t i = 0; i < static_cast<size_t>(written) * m_Channels; ++i)
        target[i] = Quantize(buffer[i]);
    // Raised for a partial write too, since the samples have changed even when the call returns
    // false below.
    ++m_DataVersion;
    if (written < frames)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Data too long to fit the audioclip: %s. %i sample(s) discarded", GetName(),
                             frames - written);
        return false;
    }
    return true;
}

// The old content is dropped before the arguments are checked, so a refused call leaves an empty
// clip that is not loaded. At the limits, 2^26 frames of 8 channels make 2^29 floats.
bool AudioClip::InitUserClip(const char* name, int sampleCount, int channels, int frequency, bool is3D, bool stream,
                             PCMReader reader, PCMSetPosition setPosition)
{
    ReleaseSound();
    DropDownload();
    m_AudioData.clear();
    m_UserClip = true;
    m_3D = is3D;
    m_Stream = stream;
    m_Format = 5;
    m_Bits = 32;
    SetName(name);
    // The bounds keep a clip's samples within what a managed float array can hold.
    if (sampleCount < 0 || sampleCount > (1 << 26) || channels < 1 || channels > 8 || frequency < 1 || frequency > 384000)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Cannot create the audio clip '%s' of %d sample(s), %d channel(s) at %d Hz: out of range",
                           GetName(), sampleCount, channels, frequency);
        m_Channels = std::clamp(channels, 0, 8);
        return false;
    }
    m_SampleCount = sampleCount;
    m_Channels = channels;
    m_Frequency = frequency;
    m_Samples.assign(static_cast<size_t>(sampleCount) * channels, 0.0f);
    m_Loaded = true;
    if (reader)
    {
        // The position is set once, before the first block; the blocks then follow each other
        // without a gap.
        if (setPosition)
            setPosition(0);
        constexpr int kChunkFrames = 4096;
        // The callback gets a count of floats, not frames: 10000 stereo frames come as 8192, 8192
        // and 3616. Whatever it does not write stays at the 0 set above.
        for (int frame = 0; frame < sampleCount; frame += kChunkFrames)
        {
            const int count = std::min(kChunkFrames, sampleCount - frame) * channels;
            reader(m_Samples.data() + static_cast<size_t>(frame) * channels, count);
        }
    }
    ++m_DataVersion;
    GetAudioManager().NoteClipCreated();
    return true;
}
