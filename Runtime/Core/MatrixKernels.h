#pragma once
// The 4x4 matrix kernels: copy, transpose, product and the batched product that makes skinning
// matrices. Each has a vector version (SSE2 on x86-64) and a plain C++ version with the same
// results; the unsuffixed names are the vector versions where the processor has them, else the
// plain ones. They never allocate and keep no state.
//
// Results. Matrices are column-major (Matrix4x4f.h). Output column j of a × b is
//     ((a.col0 · b0j + a.col1 · b1j) + a.col2 · b2j) + a.col3 · b3j
// in exactly that order, each product rounded to single precision before it is added (nothing is
// fused; the build uses -ffp-contract=off so the plain version cannot fuse either). Both versions
// keep IEEE-754 gradual underflow: subnormal inputs, products and sums are used as they are, not
// flushed to zero. The plain version compiles to the same scalar SSE arithmetic on x86-64, so both
// follow whatever MXCSR mode the calling thread runs in (the engine never sets FTZ/DAZ) and give
// bit-identical results in every mode, including the infinities and NaNs of overflowing input.
//
// Aliasing. Every kernel reads all the input it needs for an output matrix before writing it:
// copy allows any overlap of source and destination, transpose may work in place, the product's
// output may be a or b, and the batched product's output may be the array a (or b), element for
// element (base must not lie in the output array). Matrices need no alignment beyond that of
// float (the loads are unaligned ones).
//
// Checks. The single-matrix kernels check nothing (like any operator on values). The batched
// product does nothing for count 0 and reports an error, writing nothing, for a null pointer.

#include <cstddef>

struct Matrix4x4f;

void CopyMatrix4x4(const float* source, float* destination);
void TransposeMatrix4x4(const float* source, float* destination);
// output = a × b
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output);
// output[i] = base × (a[i] × b[i]) for i in [0, count): a[i] × b[i] first, then base × that, both
// with the column rule above. Nothing past a[count - 1] and b[count - 1] is read.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* output, size_t count);

void CopyMatrix4x4_Plain(const float* source, float* destination);
void TransposeMatrix4x4_Plain(const float* source, float* destination);
void MultiplyMatrices4x4_Plain(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output);
void MultiplyMatrixArrayWithBase4x4_Plain(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                          Matrix4x4f* output, size_t count);

// True where the vector versions exist (and are what the unsuffixed names use); where they do
// not, the _Vector names run the plain code.
bool HasVectorMatrixKernels();
void CopyMatrix4x4_Vector(const float* source, float* destination);
void TransposeMatrix4x4_Vector(const float* source, float* destination);
void MultiplyMatrices4x4_Vector(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output);
void MultiplyMatrixArrayWithBase4x4_Vector(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                           Matrix4x4f* output, size_t count);
