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
};

class MovieWriter
{
public:
    static std::unique_ptr<MovieWriter> Create(const std::string& path, const MovieWriterSettings& settings, std::string& error);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // One RGBA frame (width × height × 4 bytes, rows top first).
    bool WriteVideoFrame(const uint8_t* rgba, std::string& error);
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
