// The rotation and TRS maths against GLM's equivalents on the same inputs. Each benchmark walks a
// table of 256 prepared inputs so that nothing folds to a constant, and reports items per second
// (one item = one conversion, inverse or transformed vector).
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

#include "Runtime/Core/RotationMath.h"

namespace
{
// The tables the loops walk are built from Poses(), so they hold this many entries, and wrapping
// an index with % kTableSize keeps it inside them. As a power of two, the remainder can be taken
// as a bit mask, which adds little to the timed work.
constexpr size_t kTableSize = 256;

struct Pose
{
    Vector3f position, euler, scale;
};

// Built on the first call and kept until exit, so the returned reference stays valid and an engine
// row and its GLM peer read the same poses.
const std::vector<Pose>& Poses()
{
    static const std::vector<Pose> s_Poses = [] {
        std::vector<Pose> poses;
        // A fixed seed makes the poses the same on each run, so timings from different runs can be
        // compared.
        unsigned state = 2024u;
        const auto next = [&state]() {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on; a signed
            // state would overflow with undefined behaviour.
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly. Dividing by 2^24
            // gives [0, 1), and the rest maps that to [-1, 1). The first draw has state 87935527,
            // shifted to 343498, which gives about 0.0205 and then -0.959, so the first position.x
            // is about -9.59.
            return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        };
        for (size_t i = 0; i < kTableSize; ++i)
        {
            // A braced list evaluates its elements from left to right, so the nine draws land in a
            // defined order. Scales run from 0.5 to 2.5 and so stay away from zero, which keeps
            // the matrices built from them invertible.
            poses.push_back({{next() * 10, next() * 10, next() * 10},
                             {next() * 3, next() * 3, next() * 3},
                             {1.5f + next(), 1.5f + next(), 1.5f + next()}});
        }
        return poses;
    }();
    return s_Poses;
}

// This constructor of glm::quat takes w first, so passing x, y, z, w in that order would compile
// and give a different rotation.
glm::quat ToGlm(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }
glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }
glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 r(1.0f);
    for (int column = 0; column < 4; ++column)
    {
        // The element at row 0, column 3 goes to r[3][0], for example. All 16 elements are
        // overwritten, so nothing of the initial identity remains.
        for (int row = 0; row < 4; ++row)
            r[column][row] = m.Get(row, column); // glm indexes [column][row]
    }
    return r;
}

std::vector<Matrix4x4f> TRSMatrices()
{
    std::vector<Matrix4x4f> result;
    // The matrix is a temporary that lives to the end of the full expression, long enough for
    // push_back to store its value.
    for (const Pose& p : Poses())
        result.push_back(Matrix4x4f().SetTRS(p.position, EulerToQuaternion(p.euler), p.scale));
    return result;
}

// Entry i comes from pose i, so callers can index this table and Poses() with the same i.
std::vector<Quaternionf> Rotations()
{
    std::vector<Quaternionf> result;
    for (const Pose& p : Poses())
        result.push_back(EulerToQuaternion(p.euler));
    return result;
}

void BM_Rotation_SetTRS(benchmark::State& state)
{
    const std::vector<Pose>& poses = Poses();
    // Converted before the loop, so the timing covers composing the matrix and not the Euler
    // conversion.
    std::vector<Quaternionf> rotations = Rotations();
    size_t i = 0;
    Matrix4x4f m;
    for (auto _ : state)
    {
        const Pose& p = poses[i];
        m.SetTRS(p.position, rotations[i], p.scale);
        // Marks the result as used; without it the compiler could drop the computation whose cost
        // is being measured.
        benchmark::DoNotOptimize(m);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmTRS(benchmark::State& state)
{
    const std::vector<Pose>& poses = Poses();
    std::vector<glm::quat> rotations;
    for (const Quaternionf& q : Rotations())
        rotations.push_back(ToGlm(q));
    size_t i = 0;
    for (auto _ : state)
    {
        const Pose& p = poses[i];
        // Built in place, as SetTRS does: the rotation's columns scaled, the position as the last
        // column (glm::translate * mat4_cast * glm::scale would add two full 4x4 products).
        glm::mat4 m(glm::mat3_cast(rotations[i]));
        // Building a mat4 from a mat3 leaves 0 in the fourth element of the first three columns,
        // so scaling whole columns keeps the bottom row at 0, 0, 0.
        m[0] *= p.scale.x;
        m[1] *= p.scale.y;
        m[2] *= p.scale.z;
        m[3] = glm::vec4(ToGlm(p.position), 1.0f);
        benchmark::DoNotOptimize(m);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_InvertMatrix4x4Full(benchmark::State& state)
{
    const std::vector<Matrix4x4f> matrices = TRSMatrices();
    size_t i = 0;
    Matrix4x4f inverse;
    for (auto _ : state)
    {
        // The return value and the matrix filled through the second argument are both kept, so
        // neither part of the work can be discarded.
        benchmark::DoNotOptimize(InvertMatrix4x4Full(matrices[i], inverse));
        benchmark::DoNotOptimize(inverse);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmInverse(benchmark::State& state)
{
    // Copied element by element from the engine's matrices before timing, so both sides invert the
    // same numbers.
    std::vector<glm::mat4> matrices;
    for (const Matrix4x4f& m : TRSMatrices())
        matrices.push_back(ToGlm(m));
    size_t i = 0;
    for (auto _ : state)
    {
        glm::mat4 inverse = glm::inverse(matrices[i]);
        benchmark::DoNotOptimize(inverse);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_InvertMatrix4x4Affine(benchmark::State& state)
{
    const std::vector<Matrix4x4f> matrices = TRSMatrices();
    size_t i = 0;
    Matrix4x4f inverse;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(InvertMatrix4x4Affine(matrices[i], inverse));
        benchmark::DoNotOptimize(inverse);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmAffineInverse(benchmark::State& state)
{
    std::vector<glm::mat4> matrices;
    for (const Matrix4x4f& m : TRSMatrices())
        matrices.push_back(ToGlm(m));
    size_t i = 0;
    for (auto _ : state)
    {
        // affineInverse assumes a bottom row of 0, 0, 0, 1 and inverts the 3x3 part and the
        // translation separately. It suits translation, rotation and scale matrices, but not
        // projections.
        glm::mat4 inverse = glm::affineInverse(matrices[i]);
        benchmark::DoNotOptimize(inverse);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_MatrixToQuaternion(benchmark::State& state)
{
    // Made from the rotations alone, without the poses' scale, since a quaternion can't represent
    // scale.
    std::vector<Matrix3x3f> matrices;
    for (const Quaternionf& q : Rotations())
        matrices.push_back(QuaternionToMatrix3x3(q));
    size_t i = 0;
    for (auto _ : state)
    {
        Quaternionf q = MatrixToQuaternion(matrices[i]);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmQuatCast(benchmark::State& state)
{
    std::vector<glm::mat3> matrices;
    for (const Quaternionf& q : Rotations())
        matrices.push_back(glm::mat3_cast(ToGlm(q)));
    size_t i = 0;
    for (auto _ : state)
    {
        // quat_cast does not normalise; MatrixToQuaternion does, so the peer does too.
        glm::quat q = glm::normalize(glm::quat_cast(matrices[i]));
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_EulerToQuaternion(benchmark::State& state)
{
    const std::vector<Pose>& poses = Poses();
    size_t i = 0;
    for (auto _ : state)
    {
        Quaternionf q = EulerToQuaternion(poses[i].euler);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmQuatFromEuler(benchmark::State& state)
{
    const std::vector<Pose>& poses = Poses();
    size_t i = 0;
    for (auto _ : state)
    {
        // GLM's own fixed order (its result differs; the cost is what is compared).
        glm::quat q(ToGlm(poses[i].euler));
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_QuaternionToEuler(benchmark::State& state)
{
    const std::vector<Quaternionf> rotations = Rotations();
    size_t i = 0;
    for (auto _ : state)
    {
        Vector3f e = QuaternionToEuler(rotations[i]);
        benchmark::DoNotOptimize(e);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmEulerAngles(benchmark::State& state)
{
    std::vector<glm::quat> rotations;
    for (const Quaternionf& q : Rotations())
        rotations.push_back(ToGlm(q));
    size_t i = 0;
    for (auto _ : state)
    {
        glm::vec3 e = glm::eulerAngles(rotations[i]);
        benchmark::DoNotOptimize(e);
        i = (i + 1) % kTableSize;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_Slerp(benchmark::State& state)
{
    const std::vector<Quaternionf> rotations = Rotations();
    size_t i = 0;
    float t = 0.0f;
    for (auto _ : state)
    {
        // The partner index wraps too: entry 255 is blended with entry 0.
        Quaternionf q = Slerp(rotations[i], rotations[(i + 1) % kTableSize], t);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kTableSize;
        // A sweep of t takes roughly a hundred iterations and the table 256, so a pair meets a
        // different t on the next lap.
        t = t < 1.0f ? t + 0.01f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rotation_GlmSlerp(benchmark::State& state)
{
    std::vector<glm::quat> rotations;
    for (const Quaternionf& q : Rotations())
        rotations.push_back(ToGlm(q));
    size_t i = 0;
    float t = 0.0f;
    // The pairs and the sequence of t match BM_Rotation_Slerp, so both sides blend by the same
    // amounts.
    for (auto _ : state)
    {
        glm::quat q = glm::slerp(rotations[i], rotations[(i + 1) % kTableSize], t);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kTableSize;
        t = t < 1.0f ? t + 0.01f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

// 1024 normals interleaved with positions (stride 24), as in a vertex stream.
constexpr size_t kStreamCount = 1024;

void BM_Rotation_TransformDirections(benchmark::State& state)
{
    // Six floats per vertex: the position in the first three, the normal in the last three.
    std::vector<float> stream(kStreamCount * 6, 0.5f);
    std::vector<Vector3f> output(kStreamCount);
    const Matrix4x4f m = TRSMatrices()[7];
    for (auto _ : state)
    {
        // Strides are in bytes while data() + 3 counts floats: the input starts at the first
        // normal and advances 24 bytes per vertex, and the output is packed Vector3f.
        TransformDirections(m, stream.data() + 3, 6 * sizeof(float), output.data(), sizeof(Vector3f), kStreamCount);
        benchmark::DoNotOptimize(output.data());
        // With the output pointer exposed by the line before, this makes the compiler treat the
        // written vectors as read, so the stores can't be removed.
        benchmark::ClobberMemory();
    }
    // One iteration transforms the whole stream, so the count is multiplied to keep an item equal
    // to one vector.
    state.SetItemsProcessed(state.iterations() * kStreamCount);
}

void BM_Rotation_GlmMat3TimesVec3Loop(benchmark::State& state)
{
    std::vector<float> stream(kStreamCount * 6, 0.5f);
    std::vector<glm::vec3> output(kStreamCount);
    // Narrowing to mat3 keeps the upper-left 3x3 and drops the translation, which must not affect
    // directions.
    const glm::mat3 m(ToGlm(TRSMatrices()[7]));
    for (auto _ : state)
    {
        const float* in = stream.data() + 3;
        // Advancing by 6 floats is the same 24-byte step that the engine's call is given as its
        // stride.
        for (size_t i = 0; i < kStreamCount; ++i, in += 6)
            output[i] = m * glm::vec3(in[0], in[1], in[2]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStreamCount);
}
} // namespace

// Engine rows are registered directly before their GLM peers, so each pair sits together in the
// report.
BENCHMARK(BM_Rotation_SetTRS);
BENCHMARK(BM_Rotation_GlmTRS);
BENCHMARK(BM_Rotation_InvertMatrix4x4Full);
BENCHMARK(BM_Rotation_GlmInverse);
BENCHMARK(BM_Rotation_InvertMatrix4x4Affine);
BENCHMARK(BM_Rotation_GlmAffineInverse);
BENCHMARK(BM_Rotation_MatrixToQuaternion);
BENCHMARK(BM_Rotation_GlmQuatCast);
BENCHMARK(BM_Rotation_EulerToQuaternion);
BENCHMARK(BM_Rotation_GlmQuatFromEuler);
BENCHMARK(BM_Rotation_QuaternionToEuler);
BENCHMARK(BM_Rotation_GlmEulerAngles);
BENCHMARK(BM_Rotation_Slerp);
BENCHMARK(BM_Rotation_GlmSlerp);
BENCHMARK(BM_Rotation_TransformDirections);
BENCHMARK(BM_Rotation_GlmMat3TimesVec3Loop);
