// The transfer passes over whole objects: 100,000 small objects (an int, three floats, a short
// name, a reference and a flag, as a component of a scene might hold) written through their write
// slot into one memory stream, read back through their read slot, and walked by the remap pass.
// Rows report objects per second (items_per_second). The cached-reader rows of
// CachedReaderBenchmarks.cpp give the same volume of plain records without the passes, so the
// difference is what the field transfers themselves cost.
#include <benchmark/benchmark.h>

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
constexpr int kObjects = 100000;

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
        m_Objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i)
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
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["bytes_per_object"] = static_cast<double>(bytes.size()) / kObjects;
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
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_TransferRead_100kObjects)->Unit(benchmark::kMillisecond);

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
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_TransferRemap_100kObjects)->Unit(benchmark::kMillisecond);
} // namespace
