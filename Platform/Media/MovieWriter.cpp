/*
 * Encodes RGBA frames and float stereo samples and interleaves the packets into one MP4 file.
 * Create opens the encoders and writes the header; after that each picture is converted to YUV and
 * sent at once, while sound collects in m_PendingAudio until it fills an encoder frame. Both paths
 * end in Send, which moves finished packets to the muxer through the one shared packet. Time is
 * counted in video frames and in audio samples, each in its own encoder's time base. Finish must
 * come last: it drains the encoders and writes the trailer.
 */
#include "MovieWriter.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "Platform/Media/MediaFile.h"

std::unique_ptr<MovieWriter> MovieWriter::Create(const std::string& path, const MovieWriterSettings& settings, std::string& error)
{
    // A size of 1 would round down to 0 below, hence the minimum of 2.
    if (settings.width < 2 || settings.height < 2 || settings.framesPerSecond <= 0 || settings.threads < 1)
    {
        error = path + ": a movie needs a width and height of 2 or more, a frame rate above 0 and at least one thread";
        return nullptr;
    }
    // Clearing the lowest bit rounds down to even: 321 becomes 320, and 320 stays.
    const int width = settings.width & ~1;
    const int height = settings.height & ~1;
    // The encoders' statistics at the end of every movie are FFmpeg's information lines: only
    // warnings and errors reach the console.
    if (av_log_get_level() > AV_LOG_WARNING)
        av_log_set_level(AV_LOG_WARNING);
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr)
    {
        error = "the FFmpeg build has no libx264 encoder: the movie " + path + " cannot be made";
        return nullptr;
    }
    // Stays null without a sound rate, and that decides below whether the movie gets an audio
    // stream at all.
    const AVCodec* aac = nullptr;
    if (settings.soundRate > 0)
    {
        aac = avcodec_find_encoder_by_name("aac");
        if (aac == nullptr)
        {
            error = "the FFmpeg build has no aac encoder: the movie " + path + " cannot be made";
            return nullptr;
        }
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter());
    writer->m_Path = path;
    writer->m_Settings = settings;
    int result = avformat_alloc_output_context2(&writer->m_Format, nullptr, "mp4", path.c_str());
    if (result < 0 || writer->m_Format == nullptr)
    {
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    // The MP4 muxer leaves out its version string and creation time in bit-exact mode.
    writer->m_Format->flags |= AVFMT_FLAG_BITEXACT;
    writer->m_Packet = av_packet_alloc();

    // Video: H.264, YUV 4:2:0, one key frame a second.
    writer->m_Video = avcodec_alloc_context3(h264);
    AVCodecContext* video = writer->m_Video;
    video->width = width;
    video->height = height;
    video->thread_count = settings.threads;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    // One tick is one frame, so a frame's time stamp is simply its number.
    video->time_base = AVRational{1, settings.framesPerSecond};
    video->framerate = AVRational{settings.framesPerSecond, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = settings.framesPerSecond;
    // Without B-frames the packets leave the encoder in display order.
    video->max_b_frames = 0;
    // A container with this flag keeps the codec headers once in its own header, so the encoder
    // must not repeat them in the packets. It has to be set before the encoder is opened.
    if (writer->m_Format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", settings.fastest ? "ultrafast" : "veryfast", 0);
    av_opt_set(video->priv_data, "crf", std::to_string(settings.quality).c_str(), 0);
    // No lookahead threads of their own either: with one thread the slices and the rate control
    // see the frames in one order.
    av_opt_set(video->priv_data, "x264-params", settings.threads == 1 ? "sliced-threads=0:lookahead-threads=1" : "sliced-threads=0", 0);
    result = avcodec_open2(video, h264, nullptr);
    if (result < 0)
    {
        error = path + ": the H.264 encoder refused the settings: " + MediaErrorText(result);
        return nullptr;
    }
    writer->m_VideoStream = avformat_new_stream(writer->m_Format, nullptr);
    // Copied only after avcodec_open2, because opening the encoder is what produces the codec
    // headers the container needs.
    avcodec_parameters_from_context(writer->m_VideoStream->codecpar, video);
    writer->m_VideoStream->time_base = video->time_base;
    writer->m_VideoFrame = av_frame_alloc();
    writer->m_VideoFrame->format = video->pix_fmt;
    writer->m_VideoFrame->width = video->width;
    writer->m_VideoFrame->height = video->height;
    // The buffer's layout follows from the format, width and height, so they are set first.
    av_frame_get_buffer(writer->m_VideoFrame, 0);
    // Both sizes are the same: only the pixel format changes, nothing is scaled.
    writer->m_Scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_BITEXACT,
                                      nullptr, nullptr, nullptr);

    // Sound: AAC, stereo, planar float.
    if (aac != nullptr)
    {
        writer->m_Audio = avcodec_alloc_context3(aac);
        AVCodecContext* audio = writer->m_Audio;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = settings.soundRate;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = 96000;
        audio->thread_count = settings.threads;
        audio->flags |= AV_CODEC_FLAG_BITEXACT;
        audio->time_base = AVRational{1, settings.soundRate};
        if (writer->m_Format->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        result = avcodec_open2(audio, aac, nullptr);
        if (result < 0)
        {
            error = path + ": the AAC encoder refused the settings: " + MediaErrorText(result);
            return nullptr;
        }
        writer->m_AudioStream = avformat_new_stream(writer->m_Format, nullptr);
        avcodec_parameters_from_context(writer->m_AudioStream->codecpar, audio);
        writer->m_AudioStream->time_base = audio->time_base;
        writer->m_AudioFrame = av_frame_alloc();
        writer->m_AudioFrame->format = audio->sample_fmt;
        // The encoder fixes how many samples it takes at a time; 1024 stands in when it states no
        // size. WriteAudio and Finish use the same rule, so their frames fit this buffer.
        writer->m_AudioFrame->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
        writer->m_AudioFrame->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&writer->m_AudioFrame->ch_layout, &audio->ch_layout);
        av_frame_get_buffer(writer->m_AudioFrame, 0);
    }

    // The file is opened only after both encoders have accepted their settings, so refused
    // settings do not touch an existing file at the path.
    result = avio_open(&writer->m_Format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    // The muxer may replace the time bases suggested for the streams here, which is why Send
    // rescales to the stream's value.
    result = avformat_write_header(writer->m_Format, nullptr);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    writer->m_HeaderWritten = true;
    return writer;
}

// Also cleans up a writer that Create gave up half-way, as the free functions accept null. No
// trailer is written here, so a movie dropped before Finish stays without its index. Freeing the
// format context frees its streams as well.
MovieWriter::~MovieWriter()
{
    if (m_Format != nullptr)
    {
        if (m_Format->pb != nullptr)
            avio_closep(&m_Format->pb);
        avformat_free_context(m_Format);
    }
    sws_freeContext(m_Scaler);
    av_frame_free(&m_VideoFrame);
    av_frame_free(&m_AudioFrame);
    av_packet_free(&m_Packet);
    avcodec_free_context(&m_Video);
    avcodec_free_context(&m_Audio);
}

// Hands one frame to an encoder and writes every packet that is ready. A null frame starts
// draining: the loop then runs until the encoder reports its end.
bool MovieWriter::Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
{
    int result = avcodec_send_frame(codec, frame);
    if (result < 0)
    {
        error = m_Path + ": " + MediaErrorText(result);
        return false;
    }
    for (;;)
    {
        result = avcodec_receive_packet(codec, m_Packet);
        // EAGAIN means the encoder wants more input before the next packet, which is normal
        // between frames; EOF comes once it is drained.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
        {
            error = m_Path + ": " + MediaErrorText(result);
            return false;
        }
        // Every video frame lasts one frame: without a duration the container's edit list would
        // end at the last frame's start and players would drop it.
        if (codec == m_Video && m_Packet->duration <= 0)
            m_Packet->duration = 1;
        // Converts encoder ticks to stream ticks, the duration included. From 1/25 to 1/12800, for
        // example, time stamp 3 becomes 1536.
        av_packet_rescale_ts(m_Packet, codec->time_base, stream->time_base);
        m_Packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves m_Packet blank, ready for the next
        // turn of the loop.
        result = av_interleaved_write_frame(m_Format, m_Packet);
        if (result < 0)
        {
            error = m_Path + ": " + MediaErrorText(result);
            return false;
        }
    }
}

bool MovieWriter::WriteVideoFrame(const uint8_t* rgba, std::string& error, bool bottomUp)
{
    if (m_Finished || m_Scaler == nullptr)
    {
        error = m_Path + ": the movie is finished";
        return false;
    }
    if (rgba == nullptr)
    {
        error = m_Path + ": no frame";
        return false;
    }
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own before it is overwritten.
    av_frame_make_writable(m_VideoFrame);
    // The rows keep the settings' stride; an odd last column or row is left out. Bottom-up rows
    // are read from the last one upwards (a negative stride), so the top row comes first.
    const int stride = m_Settings.width * 4;
    const int height = GetEncodedHeight();
    // For a 4 × 4 picture the stride is 16, so bottom-up reading starts at byte 48 and goes on to
    // 32, 16 and 0. With an odd height the row left out is the first one in memory.
    const uint8_t* first = bottomUp ? rgba + static_cast<size_t>(m_Settings.height - 1) * static_cast<size_t>(stride) : rgba;
    const uint8_t* source[4] = {first, nullptr, nullptr, nullptr};
    const int strides[4] = {bottomUp ? -stride : stride, 0, 0, 0};
    sws_scale(m_Scaler, source, strides, 0, height, m_VideoFrame->data, m_VideoFrame->linesize);
    m_VideoFrame->pts = m_VideoPts++;
    return Send(m_Video, m_VideoStream, m_VideoFrame, error);
}

// Takes samples stereo pairs from the front of m_PendingAudio, which must hold at least that many,
// and splits them into the encoder's separate left and right planes.
bool MovieWriter::EncodeAudioFrame(int samples, std::string& error)
{
    av_frame_make_writable(m_AudioFrame);
    m_AudioFrame->nb_samples = samples;
    auto* left = reinterpret_cast<float*>(m_AudioFrame->data[0]);
    auto* right = reinterpret_cast<float*>(m_AudioFrame->data[1]);
    for (int i = 0; i < samples; ++i)
    {
        left[i] = m_PendingAudio[static_cast<size_t>(i) * 2];
        right[i] = m_PendingAudio[static_cast<size_t>(i) * 2 + 1];
    }
    m_PendingAudio.erase(m_PendingAudio.begin(), m_PendingAudio.begin() + static_cast<std::ptrdiff_t>(samples) * 2);
    // The time stamp is the number of samples sent before this frame: 0, 1024, 2048 and so on for
    // frames of 1024.
    m_AudioFrame->pts = m_AudioPts;
    m_AudioPts += samples;
    return Send(m_Audio, m_AudioStream, m_AudioFrame, error);
}

bool MovieWriter::WriteAudio(const float* stereo, size_t frames, std::string& error)
{
    if (m_Audio == nullptr)
        return true;
    m_PendingAudio.insert(m_PendingAudio.end(), stereo, stereo + frames * 2);
    const int frameSize = m_Audio->frame_size > 0 ? m_Audio->frame_size : 1024;
    // With 1024 to a frame, 500 pairs waiting and 2000 new ones make 2500: two frames are encoded
    // and 452 pairs wait for the next call.
    while (m_PendingAudio.size() >= static_cast<size_t>(frameSize) * 2)
        if (!EncodeAudioFrame(frameSize, error))
            return false;
    return true;
}

bool MovieWriter::Finish(std::string& error)
{
    // A repeated call does nothing and reports success.
    if (m_Finished)
        return true;
    m_Finished = true;
    if (m_Audio != nullptr)
    {
        if (!m_PendingAudio.empty())
        {
            // The encoder takes whole frames: the last one is padded with silence.
            const int frameSize = m_Audio->frame_size > 0 ? m_Audio->frame_size : 1024;
            // WriteAudio leaves less than one whole frame behind, so this only lengthens the
            // buffer.
            m_PendingAudio.resize(static_cast<size_t>(frameSize) * 2, 0.0f);
            if (!EncodeAudioFrame(frameSize, error))
                return false;
        }
        if (!Send(m_Audio, m_AudioStream, nullptr, error))
            return false;
    }
    // Both encoders must be drained before the trailer, since the index written there has to cover
    // their last packets.
    if (!Send(m_Video, m_VideoStream, nullptr, error))
        return false;
    const int result = av_write_trailer(m_Format);
    if (result < 0)
    {
        error = m_Path + ": " + MediaErrorText(result);
        return false;
    }
    // This also sets pb to null, so the destructor does not close the file again.
    avio_closep(&m_Format->pb);
    return true;
}
