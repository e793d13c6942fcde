#pragma once
// Matrix3x3f: 9 floats, column-major (row r, column c at index r + 3c). Its operations live with
// the rotation maths (RotationMath.h).

struct Matrix3x3f
{
    float m_Data[9] = {};

    float& Get(int row, int column) { return m_Data[row + 3 * column]; }
    float Get(int row, int column) const { return m_Data[row + 3 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
};
static_assert(sizeof(Matrix3x3f) == 36, "a matrix is 9 packed floats");
