#pragma once
// MovieWriter: writes an MP4 movie with H.264 video (libx264, YUV 4:2:0) and optionally AAC
// sound (FFmpeg's own encoder) through libavcodec and libavformat. The data builder makes the
// demo video with it; tests and benchmarks make their small movies the same way.
//
//     std::string error;
//     auto writer = MovieWriter::Create("demo.mp4", {320, 180, 25, 44100}, error);
//     writer->WriteVideoFrame(rgba);          // width × height × 4 bytes, rows top first
//     writer->WriteAudio(stereo, frames);     // interleaved float stereo at the sound rate
//     writer->Finish(error);
//
// Create fails with a clear reason when Debian's FFmpeg lacks one of the two encoders
// ("the FFmpeg build has no libx264 encoder"), or the file cannot be written. One thread.
//
// The same frames and samples give the same file on every run and machine: both encoders and the
// container are put in their bit-exact modes (no version strings, no time stamps of the writing)
// and the encoders use a fixed number of threads (libx264's "auto" would follow the core count,
// and its slices with it). H.264's 4:2:0 needs an even width and height: a frame of an odd size
// is encoded without its last column or row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

struct MovieWriterSettings
{
    int width = 320;
    int height = 180;
    int framesPerSecond = 25;
    int soundRate = 0;       // 0: no sound track
    int quality = 28;        // the H.264 constant rate factor (0 best .. 51 worst)
    bool fastest = false;    // libx264's fastest preset (large inputs in tests and benchmarks)
    int threads = 1;         // the encoders' thread count (fixed, so the file does not depend on the machine)
};

class MovieWriter
{
public:
    static std::unique_ptr<MovieWriter> Create(const std::string& path, const MovieWriterSettings& settings, std::string& error);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // One RGBA frame of the settings' size (width × height × 4 bytes, rows top first, or bottom
    // first as OpenGL reads a frame back when bottomUp).
    bool WriteVideoFrame(const uint8_t* rgba, std::string& error, bool bottomUp = false);
    // The encoded size (the settings' size made even).
    int GetEncodedWidth() const { return m_Settings.width & ~1; }
    int GetEncodedHeight() const { return m_Settings.height & ~1; }
    int64_t GetVideoFrameCount() const { return m_VideoPts; }
    int64_t GetAudioSampleCount() const { return m_AudioPts; }
    // Interleaved stereo float samples at the sound rate; ignored without a sound track.
    bool WriteAudio(const float* stereo, size_t frames, std::string& error);
    // Flushes both encoders and writes the container's index; the file is complete after it.
    bool Finish(std::string& error);

private:
    MovieWriter() = default;
    bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    bool EncodeAudioFrame(int samples, std::string& error);

    std::string m_Path;
    MovieWriterSettings m_Settings;
    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Video = nullptr;
    AVCodecContext* m_Audio = nullptr;
    AVStream* m_VideoStream = nullptr;
    AVStream* m_AudioStream = nullptr;
    AVFrame* m_VideoFrame = nullptr;
    AVFrame* m_AudioFrame = nullptr;
    AVPacket* m_Packet = nullptr;
    SwsContext* m_Scaler = nullptr;
    int64_t m_VideoPts = 0;
    int64_t m_AudioPts = 0;
    std::vector<float> m_PendingAudio; // interleaved stereo not yet a whole encoder frame
    bool m_HeaderWritten = false;
    bool m_Finished = false;
};
