/*
 * Pulls packets from a media file, feeds those of one video stream to libavcodec and converts the
 * frames that come out into one packed 32-bit buffer through libswscale. Open sets up the whole
 * chain or gives null, so the other methods can rely on the file and codec being there. ReadFrame
 * asks the decoder for a frame first and reads more input only when it has none; flags for a
 * waiting packet, draining and the end carry its state between calls, and Rewind clears them. The
 * pixel buffer is reused, so its contents hold only until the next read or size change.
 */
#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// Each failure sets error and returns null. What was allocated by then is released by the
// destructor of the half-built decoder, which works because its pointers start as null and the
// FFmpeg free functions accept null.
std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, VideoPixelOrder order, std::string& error)
{
    std::unique_ptr<MediaFile> file = MediaFile::Open(path, error);
    if (file == nullptr)
        return nullptr;
    const int stream = file->BestStream(MediaFile::StreamKind::Video);
    if (stream < 0)
    {
        error = path + ": no video stream";
        return nullptr;
    }
    // The stream belongs to the format context inside file. Moving the unique_ptr at the end does
    // not move the MediaFile itself.
    AVStream* avStream = file->Format()->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(avStream->codecpar->codec_id);
    if (codec == nullptr)
    {
        error = path + ": no decoder for the video stream's codec";
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder());
    decoder->m_Codec = avcodec_alloc_context3(codec);
    decoder->m_Frame = av_frame_alloc();
    decoder->m_Packet = av_packet_alloc();
    if (decoder->m_Codec == nullptr || decoder->m_Frame == nullptr || decoder->m_Packet == nullptr)
    {
        error = path + ": out of memory for the decoder";
        return nullptr;
    }
    // The stream's parameters, such as its size and codec setup data, have to be in the context
    // before avcodec_open2 starts the decoder.
    int result = avcodec_parameters_to_context(decoder->m_Codec, avStream->codecpar);
    if (result >= 0)
        result = avcodec_open2(decoder->m_Codec, codec, nullptr);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    const int width = decoder->m_Codec->width;
    const int height = decoder->m_Codec->height;
    // The limit is checked before the pixel buffer is sized from these numbers: 8192 x 8192 x 4
    // bytes is 256 MiB at most.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    {
        error = path + ": the video's size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return nullptr;
    }
    decoder->m_Width = decoder->m_StreamWidth = width;
    decoder->m_Height = decoder->m_StreamHeight = height;
    decoder->m_Order = order;
    decoder->m_Stream = stream;
    // Stream times are counted in ticks of this length: with a time base of 1/10240, a duration of
    // 10240 ticks is 1 second.
    decoder->m_TimeBase = av_q2d(avStream->time_base);
    if (avStream->duration != AV_NOPTS_VALUE && avStream->duration > 0)
        decoder->m_Duration = static_cast<double>(avStream->duration) * decoder->m_TimeBase;
    else
        decoder->m_Duration = file->DurationSeconds();
    // The stream's base rate: the average over the stream's span undercounts the last frame.
    if (avStream->r_frame_rate.num > 0 && avStream->r_frame_rate.den > 0)
        decoder->m_FrameRate = av_q2d(avStream->r_frame_rate);
    else if (avStream->avg_frame_rate.num > 0 && avStream->avg_frame_rate.den > 0)
        decoder->m_FrameRate = av_q2d(avStream->avg_frame_rate);
    decoder->m_Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // The file is handed over last because the duration fallback above still reads it.
    decoder->m_File = std::move(file);
    return decoder;
}

// The body runs before the members are destroyed, so the codec objects go first and m_File closes
// the container afterwards.
VideoDecoder::~VideoDecoder()
{
    sws_freeContext(m_Scaler);
    av_packet_free(&m_Packet);
    av_frame_free(&m_Frame);
    avcodec_free_context(&m_Codec);
}

// The scaler is left alone here: ConvertFrame passes the new size to sws_getCachedContext, which
// then replaces it. The largest size takes 16384 x 16384 x 4 bytes, or 1 GiB.
bool VideoDecoder::SetOutputSize(int width, int height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return false;
    m_Width = width;
    m_Height = height;
    m_Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return true;
}

// Works on the frame ReadFrame has just received and leaves its release to ReadFrame. On failure
// neither the frame count nor the frame time changes.
bool VideoDecoder::ConvertFrame()
{
    if (m_Frame->width <= 0 || m_Frame->height <= 0)
    {
        m_LastError = m_File->Path() + ": a decoded frame has no size";
        return false;
    }
    const AVPixelFormat target = m_Order == VideoPixelOrder::BGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
    // The context is kept while the sizes and formats stay the same and is freed and rebuilt when
    // one differs, so a stream may change size midway. The result has to replace m_Scaler, since
    // the old pointer may be gone.
    m_Scaler = sws_getCachedContext(m_Scaler, m_Frame->width, m_Frame->height, static_cast<AVPixelFormat>(m_Frame->format), m_Width,
                                    m_Height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_Scaler == nullptr)
    {
        m_LastError = m_File->Path() + ": the frame's pixel format cannot be converted";
        return false;
    }
    // BGRA and RGBA are packed formats, so only the first plane is used.
    uint8_t* planes[4] = {m_Pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {Stride(), 0, 0, 0};
    sws_scale(m_Scaler, m_Frame->data, m_Frame->linesize, 0, m_Frame->height, planes, strides);
    const int64_t pts = m_Frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_Frame->best_effort_timestamp : m_Frame->pts;
    if (pts != AV_NOPTS_VALUE)
    {
        // Times count from the stream's own start: with a start of 1024 and a time base of
        // 1/10240, a timestamp of 2048 gives 0.1 s.
        const int64_t start = m_File->Format()->streams[m_Stream]->start_time;
        m_FrameTime = static_cast<double>(pts - (start != AV_NOPTS_VALUE ? start : 0)) * m_TimeBase;
    }
    else if (m_FrameRate > 0.0)
        m_FrameTime = static_cast<double>(m_FramesRead) / m_FrameRate;
    // Counted after the time is worked out, so the fallback by frame rate gives the first frame
    // time 0.
    ++m_FramesRead;
    return true;
}

VideoDecoder::Result VideoDecoder::ReadFrame()
{
    if (m_Ended)
        return Result::End;
    for (;;)
    {
        // Output is asked for before input because one packet may yield no frame or several.
        // EAGAIN means that the decoder needs another packet.
        int result = avcodec_receive_frame(m_Codec, m_Frame);
        if (result == 0)
        {
            const bool converted = ConvertFrame();
            // The pixels are already copied into m_Pixels, so the decoder's buffer can go back at
            // once, also when the conversion failed.
            av_frame_unref(m_Frame);
            return converted ? Result::Frame : Result::Error;
        }
        if (result == AVERROR_EOF)
        {
            m_Ended = true;
            // If packets were refused and not one frame came out, the caller gets Error once;
            // m_Ended makes later calls answer End.
            if (m_FramesRead == 0 && m_RefusedPackets > 0)
                return Result::Error;
            return Result::End;
        }
        if (result != AVERROR(EAGAIN))
        {
            m_LastError = m_File->Path() + ": " + MediaErrorText(result);
            m_Ended = true;
            return Result::Error;
        }
        // Nothing more can be fed once draining has begun, so a request for more input counts as
        // the end.
        if (m_Draining)
        {
            m_Ended = true;
            return Result::End;
        }
        if (m_PacketPending)
        {
            // The decoder was full when this packet came: it takes it now that a frame is out.
            result = avcodec_send_packet(m_Codec, m_Packet);
            // Still full: the packet stays pending and the loop goes back to take out another
            // frame.
            if (result == AVERROR(EAGAIN))
                continue;
            m_PacketPending = false;
            if (result < 0)
            {
                ++m_RefusedPackets;
                m_LastError = m_File->Path() + ": " + MediaErrorText(result);
            }
            av_packet_unref(m_Packet);
            continue;
        }
        result = av_read_frame(m_File->Format(), m_Packet);
        if (result < 0)
        {
            // A plain end of file is no error. Other read failures leave their reason in
            // m_LastError, while the frames still held are given out.
            if (result != AVERROR_EOF)
                m_LastError = m_File->Path() + ": " + MediaErrorText(result);
            // The end of the container (or a read that cannot go on): the decoder gives out the
            // frames it still holds.
            avcodec_send_packet(m_Codec, nullptr);
            m_Draining = true;
            continue;
        }
        if (m_Packet->stream_index == m_Stream)
        {
            result = avcodec_send_packet(m_Codec, m_Packet);
            // The packet is kept, so this path has to skip the av_packet_unref below; otherwise
            // its data would be lost before the decoder took it.
            if (result == AVERROR(EAGAIN))
            {
                m_PacketPending = true;
                continue;
            }
            if (result < 0)
            {
                // A damaged packet: skipped, the stream goes on with the next one.
                ++m_RefusedPackets;
                m_LastError = m_File->Path() + ": " + MediaErrorText(result);
            }
        }
        // Releases packets of other streams as well as those the decoder took or refused, before
        // m_Packet is filled again.
        av_packet_unref(m_Packet);
    }
}

// Seeks to time 0 in the video stream and, if that fails, lets the container choose a position at
// or before 0. When both fail, the decoding state stays as it was.
bool VideoDecoder::Rewind()
{
    int result = av_seek_frame(m_File->Format(), m_Stream, 0, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        result = avformat_seek_file(m_File->Format(), -1, INT64_MIN, 0, 0, 0);
    if (result < 0)
    {
        m_LastError = m_File->Path() + ": " + MediaErrorText(result);
        return false;
    }
    // Drops frames from the old position and ends the draining state, without which the decoder
    // would take no more packets.
    avcodec_flush_buffers(m_Codec);
    if (m_PacketPending)
        av_packet_unref(m_Packet);
    m_PacketPending = false;
    m_Draining = false;
    m_Ended = false;
    // The counters restart too, because the fallback frame time and the check for a stream that
    // gave no frames depend on them. m_LastError and the last pixels are kept.
    m_FramesRead = 0;
    m_RefusedPackets = 0;
    m_FrameTime = 0.0;
    return true;
}
