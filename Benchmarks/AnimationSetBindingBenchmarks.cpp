// Building the animation-set bindings of a controller with 10 clips over 60 and 300 transforms
// (position, rotation and scale each, every clip in its own shuffled order, a third of the
// rotations constant, plus a few script floats), and the binding set's ordering (the ordered set
// the layout is built from) against std::sort with std::unique on the same keys, in the same run.
// Rebind: what an animator's rebind costs for the same clips, the set bindings and the scene
// binding over a real hierarchy of that many transforms (chains of ten bones under the animator,
// the clips' paths those bones' path hashes), with the constant-clip optimisation reading the
// scene's values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <string>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Animation/Clip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
constexpr uint32_t kSetBenchClips = 10;
constexpr uint32_t kSetBenchFloats = 8;

// Bone t's name is "Bone<t>"; every tenth bone hangs under the animator, the others under the
// bone before them. Its path hash is the CRC-32 of its path below the animator.
std::string BenchBonePath(uint32_t t)
{
    std::string path = "Bone" + std::to_string(t);
    for (uint32_t p = t; p % 10 != 0; --p)
        path = "Bone" + std::to_string(p - 1) + "/" + path;
    return path;
}

uint32_t BenchBonePathHash(uint32_t t)
{
    return CRC32(BenchBonePath(t));
}

struct SetBindingBenchFixture
{
    memory::ChainedAllocator clipAllocator{1 << 20};
    memory::ChainedAllocator controllerAllocator{1 << 16};
    ControllerConstant* controller = nullptr;
    std::vector<std::unique_ptr<AnimationClipBindingConstant>> bindings;
    std::vector<AnimationSetClipSource> sources;
    size_t bindingTotal = 0;

    explicit SetBindingBenchFixture(uint32_t transforms)
    {
        builder::ControllerDesc desc;
        desc.parameters = {{"Speed"}};
        builder::StateMachineDesc machine;
        builder::StateDesc state;
        state.name = "Idle";
        state.motions = {builder::MotionDesc::Clip(0)};
        machine.states = {state};
        desc.stateMachines = {machine};
        desc.layers = {builder::LayerDesc{}};
        controller = builder::BuildController(desc, controllerAllocator);

        std::mt19937 rng(11);
        for (uint32_t c = 0; c < kSetBenchClips; ++c)
        {
            // Sampled: positions, scales, two thirds of the rotations and the floats; constant: the
            // remaining rotations (the same values in every clip).
            std::vector<GenericBinding> sampled, constant;
            for (uint32_t t = 0; t < transforms; ++t)
            {
                for (uint32_t attribute = 1; attribute <= 3; ++attribute)
                {
                    GenericBinding b;
                    b.path = BenchBonePathHash(t);
                    b.attribute = attribute;
                    b.classID = kTransformClassID;
                    (attribute == 2 && t % 3 == 0 ? constant : sampled).push_back(b);
                }
            }
            for (uint32_t f = 0; f < kSetBenchFloats; ++f)
            {
                GenericBinding b;
                b.attribute = 0x51ED27u * (f + 1);
                b.classID = 114;
                b.script = PPtr<Object>(int(100 + f % 3));
                sampled.push_back(b);
            }
            std::shuffle(sampled.begin(), sampled.end(), rng);
            uint32_t sampledCurves = 0;
            auto binding = std::make_unique<AnimationClipBindingConstant>();
            for (const GenericBinding& b : sampled)
            {
                binding->genericBindings.push_back(b);
                sampledCurves += GetBindingCurveCount(b);
            }
            std::vector<float> constants;
            for (const GenericBinding& b : constant)
            {
                binding->genericBindings.push_back(b);
                constants.insert(constants.end(), {0.0f, 0.0f, 0.0f, 1.0f});
            }
            std::vector<float> samples(sampledCurves, 0.0f);
            ClipParts parts;
            parts.denseFrameCount = 1;
            parts.denseCurveCount = sampledCurves;
            parts.denseSampleRate = 30.0f;
            parts.denseSamples = samples.data();
            parts.constantValues = constants.data();
            parts.constantCount = uint32_t(constants.size());
            ClipMuscleConstant* muscle = CreateClipMuscleConstant(CreateClip(parts, clipAllocator), clipAllocator);
            bindingTotal += binding->genericBindings.size();
            sources.push_back({muscle, binding.get()});
            bindings.push_back(std::move(binding));
        }
    }
};

void BM_AnimationSetBindingsCreate(benchmark::State& state)
{
    SetBindingBenchFixture fixture(uint32_t(state.range(0)));
    memory::TarvokAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        AnimationSetBindings* b = CreateAnimationSetBindings(fixture.controller, fixture.sources.data(),
                                                             kSetBenchClips, allocator);
        benchmark::DoNotOptimize(b);
        DestroyAnimationSetBindings(b, allocator);
    }
    state.counters["ns_per_binding"] = benchmark::Counter(
        double(fixture.bindingTotal), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationSetBindingsCreate)->Arg(60)->Arg(300);

// Ours: the ordered set of the layout's union pass.
void BM_AnimationSetBindingOrder(benchmark::State& state)
{
    SetBindingBenchFixture fixture(uint32_t(state.range(0)));
    for (auto _ : state)
    {
        std::vector<GenericBinding> order = CollectAnimationSetBindingOrder(fixture.sources.data(), kSetBenchClips);
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["ns_per_binding"] = benchmark::Counter(
        double(fixture.bindingTotal), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationSetBindingOrder)->Arg(60)->Arg(300);

// The peer: every clip's bindings in one array, std::sort by the same order, std::unique.
void BM_AnimationSetBindingOrderStdSort(benchmark::State& state)
{
    SetBindingBenchFixture fixture(uint32_t(state.range(0)));
    for (auto _ : state)
    {
        std::vector<GenericBinding> order;
        order.reserve(fixture.bindingTotal);
        for (const auto& binding : fixture.bindings)
            order.insert(order.end(), binding->genericBindings.begin(), binding->genericBindings.end());
        std::sort(order.begin(), order.end(), GenericBindingLess());
        order.erase(std::unique(order.begin(), order.end(),
                                [](const GenericBinding& a, const GenericBinding& b) {
                                    return !GenericBindingLess()(a, b) && !GenericBindingLess()(b, a);
                                }),
                    order.end());
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["ns_per_binding"] = benchmark::Counter(
        double(fixture.bindingTotal), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationSetBindingOrderStdSort)->Arg(60)->Arg(300);

// The animator and its bones, made once per row and destroyed with it.
struct RebindBenchHierarchy
{
    GameObject* animator = nullptr;

    explicit RebindBenchHierarchy(uint32_t transforms)
    {
        EnsureEngineObjectsStarted();
        animator = CreateGameObjectWithComponents("Rebind Animator", {"Transform"});
        std::vector<GameObject*> bones;
        for (uint32_t t = 0; t < transforms; ++t)
            bones.push_back(CreateChildGameObject(("Bone" + std::to_string(t)).c_str(),
                                                  t % 10 == 0 ? animator : bones[t - 1]));
    }
    ~RebindBenchHierarchy() { DestroyObjectChecked(animator); }
};

void BM_AnimatorRebind(benchmark::State& state)
{
    SetBindingBenchFixture fixture(uint32_t(state.range(0)));
    RebindBenchHierarchy hierarchy(uint32_t(state.range(0)));
    Transform& root = *hierarchy.animator->GetTransformPtr();
    memory::TarvokAllocator allocator(kMemAnimation);
    size_t bound = 0;
    for (auto _ : state)
    {
        AnimationSetBindings* b = CreateAnimationSetBindings(fixture.controller, fixture.sources.data(),
                                                             kSetBenchClips, allocator);
        SceneBinding* scene = CreateSceneBinding(*b, root, nullptr, fixture.controller, true, allocator);
        bound = scene != nullptr ? scene->m_TransformValueCount : 0;
        benchmark::DoNotOptimize(scene);
        DestroySceneBinding(scene, allocator);
        DestroyAnimationSetBindings(b, allocator);
    }
    state.counters["bound_transform_values"] = double(bound);
    state.counters["ns_per_binding"] = benchmark::Counter(
        double(fixture.bindingTotal), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimatorRebind)->Arg(60)->Arg(300);
} // namespace
