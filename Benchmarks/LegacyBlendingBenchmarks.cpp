// Legacy animation blending through Animation::SampleAndApply: 200 bound curves (100 transforms,
// position and rotation each) animated by 4 states on 2 layers, every clip with a curve for every
// target. The masked path (up to 32
// states, one mask per target, layer weights shared by targets of the same states) against the
// general path (layer weights per target over every state) in the same run; the clip time moves on
// each iteration so that the curves are evaluated, not read from one cached segment alone.
#include <benchmark/benchmark.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"

#include <random>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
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
    std::vector<int> clipIDs;
    Animation* animation = nullptr;

    LegacyBlendBenchScene()
    {
        EnsureEngineObjectsStarted();
        GameObject* root = CreateGameObjectWithComponents("Stage", {"Transform", "Animation"});
        gameObjectIDs.push_back(root->GetInstanceID());
        animation = static_cast<Animation*>(root->GetComponentExactClassID(Animation::kClassID));
        for (int i = 0; i < kBlendBenchTransforms; ++i)
        {
            const std::string name = "Light" + std::to_string(i);
            GameObject* child = CreateGameObjectWithComponents(name.c_str(), {"Transform"});
            gameObjectIDs.push_back(child->GetInstanceID());
            child->GetTransformPtr()->SetParent(root->GetTransformPtr());
        }

        // Each clip keys every light's position and rotation every 0.25 s with random values.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        Animation::Clips clips;
        for (int s = 0; s < kBlendBenchStates; ++s)
        {
            auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            clipIDs.push_back(clip->GetInstanceID());
            clip->SetName(("Dance" + std::to_string(s)).c_str());
            clip->SetWrapMode(kAnimationWrapLoop);
            for (int i = 0; i < kBlendBenchTransforms; ++i)
            {
                AnimationClip::Vector3Curve position;
                AnimationClip::QuaternionCurve rotation;
                position.path = rotation.path = "Light" + std::to_string(i);
                for (float t = 0.0f; t <= kBlendBenchSeconds; t += 0.25f)
                {
                    position.curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(value(rng), value(rng), value(rng))));
                    rotation.curve.AddKey(
                        KeyframeTpl<Quaternionf>(t, NormalizeSafe(Quaternionf(value(rng), value(rng), value(rng), 1.0f))));
                }
                clip->GetPositionCurves().push_back(position);
                clip->GetRotationCurves().push_back(rotation);
            }
            clip->ClipWasModified(false);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        animation->SetClips(clips);
        for (int s = 0; s < animation->GetStateCount(); ++s)
        {
            AnimationState* state = animation->GetStateAtIndex(s);
            state->SetLayer(s < 2 ? 1 : 0);
            state->SetEnabled(true);
            state->SetWeightImmediate(0.3f + 0.1f * static_cast<float>(s), false);
        }
        animation->Sample(); // binds the curves and sorts the states
    }
    ~LegacyBlendBenchScene()
    {
        for (int id : gameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        for (int id : clipIDs)
            if (Object* clip = Object::IDToPointer(id))
                Object::DestroySingleObject(clip);
    }

    // One frame at 60 frames per second: every state moves on, then the blend.
    void Frame(double& time)
    {
        time += 1.0 / 60.0;
        for (AnimationState* state : animation->GetStates())
            state->SetTime(time);
        animation->SampleAndApply();
    }
};

void RunLegacyBlend(benchmark::State& state, bool general)
{
    LegacyBlendBenchScene scene;
    if (scene.animation->GetBoundCurves().size() != 2 * kBlendBenchTransforms)
    {
        state.SkipWithError("the clips' curves did not bind");
        return;
    }
    SetForceGeneralBlendPath(general);
    double time = 0.0;
    for (auto _ : state)
        scene.Frame(time);
    SetForceGeneralBlendPath(false);
    state.counters["ns_per_curve"] = benchmark::Counter(static_cast<double>(state.iterations()) * scene.animation->GetBoundCurves().size(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LegacyBlending_MaskedPath(benchmark::State& state) { RunLegacyBlend(state, false); }
BENCHMARK(BM_LegacyBlending_MaskedPath)->Unit(benchmark::kMicrosecond);

void BM_LegacyBlending_GeneralPath(benchmark::State& state) { RunLegacyBlend(state, true); }
BENCHMARK(BM_LegacyBlending_GeneralPath)->Unit(benchmark::kMicrosecond);
} // namespace
