#pragma once
// The 4x4 matrix kernels: copy, transpose, product and the batched product that makes skinning
// matrices. Each has a vector version (SSE2 on x86-64) and a plain C++ version with the same
// results (the same order of operations, nothing fused); the unsuffixed names pick the vector
// version where the processor has it. They never allocate, keep no state and report nothing.
// Every kernel reads all the input it needs for an output matrix before writing it: copy and
// transpose may work in place, the product's output may be A or B, and the batched product's
// output may be the array A. Unaligned matrices are accepted.

#include <cstddef>

struct Matrix4x4f;

void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const float* source, float* destination);
// output = a × b
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output);
// output[i] = base × (a[i] × b[i]) for i in [0, count); count >= 1
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* output, size_t count);

void CopyMatrix4x4_Plain(const float* source, float* destination);
void TransposeMatrix4x4_Plain(const float* source, float* destination);
void MultiplyMatrices4x4_Plain(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output);
void MultiplyMatrixArrayWithBase4x4_Plain(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                          Matrix4x4f* output, size_t count);

// True where the vector versions exist (and are what the unsuffixed names use).
bool HasVectorMatrixKernels();
void CopyMatrix4x4_Vector(const float* source, float* destination);
void TransposeMatrix4x4_Vector(const float* source, float* destination);
void MultiplyMatrices4x4_Vector(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output);
void MultiplyMatrixArrayWithBase4x4_Vector(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                           Matrix4x4f* output, size_t count);
