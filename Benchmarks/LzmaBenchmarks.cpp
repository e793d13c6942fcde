// LZMA decoding of a 20 MB web file. The payload is what a content package holds: serialized
// object records (names, ids, transforms, references, arrays of floats) repeated with variation,
// split into four contained files behind the directory, compressed once with the SDK encoder at
// the data builder's settings (level 5, 8 MiB dictionary) into an LZMA-alone stream. Rows, in the
// same run, all reporting decoded payload bytes per second (bytes_per_second):
//   WebFileRead            ReadWebFile on the whole file: header, decode in 256 KiB steps into
//                          100 KB blocks, directory (the engine's path for a download);
//   WebFileLzmaDecoderOnly the engine's incremental decoder with the output discarded;
//   XzAloneDecoder         the peer, xz's liblzma lzma_alone_decoder over the same stream into one
//                          flat buffer; its orvel_over_xz counter is WebFileRead's speed divided
//                          by its own when both ran.
#include <benchmark/benchmark.h>

#include <lzma.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LzmaEnc.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/WebFile.h"

namespace
{
constexpr size_t kPayloadTarget = 20u << 20;
constexpr int kFiles = 4;

void AppendU32BE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

template <class T>
void AppendLE(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// One stored object roughly as a scene file lays it out: a length-prefixed aligned name, a file ID
// and path ID pair, a position / rotation / scale, a flag run and a short float array.
void AppendObjectRecord(std::vector<uint8_t>& out, uint32_t index, uint32_t& random)
{
    auto next = [&random]() {
        random = random * 1664525u + 1013904223u;
        return random;
    };
    static const char* kKinds[] = {"Dancer_Spine", "Stage_Light", "Floor_Tile", "Camera_Rig", "Costume_Cloth", "Prop_Chair"};
    std::string name = std::string(kKinds[next() % 6]) + "_" + std::to_string(index % 500);
    AppendLE<int32_t>(out, static_cast<int32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
    AppendLE<int32_t>(out, 0);
    AppendLE<int32_t>(out, static_cast<int32_t>(2 * index + 1));
    for (int i = 0; i < 3; ++i)
        AppendLE<float>(out, static_cast<float>(next() % 200000) / 100.0f - 1000.0f);
    float turn = static_cast<float>(next() % 10000) / 10000.0f;
    float rotation[4] = {0.0f, turn, 0.0f, 1.0f - turn * turn * 0.5f};
    for (float r : rotation)
        AppendLE<float>(out, r);
    for (int i = 0; i < 3; ++i)
        AppendLE<float>(out, 1.0f);
    AppendLE<uint32_t>(out, next() % 3 == 0 ? 0x0101u : 0x0001u);
    uint32_t count = 4 + next() % 8;
    AppendLE<uint32_t>(out, count);
    for (uint32_t i = 0; i < count; ++i)
        AppendLE<float>(out, i % 2 == 0 ? static_cast<float>((i * 13 + index) % 64) / 64.0f
                                        : static_cast<float>(next() % 65536) / 65536.0f);
}

void* SdkAlloc(void*, size_t size) { return malloc(size); }
void SdkFree(void*, void* address) { free(address); }

struct BenchmarkFile
{
    std::vector<uint8_t> file;   // the web file
    std::vector<uint8_t> stream; // its LZMA-alone payload (a view copied out for the peer)
    size_t payloadSize = 0;
    bool valid = false;
};

const BenchmarkFile& GetFile()
{
    static BenchmarkFile s_File = [] {
        BenchmarkFile result;
        std::vector<std::vector<uint8_t>> files(kFiles);
        uint32_t random = 12345;
        uint32_t index = 0;
        const size_t perFile = kPayloadTarget / kFiles;
        for (auto& file : files)
            while (file.size() < perFile)
                AppendObjectRecord(file, index++, random);

        std::vector<uint8_t> payload;
        AppendU32BE(payload, kFiles);
        uint32_t offset = 4;
        for (int i = 0; i < kFiles; ++i)
            offset += static_cast<uint32_t>(std::string("CAB-benchmark-" + std::to_string(i)).size() + 1 + 8);
        const uint32_t directorySize = offset;
        for (int i = 0; i < kFiles; ++i)
        {
            std::string name = "CAB-benchmark-" + std::to_string(i);
            payload.insert(payload.end(), name.begin(), name.end());
            payload.push_back(0);
            AppendU32BE(payload, offset);
            AppendU32BE(payload, static_cast<uint32_t>(files[i].size()));
            offset += static_cast<uint32_t>(files[i].size());
        }
        for (const auto& file : files)
            payload.insert(payload.end(), file.begin(), file.end());
        result.payloadSize = payload.size();

        CLzmaEncProps props;
        LzmaEncProps_Init(&props);
        props.level = 5;
        props.dictSize = 8u << 20;
        props.numThreads = 1;
        ISzAlloc alloc = {&SdkAlloc, &SdkFree};
        result.stream.resize(13 + payload.size() + payload.size() / 3 + 256);
        SizeT destLength = result.stream.size() - 13;
        SizeT propsSize = 5;
        if (LzmaEncode(result.stream.data() + 13, &destLength, payload.data(), payload.size(), &props,
                       result.stream.data(), &propsSize, 0, nullptr, &alloc, &alloc) != SZ_OK)
            return result;
        uint64_t size = payload.size();
        for (int i = 0; i < 8; ++i)
            result.stream[5 + i] = static_cast<uint8_t>(size >> (8 * i));
        result.stream.resize(13 + destLength);

        // Header: signature, version 3, texts, aux, header size, 1 ready of 1 level, file size,
        // directory size.
        std::vector<uint8_t>& out = result.file;
        const char head[] = "OrvelWeb\0\0\0\0\3web-3\0" "4.5.3f3";
        out.assign(head, head + sizeof(head));
        AppendU32BE(out, 0);
        const uint32_t headerSize = static_cast<uint32_t>(out.size()) + 4 + 4 + 4 + 8 + 4 + 4;
        AppendU32BE(out, headerSize);
        AppendU32BE(out, 1);
        AppendU32BE(out, 1);
        const uint32_t fileSize = headerSize + static_cast<uint32_t>(result.stream.size());
        AppendU32BE(out, fileSize); // level: bytes needed (the whole file for one stream), payload end
        AppendU32BE(out, static_cast<uint32_t>(payload.size()));
        AppendU32BE(out, fileSize);
        AppendU32BE(out, directorySize);
        out.insert(out.end(), result.stream.begin(), result.stream.end());
        result.valid = out.size() == headerSize + result.stream.size();
        return result;
    }();
    return s_File;
}

// WebFileRead's speed as measured by its last run, for the peer row's ratio.
double s_OrvelBytesPerSecond = 0.0;

double BytesPerSecond(uint64_t bytes, std::chrono::steady_clock::time_point started)
{
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return seconds > 0.0 ? static_cast<double>(bytes) / seconds : 0.0;
}

bool Discard(void*, uint32_t, const uint8_t*, size_t) { return true; }

void BM_Lzma_WebFileRead(benchmark::State& state)
{
    const BenchmarkFile& file = GetFile();
    if (!file.valid)
    {
        state.SkipWithError("could not build the benchmark file");
        return;
    }
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        WebFileContents contents;
        std::string error;
        if (!ReadWebFile(file.file.data(), file.file.size(), 0, contents, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(contents.entries.data());
    }
    s_OrvelBytesPerSecond = BytesPerSecond(state.iterations() * file.payloadSize, started);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.payloadSize));
    state.counters["compressed_MB"] = static_cast<double>(file.stream.size()) / (1 << 20);
    state.counters["payload_MB"] = static_cast<double>(file.payloadSize) / (1 << 20);
}

void BM_Lzma_WebFileLzmaDecoderOnly(benchmark::State& state)
{
    const BenchmarkFile& file = GetFile();
    if (!file.valid)
    {
        state.SkipWithError("could not build the benchmark file");
        return;
    }
    for (auto _ : state)
    {
        WebFileLzmaDecoder decoder(&Discard, nullptr);
        if (!decoder.Write(file.stream.data(), file.stream.size()) || decoder.GetDecodedSize() != file.payloadSize)
        {
            state.SkipWithError("decode failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.payloadSize));
}

void BM_Lzma_XzAloneDecoder(benchmark::State& state)
{
    const BenchmarkFile& file = GetFile();
    if (!file.valid)
    {
        state.SkipWithError("could not build the benchmark file");
        return;
    }
    std::vector<uint8_t> output(file.payloadSize);
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        {
            state.SkipWithError("lzma_alone_decoder failed");
            return;
        }
        stream.next_in = file.stream.data();
        stream.avail_in = file.stream.size();
        stream.next_out = output.data();
        stream.avail_out = output.size();
        lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        size_t produced = output.size() - stream.avail_out;
        lzma_end(&stream);
        if ((result != LZMA_STREAM_END && result != LZMA_OK) || produced != file.payloadSize)
        {
            state.SkipWithError("xz decode failed");
            return;
        }
        benchmark::DoNotOptimize(output.data());
    }
    double xzBytesPerSecond = BytesPerSecond(state.iterations() * file.payloadSize, started);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.payloadSize));
    if (s_OrvelBytesPerSecond > 0.0 && xzBytesPerSecond > 0.0)
        state.counters["orvel_over_xz"] = s_OrvelBytesPerSecond / xzBytesPerSecond;
}
} // namespace

// Registered in this order so the peer row can state the ratio against the engine's row.
BENCHMARK(BM_Lzma_WebFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lzma_WebFileLzmaDecoderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lzma_XzAloneDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();
