// The transfer passes over whole objects: 100,000 small objects (an int, three floats, a short
// name, a reference and a flag, as a component of a scene might hold) written through their write
// slot into one memory stream, read back through their read slot, and walked by the remap pass.
// Rows report objects per second (items_per_second). The peers are a hand-written serializer of the
// same fields in the same byte layout (BM_HandWritten*: one function per direction that knows the
// struct, into a buffer grown with glibc's realloc) and, as a bound no serializer reaches, one
// memcpy of the whole stream (BM_MemcpyBound). The cached-reader rows of CachedReaderBenchmarks.cpp
// give the same volume of plain records without the passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
constexpr int kTransferObjects = 100000;

class SmallObject : public EditorExtension
{
public:
    SmallObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    DECLARE_OBJECT_SERIALIZE()

    int32_t m_Layer = 0;
    float m_X = 0, m_Y = 0, m_Z = 0;
    std::string m_Name;
    PPtr<Object> m_Target;
    bool m_Enabled = false;
};

template <class TransferFunction>
void SmallObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_Y, "m_Y");
    transfer.Transfer(m_Z, "m_Z");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}
} // namespace

IMPLEMENT_OBJECT_SERIALIZE(SmallObject)

namespace
{
// The objects are not entered in the id map: the passes do not need it, and the map's cost is
// measured by ObjectMapBenchmarks.cpp.
class ObjectSet
{
public:
    ObjectSet()
    {
        m_Objects.reserve(kTransferObjects);
        for (int i = 0; i < kTransferObjects; ++i)
        {
            auto* object = static_cast<SmallObject*>(ProduceObjectOfClass<SmallObject>(kMemBaseObject, kCreationModeMainThread));
            object->m_Layer = i & 31;
            object->m_X = i * 0.5f;
            object->m_Y = -i * 0.25f;
            object->m_Z = 1.0f;
            object->m_Name = "Dancer" + std::to_string(i % 100);
            object->m_Target = PPtr<Object>(-2 * (i + 6));
            object->m_Enabled = (i & 1) != 0;
            m_Objects.push_back(object);
        }
    }
    ~ObjectSet()
    {
        for (SmallObject* object : m_Objects)
            Object::DeleteWithoutUnregister(object);
    }
    const std::vector<SmallObject*>& Objects() const { return m_Objects; }

private:
    std::vector<SmallObject*> m_Objects;
};

ObjectSet& SharedObjects()
{
    static ObjectSet s_Objects;
    return s_Objects;
}

void WriteAll(dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cacher);
    for (SmallObject* object : SharedObjects().Objects())
        object->RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
}

void BM_TransferWrite_100kObjects(benchmark::State& state)
{
    SharedObjects();
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    for (auto _ : state)
    {
        bytes.clear();
        WriteAll(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kTransferObjects);
    state.counters["bytes_per_object"] = static_cast<double>(bytes.size()) / kTransferObjects;
}
BENCHMARK(BM_TransferWrite_100kObjects)->Unit(benchmark::kMillisecond);

void BM_TransferRead_100kObjects(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    WriteAll(bytes);
    for (auto _ : state)
    {
        MemoryCacheReader cacher(bytes);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
        for (SmallObject* object : SharedObjects().Objects())
            object->RunTransfer(transfer);
        benchmark::DoNotOptimize(transfer.GetCachedReader().End());
    }
    state.SetItemsProcessed(state.iterations() * kTransferObjects);
}
BENCHMARK(BM_TransferRead_100kObjects)->Unit(benchmark::kMillisecond);

// The peer: the fields written and read by code that knows the struct, in the layout the transfer
// writes (32-bit fields, a length-prefixed name padded to four bytes, the reference as file id and
// path id, the flag padded to four bytes). The buffer grows through glibc, not the engine's heap.
class HandWrittenStream
{
public:
    ~HandWrittenStream() { std::free(m_Bytes); }

    size_t Size() const { return m_Size; }
    const uint8_t* Data() const { return m_Bytes; }

    void Write(const void* data, size_t size)
    {
        if (m_Size + size > m_Capacity)
        {
            m_Capacity = std::max(m_Capacity * 2, m_Size + size + 4096);
            m_Bytes = static_cast<uint8_t*>(std::realloc(m_Bytes, m_Capacity));
        }
        std::memcpy(m_Bytes + m_Size, data, size);
        m_Size += size;
    }
    template <class T>
    void WriteValue(const T& value)
    {
        Write(&value, sizeof(T));
    }
    void Pad()
    {
        static const uint8_t zeros[4] = {};
        Write(zeros, (4 - (m_Size & 3)) & 3);
    }

private:
    uint8_t* m_Bytes = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

void HandWrite(const SmallObject& object, HandWrittenStream& stream)
{
    stream.WriteValue(object.m_Layer);
    stream.WriteValue(object.m_X);
    stream.WriteValue(object.m_Y);
    stream.WriteValue(object.m_Z);
    stream.WriteValue(static_cast<int32_t>(object.m_Name.size()));
    stream.Write(object.m_Name.data(), object.m_Name.size());
    stream.Pad();
    stream.WriteValue(static_cast<int32_t>(object.m_Target.GetInstanceID()));
    stream.WriteValue(int32_t(0));
    stream.WriteValue(static_cast<uint8_t>(object.m_Enabled));
    stream.Pad();
}

// Reads one object back; false when the stream ends early or a length is out of range.
bool HandRead(SmallObject& object, const uint8_t*& cursor, const uint8_t* end)
{
    auto take = [&](void* value, size_t size) {
        if (static_cast<size_t>(end - cursor) < size)
            return false;
        std::memcpy(value, cursor, size);
        cursor += size;
        return true;
    };
    int32_t length = 0;
    if (!take(&object.m_Layer, 4) || !take(&object.m_X, 4) || !take(&object.m_Y, 4) || !take(&object.m_Z, 4) ||
        !take(&length, 4) || length < 0 || static_cast<size_t>(end - cursor) < static_cast<size_t>(length))
        return false;
    object.m_Name.assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(length));
    cursor += (static_cast<size_t>(length) + 3) & ~size_t(3);
    int32_t fileID = 0, pathID = 0;
    uint8_t enabled = 0;
    if (!take(&fileID, 4) || !take(&pathID, 4) || !take(&enabled, 1))
        return false;
    cursor += 3;
    object.m_Target = PPtr<Object>(fileID);
    object.m_Enabled = enabled != 0;
    return cursor <= end;
}

void BM_HandWrittenWrite_100kObjects(benchmark::State& state)
{
    SharedObjects();
    size_t size = 0;
    // A fresh stream per pass, as the transfer's rows write into a stream cut to its length.
    for (auto _ : state)
    {
        HandWrittenStream stream;
        for (const SmallObject* object : SharedObjects().Objects())
            HandWrite(*object, stream);
        benchmark::DoNotOptimize(stream.Data());
        size = stream.Size();
    }
    state.SetItemsProcessed(state.iterations() * kTransferObjects);
    state.counters["bytes_per_object"] = static_cast<double>(size) / kTransferObjects;
}
BENCHMARK(BM_HandWrittenWrite_100kObjects)->Unit(benchmark::kMillisecond);

void BM_HandWrittenRead_100kObjects(benchmark::State& state)
{
    HandWrittenStream stream;
    for (const SmallObject* object : SharedObjects().Objects())
        HandWrite(*object, stream);
    for (auto _ : state)
    {
        const uint8_t* cursor = stream.Data();
        bool read = true;
        for (SmallObject* object : SharedObjects().Objects())
            read &= HandRead(*object, cursor, stream.Data() + stream.Size());
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kTransferObjects);
}
BENCHMARK(BM_HandWrittenRead_100kObjects)->Unit(benchmark::kMillisecond);

// The floor: the bytes of the transfer's whole stream copied at once.
void BM_MemcpyBound_100kObjects(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    WriteAll(bytes);
    void* copy = std::malloc(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    std::free(copy);
    state.SetItemsProcessed(state.iterations() * kTransferObjects);
}
BENCHMARK(BM_MemcpyBound_100kObjects)->Unit(benchmark::kMillisecond);

class CountingFunctor : public GenerateIDFunctor
{
public:
    int RemapInstanceID(int instanceID, uint32_t) override
    {
        ++m_Count;
        return instanceID;
    }
    int64_t m_Count = 0;
};

void BM_TransferRemap_100kObjects(benchmark::State& state)
{
    SharedObjects();
    CountingFunctor functor;
    for (auto _ : state)
    {
        PPtrRemapTransfer transfer(0, &functor, true);
        for (SmallObject* object : SharedObjects().Objects())
            object->RunTransfer(transfer);
    }
    benchmark::DoNotOptimize(functor.m_Count);
    state.SetItemsProcessed(state.iterations() * kTransferObjects);
}
BENCHMARK(BM_TransferRemap_100kObjects)->Unit(benchmark::kMillisecond);
} // namespace
