#pragma once
// VideoDecoder: the best video stream of a MediaFile decoded frame by frame into 32-bit pixels
// (BGRA or RGBA byte order, rows top first, tightly packed) through libavcodec and libswscale.
//
//     std::string error;
//     auto decoder = VideoDecoder::Open("Data/Movies/demo.mp4", VideoPixelOrder::BGRA, error);
//     while (decoder->ReadFrame() == VideoDecoder::Result::Frame)
//         Upload(decoder->Pixels(), decoder->Width(), decoder->Height(), decoder->FrameTime());
//
// Open never throws: a file that is missing, is no media, has no video stream or no decoder for it
// gives null and the reason. A stream that turns out damaged while decoding (packets the decoder
// refuses) is skipped past packet by packet; when nothing decodes at all the read answers Error
// with the reason in LastError. One thread at a time per decoder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Media/MediaFile.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

enum class VideoPixelOrder { BGRA, RGBA };

class VideoDecoder
{
public:
    enum class Result { Frame, End, Error };

    static std::unique_ptr<VideoDecoder> Open(const std::string& path, VideoPixelOrder order, std::string& error);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The size frames are converted to: the stream's own unless SetOutputSize changed it.
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    int StreamWidth() const { return m_StreamWidth; }
    int StreamHeight() const { return m_StreamHeight; }
    // Frames read from now on are scaled to the size (1..16384 each side; other sizes are refused
    // and change nothing); the pixels of the last frame are zeroed at the new size.
    bool SetOutputSize(int width, int height);
    VideoPixelOrder PixelOrder() const { return m_Order; }
    // The stream's duration in seconds (the container's when the stream does not say), 0 unknown.
    double DurationSeconds() const { return m_Duration; }
    // The stream's average frame rate, 0 when unknown.
    double FrameRate() const { return m_FrameRate; }
    const MediaFile& File() const { return *m_File; }

    // Decodes the next frame: Frame (Pixels and FrameTime are the new frame's), End after the last
    // one, Error when the stream cannot be read on (LastError says why).
    Result ReadFrame();
    // Width × Height × 4 bytes of the last frame read (zeros before the first).
    const uint8_t* Pixels() const { return m_Pixels.data(); }
    int Stride() const { return m_Width * 4; }
    // The last frame's presentation time in seconds from the stream's start.
    double FrameTime() const { return m_FrameTime; }
    // Frames decoded since the start (or the last rewind).
    long FramesRead() const { return m_FramesRead; }
    const std::string& LastError() const { return m_LastError; }

    // Back to the first frame; false (LastError) when the container cannot seek.
    bool Rewind();

private:
    VideoDecoder() = default;
    bool ConvertFrame();

    std::unique_ptr<MediaFile> m_File;
    AVCodecContext* m_Codec = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    SwsContext* m_Scaler = nullptr;
    int m_Stream = -1;
    int m_Width = 0;
    int m_Height = 0;
    int m_StreamWidth = 0;
    int m_StreamHeight = 0;
    VideoPixelOrder m_Order = VideoPixelOrder::BGRA;
    double m_Duration = 0.0;
    double m_FrameRate = 0.0;
    double m_TimeBase = 0.0;
    double m_FrameTime = 0.0;
    long m_FramesRead = 0;
    int m_RefusedPackets = 0;
    bool m_PacketPending = false; // m_Packet read but not yet taken by the decoder
    bool m_Draining = false;
    bool m_Ended = false;
    std::vector<uint8_t> m_Pixels;
    std::string m_LastError;
};
