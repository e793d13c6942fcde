// The blend-shape peer: a plain sparse axpy over the shapes' records, compiled at -O3
// (Benchmarks/CMakeLists.txt): the source copied, then for every shape and record
// out[index] += weight × delta, positions and normals (six floats a record).
#include <cstdint>
#include <cstring>

void BlendShapeSparseAxpyPeer(const float* source, float* out, int vertexCount, int strideFloats, const float* deltas,
                              const uint32_t* indices, const int* shapeFirst, const int* shapeCount, const float* weights,
                              int shapes)
{
    std::memcpy(out, source, sizeof(float) * static_cast<size_t>(vertexCount) * static_cast<size_t>(strideFloats));
    for (int s = 0; s < shapes; ++s)
    {
        const float w = weights[s];
        for (int r = shapeFirst[s]; r < shapeFirst[s] + shapeCount[s]; ++r)
        {
            float* vertex = out + static_cast<size_t>(indices[r]) * strideFloats;
            const float* delta = deltas + static_cast<size_t>(r) * 6;
            for (int k = 0; k < 6; ++k)
                vertex[k] += w * delta[k];
        }
    }
}
