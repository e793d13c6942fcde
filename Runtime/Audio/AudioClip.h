#pragma once
// AudioClip (class id 83, base NamedObject): the sound asset. Its encoded bytes (m_AudioData, any
// container FFmpeg reads: WAV, MP3, Ogg, trackers by the libopenmpt demuxer) are decoded when the
// clip awakes into 32-bit float samples, channels interleaved (a frame is one sample per channel),
// at the file's own frequency and channel count. A clip can also be made by scripts (InitUserClip:
// filled through SetData or the scripts' PCM reader), fed by a download (InitFromStream), or hold
// a recording.
//
// The sample format (m_Format: 1 PCM 8-bit, 2 16-bit, 3 24-bit, 4 32-bit, 5 float) is the
// precision of the samples: SetData stores floats as the format would hold them (8-bit:
// truncate(f x 128) / 128, 16-bit: truncate(f x 32768) / 32768, 24-bit: truncate(f x 2^23) /
// 2^23, 32-bit: truncate(f x 2^31) / 2^31, float as it is), so GetData gives what the format's
// bytes give.
//
// Bytes that cannot be decoded as their type are tried once more as MPEG; when that fails too the
// clip has no sound: IsReadyToPlay answers false and Play does nothing.
//
// Stored form (version 4), after the NamedObject part: "m_Format", "m_Type" (int), "m_3D",
// "m_UseHardware" (bool), aligned, "m_Stream" (int: 0 decode into memory, 1 keep compressed, 2
// stream from the resource file; all are decoded whole here), "m_AudioData" (vector of UInt8),
// aligned.
//
// Sample counts are per channel ("samples" as scripts count them: frames). Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Scene/NamedObject.h"

// Sound types by file extension (lower case): "ogg" 14, "mp2"/"mp3" 13, "wav" 20, "it" 10, "xm" 21,
// "s3m" 17, "mod" 12; anything else 0. 10, 12, 17 and 21 are tracker files.
enum AudioSoundType
{
    kAudioTypeUnknown = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOggVorbis = 14,
    kAudioTypeRaw = 16,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};
int GetAudioTypeFromExtension(const std::string& extension);
bool IsTrackerAudioType(int type);
// A known type other than Ogg Vorbis.
bool IsAudioFormatSupported(const std::string& fileName);

// A download the clip reads (the web request's stream): its bytes under its lock, the progress
// 0..1, its URL, whether it finished, a reference count, and the clip that reads it.
class AudioDownloadStream
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual const uint8_t* GetBytes() const = 0;
    virtual size_t GetBytesReceived() const = 0;
    virtual float GetProgress() const = 0;
    virtual std::string GetURL() const = 0;
    virtual bool IsDone() const = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual void SetAudioClip(class AudioClip* clip) = 0;

protected:
    ~AudioDownloadStream() = default;
};

// The file callbacks' reading of a download: Open answers kSoundInvalidParam without a stream
// and kSoundNotReady while no byte has arrived; the file size is bytes / progress (0, unknown,
// while the progress is not above 0). Read answers kSoundNotReady while the position is beyond
// the bytes so far, copies what there is up to size and answers kSoundFileEOF when that was less.
// Seek answers kSoundSeekFailed beyond the bytes so far or a known file size.
class AudioDownloadReader
{
public:
    int Open(AudioDownloadStream* stream);
    int Read(void* buffer, size_t size, size_t& read);
    int Seek(size_t position);
    size_t GetFileSize() const { return m_FileSize; }
    size_t GetPosition() const { return m_Position; }

private:
    AudioDownloadStream* m_Stream = nullptr;
    size_t m_Position = 0;
    size_t m_FileSize = 0;
};

class AudioClip : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(AudioClip, NamedObject)
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    // Gives its sound kit buffer back (voices that play it keep it to their end) and drops its
    // download.
    ~AudioClip() override;

    DECLARE_OBJECT_SERIALIZE()
    // Decodes the bytes (not for a mode with bit 2).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Seconds: samples / frequency, 0 without sound.
    float GetLength() const;
    int GetSampleCount() const { return m_SampleCount; }
    int GetChannelCount() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    int GetBitsPerSample() const { return m_Bits; }
    int GetFormat() const { return m_Format; }
    int GetType() const { return m_Type; }
    bool Is3D() const { return m_3D; }
    void Set3D(bool is3D) { m_3D = is3D; }
    bool IsStream() const { return m_Stream; }
    bool IsUserClip() const { return m_UserClip; }
    // True for a clip that is not fed by a download and has its sound; a download-fed one decodes
    // once the download is complete.
    bool IsReadyToPlay();
    bool HasSound() const { return m_Loaded; }

    // Copies frames frames from the clip's frame offset into buffer (frames x channels floats).
    // Refused (reported, false) for a streamed clip and an offset outside the clip ("AudioClip.GetData
    // failed; invalid offsetSamples"); a read past the end copies what there is and reports "Data
    // longer than the AudioClip: %s. %i sample(s) copied"; a clip without sound copies nothing.
    bool GetData(float* buffer, int frames, int offset) const;
    // Writes frames frames at the frame offset in the clip's format: refused for a streamed clip and
    // an offset outside the clip ("AudioClip.SetData failed; invalid offsetSamples"), the frames
    // past the end dropped with "Data too long to fit the audioclip: %s. %i sample(s) discarded".
    bool SetData(const float* buffer, int frames, int offset);

    // The scripts' reader: asked for samples (the array to fill) after the position is set.
    using PCMReader = std::function<void(float* samples, int count)>;
    using PCMSetPosition = std::function<void(int position)>;
    // Resets the clip to a script-filled float clip of that many frames of channels (1-8) at the
    // frequency (1-384000 Hz), names it, and fills it through the reader when there is one (the
    // position set to 0 first, then the reader asked for at most 4096 frames at a time). False,
    // with an error, for a count, channel count or frequency out of range (the clip is then empty).
    bool InitUserClip(const char* name, int sampleCount, int channels, int frequency, bool is3D, bool stream,
                      PCMReader reader = {}, PCMSetPosition setPosition = {});
    // The encoded bytes with their settings, decoded at once. False when they give no sound.
    bool LoadFromMemory(const uint8_t* bytes, size_t size, bool is3D, bool useHardware, int loadType, int type, int format);
    // A download-fed clip: the type from the URL's extension when type is 0 ("Unable to determine
    // the audio type from the URL (%s) . Please specify the type."), no streamed tracker file, no
    // Ogg Vorbis download; the clip keeps (retains) the stream and decodes it once complete.
    bool InitFromStream(AudioDownloadStream* stream, bool streamed, int type);
    // The samples of a recording (Microphone), replacing what it held.
    void InitWithSamples(std::vector<float> samples, int channels, int frequency);
    // The recording's samples change in place (frames from offset on); the buffer is made again.
    std::vector<float>& EditSamples() { return m_Samples; }
    void NoteSamplesChanged() { ++m_DataVersion; }

    // The interleaved samples (frames x channels).
    const std::vector<float>& GetSamples() const { return m_Samples; }
    // Grows each time the samples change: the sound kit's buffer of an older version is made again.
    uint32_t GetDataVersion() const { return m_DataVersion; }
    const std::vector<uint8_t>& GetAudioData() const { return m_AudioData; }

    // The sound kit's buffers of the samples and the version they hold (the audio manager's).
    uint32_t m_SoundBuffer = 0;
    uint32_t m_SoundBufferVersion = 0;
    uint32_t m_SpatialBuffer = 0; // mono, for spatial voices
    uint32_t m_SpatialBufferVersion = 0;

private:
    // Decodes the bytes (or the download's) into the samples; false without sound.
    bool LoadSound();
    bool Decode(const uint8_t* bytes, size_t size, int type);
    void ReleaseSound();
    float Quantize(float value) const;
    void DropDownload();

    // Stored.
    int m_Format = 0;
    int m_Type = 0;
    bool m_3D = true;
    bool m_UseHardware = false;
    int m_LoadType = 0;
    std::vector<uint8_t> m_AudioData;

    // Run-time.
    int m_Frequency = 44100;
    int m_Channels = 1;
    int m_Bits = 16;
    int m_SampleCount = 0;
    bool m_Loaded = false;
    bool m_Stream = false;
    bool m_UserClip = false;
    AudioDownloadStream* m_Download = nullptr;
    std::vector<float> m_Samples;
    uint32_t m_DataVersion = 1;
};
