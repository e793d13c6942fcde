// Script field serialization over 10,000 script components of one class with 20 mixed serialized
// fields (ints, floats, bools, an enum, a Vector3, a Color, a string, an int[8], a List<float> of 4
// and two references to other components of the set; Benchmarks/Managed/
// ScriptFieldRoundTripTargets.cs): the write pass of the class's cached command lists into one
// buffer and the read pass back into the same managed objects, against a plain memcpy of the same
// bytes and against the class library's BinaryFormatter writing and reading a parallel set of
// [Serializable] records with the same values in the same runtime (the whole set as one object
// graph, its references pointing into the set). Items are objects. A second read benchmark reads
// into cleared fields, as a load does into new objects.
//
// The set is checked outside timing: in the set-up, a write, a clear of every field and a read
// must give back the same checksum of all fields (references as indices into the set) and the same
// bytes; after the timed loops, the bytes written, the objects read and the records the formatter
// read are checked again, so a broken path shows as an error, not as a fast figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
constexpr int kObjectCount = 10000;

struct RoundTripSet
{
    std::string error;
    std::vector<MonoBehaviour*> behaviours;
    // The managed array of the instances (RoundTripFields[]) and the records (RoundTripRecord[]),
    // both held by GC handles for the whole run.
    MonoArray* objects = nullptr;
    MonoArray* records = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* fieldsChecksum = nullptr;
    MonoMethod* recordsChecksum = nullptr;
    MonoMethod* serialize = nullptr;
    MonoMethod* deserialize = nullptr;
    int64_t checksum = 0;
    // The bytes of the write pass over the set.
    dynamic_array<uint8_t> bytes{kMemDynamicArray};
    int formatterBytes = 0;
    // What the set made, released when the benchmark run that made it ends: kept for the process,
    // a benchmark that unloads the scene in between (a level switch) destroyed the behaviours
    // under a later run.
    std::vector<GameObject*> gameObjects;
    uint32_t objectsHandle = 0;
    uint32_t recordsHandle = 0;

    RoundTripSet() = default;
    RoundTripSet(const RoundTripSet&) = delete;
    RoundTripSet& operator=(const RoundTripSet&) = delete;
    ~RoundTripSet()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
        if (objectsHandle != 0)
            mono_gchandle_free(objectsHandle);
        if (recordsHandle != 0)
            mono_gchandle_free(recordsHandle);
    }
};

// Calls a static helper; null with the exception's text in error when it throws.
MonoObject* CallStatic(MonoMethod* method, void** arguments, std::string& error)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        MonoString* text = mono_object_to_string(exception, nullptr);
        char* utf8 = text != nullptr ? mono_string_to_utf8(text) : nullptr;
        error = std::string(mono_method_get_name(method)) + " threw: " + (utf8 != nullptr ? utf8 : "?");
        mono_free(utf8);
        return nullptr;
    }
    return result;
}

int64_t CallChecksum(MonoMethod* method, MonoArray* array, std::string& error)
{
    void* arguments[] = {array};
    MonoObject* result = CallStatic(method, arguments, error);
    return result != nullptr ? *static_cast<int64_t*>(mono_object_unbox(result)) : 0;
}

void WriteSet(const RoundTripSet& set, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    for (MonoBehaviour* behaviour : set.behaviours)
        TransferScriptFields(transfer, behaviour->GetInstance(), behaviour->GetClass(), behaviour->GetScriptCache());
    transfer.GetCachedWriter().CompleteWriting();
}

// Whether the read consumed exactly the bytes, without running past them.
bool ReadSet(const RoundTripSet& set, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    for (MonoBehaviour* behaviour : set.behaviours)
        TransferScriptFields(transfer, behaviour->GetInstance(), behaviour->GetClass(), behaviour->GetScriptCache());
    return !transfer.GetCachedReader().IsOutOfBounds() && transfer.GetCachedReader().End() == bytes.size();
}

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

void BuildSet(RoundTripSet& set)
{
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    ScriptingClass* klass = manager.GetMonoClass("RoundTripFields", "OrvelBenchmarks", kBenchmarkScriptModule);
    ScriptingClass* helpers = manager.GetMonoClass("RoundTripHelpers", "OrvelBenchmarks", kBenchmarkScriptModule);
    if (klass == nullptr || helpers == nullptr)
    {
        set.error = "the benchmark's script classes are missing";
        return;
    }
    auto method = [&](const char* name) {
        MonoMethod* found = mono_class_get_method_from_name(ToMonoClass(helpers), name, -1);
        if (found == nullptr && set.error.empty())
            set.error = std::string("RoundTripHelpers.") + name + " is missing";
        return found;
    };
    MonoMethod* fill = method("Fill");
    MonoMethod* makeRecords = method("MakeRecords");
    set.clear = method("Clear");
    set.fieldsChecksum = method("FieldsChecksum");
    set.recordsChecksum = method("RecordsChecksum");
    set.serialize = method("Serialize");
    set.deserialize = method("Deserialize");
    if (!set.error.empty())
        return;

    // Each behaviour on its own game object, bound to the class (its cache holds the command lists).
    set.objects = mono_array_new(mono_domain_get(), ToMonoClass(klass), kObjectCount);
    set.objectsHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(set.objects), 1);
    set.behaviours.reserve(kObjectCount);
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("RoundTrip", {});
        set.gameObjects.push_back(gameObject);
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        behaviour->SetClass(klass, nullptr);
        gameObject->AddComponentInternal(behaviour);
        if (behaviour->GetInstance() == nullptr || behaviour->GetScriptCache() == nullptr)
        {
            set.error = "the benchmark's script component did not bind";
            return;
        }
        mono_array_setref(set.objects, i, static_cast<MonoObject*>(behaviour->GetInstance()));
        set.behaviours.push_back(behaviour);
    }

    void* objects[] = {set.objects};
    CallStatic(fill, objects, set.error);
    if (!set.error.empty())
        return;
    set.records = reinterpret_cast<MonoArray*>(CallStatic(makeRecords, objects, set.error));
    if (set.records == nullptr)
        return;
    set.recordsHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(set.records), 1);
    set.checksum = CallChecksum(set.fieldsChecksum, set.objects, set.error);
    if (CallChecksum(set.recordsChecksum, set.records, set.error) != set.checksum && set.error.empty())
        set.error = "the records do not hold the values of the script objects";
    if (!set.error.empty())
        return;

    // One full round trip through cleared fields must restore every value and give the same bytes.
    WriteSet(set, set.bytes);
    CallStatic(set.clear, objects, set.error);
    if (!set.error.empty())
        return;
    if (!ReadSet(set, set.bytes))
        set.error = "the read pass did not consume exactly the written bytes";
    else if (CallChecksum(set.fieldsChecksum, set.objects, set.error) != set.checksum && set.error.empty())
        set.error = "the read pass did not restore the written values";
    dynamic_array<uint8_t> again(kMemDynamicArray);
    WriteSet(set, again);
    if (set.error.empty() && !SameBytes(again, set.bytes))
        set.error = "a second write after the round trip gave other bytes";

    // The formatter's round trip of the records.
    if (set.error.empty())
    {
        void* records[] = {set.records};
        if (MonoObject* written = CallStatic(set.serialize, records, set.error))
            set.formatterBytes = *static_cast<int32_t*>(mono_object_unbox(written));
        auto* read = reinterpret_cast<MonoArray*>(CallStatic(set.deserialize, nullptr, set.error));
        if (set.error.empty() && CallChecksum(set.recordsChecksum, read, set.error) != set.checksum && set.error.empty())
            set.error = "the formatter did not restore the records";
    }
}

// The set of one benchmark run.
struct RoundTripRun
{
    RoundTripSet set;
    RoundTripRun()
    {
        BuildSet(set);
        if (!set.error.empty())
            std::fprintf(stderr, "ScriptFieldRoundTrip: %s\n", set.error.c_str());
    }
};

void SetCounters(benchmark::State& state, size_t bytesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytesPerIteration));
    state.counters["bytesPerObject"] = static_cast<double>(bytesPerIteration) / kObjectCount;
}

void BM_ScriptFieldRoundTrip_EngineWrite(benchmark::State& state)
{
    RoundTripRun run;
    RoundTripSet& set = run.set;
    if (!set.error.empty())
    {
        state.SkipWithError(set.error.c_str());
        return;
    }
    // The same buffer every time: its capacity is that of the whole set after the first write.
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.reserve(set.bytes.size());
    for (auto _ : state)
    {
        WriteSet(set, bytes);
        benchmark::ClobberMemory();
    }
    if (!SameBytes(bytes, set.bytes))
        state.SkipWithError("the timed writes gave other bytes");
    SetCounters(state, set.bytes.size());
}
BENCHMARK(BM_ScriptFieldRoundTrip_EngineWrite)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldRoundTrip_EngineRead(benchmark::State& state)
{
    RoundTripRun run;
    RoundTripSet& set = run.set;
    if (!set.error.empty())
    {
        state.SkipWithError(set.error.c_str());
        return;
    }
    bool sound = true;
    for (auto _ : state)
        sound = ReadSet(set, set.bytes) && sound;
    std::string error;
    if (!sound)
        state.SkipWithError("a timed read did not consume exactly the bytes");
    else if (CallChecksum(set.fieldsChecksum, set.objects, error) != set.checksum || !error.empty())
        state.SkipWithError("the timed reads did not restore the values");
    SetCounters(state, set.bytes.size());
}
BENCHMARK(BM_ScriptFieldRoundTrip_EngineRead)->Unit(benchmark::kMillisecond);

// The same read into fields cleared before each pass (outside timing), as into objects fresh from
// their constructor: every array, list and string is made anew.
void BM_ScriptFieldRoundTrip_EngineReadIntoCleared(benchmark::State& state)
{
    RoundTripRun run;
    RoundTripSet& set = run.set;
    if (!set.error.empty())
    {
        state.SkipWithError(set.error.c_str());
        return;
    }
    std::string error;
    void* objects[] = {set.objects};
    bool sound = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        CallStatic(set.clear, objects, error);
        state.ResumeTiming();
        sound = ReadSet(set, set.bytes) && sound;
    }
    if (!error.empty())
        state.SkipWithError(error.c_str());
    else if (!sound)
        state.SkipWithError("a timed read did not consume exactly the bytes");
    else if (CallChecksum(set.fieldsChecksum, set.objects, error) != set.checksum || !error.empty())
        state.SkipWithError("the timed reads did not restore the values");
    SetCounters(state, set.bytes.size());
}
BENCHMARK(BM_ScriptFieldRoundTrip_EngineReadIntoCleared)->Unit(benchmark::kMillisecond);

// The floor: the same number of bytes copied from one buffer to another.
void BM_MemcpyPeer_ScriptFieldBytes(benchmark::State& state)
{
    RoundTripRun run;
    RoundTripSet& set = run.set;
    if (!set.error.empty())
    {
        state.SkipWithError(set.error.c_str());
        return;
    }
    std::vector<uint8_t> target(set.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), set.bytes.data(), set.bytes.size());
        benchmark::ClobberMemory();
    }
    if (std::memcmp(target.data(), set.bytes.data(), target.size()) != 0)
        state.SkipWithError("the copy differs");
    SetCounters(state, set.bytes.size());
}
BENCHMARK(BM_MemcpyPeer_ScriptFieldBytes)->Unit(benchmark::kMillisecond);

void BM_BinaryFormatterPeer_Serialize(benchmark::State& state)
{
    RoundTripRun run;
    RoundTripSet& set = run.set;
    if (!set.error.empty())
    {
        state.SkipWithError(set.error.c_str());
        return;
    }
    std::string error;
    void* records[] = {set.records};
    int written = 0;
    for (auto _ : state)
    {
        MonoObject* result = CallStatic(set.serialize, records, error);
        if (result == nullptr)
            break;
        written = *static_cast<int32_t*>(mono_object_unbox(result));
    }
    if (!error.empty())
        state.SkipWithError(error.c_str());
    else if (written != set.formatterBytes)
        state.SkipWithError("the formatter wrote another length");
    SetCounters(state, static_cast<size_t>(written));
}
BENCHMARK(BM_BinaryFormatterPeer_Serialize)->Unit(benchmark::kMillisecond);

// Reads the stream the formatter last wrote (the set-up's or the Serialize benchmark's, the same
// bytes): a new set of records every time.
void BM_BinaryFormatterPeer_Deserialize(benchmark::State& state)
{
    RoundTripRun run;
    RoundTripSet& set = run.set;
    if (!set.error.empty())
    {
        state.SkipWithError(set.error.c_str());
        return;
    }
    std::string error;
    MonoArray* read = nullptr;
    for (auto _ : state)
    {
        read = reinterpret_cast<MonoArray*>(CallStatic(set.deserialize, nullptr, error));
        if (read == nullptr)
            break;
    }
    if (!error.empty())
        state.SkipWithError(error.c_str());
    else if (read != nullptr && CallChecksum(set.recordsChecksum, read, error) != set.checksum)
        state.SkipWithError("the formatter did not restore the records");
    SetCounters(state, static_cast<size_t>(set.formatterBytes));
}
BENCHMARK(BM_BinaryFormatterPeer_Deserialize)->Unit(benchmark::kMillisecond);
} // namespace
