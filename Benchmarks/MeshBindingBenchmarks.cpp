// Mesh.vertices of a 60,000-vertex mesh read and written by a script through the binding (a new
// managed array per read; a write copies into the mesh's vertex block), against a memcpy of the
// same 720,000 bytes in the same run, and the read against a managed loop that makes and fills an
// array of the same size (the allocation every read pays). The plain rows hold positions only (one stream of 12-byte
// vertices, so the binding's copy is one block); the interleaved row reads the positions out of
// vertices that also carry a normal and two texture coordinates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
constexpr int kMeshVertices = 60000;

MonoClass* Targets()
{
    static MonoClass* s_Targets = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        AddInternalCallTable(GetMeshInternalCalls().calls, GetMeshInternalCalls().count);
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("MeshBindingTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        if (targets == nullptr)
        {
            std::fprintf(stderr, "The mesh binding benchmark's targets are missing\n");
            std::abort();
        }
        return targets;
    }();
    return s_Targets;
}

std::vector<Vector3f> Positions()
{
    std::vector<Vector3f> positions(kMeshVertices);
    for (int i = 0; i < kMeshVertices; ++i)
        positions[i] = Vector3f(static_cast<float>(i % 300), static_cast<float>(i / 300), 0.5f);
    return positions;
}

// The mesh of the run, made for the benchmark and destroyed at its end.
class BenchmarkMesh
{
public:
    explicit BenchmarkMesh(bool interleaved) : m_Mesh(CreateMeshObject())
    {
        const std::vector<Vector3f> positions = Positions();
        m_Mesh->SetVertices(positions);
        if (interleaved)
        {
            m_Mesh->SetNormals(std::vector<Vector3f>(kMeshVertices, Vector3f(0, 0, 1)));
            m_Mesh->SetUV(std::vector<Vector2f>(kMeshVertices, Vector2f(0.5f, 0.5f)));
            m_Mesh->SetUV2(std::vector<Vector2f>(kMeshVertices, Vector2f(0.25f, 0.75f)));
        }
        m_Wrapper = ToMonoObject(GetOrCreateManagedWrapperDirect(m_Mesh));
        m_Handle = ScriptingGCHandleNewPinned(m_Wrapper);
    }
    ~BenchmarkMesh()
    {
        ScriptingGCHandleFree(m_Handle);
        Object::DestroySingleObject(m_Mesh);
    }
    BenchmarkMesh(const BenchmarkMesh&) = delete;
    BenchmarkMesh& operator=(const BenchmarkMesh&) = delete;
    MonoObject* Wrapper() const { return m_Wrapper; }

private:
    Mesh* m_Mesh;
    MonoObject* m_Wrapper = nullptr;
    ScriptingGCHandle m_Handle = 0;
};

void RunGet(benchmark::State& state, bool interleaved)
{
    MonoMethod* loop = mono_class_get_method_from_name(Targets(), "GetVertices", 2);
    BenchmarkMesh mesh(interleaved);
    int count = 1;
    void* arguments[] = {mesh.Wrapper(), &count};
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(loop, nullptr, arguments, &thrown);
    if (thrown != nullptr || result == nullptr || *static_cast<int*>(mono_object_unbox(result)) != kMeshVertices)
    {
        state.SkipWithError("the managed read did not give the mesh's vertices");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, arguments, &thrown));
    state.SetBytesProcessed(state.iterations() * kMeshVertices * static_cast<int64_t>(sizeof(Vector3f)));
}

void BM_MeshVertices_Get(benchmark::State& state) { RunGet(state, false); }
BENCHMARK(BM_MeshVertices_Get)->Unit(benchmark::kMicrosecond);
void BM_MeshVertices_GetInterleaved(benchmark::State& state) { RunGet(state, true); }
BENCHMARK(BM_MeshVertices_GetInterleaved)->Unit(benchmark::kMicrosecond);

void BM_MeshVertices_Set(benchmark::State& state)
{
    MonoMethod* loop = mono_class_get_method_from_name(Targets(), "SetVertices", 3);
    BenchmarkMesh mesh(false);
    const std::vector<Vector3f> positions = Positions();
    MonoArray* array = static_cast<MonoArray*>(ScriptingArrayNew(GetLoadedEngineModuleClass("OrvelEngine", "Vector3"), kMeshVertices));
    if (array == nullptr)
    {
        state.SkipWithError("no Vector3 array");
        return;
    }
    const ScriptingGCHandle handle = ScriptingGCHandleNewPinned(array);
    std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Vector3f)), positions.data(), positions.size() * sizeof(Vector3f));
    int count = 1;
    void* arguments[] = {mesh.Wrapper(), array, &count};
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(loop, nullptr, arguments, &thrown);
    if (thrown != nullptr)
        state.SkipWithError("the managed write threw");
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, arguments, &thrown));
    state.SetBytesProcessed(state.iterations() * kMeshVertices * static_cast<int64_t>(sizeof(Vector3f)));
    ScriptingGCHandleFree(handle);
}
BENCHMARK(BM_MeshVertices_Set)->Unit(benchmark::kMicrosecond);

// The second peer of the read: a managed loop making a new Vector3[60000] and filling it from a
// kept array with Array.Copy (what a getter costs that makes its array in managed code).
void BM_MeshVertices_ManagedNewArrayPeer(benchmark::State& state)
{
    MonoMethod* loop = mono_class_get_method_from_name(Targets(), "CopyIntoNewArray", 2);
    const std::vector<Vector3f> positions = Positions();
    MonoArray* array = static_cast<MonoArray*>(ScriptingArrayNew(GetLoadedEngineModuleClass("OrvelEngine", "Vector3"), kMeshVertices));
    if (array == nullptr)
    {
        state.SkipWithError("no Vector3 array");
        return;
    }
    const ScriptingGCHandle handle = ScriptingGCHandleNewPinned(array);
    std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Vector3f)), positions.data(), positions.size() * sizeof(Vector3f));
    int count = 1;
    void* arguments[] = {array, &count};
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(loop, nullptr, arguments, &thrown);
    if (thrown != nullptr)
        state.SkipWithError("the managed copy threw");
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, arguments, &thrown));
    state.SetBytesProcessed(state.iterations() * kMeshVertices * static_cast<int64_t>(sizeof(Vector3f)));
    ScriptingGCHandleFree(handle);
}
BENCHMARK(BM_MeshVertices_ManagedNewArrayPeer)->Unit(benchmark::kMicrosecond);

// The peer: the same bytes from one block into another.
void BM_MeshVertices_MemcpyPeer(benchmark::State& state)
{
    const std::vector<Vector3f> source = Positions();
    std::vector<Vector3f> destination(kMeshVertices);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(Vector3f));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kMeshVertices * static_cast<int64_t>(sizeof(Vector3f)));
}
BENCHMARK(BM_MeshVertices_MemcpyPeer)->Unit(benchmark::kMicrosecond);
} // namespace
