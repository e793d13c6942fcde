// Skin matrices of skinned renderers driven by an animator's global pose: ten renderers of 60 bones
// each, every bone's matrix built from its pose xform (rotation normalised by the estimate) and
// multiplied by the renderer's root and the bone's bind pose in one batched kernel call per
// renderer. Measured one renderer after another on the calling thread, as ten jobs of the job
// scheduler (the skinned renderer's per-frame batch), and against GLM (header-only, inlined) doing
// the same per bone: translate × mat4_cast(normalize(q)) × scale, then root × bone × bind pose.
// The counter gives ns per bone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/TarvokAnimation.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/Matrix4x4f.h"

namespace
{
constexpr int kSkinBones = 60;
constexpr int kSkinRenderers = 10;

struct SkinMatricesBench
{
    std::vector<tarvok::math::xform> nodes;
    tarvok::skeleton::SkeletonPose pose;
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<Matrix4x4f> outputs;
    std::vector<SkinMatricesJobData> jobs;

    SkinMatricesBench()
        : nodes(kSkinBones + 1), indices(kSkinBones), bindPoses(kSkinBones),
          outputs(static_cast<size_t>(kSkinBones) * kSkinRenderers), jobs(kSkinRenderers)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (tarvok::math::xform& x : nodes)
        {
            x.t = {value(rng), value(rng), value(rng), 0.0f};
            // Pose rotations a little off unit length, as blended poses are.
            x.q = tarvok::math::normalize(tarvok::math::float4(value(rng), value(rng), value(rng), value(rng) + 2.0f)) *
                  (1.0f + 0.01f * value(rng));
            x.s = {1.0f, 1.0f, 1.0f, 1.0f};
        }
        pose.m_Count = static_cast<uint32_t>(nodes.size());
        pose.m_X = nodes.data();
        for (int i = 0; i < kSkinBones; ++i)
        {
            indices[i] = static_cast<uint16_t>(i + 1);
            bindPoses[i] = Matrix4x4f::identity();
            bindPoses[i].SetTranslate(Vector3f(value(rng), value(rng), value(rng)));
        }
        for (int r = 0; r < kSkinRenderers; ++r)
        {
            SkinMatricesJobData& job = jobs[r];
            job.pose = &pose;
            job.indices = indices.data();
            job.root.SetTranslate(Vector3f(float(r), 0.0f, 0.0f));
            job.boneCount = kSkinBones;
            job.bindPoses = bindPoses.data();
            job.output = outputs.data() + static_cast<size_t>(r) * kSkinBones;
        }
    }
};

SkinMatricesBench& SkinBench()
{
    static SkinMatricesBench s_Bench;
    return s_Bench;
}

void SetSkinCounters(benchmark::State& state)
{
    state.counters["ns_per_bone"] = benchmark::Counter(double(kSkinBones * kSkinRenderers),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_SkinMatrices_60Bones10Renderers_OneThread(benchmark::State& state)
{
    SkinMatricesBench& bench = SkinBench();
    for (auto _ : state)
    {
        for (SkinMatricesJobData& job : bench.jobs)
            CalculateSkinMatricesJob(&job);
        benchmark::DoNotOptimize(bench.outputs.data());
        benchmark::ClobberMemory();
    }
    SetSkinCounters(state);
}
BENCHMARK(BM_SkinMatrices_60Bones10Renderers_OneThread);

void BM_SkinMatrices_60Bones10Renderers_Jobs(benchmark::State& state)
{
    static bool s_Scheduler = (CreateJobScheduler(), true);
    (void)s_Scheduler;
    SkinMatricesBench& bench = SkinBench();
    JobScheduler& scheduler = GetJobScheduler();
    for (auto _ : state)
    {
        const JobGroupID group = scheduler.BeginGroup(kSkinRenderers);
        for (SkinMatricesJobData& job : bench.jobs)
            if (!scheduler.SubmitJob(group, &CalculateSkinMatricesJob, &job, nullptr))
                CalculateSkinMatricesJob(&job);
        scheduler.WaitForGroup(group);
        benchmark::DoNotOptimize(bench.outputs.data());
    }
    state.counters["workers"] = scheduler.GetWorkerCount();
    SetSkinCounters(state);
}
BENCHMARK(BM_SkinMatrices_60Bones10Renderers_Jobs)->UseRealTime();

void BM_SkinMatrices_60Bones10Renderers_GlmPeer(benchmark::State& state)
{
    SkinMatricesBench& bench = SkinBench();
    std::vector<glm::mat4> bind(kSkinBones);
    std::memcpy(static_cast<void*>(bind.data()), bench.bindPoses.data(), sizeof(glm::mat4) * kSkinBones);
    std::vector<glm::mat4> roots(kSkinRenderers);
    for (int r = 0; r < kSkinRenderers; ++r)
        std::memcpy(static_cast<void*>(&roots[r]), &bench.jobs[r].root, sizeof(glm::mat4));
    std::vector<glm::mat4> out(static_cast<size_t>(kSkinBones) * kSkinRenderers);
    for (auto _ : state)
    {
        for (int r = 0; r < kSkinRenderers; ++r)
            for (int i = 0; i < kSkinBones; ++i)
            {
                const tarvok::math::xform& x = bench.nodes[bench.indices[i]];
                const glm::quat q = glm::normalize(glm::quat(x.q.w, x.q.x, x.q.y, x.q.z));
                glm::mat4 bone = glm::translate(glm::mat4(1.0f), glm::vec3(x.t.x, x.t.y, x.t.z)) * glm::mat4_cast(q);
                bone = glm::scale(bone, glm::vec3(x.s.x, x.s.y, x.s.z));
                out[static_cast<size_t>(r) * kSkinBones + i] = roots[r] * (bone * bind[i]);
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("GLM, the same products per bone, exact normalisation");
    SetSkinCounters(state);
}
BENCHMARK(BM_SkinMatrices_60Bones10Renderers_GlmPeer);
} // namespace
