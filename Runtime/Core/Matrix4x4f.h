#pragma once
// Matrix4x4f: 16 floats, column-major (row r, column c at index r + 4c), column vectors
// (p' = M·p, so A × B applies B first); the translation is in elements 12, 13 and 14, and a TRS
// matrix is translation × rotation × scale. The type stays an aggregate (value-initialised to
// zeros); the conversion from a 3x3 matrix is a named function instead of a constructor for that
// reason. The members below that are not defined inline live with the rotation maths
// (RotationMath.cpp); the product itself is the vector kernel of MatrixKernels.h.

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"

struct Matrix3x3f;

struct Matrix4x4f
{
    float m_Data[16] = {};

    float& Get(int row, int column) { return m_Data[row + 4 * column]; }
    float Get(int row, int column) const { return m_Data[row + 4 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    static Matrix4x4f identity()
    {
        Matrix4x4f m;
        m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = m.m_Data[15] = 1.0f;
        return m;
    }
    // m in the upper-left 3x3, zero translation, element 15 = 1.
    static Matrix4x4f FromMatrix3x3(const Matrix3x3f& m);

    Vector3f GetAxisX() const { return {m_Data[0], m_Data[1], m_Data[2]}; }
    Vector3f GetAxisY() const { return {m_Data[4], m_Data[5], m_Data[6]}; }
    Vector3f GetAxisZ() const { return {m_Data[8], m_Data[9], m_Data[10]}; }
    Vector3f GetPosition() const { return {m_Data[12], m_Data[13], m_Data[14]}; }
    void SetPosition(const Vector3f& position)
    {
        m_Data[12] = position.x;
        m_Data[13] = position.y;
        m_Data[14] = position.z;
    }

    Matrix4x4f& SetIdentity() { return *this = identity(); }
    // diag(scale.x, scale.y, scale.z, 1).
    Matrix4x4f& SetScale(const Vector3f& scale);
    // The identity with translation as its last column.
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    // this = this × translation(v): column 3 += column 0·v.x + column 1·v.y + column 2·v.z.
    Matrix4x4f& Translate(const Vector3f& v);
    // this = this × scale(v): columns 0, 1 and 2 times v.x, v.y and v.z.
    Matrix4x4f& Scale(const Vector3f& v);
    // translation(position) × rotation(rotation).
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation) { return SetTRS(position, rotation, Vector3f::one()); }
    // translation(position) × rotation(rotation) × scale(scale): the columns of the rotation
    // matrix of the unit quaternion (QuaternionToMatrix3x3), scaled. Inline: a transform's world
    // matrix and every skinned bone build one, and the call cost as much as the arithmetic.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        const Quaternionf& q = rotation;
        m_Data[0] = (1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * scale.x;
        m_Data[1] = (2.0f * (q.x * q.y + q.w * q.z)) * scale.x;
        m_Data[2] = (2.0f * (q.x * q.z - q.w * q.y)) * scale.x;
        m_Data[3] = 0.0f;
        m_Data[4] = (2.0f * (q.x * q.y - q.w * q.z)) * scale.y;
        m_Data[5] = (1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * scale.y;
        m_Data[6] = (2.0f * (q.y * q.z + q.w * q.x)) * scale.y;
        m_Data[7] = 0.0f;
        m_Data[8] = (2.0f * (q.x * q.z + q.w * q.y)) * scale.z;
        m_Data[9] = (2.0f * (q.y * q.z - q.w * q.x)) * scale.z;
        m_Data[10] = (1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * scale.z;
        m_Data[11] = 0.0f;
        SetPosition(position);
        m_Data[15] = 1.0f;
        return *this;
    }
    // The inverse of SetTR for a unit rotation: rotation(conj(rotation)) × translation(−position).
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    // The vectors as columns 0, 1 and 2, no translation.
    Matrix4x4f& SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ);
    // The vectors as columns 0, 1 and 2, position as the translation.
    Matrix4x4f& SetBasisTransform(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ,
                                  const Vector3f& position);

    // Projections in the OpenGL conventions: clip-space z from −1 (near) to 1 (far), the camera
    // looking down −z. Parameters that give no finite matrix (near == far, a zero aspect or field
    // of view, an empty box, NaN) leave the identity and return false.
    bool SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);
    bool SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    bool SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix4x4f& Transpose();
    // Expanded by cofactors in double precision.
    float GetDeterminant() const;
    // this = this × other, through the product kernel.
    Matrix4x4f& operator*=(const Matrix4x4f& other);

    // M·(p, 1) without the projective divide: for affine matrices.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return {m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]};
    }
    // The upper 3x3 times v: directions ignore the translation.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z};
    }
    // M·(p, 1) divided by its w. False, with (0, 0, 0), when w is too close to 0 to divide by
    // (a point on the camera plane of a projection).
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& result) const;
};
static_assert(sizeof(Matrix4x4f) == 64, "a matrix is 16 packed floats");

// a × b (b applied first), through the product kernel.
Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);
