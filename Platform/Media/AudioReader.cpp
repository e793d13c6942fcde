/*
 * Turns a container's audio packets into interleaved float samples and keeps them in m_Pending
 * until the caller takes them. Both Open overloads end in the one that builds the decoder and
 * resampler; Read and ReadFrames then call DecodeMore until enough is pending, and DecodeMore
 * passes each decoded frame through Convert. Seek moves the container, empties the stages behind
 * it and leaves a target, from which DecodeMore works out how many frames Convert must drop.
 * m_Position counts output frames handed out, not frames decoded.
 */
#include "Platform/Media/AudioReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// Stricter than the overload it forwards to: rate and channels must be given, with at most two
// channels, and they are checked before the file is touched.
std::unique_ptr<AudioReader> AudioReader::Open(const std::string& path, std::string& error, int rate, int channels)
{
    if (rate < 1 || rate > 384000 || channels < 1 || channels > 2)
    {
        error = path + ": unsupported output format";
        return nullptr;
    }
    std::unique_ptr<MediaFile> file = MediaFile::Open(path, error);
    if (file == nullptr)
        return nullptr;
    return Open(std::move(file), error, rate, channels);
}

std::unique_ptr<AudioReader> AudioReader::Open(std::unique_ptr<MediaFile> file, std::string& error, int rate, int channels)
{
    if (file == nullptr)
    {
        error = "no media file";
        return nullptr;
    }
    // Copied now, because file is moved into the reader below while later errors still need the
    // path.
    const std::string path = file->Path();
    if (rate < 0 || rate > 384000 || channels < 0 || channels > 8)
    {
        error = path + ": unsupported output format";
        return nullptr;
    }
    const int stream = file->BestStream(MediaFile::StreamKind::Audio);
    if (stream < 0)
    {
        error = path + ": no audio track";
        return nullptr;
    }
    const AVCodecParameters* parameters = file->Format()->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr)
    {
        error = path + ": no decoder for its audio track";
        return nullptr;
    }
    // The track's own format where the caller keeps it.
    if (rate == 0)
        rate = parameters->sample_rate;
    // A track that reports no channels is read as mono, and one with more than 8 is mixed down to
    // 8.
    if (channels == 0)
        channels = std::clamp(parameters->ch_layout.nb_channels, 1, 8);
    // Checked again because the rate may now come from the track instead of the caller.
    if (rate < 1 || rate > 384000)
    {
        error = path + ": unsupported sample rate";
        return nullptr;
    }
    // From here on the reader owns what is allocated, so a failing return frees it through the
    // destructor.
    std::unique_ptr<AudioReader> reader(new AudioReader());
    reader->m_SourceRate = parameters->sample_rate;
    reader->m_SourceChannels = parameters->ch_layout.nb_channels;
    reader->m_SourceBits = parameters->bits_per_raw_sample > 0 ? parameters->bits_per_raw_sample : parameters->bits_per_coded_sample;
    reader->m_File = std::move(file);
    reader->m_Stream = stream;
    reader->m_Rate = rate;
    reader->m_Channels = channels;
    reader->m_Codec = avcodec_alloc_context3(decoder);
    int result = reader->m_Codec == nullptr ? AVERROR(ENOMEM) : avcodec_parameters_to_context(reader->m_Codec, parameters);
    if (result >= 0)
        result = avcodec_open2(reader->m_Codec, decoder, nullptr);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    // The resampler needs to know which speaker each channel is. A layout that gives just a count
    // is replaced by the default one for that count, such as stereo for 2.
    if (reader->m_Codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || reader->m_Codec->ch_layout.nb_channels == 0)
    {
        const int count = std::max(reader->m_Codec->ch_layout.nb_channels, 1);
        av_channel_layout_uninit(&reader->m_Codec->ch_layout);
        av_channel_layout_default(&reader->m_Codec->ch_layout, count);
    }
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    result = swr_alloc_set_opts2(&reader->m_Resampler, &outLayout, AV_SAMPLE_FMT_FLT, rate, &reader->m_Codec->ch_layout,
                                 reader->m_Codec->sample_fmt, reader->m_Codec->sample_rate, 0, nullptr);
    // The matrix must be set between allocating the resampler and swr_init. With 0.5 each, left
    // 1.0 and right 0.5 give 0.75.
    if (result >= 0 && channels == 1 && reader->m_Codec->ch_layout.nb_channels == 2)
    {
        // Stereo to mono is the channels' mean, so a full-scale song stays within full scale.
        const double mean[2] = {0.5, 0.5};
        result = swr_set_matrix(reader->m_Resampler, mean, 2);
    }
    if (result >= 0)
        result = swr_init(reader->m_Resampler);
    if (result < 0 || reader->m_Codec->sample_rate <= 0)
    {
        error = path + ": its audio cannot be converted (" + MediaErrorText(result < 0 ? result : AVERROR_INVALIDDATA) + ")";
        return nullptr;
    }
    reader->m_Frame = av_frame_alloc();
    reader->m_Packet = av_packet_alloc();
    if (reader->m_Frame == nullptr || reader->m_Packet == nullptr)
    {
        error = path + ": out of memory";
        return nullptr;
    }
    return reader;
}

AudioReader::~AudioReader()
{
    av_packet_free(&m_Packet);
    av_frame_free(&m_Frame);
    swr_free(&m_Resampler);
    avcodec_free_context(&m_Codec);
}

// Resamples one decoded frame and appends the result to m_Pending. A null frame flushes the
// samples the resampler has delayed.
void AudioReader::Convert(const AVFrame* frame)
{
    // This is an upper bound used to size the buffer; swr_convert returns the number really made,
    // and just those are kept.
    const int room = swr_get_out_samples(m_Resampler, frame != nullptr ? frame->nb_samples : 0);
    if (room <= 0)
        return;
    std::vector<float> converted(static_cast<size_t>(room) * static_cast<size_t>(m_Channels));
    uint8_t* out = reinterpret_cast<uint8_t*>(converted.data());
    const int made = swr_convert(m_Resampler, &out, room, frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                 frame != nullptr ? frame->nb_samples : 0);
    if (made <= 0)
        return;
    int64_t first = 0;
    // The drop may span several calls: with 1500 to drop and 1000 made, all 1000 go and 500 remain
    // for the next call.
    const int64_t drop = std::min<int64_t>(m_DropFrames, made);
    m_DropFrames -= drop;
    first = drop;
    m_Pending.insert(m_Pending.end(), converted.begin() + first * m_Channels, converted.begin() + static_cast<int64_t>(made) * m_Channels);
}

// Runs until one frame has been converted or the stream has ended. True does not promise new
// samples, as the frame may have been dropped whole or held by the resampler, so callers loop on
// m_Pending and m_Ended.
bool AudioReader::DecodeMore()
{
    while (!m_Ended)
    {
        const int received = avcodec_receive_frame(m_Codec, m_Frame);
        if (received >= 0)
        {
            if (m_SeekPending)
            {
                // The first frame after a container seek says where decoding really starts: the
                // frames before the target are dropped.
                m_SeekPending = false;
                const AVRational base = m_File->Format()->streams[m_Stream]->time_base;
                const int64_t pts = m_Frame->best_effort_timestamp;
                int64_t start = 0;
                // Converts stream ticks to output frames: pts 90000 in a 1/90000 base is one
                // second, or frame 22050 at 22050 Hz.
                if (pts != AV_NOPTS_VALUE)
                    start = static_cast<int64_t>(std::llround(static_cast<double>(pts) * av_q2d(base) * m_Rate));
                m_DropFrames = std::max<int64_t>(m_SeekTarget - start, 0);
            }
            Convert(m_Frame);
            av_frame_unref(m_Frame);
            return true;
        }
        if (received == AVERROR_EOF)
        {
            Convert(nullptr); // what the resampler still holds
            m_Ended = true;
            return true;
        }
        if (received != AVERROR(EAGAIN))
        {
            m_Ended = true;
            return false;
        }
        // A draining decoder gets no more input, so asking for some counts as the end; otherwise
        // the loop would not finish.
        if (m_Flushing)
        {
            m_Ended = true;
            return false;
        }
        const int read = av_read_frame(m_File->Format(), m_Packet);
        // End of file and read errors are treated alike: the null packet makes the decoder give up
        // the frames it still holds before the stream ends.
        if (read < 0)
        {
            m_Flushing = true;
            avcodec_send_packet(m_Codec, nullptr);
            continue;
        }
        if (m_Packet->stream_index == m_Stream)
            avcodec_send_packet(m_Codec, m_Packet); // a damaged packet is skipped
        av_packet_unref(m_Packet);
    }
    return false;
}

bool AudioReader::Read(std::vector<float>& out)
{
    out.clear();
    while (m_Pending.empty() && !m_Ended)
        DecodeMore();
    if (m_Pending.empty())
        return false;
    // out was just cleared, so the swap hands over the samples without copying and leaves
    // m_Pending the caller's old storage to refill.
    out.swap(m_Pending);
    m_Pending.clear();
    m_Position += static_cast<int64_t>(out.size()) / m_Channels;
    return true;
}

bool AudioReader::Seek(int64_t frame)
{
    frame = std::max<int64_t>(frame, 0);
    const AVStream* stream = m_File->Format()->streams[m_Stream];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The container counts from the stream's start time. With a 1/1000 base, a start of 100 and a
    // rate of 22050, frame 22050 becomes timestamp 1100.
    const int64_t timestamp = start + av_rescale_q(frame, AVRational{1, m_Rate}, stream->time_base);
    // When the exact seek fails, going back to the start still works: the frames up to the target
    // are decoded and dropped. No reader state changes before one of the two succeeds.
    if (av_seek_frame(m_File->Format(), m_Stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_File->Format(), m_Stream, start, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Besides dropping old frames, this takes a drained decoder out of its end state, so it
    // accepts packets again after the end was reached.
    avcodec_flush_buffers(m_Codec);
    // Closing and initialising again empties the resampler, so no samples from before the seek
    // leak into the new position.
    swr_close(m_Resampler);
    swr_init(m_Resampler);
    m_Pending.clear();
    m_Ended = false;
    m_Flushing = false;
    m_SeekPending = true;
    // DecodeMore measures frames by raw timestamps, which include the start time, so the target
    // must too: a start of 0.1 s at 22050 Hz turns frame 22050 into 24255.
    m_SeekTarget = frame + av_rescale_q(start, stream->time_base, AVRational{1, m_Rate});
    m_DropFrames = 0;
    m_Position = frame;
    return true;
}

bool AudioReader::ReadFrames(std::vector<float>& out, size_t frames)
{
    out.clear();
    const size_t wanted = frames * static_cast<size_t>(m_Channels);
    while (m_Pending.size() < wanted && !m_Ended)
        DecodeMore();
    const size_t taken = std::min(wanted, m_Pending.size());
    // Also reached when zero frames are asked for, so false does not by itself mean the end of the
    // stream.
    if (taken == 0)
        return false;
    out.assign(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(taken));
    // What was decoded beyond the request stays pending for the next call.
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(taken));
    m_Position += static_cast<int64_t>(taken) / m_Channels;
    return true;
}
