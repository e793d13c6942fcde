// Cached readers and writers: 100,000 small records (three ints and two floats, as a class
// transfer writes them field by field) through a CachedWriter into memory and into a file, and
// back through a CachedReader (field by field, and as whole records with ReadFields). The peer is the same field-by-field copy into and out of a plain
// byte vector with no block cache or range checks, which bounds what the fast paths can reach.
// Rows report records per second (items_per_second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/GlibcAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/FileCacherRead.h"
#include "Runtime/Serialization/Transfer/FileCacherWrite.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
constexpr int kRecords = 100000;

struct SmallRecord
{
    int32_t a, b, c;
    float x, y;
};

SmallRecord RecordAt(int i) { return {i, i * 3, -i, i * 0.5f, i * 0.25f}; }

template <class Writer>
void WriteRecords(Writer& writer)
{
    for (int i = 0; i < kRecords; ++i)
    {
        const SmallRecord r = RecordAt(i);
        writer.Write(r.a);
        writer.Write(r.b);
        writer.Write(r.c);
        writer.Write(r.x);
        writer.Write(r.y);
    }
}

template <class Reader>
int64_t ReadRecords(Reader& reader)
{
    int64_t sum = 0;
    for (int i = 0; i < kRecords; ++i)
    {
        SmallRecord r;
        reader.Read(r.a);
        reader.Read(r.b);
        reader.Read(r.c);
        reader.Read(r.x);
        reader.Read(r.y);
        sum += r.a + r.b + r.c + static_cast<int64_t>(r.x + r.y);
    }
    return sum;
}

// The same records through the reader's fixed-size record read: one bounds check per record.
int64_t ReadRecordsAsFields(CachedReader& reader)
{
    int64_t sum = 0;
    for (int i = 0; i < kRecords; ++i)
    {
        SmallRecord r;
        reader.ReadFields(r.a, r.b, r.c, r.x, r.y);
        sum += r.a + r.b + r.c + static_cast<int64_t>(r.x + r.y);
    }
    return sum;
}

// The peer: appends to a plain vector (allocated through glibc) reserved to the final size, and
// reads at an index.
struct PlainWriter
{
    std::vector<uint8_t, GlibcAllocator<uint8_t>> bytes;
    template <class T>
    void Write(const T& value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
};
struct PlainReader
{
    const uint8_t* data;
    size_t position = 0;
    template <class T>
    void Read(T& value)
    {
        std::memcpy(&value, data + position, sizeof(T));
        position += sizeof(T);
    }
};

std::string TemporaryPath()
{
    char pattern[] = "/tmp/orvel-bench-XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor >= 0)
        close(descriptor);
    return pattern;
}

void BM_CachedWriter_Memory(benchmark::State& state)
{
    for (auto _ : state)
    {
        dynamic_array<uint8_t> buffer(kMemDynamicArray);
        MemoryCacheWriter sink(buffer);
        CachedWriter writer;
        writer.InitWrite(sink);
        WriteRecords(writer);
        writer.CompleteWriting();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CachedWriter_Memory)->Unit(benchmark::kMicrosecond);

void BM_Peer_PlainVectorWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        PlainWriter writer;
        writer.bytes.reserve(kRecords * sizeof(SmallRecord));
        WriteRecords(writer);
        benchmark::DoNotOptimize(writer.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Peer_PlainVectorWrite)->Unit(benchmark::kMicrosecond);

// The records written once into memory through the cached writer, then read back each pass by
// read (field by field, or a record at a time).
template <class Read>
void ReadBackFromMemory(benchmark::State& state, Read read)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    {
        MemoryCacheWriter sink(buffer);
        CachedWriter writer;
        writer.InitWrite(sink);
        WriteRecords(writer);
        writer.CompleteWriting();
    }
    MemoryCacheReader source(buffer);
    for (auto _ : state)
    {
        CachedReader reader;
        reader.InitRead(source, 0, buffer.size());
        benchmark::DoNotOptimize(read(reader));
        reader.End();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CachedReader_Memory(benchmark::State& state)
{
    ReadBackFromMemory(state, [](CachedReader& reader) { return ReadRecords(reader); });
}
BENCHMARK(BM_CachedReader_Memory)->Unit(benchmark::kMicrosecond);

void BM_CachedReader_MemoryRecords(benchmark::State& state)
{
    ReadBackFromMemory(state, [](CachedReader& reader) { return ReadRecordsAsFields(reader); });
}
BENCHMARK(BM_CachedReader_MemoryRecords)->Unit(benchmark::kMicrosecond);

void BM_Peer_PlainVectorRead(benchmark::State& state)
{
    PlainWriter written;
    WriteRecords(written);
    for (auto _ : state)
    {
        PlainReader reader{written.bytes.data()};
        benchmark::DoNotOptimize(ReadRecords(reader));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Peer_PlainVectorRead)->Unit(benchmark::kMicrosecond);

void BM_CachedWriter_File(benchmark::State& state)
{
    const std::string path = TemporaryPath();
    for (auto _ : state)
    {
        FileCacherWrite sink(path, FileCacherRead::kSerializedFileBlockSize);
        CachedWriter writer;
        writer.InitWrite(sink);
        WriteRecords(writer);
        writer.CompleteWriting();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    unlink(path.c_str());
}
BENCHMARK(BM_CachedWriter_File)->Unit(benchmark::kMicrosecond);

void BM_CachedReader_File(benchmark::State& state)
{
    const std::string path = TemporaryPath();
    size_t length = 0;
    {
        FileCacherWrite sink(path, FileCacherRead::kSerializedFileBlockSize);
        CachedWriter writer;
        writer.InitWrite(sink);
        WriteRecords(writer);
        length = writer.GetPosition();
        writer.CompleteWriting();
    }
    for (auto _ : state)
    {
        // A fresh cacher each time, as a serialized file opened anew: every block is read from the
        // file (the kernel's page cache keeps it warm).
        FileCacherRead source(path, FileCacherRead::kSerializedFileBlockSize, FileCacherRead::kSerializedFileBlockCount);
        CachedReader reader;
        reader.InitRead(source, 0, length);
        benchmark::DoNotOptimize(ReadRecords(reader));
        reader.End();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    unlink(path.c_str());
}
BENCHMARK(BM_CachedReader_File)->Unit(benchmark::kMicrosecond);
}
