// The music reader's work per block against its peers, on the same blocks in the same run:
// - one ReadItem block: decoding 1,024 frames of the song and the windowed transform into 512
//   magnitudes (CFFTManager), against FFTW3's fftwf_plan_r2c_1d(1024) alone and KissFFT's
//   kiss_fftr alone on the same windowed blocks (both then take the magnitudes too);
// - the transform alone (CFFTManager::computeFFT) against the same two;
// - decoding the whole song (AudioReader: mono floats at 22,050 Hz) against plain libavformat,
//   libavcodec and libswresample calls doing the same.
// The song is the bundle's "vovazari_dov.mp3" when the build made it, else a synthesised one.

#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "App/Main/FFTManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Media/AudioReader.h"

namespace
{
// Settles the song once per process and hands back the cached path afterwards, so all rows decode
// the same file. The bundle's song wins; an empty result from PathForResource leads to a
// synthesised MP3 in the temporary directory.
std::string MusicBenchmarkSong()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = GetMainBundle().PathForResource("vovazari_dov", "mp3");
    if (!path.empty())
        return path;
    path = (std::filesystem::temp_directory_path() / "orvel-benchmark-song.mp3").string();
    // Ten seconds of interleaved stereo: 44,100 frames x 2 channels x 10 = 882,000 floats.
    std::vector<float> stereo(44100 * 2 * 10);
    // Both channels get the same value, and the two sines peak at 0.3 + 0.2 = 0.5 at most, so
    // nothing clips. EncodeAudioFile below takes frames, not floats, hence size() / 2 there too.
    for (size_t i = 0; i < stereo.size() / 2; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(0.3 * std::sin(i * 0.05) + 0.2 * std::sin(i * 0.011));
    std::string error;
    EncodeAudioFile(path, stereo.data(), stereo.size() / 2, 44100, 2, error);
    return path;
}

// The song decoded once: the blocks every row transforms.
const std::vector<float>& MusicBenchmarkSamples()
{
    // Kept for the whole process, because Google Benchmark may call a benchmark function several
    // times while it settles the iteration count, and each call would otherwise decode the song
    // again.
    static std::vector<float> samples;
    if (samples.empty())
    {
        std::string error;
        std::unique_ptr<AudioReader> reader = AudioReader::Open(MusicBenchmarkSong(), error);
        std::vector<float> chunk;
        while (reader != nullptr && reader->Read(chunk))
            samples.insert(samples.end(), chunk.begin(), chunk.end());
        // Pads with zeros up to 65,536 samples (64 blocks) and leaves a longer song as it is. The
        // rows read their first block without a bounds check and rely on this minimum.
        samples.resize(std::max<size_t>(samples.size(), 1024 * 64));
    }
    return samples;
}

// The block must hold at least 1,024 readable floats: 4,096 bytes are copied whatever the caller
// has. The samples have to be in the wave buffer before computeFFT runs.
void MusicSpectrumOfBlock(CFFTManager& fft, const float* block)
{
    std::memcpy(fft.waveBuffer(), block, 4096);
    fft.setWaveBufferIndex(0);
    fft.computeFFT();
}

void BM_MusicReadItemBlock(benchmark::State& state)
{
    CFFTManager fft;
    std::string error;
    std::unique_ptr<AudioReader> reader = AudioReader::Open(MusicBenchmarkSong(), error);
    std::vector<float> block;
    for (auto _ : state)
    {
        // The end of the song, or a tail shorter than 1,024 frames, rewinds the reader instead of
        // being transformed, since MusicSpectrumOfBlock always reads a full block. Such an
        // iteration still counts, but yields no spectrum.
        if (!reader->ReadFrames(block, 1024) || block.size() < 1024)
        {
            // The timer is stopped so that the seek is not charged to the cost of a block.
            state.PauseTiming();
            reader->Seek(0);
            state.ResumeTiming();
            continue;
        }
        MusicSpectrumOfBlock(fft, block.data());
        benchmark::DoNotOptimize(fft.spectrumBuffer()[10]);
    }
}
BENCHMARK(BM_MusicReadItemBlock);

void BM_MusicSpectrumTransform(benchmark::State& state)
{
    CFFTManager fft;
    const std::vector<float>& samples = MusicBenchmarkSamples();
    size_t at = 0;
    for (auto _ : state)
    {
        MusicSpectrumOfBlock(fft, samples.data() + at);
        benchmark::DoNotOptimize(fft.spectrumBuffer()[10]);
        // Steps on only if the whole next block fits. With 65,536 samples, at = 63,488 gives
        // 65,536 <= 65,536 and moves to 64,512, the last block; from there 66,560 is too much and
        // it wraps to 0.
        at = (at + 1024 + 1024 <= samples.size()) ? at + 1024 : 0;
    }
}
BENCHMARK(BM_MusicSpectrumTransform);

void BM_MusicSpectrumFFTWPeer(benchmark::State& state)
{
    CFFTManager windowSource;
    // The engine's own window, so that the peer transforms the same input; windowSource stays in
    // scope as long as the pointer is used.
    const float* window = windowSource.window();
    float* input = fftwf_alloc_real(1024);
    // A real transform of 1,024 samples has 1024 / 2 + 1 = 513 distinct bins.
    fftwf_complex* output = fftwf_alloc_complex(513);
    // FFTW_ESTIMATE chooses a plan without running trial transforms. The plan is tied to these two
    // arrays, so each block is written into input in place.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(1024, input, output, FFTW_ESTIMATE);
    std::vector<float> magnitudes(512);
    const std::vector<float>& samples = MusicBenchmarkSamples();
    size_t at = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
            input[i] = samples[at + i] * window[i];
        fftwf_execute(plan);
        // Leaves out bin 512, the Nyquist bin, to give 512 magnitudes. FFTW does not normalise: an
        // unwindowed sine of amplitude 1 centred on a bin comes out as 512, and 2 / 1024 brings it
        // back to 1.
        for (int k = 0; k < 512; ++k)
            magnitudes[k] = std::sqrt(output[k][0] * output[k][0] + output[k][1] * output[k][1]) * (2.0f / 1024.0f);
        benchmark::DoNotOptimize(magnitudes[10]);
        at = (at + 1024 + 1024 <= samples.size()) ? at + 1024 : 0;
    }
    fftwf_destroy_plan(plan);
    fftwf_free(input);
    fftwf_free(output);
}
BENCHMARK(BM_MusicSpectrumFFTWPeer);

void BM_MusicSpectrumKissPeer(benchmark::State& state)
{
    CFFTManager windowSource;
    const float* window = windowSource.window();
    // The 0 selects the forward transform; the null arguments make KissFFT allocate the state
    // itself, which kiss_fftr_free releases.
    kiss_fftr_cfg config = kiss_fftr_alloc(1024, 0, nullptr, nullptr);
    std::vector<kiss_fft_scalar> input(1024);
    std::vector<kiss_fft_cpx> output(513);
    std::vector<float> magnitudes(512);
    const std::vector<float>& samples = MusicBenchmarkSamples();
    size_t at = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
            input[i] = samples[at + i] * window[i];
        kiss_fftr(config, input.data(), output.data());
        for (int k = 0; k < 512; ++k)
            magnitudes[k] = std::sqrt(output[k].r * output[k].r + output[k].i * output[k].i) * (2.0f / 1024.0f);
        benchmark::DoNotOptimize(magnitudes[10]);
        at = (at + 1024 + 1024 <= samples.size()) ? at + 1024 : 0;
    }
    kiss_fftr_free(config);
}
BENCHMARK(BM_MusicSpectrumKissPeer);

void BM_MusicSongDecode(benchmark::State& state)
{
    const std::string song = MusicBenchmarkSong();
    size_t frames = 0;
    for (auto _ : state)
    {
        std::string error;
        std::unique_ptr<AudioReader> reader = AudioReader::Open(song, error);
        std::vector<float> chunk;
        // Reset in each iteration, so the counter reports the length of one decode rather than a
        // sum. The samples are mono, so a chunk's size is its frame count.
        frames = 0;
        while (reader != nullptr && reader->Read(chunk))
            frames += chunk.size();
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_MusicSongDecode)->Unit(benchmark::kMillisecond);

// The same decoding in plain FFmpeg calls: open, find the stream, decode, resample.
void BM_MusicSongDecodeFFmpegPeer(benchmark::State& state)
{
    const std::string song = MusicBenchmarkSong();
    size_t frames = 0;
    for (auto _ : state)
    {
        AVFormatContext* format = nullptr;
        avformat_open_input(&format, song.c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        // The decoder needs the stream's parameters before it is opened, and the resampler below
        // takes its input format from the opened codec.
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        avcodec_open2(codec, decoder, nullptr);
        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        SwrContext* resampler = nullptr;
        swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, 22050, &codec->ch_layout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
        swr_init(resampler);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Ample room per call: an MP3 frame of 1,152 samples at 44,100 Hz becomes about 576 at
        // 22,050 Hz. Each call overwrites the buffer, as only the count is kept.
        std::vector<float> out(8192);
        frames = 0;
        auto drain = [&] {
            // Stops on any negative result, whether the decoder wants more input or has reached
            // its end.
            while (avcodec_receive_frame(codec, frame) >= 0)
            {
                uint8_t* target = reinterpret_cast<uint8_t*>(out.data());
                const int made = swr_convert(resampler, &target, static_cast<int>(out.size()), const_cast<const uint8_t**>(frame->extended_data),
                                             frame->nb_samples);
                frames += made > 0 ? static_cast<size_t>(made) : 0;
            }
        };
        while (av_read_frame(format, packet) >= 0)
        {
            // Packets of other streams, such as embedded cover art, are skipped but still
            // unreferenced. Draining after each packet keeps the decoder able to accept the next
            // one.
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet puts the decoder into draining mode, so the frames it still holds come out
        // and are counted.
        avcodec_send_packet(codec, nullptr);
        drain();
        benchmark::DoNotOptimize(frames);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_MusicSongDecodeFFmpegPeer)->Unit(benchmark::kMillisecond);
} // namespace
