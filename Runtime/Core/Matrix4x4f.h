#pragma once
// Matrix4x4f: 16 floats, column-major (row r, column c at index r + 4c), column vectors
// (p' = M·p, so A × B applies B first); the translation is in elements 12, 13 and 14.
// Its operations live with the rotation maths (RotationMath.h) and the vector kernels
// (MatrixKernels.h).

struct Matrix4x4f
{
    float m_Data[16] = {};

    float& Get(int row, int column) { return m_Data[row + 4 * column]; }
    float Get(int row, int column) const { return m_Data[row + 4 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
};
static_assert(sizeof(Matrix4x4f) == 64, "a matrix is 16 packed floats");
