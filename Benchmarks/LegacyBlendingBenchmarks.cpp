// Legacy animation blending: 200 bound curves (100 transforms, position and rotation each) animated
// by 4 states on 2 layers, every state with a curve for every target. The masked path (up to 32
// states, one mask per target, layer weights shared by targets of the same states) against the
// general path (layer weights per target over every state) in the same run; the clip time moves on
// each iteration so that the curves are evaluated, not read from one cached segment alone.
#include <benchmark/benchmark.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
constexpr int kBlendBenchTransforms = 100;
constexpr int kBlendBenchStates = 4;
constexpr float kBlendBenchSeconds = 4.0f;

struct LegacyBlendBenchScene
{
    std::vector<int> gameObjectIDs;
    int clipID = 0;
    std::vector<BoundCurve> bound;
    std::vector<Transform*> animated;
    std::vector<std::unique_ptr<AnimationState>> states;
    std::vector<AnimationState*> stateList;
    std::deque<Vector3KeyframeCurve> positions;
    std::deque<QuaternionKeyframeCurve> rotations;
    AnimationState* sampled[kMaxMaskedBlendStates] = {};
    int sampledCount = 0;
    AnimationBlendTargets targets;

    LegacyBlendBenchScene()
    {
        EnsureEngineObjectsStarted();
        GameObject* root = CreateGameObjectWithComponents("Stage", {"Transform"});
        gameObjectIDs.push_back(root->GetInstanceID());
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clipID = clip->GetInstanceID();
        AnimationTypeTreeCache& cache = GetAnimationTypeTreeCache();
        for (int i = 0; i < kBlendBenchTransforms; ++i)
        {
            const std::string name = "Light" + std::to_string(i);
            GameObject* child = CreateGameObjectWithComponents(name.c_str(), {"Transform"});
            gameObjectIDs.push_back(child->GetInstanceID());
            child->GetTransformPtr()->SetParent(root->GetTransformPtr());
            for (const char* attribute : {"m_LocalPosition", "m_LocalRotation"})
            {
                BoundCurve curve;
                BindCurveToObject(cache, MakeCurveBindingKey(name, 4, attribute, nullptr), *root->GetTransformPtr(), curve);
                bound.push_back(curve);
            }
            animated.push_back(child->GetTransformPtr());
        }

        // Keys every 0.25 s with random values, over the clip's 4 seconds.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int s = 0; s < kBlendBenchStates; ++s)
        {
            auto state = std::make_unique<AnimationState>();
            state->Init("Dance" + std::to_string(s), clip, 0.0, kAnimationWrapLoop, false);
            state->SetLayer(s < 2 ? 1 : 0);
            state->SetEnabled(true);
            state->SetWeightImmediate(0.3f + 0.1f * static_cast<float>(s), false);
            state->AllocateCurves(static_cast<int>(bound.size()));
            for (size_t j = 0; j < bound.size(); ++j)
            {
                if (GetBoundCurveKind(bound[j].kind) == kBindTransformPosition)
                {
                    Vector3KeyframeCurve& curve = positions.emplace_back();
                    for (float t = 0.0f; t <= kBlendBenchSeconds; t += 0.25f)
                        curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(value(rng), value(rng), value(rng))));
                    state->GetCurves()[j] = &curve;
                }
                else
                {
                    QuaternionKeyframeCurve& curve = rotations.emplace_back();
                    for (float t = 0.0f; t <= kBlendBenchSeconds; t += 0.25f)
                        curve.AddKey(KeyframeTpl<Quaternionf>(t, NormalizeSafe(Quaternionf(value(rng), value(rng), value(rng), 1.0f))));
                    state->GetCurves()[j] = &curve;
                }
            }
            stateList.push_back(state.get());
            states.push_back(std::move(state));
        }

        targets.states = stateList.data();
        targets.stateCount = static_cast<int>(stateList.size());
        targets.boundCurves = bound.data();
        targets.boundCurveCount = static_cast<int>(bound.size());
        targets.sampledStates = sampled;
        targets.sampledCount = &sampledCount;
        targets.animatedTransforms = animated.data();
        targets.animatedTransformCount = static_cast<int>(animated.size());
        targets.transformChangeMask = 1 | 2;
    }
    ~LegacyBlendBenchScene()
    {
        states.clear();
        for (int id : gameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        if (Object* clip = Object::IDToPointer(clipID))
            Object::DestroySingleObject(clip);
    }

    // One frame at 60 frames per second: every state moves on, then the blend.
    void Frame(double& time)
    {
        time += 1.0 / 60.0;
        for (AnimationState* state : stateList)
            state->SetTime(time);
        BlendAnimationStates(targets);
    }
};

void RunLegacyBlend(benchmark::State& state, bool general)
{
    LegacyBlendBenchScene scene;
    SetForceGeneralBlendPath(general);
    double time = 0.0;
    for (auto _ : state)
        scene.Frame(time);
    SetForceGeneralBlendPath(false);
    state.counters["ns_per_curve"] = benchmark::Counter(static_cast<double>(state.iterations()) * scene.bound.size(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LegacyBlending_MaskedPath(benchmark::State& state) { RunLegacyBlend(state, false); }
BENCHMARK(BM_LegacyBlending_MaskedPath)->Unit(benchmark::kMicrosecond);

void BM_LegacyBlending_GeneralPath(benchmark::State& state) { RunLegacyBlend(state, true); }
BENCHMARK(BM_LegacyBlending_GeneralPath)->Unit(benchmark::kMicrosecond);
} // namespace
