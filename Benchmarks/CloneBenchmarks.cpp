// Instantiating a scene hierarchy: 1,000 game objects shaped like a troupe (a root, 9 dancers, a
// spine of 10 joints under each dancer, 10 props on every joint), each game object with its
// Transform and one more component, so 3,000 objects per copy. Made once through the game-object
// helpers, as the player does, and kept for the rest of the program.
//
// The second component is the benchmark's own class (BenchmarkProp, at the highest id no class of
// the program has taken when the rows start), registered after the engine's: each prop holds a reference to its parent's Transform and a weight, so the copies'
// references go through the remap as a scene's do. (A plain Component is refused next to the
// Transform, which already counts as one.)
//
// Rows (each iteration makes 100 copies; objects_per_second counts the objects made):
// - Instantiate: CloneObject of the root, 100 times: every object written into the block writer,
//   read back into its new object, references remapped, the copies woken. The copies are
//   destroyed outside the timing.
// - InstantiateAt: the same through CloneObjectAt, which also places the copied root.
// - BuildFromCodePeer: the same hierarchy built from code 100 times (create, add the component,
//   re-parent, set the pose): what cloning replaces.
#include <benchmark/benchmark.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Loading/CloneObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

class BenchmarkProp : public Component
{
public:
    // Chosen at registration: the first id no class of the program has taken.
    static inline int kClassID = -1;
    static constexpr const char* kClassName = "BenchmarkProp";
    using Super = Component;
    BenchmarkProp(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Object> m_Target;
    float m_Weight = 0.0f;
};

template <class TransferFunction>
void BenchmarkProp::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Weight, "m_Weight");
}
IMPLEMENT_OBJECT_SERIALIZE(BenchmarkProp)

namespace
{
// Registered after the engine's classes; the second class set-up rebuilds the derived-from matrix
// with it (the engine's register callbacks do nothing for classes already registered).
// False when every id is taken or the id went to another class (then nothing is built).
bool EnsureBenchmarkPropRegistered()
{
    EnsureEngineObjectsStarted();
    if (BenchmarkProp::kClassID < 0)
    {
        for (int id = Object::kClassIDCount - 1; id > 0 && BenchmarkProp::kClassID < 0; --id)
            if (Object::ClassIDToClassRecord(id) == nullptr)
                BenchmarkProp::kClassID = id;
        if (BenchmarkProp::kClassID < 0)
            return false;
        Object::RegisterClassInfo(BenchmarkProp::kClassID, Component::kClassID, BenchmarkProp::kClassName,
                                  sizeof(BenchmarkProp), &ProduceObjectOfClass<BenchmarkProp>, false);
        Object::InitializeAllClasses();
    }
    return std::strcmp(Object::ClassIDToString(BenchmarkProp::kClassID), BenchmarkProp::kClassName) == 0;
}

constexpr int kDancers = 9;
constexpr int kSpineJoints = 10;
constexpr int kPropsPerJoint = 10;
constexpr int kCopiesPerIteration = 100;

GameObject* MakeNode(GameObject* parent, int index)
{
    GameObject* gameObject = CreateChildGameObject("Node", parent);
    Transform* transform = gameObject->GetTransformPtr();
    const float f = static_cast<float>(index);
    if (auto* prop = static_cast<BenchmarkProp*>(AddComponent(*gameObject, BenchmarkProp::kClassID)))
    {
        prop->m_Target = PPtr<Object>(parent != nullptr ? parent->GetTransformPtr() : transform);
        prop->m_Weight = f;
    }
    transform->SetLocalPosition({0.1f * f, 0.25f, -0.05f * f});
    transform->SetLocalRotation(AxisAngleToQuaternion({0.3f, 1.0f, 0.2f}, 0.05f * f));
    return gameObject;
}

GameObject* BuildTroupe()
{
    GameObject* root = MakeNode(nullptr, 0);
    for (int d = 0; d < kDancers; ++d)
    {
        GameObject* joint = MakeNode(root, d);
        for (int j = 0; j < kSpineJoints; ++j)
        {
            joint = MakeNode(joint, j);
            for (int p = 0; p < kPropsPerJoint; ++p)
                MakeNode(joint, p);
        }
    }
    return root;
}

// Made and destroyed by each row, so that no later row runs among its game objects.
struct Troupe
{
    GameObject* root = nullptr;
    int objects = 0;

    Troupe()
    {
        if (!EnsureBenchmarkPropRegistered())
            return;
        const int before = Object::GetLoadedObjectCount();
        root = BuildTroupe();
        objects = Object::GetLoadedObjectCount() - before;
    }
    ~Troupe() { DestroyObjectChecked(root); }
    Troupe(const Troupe&) = delete;
    Troupe& operator=(const Troupe&) = delete;
};

void DestroyCopies(std::vector<Object*>& copies)
{
    for (Object* copy : copies)
        DestroyObjectChecked(copy);
    copies.clear();
}

template <class MakeCopy>
void RunCopies(benchmark::State& state, const Troupe& troupe, MakeCopy makeCopy)
{
    if (troupe.root == nullptr)
    {
        state.SkipWithError("no free class id for the benchmark's component");
        return;
    }
    std::vector<Object*> copies;
    copies.reserve(kCopiesPerIteration);
    for (auto _ : state)
    {
        for (int i = 0; i < kCopiesPerIteration; ++i)
            copies.push_back(makeCopy(i));
        state.PauseTiming();
        if (copies.back() == nullptr)
            state.SkipWithError("a copy failed");
        DestroyCopies(copies);
        state.ResumeTiming();
    }
    state.counters["objects_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCopiesPerIteration * troupe.objects, benchmark::Counter::kIsRate);
    state.counters["objects_per_copy"] = troupe.objects;
}

void BM_Clone_Instantiate(benchmark::State& state)
{
    const Troupe troupe;
    RunCopies(state, troupe, [&](int) { return CloneObject(troupe.root); });
}
BENCHMARK(BM_Clone_Instantiate)->Unit(benchmark::kMillisecond);

void BM_Clone_InstantiateAt(benchmark::State& state)
{
    const Troupe troupe;
    const Quaternionf rotation = AxisAngleToQuaternion({0.0f, 1.0f, 0.0f}, 0.7f);
    RunCopies(state, troupe, [&](int i) {
        return CloneObjectAt(troupe.root, Vector3f(static_cast<float>(i), 0.0f, 2.0f), rotation);
    });
}
BENCHMARK(BM_Clone_InstantiateAt)->Unit(benchmark::kMillisecond);

void BM_Clone_BuildFromCodePeer(benchmark::State& state)
{
    const Troupe troupe;
    RunCopies(state, troupe, [](int) -> Object* { return BuildTroupe(); });
}
BENCHMARK(BM_Clone_BuildFromCodePeer)->Unit(benchmark::kMillisecond);
} // namespace
