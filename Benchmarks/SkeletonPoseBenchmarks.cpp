// The animator's skeleton passes over a pose of 1,000 nodes against Eigen on the same data in the
// same run: the whole-pose local-to-global pass (ours: translation, rotation and scale per node,
// the rotation normalised) against Eigen Quaternionf/Vector3f products doing the same and against
// Affine3f matrix products, and the muscle conversions (SetDoF: three values to a rotation through
// the node's swing-twist axes; GetDoF: back) against the same conversions written with Eigen's
// Quaternionf and AngleAxisf (exact sine, cosine and arctangent). The nodes form a tree whose every
// parent comes before its child; "max_err" beside a row is its largest deviation from a double
// precision reference of the same computation (positions for the global pass, radians for GetDoF).
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <vector>

#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/SkeletonDoF.h"

namespace
{
using tarvok::math::float4;
using tarvok::math::xform;
namespace skeleton = tarvok::skeleton;

constexpr uint32_t kNodes = 1000;

float Next(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
}

// One skeleton with its local pose, made once: parents drawn below each node, small offsets, unit
// rotations, uniform scales near 1; every node has swing-twist axes with its own frames and limits, and a
// set of three values.
struct BenchSkeleton
{
    tarvok::memory::ChainedAllocator allocator{1 << 20};
    skeleton::Skeleton* skeleton = nullptr;
    skeleton::SkeletonPose* local = nullptr;
    skeleton::SkeletonPose* global = nullptr;
    std::vector<float4> values;

    BenchSkeleton()
    {
        unsigned state = 12345u;
        skeleton = skeleton::CreateSkeleton(kNodes, kNodes, allocator);
        local = skeleton::CreateSkeletonPose(*skeleton, allocator);
        global = skeleton::CreateSkeletonPose(*skeleton, allocator);
        values.resize(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const int parent = i == 0 ? -1 : static_cast<int>((static_cast<float>(i) * (0.5f + 0.5f * std::fabs(Next(state)))) - 1.0f);
            skeleton->m_Node[i] = {parent < 0 && i > 0 ? 0 : parent, static_cast<int32_t>(i)};
            xform& x = local->m_X[i];
            x.t = float4(0.1f * Next(state), 0.1f * Next(state), 0.1f * Next(state), 0.0f);
            x.q = tarvok::math::normalize(float4(Next(state), Next(state), Next(state), 2.0f));
            // Uniform scales: with a non-uniform one the t, q, s composition and matrices differ.
            x.s = float4(1.0f + 0.01f * Next(state));
            x.s.w = 1.0f;
            skeleton::Axes& axes = skeleton->m_AxesArray[i];
            axes.m_Type = 1;
            axes.m_PreQ = tarvok::math::normalize(float4(Next(state), Next(state), Next(state), 1.5f));
            axes.m_PostQ = tarvok::math::normalize(float4(Next(state), Next(state), Next(state), 1.5f));
            axes.m_Limit.m_Min = float4(-0.6f, -0.8f, -1.2f, 0.0f);
            axes.m_Limit.m_Max = float4(0.6f, 0.8f, 1.0f, 0.0f);
            values[i] = float4(Next(state), Next(state), Next(state), 0.0f);
        }
    }
};

BenchSkeleton& Bench()
{
    static BenchSkeleton s_Bench;
    return s_Bench;
}

Eigen::Quaternionf ToEigen(const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
Eigen::Vector3f ToEigen3(const float4& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

// The global positions in double precision, the reference of every global row.
const std::vector<Eigen::Vector3d>& ReferencePositions()
{
    static std::vector<Eigen::Vector3d> s_Positions;
    if (s_Positions.empty())
    {
        const BenchSkeleton& b = Bench();
        std::vector<Eigen::Affine3d> global(kNodes);
        s_Positions.resize(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const xform& x = b.local->m_X[i];
            Eigen::Affine3d local = Eigen::Translation3d(x.t.x, x.t.y, x.t.z) *
                                    Eigen::Quaterniond(x.q.w, x.q.x, x.q.y, x.q.z).normalized() * Eigen::Scaling(double(x.s.x), double(x.s.y), double(x.s.z));
            const int parent = b.skeleton->m_Node[i].m_ParentId;
            global[i] = parent < 0 ? local : global[parent] * local;
            s_Positions[i] = global[i].translation();
        }
    }
    return s_Positions;
}

template <class Position>
double MaxPositionError(Position position)
{
    const std::vector<Eigen::Vector3d>& reference = ReferencePositions();
    double worst = 0.0;
    for (uint32_t i = 0; i < kNodes; ++i)
        worst = std::max(worst, (position(i) - reference[i]).norm());
    return worst;
}

void BM_SkeletonPoseComputeGlobal(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    for (auto _ : state)
    {
        skeleton::SkeletonPoseComputeGlobal(*b.skeleton, *b.local, *b.global);
        benchmark::DoNotOptimize(b.global->m_X.Get());
        benchmark::ClobberMemory();
    }
    state.counters["max_err"] = MaxPositionError([&](uint32_t i) {
        const float4& t = b.global->m_X[i].t;
        return Eigen::Vector3d(t.x, t.y, t.z);
    });
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// The same composition with Eigen's quaternion and vector types: t, q (normalised) and s per node.
void BM_EigenQuaternionGlobal(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    struct Trs
    {
        Eigen::Vector3f t;
        Eigen::Quaternionf q;
        Eigen::Vector3f s;
    };
    std::vector<Trs> local(kNodes), global(kNodes);
    std::vector<int> parents(kNodes);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        local[i] = {ToEigen3(b.local->m_X[i].t), ToEigen(b.local->m_X[i].q), ToEigen3(b.local->m_X[i].s)};
        parents[i] = b.skeleton->m_Node[i].m_ParentId;
    }
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const int p = parents[i];
            if (p < 0)
            {
                global[i] = local[i];
                continue;
            }
            const Trs& a = global[p];
            global[i].t = a.t + a.q * a.s.cwiseProduct(local[i].t);
            global[i].q = (a.q * local[i].q).normalized();
            global[i].s = a.s.cwiseProduct(local[i].s);
        }
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
    state.counters["max_err"] = MaxPositionError([&](uint32_t i) { return global[i].t.cast<double>().eval(); });
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// The same with Affine3f matrix products (each local TRS made into a matrix once, outside the loop).
void BM_EigenAffineGlobal(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    std::vector<Eigen::Affine3f> local(kNodes), global(kNodes);
    std::vector<int> parents(kNodes);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        const xform& x = b.local->m_X[i];
        local[i] = Eigen::Translation3f(ToEigen3(x.t)) * ToEigen(x.q) * Eigen::Scaling(x.s.x, x.s.y, x.s.z);
        parents[i] = b.skeleton->m_Node[i].m_ParentId;
    }
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
            global[i] = parents[i] < 0 ? local[i] : global[parents[i]] * local[i];
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
    state.counters["max_err"] = MaxPositionError([&](uint32_t i) { return global[i].translation().cast<double>().eval(); });
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_SkeletonSetDoF(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
            skeleton::SkeletonSetDoF(*b.skeleton, *b.local, b.values[i], static_cast<int>(i));
        benchmark::DoNotOptimize(b.local->m_X.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_SkeletonGetDoF(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    for (uint32_t i = 0; i < kNodes; ++i)
        skeleton::SkeletonSetDoF(*b.skeleton, *b.local, b.values[i], static_cast<int>(i));
    std::vector<float4> out(kNodes);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
            out[i] = skeleton::SkeletonGetDoF(*b.skeleton, *b.local, static_cast<int>(i));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    double worst = 0.0;
    for (uint32_t i = 0; i < kNodes; ++i)
        for (int lane = 0; lane < 3; ++lane)
            worst = std::max(worst, static_cast<double>(std::fabs(out[i][lane] - b.values[i][lane])));
    state.counters["max_err"] = worst;
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// The peers: the swing-twist conversion with Eigen's types and exact trigonometry.
struct EigenAxes
{
    Eigen::Quaternionf pre, post;
    Eigen::Array3f minimum, maximum;
};

std::vector<EigenAxes> EigenAxesOf(const BenchSkeleton& b)
{
    std::vector<EigenAxes> axes(kNodes);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        const skeleton::Axes& a = b.skeleton->m_AxesArray[i];
        axes[i] = {ToEigen(a.m_PreQ), ToEigen(a.m_PostQ), Eigen::Array3f(a.m_Limit.m_Min.x, a.m_Limit.m_Min.y, a.m_Limit.m_Min.z),
                   Eigen::Array3f(a.m_Limit.m_Max.x, a.m_Limit.m_Max.y, a.m_Limit.m_Max.z)};
    }
    return axes;
}

void BM_EigenSetDoF(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    const std::vector<EigenAxes> axes = EigenAxesOf(b);
    std::vector<Eigen::Quaternionf> out(kNodes);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const EigenAxes& a = axes[i];
            const Eigen::Array3f v(b.values[i].x, b.values[i].y, b.values[i].z);
            const Eigen::Array3f angle = (v >= 0.0f).select(v * a.maximum, -v * a.minimum);
            const Eigen::Vector3f swing(0.0f, angle.y(), angle.z());
            const float swingAngle = swing.norm();
            const Eigen::Quaternionf swingQ =
                swingAngle > 0.0f ? Eigen::Quaternionf(Eigen::AngleAxisf(swingAngle, swing / swingAngle)) : Eigen::Quaternionf::Identity();
            const Eigen::Quaternionf twist(Eigen::AngleAxisf(angle.x(), Eigen::Vector3f::UnitX()));
            out[i] = (a.pre * (swingQ * twist) * a.post.conjugate()).normalized();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_EigenGetDoF(benchmark::State& state)
{
    BenchSkeleton& b = Bench();
    const std::vector<EigenAxes> axes = EigenAxesOf(b);
    std::vector<Eigen::Quaternionf> rotations(kNodes);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        skeleton::SkeletonSetDoF(*b.skeleton, *b.local, b.values[i], static_cast<int>(i));
        rotations[i] = ToEigen(b.local->m_X[i].q);
    }
    std::vector<Eigen::Array3f> out(kNodes);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const EigenAxes& a = axes[i];
            const Eigen::Quaternionf q = (a.pre.conjugate() * rotations[i] * a.post).normalized();
            // Twist about x, then the swing that remains.
            const Eigen::Quaternionf twist = Eigen::Quaternionf(q.w(), q.x(), 0.0f, 0.0f).normalized();
            const Eigen::Quaternionf swing = q * twist.conjugate();
            const Eigen::AngleAxisf swingAxis(swing);
            const Eigen::Array3f angle(2.0f * std::atan2(twist.x(), twist.w()), swingAxis.angle() * swingAxis.axis().y(),
                                       swingAxis.angle() * swingAxis.axis().z());
            out[i] = (angle >= 0.0f).select(angle / a.maximum, angle / -a.minimum);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(BM_SkeletonPoseComputeGlobal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenQuaternionGlobal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenAffineGlobal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonSetDoF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenSetDoF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonGetDoF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenGetDoF)->Unit(benchmark::kMicrosecond);
} // namespace
