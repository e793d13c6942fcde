// EncodeAudioFile (AudioReader.h): float samples through one of FFmpeg's audio encoders into a
// container chosen by the file's name.
#include "Platform/Media/AudioReader.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace
{
// Owns the FFmpeg objects of one encoding, so each early return in EncodeAudioFile releases what
// was built so far. The free calls accept members that are still null.
struct EncoderState
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~EncoderState()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // avformat_free_context does not close the output file, so pb is closed first, while the
        // context that holds it still exists.
        if (format != nullptr)
        {
            if (format->pb != nullptr)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Writes out the packets the encoder has ready. Both EAGAIN (it wants more input) and EOF (it is
// fully flushed) are normal ends and give 0; another negative code is passed on.
int DrainEncoderPackets(EncoderState& state, AVStream* stream)
{
    for (;;)
    {
        int result = avcodec_receive_packet(state.codec, state.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        // The encoder counts in 1/rate ticks, but the muxer may have picked another time base in
        // avformat_write_header. At 48000 Hz, pts 24000 becomes 500 in a 1/1000 base.
        av_packet_rescale_ts(state.packet, state.codec->time_base, stream->time_base);
        state.packet->stream_index = stream->index;
        // This call takes over the packet's reference and leaves the packet blank, so it can be
        // received into again without an unref.
        result = av_interleaved_write_frame(state.format, state.packet);
        if (result < 0)
            return result;
    }
}
} // namespace

bool EncodeAudioFile(const std::string& path, const float* samples, size_t frames, int rate, int channels, std::string& error,
                     const std::string& title, const std::string& artist)
{
    // Null samples count as no frames, so the encoding loop is not entered and the pointer is not
    // read.
    if (samples == nullptr && frames > 0)
        frames = 0;
    if (channels < 1 || channels > 2 || rate < 1)
    {
        error = path + ": unsupported sample format";
        return false;
    }
    EncoderState state;
    int result = avformat_alloc_output_context2(&state.format, nullptr, nullptr, path.c_str());
    if (result < 0 || state.format == nullptr)
    {
        error = path + ": this FFmpeg has no muxer for the file's type";
        return false;
    }
    // The muxer's default audio codec decides: MP3 goes through libmp3lame, and whatever else the
    // name selects gets 16-bit PCM.
    const bool mp3 = state.format->oformat->audio_codec == AV_CODEC_ID_MP3;
    const AVCodec* encoder = mp3 ? avcodec_find_encoder_by_name("libmp3lame") : avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (encoder == nullptr)
    {
        error = path + (mp3 ? ": this FFmpeg has no libmp3lame encoder" : ": this FFmpeg has no 16-bit PCM encoder");
        return false;
    }
    AVStream* stream = avformat_new_stream(state.format, nullptr);
    state.codec = avcodec_alloc_context3(encoder);
    state.frame = av_frame_alloc();
    state.packet = av_packet_alloc();
    if (stream == nullptr || state.codec == nullptr || state.frame == nullptr || state.packet == nullptr)
    {
        error = path + ": out of memory";
        return false;
    }
    // libmp3lame takes planar float, one plane per channel, while the PCM encoder takes
    // interleaved 16-bit integers; the sample loop below writes both layouts.
    const AVSampleFormat sampleFormat = mp3 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    state.codec->sample_fmt = sampleFormat;
    state.codec->sample_rate = rate;
    av_channel_layout_default(&state.codec->ch_layout, channels);
    // One tick is one sample frame, so pts is simply the count of frames sent.
    state.codec->time_base = AVRational{1, rate};
    if (mp3)
        state.codec->bit_rate = 128000;
    // Has to be set before avcodec_open2, which is when the encoder decides where its header data
    // goes.
    if (state.format->oformat->flags & AVFMT_GLOBALHEADER)
        state.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(state.codec, encoder, nullptr);
    // Copied after opening, because opening may fill in fields, such as extradata, that the muxer
    // needs.
    if (result >= 0)
        result = avcodec_parameters_from_context(stream->codecpar, state.codec);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return false;
    }
    stream->time_base = state.codec->time_base;
    // Tags must be in place before avformat_write_header, since a muxer may store them in the
    // header.
    if (!title.empty())
        av_dict_set(&state.format->metadata, "title", title.c_str(), 0);
    if (!artist.empty())
        av_dict_set(&state.format->metadata, "artist", artist.c_str(), 0);
    result = avio_open(&state.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result >= 0)
        result = avformat_write_header(state.format, nullptr);
    if (result < 0)
    {
        error = "cannot write '" + path + "': " + MediaErrorText(result);
        return false;
    }
    // PCM reports a frame size of 0 and takes any length, hence 1024. With a frame size of 1152,
    // 3000 frames go out as 1152, 1152 and a short last 696.
    const int chunk = state.codec->frame_size > 0 ? state.codec->frame_size : 1024;
    int64_t pts = 0;
    for (size_t done = 0; done < frames && result >= 0;)
    {
        const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), frames - done));
        // The encoder may still hold a reference to the last buffer, so each round gets a new one.
        // The unref also resets the frame's fields, which is why they are all set again.
        av_frame_unref(state.frame);
        state.frame->format = sampleFormat;
        state.frame->sample_rate = rate;
        state.frame->nb_samples = count;
        av_channel_layout_copy(&state.frame->ch_layout, &state.codec->ch_layout);
        result = av_frame_get_buffer(state.frame, 0);
        if (result < 0)
            break;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
            {
                // Clamping keeps the 16-bit conversion from overflowing: 1.0 gives 32767, -1.0
                // gives -32767 and 0.5 rounds to 16384.
                const float value = std::clamp(samples[(done + static_cast<size_t>(i)) * channels + c], -1.0f, 1.0f);
                if (mp3)
                    reinterpret_cast<float*>(state.frame->data[c])[i] = value;
                else
                    reinterpret_cast<int16_t*>(state.frame->data[0])[i * channels + c] =
                        static_cast<int16_t>(std::lround(value * 32767.0f));
            }
        state.frame->pts = pts;
        pts += count;
        done += static_cast<size_t>(count);
        result = avcodec_send_frame(state.codec, state.frame);
        if (result >= 0)
            result = DrainEncoderPackets(state, stream);
    }
    // A null frame starts the flush; the drain after it collects the packets the encoder was
    // holding back, and the trailer has to follow the last of them.
    if (result >= 0)
        result = avcodec_send_frame(state.codec, nullptr);
    if (result >= 0)
        result = DrainEncoderPackets(state, stream);
    if (result >= 0)
        result = av_write_trailer(state.format);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return false;
    }
    return true;
}
