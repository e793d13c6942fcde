#pragma once
// AudioReader: the audio of a media file decoded into interleaved 32-bit float samples at a chosen
// rate and channel count (by default mono at 22,050 Hz), through libavcodec and libswresample.
//
// Read hands out one decoded packet's worth of samples at a time, in order; Seek positions the
// reader on an exact frame of the output stream (the container seeks to a key point at or before
// it, then the decoded samples before the frame are dropped). Open never throws: a missing or
// corrupt file, or one without an audio track, gives null and the reason. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Media/MediaFile.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

class AudioReader
{
public:
    static constexpr int kDefaultRate = 22050;

    static std::unique_ptr<AudioReader> Open(const std::string& path, std::string& error, int rate = kDefaultRate, int channels = 1);
    // The audio of a container already opened (from memory, say). rate 0 and channels 0 keep the
    // track's own (channels up to 8).
    static std::unique_ptr<AudioReader> Open(std::unique_ptr<MediaFile> file, std::string& error, int rate, int channels);
    // The track's own rate, channel count and bits per sample (0 where the codec does not say).
    int SourceRate() const { return m_SourceRate; }
    int SourceChannels() const { return m_SourceChannels; }
    int SourceBits() const { return m_SourceBits; }
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int Rate() const { return m_Rate; }
    int Channels() const { return m_Channels; }
    const MediaFile& File() const { return *m_File; }

    // Positions the next Read on the output frame (negative counts as 0); false when the container
    // cannot seek (the reader then reads on from where it was).
    bool Seek(int64_t frame);
    // The next samples (frames x channels floats) into out, replacing what it held; false at the
    // end of the stream or on a decoding error that leaves nothing to read (out is then empty).
    bool Read(std::vector<float>& out);
    // Exactly frames frames into out (fewer only at the end of the stream); false when nothing
    // was left.
    bool ReadFrames(std::vector<float>& out, size_t frames);
    // The output frame the next Read starts at.
    int64_t Position() const { return m_Position; }
    bool AtEnd() const { return m_Ended && m_Pending.empty(); }

private:
    AudioReader() = default;
    bool DecodeMore();
    void Convert(const AVFrame* frame);

    std::unique_ptr<MediaFile> m_File;
    AVCodecContext* m_Codec = nullptr;
    SwrContext* m_Resampler = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    int m_Stream = -1;
    int m_Rate = kDefaultRate;
    int m_Channels = 1;
    int m_SourceRate = 0;
    int m_SourceChannels = 0;
    int m_SourceBits = 0;
    int64_t m_Position = 0;     // output frame of the next sample handed out
    int64_t m_DropFrames = 0;   // frames still to drop after a seek
    int64_t m_SeekTarget = 0;   // the seek's frame on the stream's own time line
    bool m_SeekPending = false; // the next decoded frame is the first after a seek
    bool m_Ended = false;       // the decoder gave its last frame
    bool m_Flushing = false;    // the container is exhausted; draining the decoder
    std::vector<float> m_Pending; // converted samples not handed out yet
};

// Encodes interleaved float samples into a file through libavformat's muxer for the file's name
// ("mp3" through the libmp3lame encoder, "caf" as 16-bit PCM, "wav" likewise). False with the
// reason when the muxer or encoder is missing from this FFmpeg or the file cannot be written.
bool EncodeAudioFile(const std::string& path, const float* samples, size_t frames, int rate, int channels, std::string& error,
                     const std::string& title = "", const std::string& artist = "");
