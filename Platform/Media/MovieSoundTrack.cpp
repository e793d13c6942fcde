/*
 * Decodes the best audio stream of a file in one pass and appends it, resampled to stereo float,
 * to one growing vector. Packets go from the container to the decoder, decoded frames go through
 * the drain lambda into the resampler, and its output lands at the end of stereo. At the end of
 * input the decoder is flushed first and the resampler after it, since the decoder's last frames
 * still have to pass through the resampler.
 */
#include "MovieSoundTrack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "Platform/Media/MediaFile.h"

bool MovieSoundTrack::Read(const std::string& path, int outputRate, std::string& error)
{
    stereo.clear();
    rate = outputRate;
    std::unique_ptr<MediaFile> file = MediaFile::Open(path, error);
    if (file == nullptr)
        return false;
    const int streamIndex = file->BestStream(MediaFile::StreamKind::Audio);
    if (streamIndex < 0)
    {
        error = path + ": no sound track";
        return false;
    }
    AVStream* stream = file->Format()->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
    {
        error = path + ": no decoder for the sound track's codec";
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwrContext* resampler = nullptr;
    int result = avcodec_parameters_to_context(context, stream->codecpar);
    if (result >= 0)
        result = avcodec_open2(context, codec, nullptr);
    if (result >= 0)
    {
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        result = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, outputRate, &context->ch_layout, context->sample_fmt,
                                     context->sample_rate, 0, nullptr);
        if (result >= 0)
            result = swr_init(resampler);
    }
    if (result < 0)
        error = path + ": " + MediaErrorText(result);
    // The capacity is an upper bound, so the vector grows by it and is then cut to what was made:
    // room for 1100 frames adds 2200 floats, and 1024 frames made leave 2048 of them. A null frame
    // flushes what the resampler still holds.
    auto drain = [&](AVFrame* decoded) {
        const int capacity = swr_get_out_samples(resampler, decoded != nullptr ? decoded->nb_samples : 0);
        if (capacity <= 0)
            return;
        const size_t at = stereo.size();
        stereo.resize(at + static_cast<size_t>(capacity) * 2);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(stereo.data() + at)};
        const int made = swr_convert(resampler, outPlanes, capacity, decoded != nullptr ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                     decoded != nullptr ? decoded->nb_samples : 0);
        stereo.resize(at + static_cast<size_t>(made > 0 ? made : 0) * 2);
    };
    bool reading = result >= 0;
    while (reading)
    {
        result = av_read_frame(file->Format(), packet);
        if (result < 0)
        {
            // A null packet starts the decoder's draining, and the loop below then collects its
            // delayed frames. Any read error ends the input the same way as the end of the file.
            avcodec_send_packet(context, nullptr);
            reading = false;
        }
        else
        {
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(context, packet); // a damaged packet is skipped
            av_packet_unref(packet);
        }
        while (avcodec_receive_frame(context, frame) == 0)
        {
            drain(frame);
            av_frame_unref(frame);
        }
    }
    if (resampler != nullptr && error.empty())
        drain(nullptr);
    swr_free(&resampler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    // Success is judged by the text alone, so the caller passes error in empty.
    return error.empty();
}
