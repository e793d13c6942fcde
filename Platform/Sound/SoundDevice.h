#pragma once
// SoundDevice: the engine's output of sound over OpenAL Soft. It holds sample buffers (clips' PCM
// data) and voices (one AL source each; the engine gives one to each playing source) and mixes
// them into 44100 Hz stereo.
//
// Two kinds of device:
// - the loopback device (ALC_SOFT_loopback): nothing plays by itself; Render mixes exactly the
//   number of frames asked, as 32-bit floats, so a run renders the same samples every time. Voices
//   started between two Render calls start at the first frame of the next one.
// - the default device: the system's output, which mixes on its own clock; Render does nothing.
//
// Buffers hold 2D stereo sound played on the output channels as they are (direct channels, no
// panning or HRTF): a mono buffer is stored as two equal channels, a buffer of more channels keeps
// its first two. A voice's gain scales its samples, a looping voice starts its buffer again at the
// end. Ids are never 0; 0 names nothing, and every call on an unknown id does nothing (queries
// answer 0 / false).
//
// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

class SoundDevice
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    SoundDevice() = default;
    ~SoundDevice() { Close(); }
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Opens the loopback device (true) or the default one; false with the reason when the kit
    // cannot (no loopback extension, no output device). A device already open is closed first.
    bool OpenLoopback(std::string& error);
    bool OpenDefault(std::string& error);
    // Deletes every voice and buffer and closes the device.
    void Close();
    bool IsOpen() const { return m_Device != nullptr; }
    bool IsLoopback() const { return m_Loopback; }

    // A buffer of frames x channels interleaved floats (channels 1 or more) at the frequency
    // (1-384000 Hz); 0 for no frames or an unusable format.
    uint32_t CreateBuffer(const float* samples, size_t frames, int channels, int frequency);
    // The buffer goes once no voice holds it any more.
    void ReleaseBuffer(uint32_t buffer);

    uint32_t CreateVoice();
    void DeleteVoice(uint32_t voice);
    // Stops the voice and gives it the buffer (0: none).
    void SetVoiceBuffer(uint32_t voice, uint32_t buffer);
    void SetVoiceGain(uint32_t voice, float gain);
    void SetVoiceLoop(uint32_t voice, bool loop);
    // Starts the voice from the frame of its buffer (clamped into the buffer).
    void PlayVoice(uint32_t voice, int64_t frame);
    void StopVoice(uint32_t voice);
    bool IsVoicePlaying(uint32_t voice) const;
    // The frame of its buffer the voice plays next (0 when stopped).
    int64_t GetVoiceFrame(uint32_t voice) const;

    // Streams: a voice fed by a queue of buffers (a song decoded as it plays). Queued samples are
    // frames x channels interleaved floats (1 or 2 channels) at the frequency; buffers the voice
    // has played are reclaimed on the next call. A playing stream that ran dry stays wanted and
    // plays on as soon as more is queued. The stream's frame counts every frame played since it
    // was made or last stopped, so a song's time is its stream's frame over its rate.
    uint32_t CreateStream();
    void DeleteStream(uint32_t stream);
    bool QueueStream(uint32_t stream, const float* samples, size_t frames, int channels, int frequency);
    void PlayStream(uint32_t stream);
    void PauseStream(uint32_t stream);
    // Stops and drops everything queued; the frame count starts again at 0.
    void StopStream(uint32_t stream);
    bool IsStreamPlaying(uint32_t stream) const;
    int64_t GetStreamFrame(uint32_t stream) const;
    // Frames queued and not played yet.
    int64_t GetStreamQueuedFrames(uint32_t stream) const;
    int GetStreamCount() const { return static_cast<int>(m_Streams.size()); }

    // Loopback only: mixes the next frames into out (frames x 2 floats, interleaved); the default
    // device leaves out as it is.
    void Render(float* out, size_t frames);

    // Whether the id names a live voice / buffer of this device (ids of a closed device name none).
    bool HasVoice(uint32_t voice) const { return m_Voices.count(voice) != 0; }
    bool HasBuffer(uint32_t buffer) const { return m_Buffers.count(buffer) != 0; }

    int GetVoiceCount() const { return static_cast<int>(m_Voices.size()); }
    int GetBufferCount() const { return static_cast<int>(m_Buffers.size()); }

private:
    struct Buffer
    {
        uint32_t name = 0; // the AL buffer
        int users = 0;     // voices that hold it
        bool released = false;
    };
    bool FinishOpen(std::string& error);
    void DropBufferUser(uint32_t buffer);
    struct Stream
    {
        uint32_t source = 0;
        std::deque<std::pair<uint32_t, int64_t>> queued; // AL buffer, frames
        int64_t playedFrames = 0; // frames of the buffers reclaimed
        bool wanted = false;      // played and not paused or stopped
        int freshBuffers = 0;     // queued while the source stood stopped: not played yet, though
                                  // the kit counts every buffer of a stopped source as processed
    };
    void ReclaimStream(Stream& stream) const;
    void DeleteStreamSource(Stream& stream);
    mutable std::map<uint32_t, Stream> m_Streams;

    void* m_Device = nullptr;  // ALCdevice
    void* m_Context = nullptr; // ALCcontext
    bool m_Loopback = false;
    std::map<uint32_t, Buffer> m_Buffers; // by our id
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_Voices; // our id -> (AL source, our buffer id)
    uint32_t m_NextId = 1;
};
