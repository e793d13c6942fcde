#pragma once
// Matrix3x3f: 9 floats, column-major (row r, column c at index r + 3c), column vectors
// (v' = M·v, so A × B applies B first). The type stays an aggregate (value-initialised to zeros);
// the conversions from a 4x4 matrix are named functions instead of constructors for that reason.
// The members below that are not defined inline live with the rotation maths (RotationMath.cpp).

#include "Runtime/Core/Vector3f.h"

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9] = {};

    float& Get(int row, int column) { return m_Data[row + 3 * column]; }
    float Get(int row, int column) const { return m_Data[row + 3 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    static Matrix3x3f identity()
    {
        Matrix3x3f m;
        m.m_Data[0] = m.m_Data[4] = m.m_Data[8] = 1.0f;
        return m;
    }
    // The upper-left 3x3 of m.
    static Matrix3x3f FromMatrix4x4(const Matrix4x4f& m);

    Vector3f GetColumn(int column) const
    {
        return {m_Data[3 * column], m_Data[3 * column + 1], m_Data[3 * column + 2]};
    }
    void SetColumn(int column, const Vector3f& v)
    {
        m_Data[3 * column] = v.x;
        m_Data[3 * column + 1] = v.y;
        m_Data[3 * column + 2] = v.z;
    }

    Matrix3x3f& SetIdentity() { return *this = identity(); }
    // The diagonal scale matrix of scale.
    Matrix3x3f& SetScale(const Vector3f& scale);
    // The three vectors as columns.
    Matrix3x3f& SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ);
    // Rotation by angle radians about axis (right-handed). The axis is normalised first; one
    // shorter than 1e-5 (or not a number) gives the identity.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    // this = this × other.
    Matrix3x3f& operator*=(const Matrix3x3f& other);
    Matrix3x3f& Transpose();
    // Inverts in place through the full 4x4 inverse of the matrix embedded in a 4x4. A singular
    // matrix (or one holding NaN or infinity) becomes the zero matrix and the result is false.
    bool Invert();
    // The inverse, then transposed (the normal matrix of a transform); false and the zero matrix
    // when singular.
    bool InvertTranspose();
    float GetDeterminant() const;

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z};
    }
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return {m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z};
    }
};
static_assert(sizeof(Matrix3x3f) == 36, "a matrix is 9 packed floats");

// a × b (b applied first).
Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance = kEpsilon);
