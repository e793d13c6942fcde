#pragma once
// The engine's rotation and TRS maths: inverses, affine products and strided transforms of 4x4
// matrices, and the conversions between quaternions, rotation matrices, Euler angles and
// direction pairs, with the interpolations.
//
// Conventions every stored pose relies on: matrices are column-major with column vectors; a
// quaternion is (x, y, z, w) with the Hamilton product; Euler angles are radians here and describe
// R = Ry(y)·Rx(x)·Rz(z), that is about z first, then x, then y, all right-handed.
//
// Degenerate input never silently turns into NaN: each function says what a zero vector, a
// singular matrix or a NaN gives (the identity, the zero matrix, or false).

#include <cstddef>

#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"

// Pi as a float (3.1415927).
inline constexpr float kPi = 3.14159265358979323846f;

// ---------------------------------------------------------------------------------------------
// 4x4 matrices

// Gauss–Jordan elimination with partial pivoting. A zero pivot, or a result that is not finite,
// gives the zero matrix and false. output may be input.
bool InvertMatrix4x4Full(const Matrix4x4f& input, Matrix4x4f& output);
// For matrices whose bottom row is (0, 0, 0, 1): the upper 3x3 inverted by cofactors and the
// translation −(inverse·translation). A singular upper 3x3 gives the zero matrix and false.
// output may be input.
bool InvertMatrix4x4Affine(const Matrix4x4f& input, Matrix4x4f& output);
// The product of two affine matrices computed as 3x4 (the bottom rows are taken as (0, 0, 0, 1)
// and the result's is set to it). output may be a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& output);
// True when all 16 elements differ by less than tolerance.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = kEpsilon);

// Classification of the scale in a matrix's three axis columns:
//   0  every axis length lies within [1 − tolerance, 1 + tolerance] (no scale);
//   1  uniform: the lengths agree (largest ÷ smallest < 1 + tolerance) and are not 0;
//      uniformScale receives the smallest length;
//   2  anything else (non-uniform, or an axis of length 0).
// uniformScale is 1 for the kinds 0 and 2. The comparisons are made in double precision.
int ClassifyMatrixScale(const Matrix4x4f& matrix, float tolerance, float& uniformScale);

// The upper 3x3 of matrix times each of count Vector3f, walking inputs and outputs by their
// strides in bytes (at least sizeof(Vector3f); the arrays need no alignment). outputs may be
// inputs with the same stride. Null arrays or a short stride are reported and nothing is written.
void TransformDirections(const Matrix4x4f& matrix, const void* inputs, size_t inputStride, void* outputs,
                         size_t outputStride, size_t count);
// As TransformDirections, with the translation added (affine points).
void TransformPoints(const Matrix4x4f& matrix, const void* inputs, size_t inputStride, void* outputs,
                     size_t outputStride, size_t count);

// ---------------------------------------------------------------------------------------------
// Quaternions and rotation matrices

// The rotation matrix of a unit quaternion.
inline Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q)
{
    Matrix3x3f m;
    m.m_Data[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m.m_Data[1] = 2.0f * (q.x * q.y + q.w * q.z);
    m.m_Data[2] = 2.0f * (q.x * q.z - q.w * q.y);
    m.m_Data[3] = 2.0f * (q.x * q.y - q.w * q.z);
    m.m_Data[4] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m.m_Data[5] = 2.0f * (q.y * q.z + q.w * q.x);
    m.m_Data[6] = 2.0f * (q.x * q.z + q.w * q.y);
    m.m_Data[7] = 2.0f * (q.y * q.z - q.w * q.x);
    m.m_Data[8] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return m;
}
// The rotation matrix of q in the upper 3x3, no translation.
Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q);
// v rotated by q, through q's rotation matrix (so a non-unit q scales the same way its matrix
// would).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    return QuaternionToMatrix3x3(q).MultiplyVector3(v);
}
inline Vector3f operator*(const Quaternionf& q, const Vector3f& v) { return RotateVectorByQuat(q, v); }

// The unit quaternion of a rotation matrix by the trace method. A matrix holding NaN gives the
// identity.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
Quaternionf MatrixToQuaternion(const Matrix4x4f& m);

// Rotation by angle radians about axis; the axis is normalised first, and one shorter than 1e-5
// gives the identity.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
// The unit axis and the angle in [0, 2π] of q (normalised first). A rotation too small to carry
// an axis gives the axis (1, 0, 0) and the angle 0.
void QuaternionToAxisAngle(const Quaternionf& q, Vector3f& axis, float& angle);

// Qy(y)·Qx(x)·Qz(z) from half-angle axis quaternions. Angles that are not finite give the
// identity.
Quaternionf EulerToQuaternion(const Vector3f& euler);
// The Euler angles of a rotation matrix, each brought into [0, 2π) (an angle in (−0.0001, 0)
// stays as it is). At the poles (|m(1,2)| ≥ 0.999) the x angle is π/2 or 3π/2, the remaining turn
// goes to y, z is 0 and the result is false. A matrix holding NaN or infinity gives (0, 0, 0) and
// false.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);
// MatrixToEuler of q's rotation matrix, its flag dropped.
Vector3f QuaternionToEuler(const Quaternionf& q);

// Spherical interpolation along the shorter arc; close rotations (dot ≥ 0.95) take the
// normalised linear blend.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// The normalised linear blend along the shorter arc.
Quaternionf Nlerp(const Quaternionf& a, const Quaternionf& b, float t);
// The angle in radians of the rotation from a to b: 2·acos(min(|dot|, 1)).
float AngleBetween(const Quaternionf& a, const Quaternionf& b);

// The rotation matrix whose z axis is forward and whose y axis lies in the plane of forward and
// up. A forward shorter than 1e-5, or an up parallel to it, gives the identity and false; an
// inexact basis gives false with result unwritten.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& result);
// The quaternion of LookRotationToMatrix; false, with result unwritten, when that fails.
bool LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& result);
// The rotation matrix that turns the direction of from into the direction of to (the
// Möller–Hughes construction). Either vector shorter than 1e-5 gives the identity; opposite
// directions give a half-turn about an axis perpendicular to from.
Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to);
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);

// ---------------------------------------------------------------------------------------------
// Vectors

// normal becomes unit ((1, 0, 0) when shorter than 1e-5); tangent becomes the unit vector
// orthogonal to it in the plane of the two, or some unit perpendicular of normal when tangent
// has no part orthogonal to it.
void OrthoNormalizeVectors(Vector3f& normal, Vector3f& tangent);
// A unit vector perpendicular to the unit vector n. (A zero n gives (1, 0, 0).)
Vector3f OrthoNormalVector(const Vector3f& n);
// Normalisation that keeps its precision for tiny and huge vectors: components within 1e-5 of 0
// count as 0, the others are divided by the largest magnitude before squaring. inverseLength
// receives 1 / length. A zero vector gives (0, 1, 0) with inverseLength 0.
Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength);
// Spherical interpolation of two vectors: the direction turns at a constant rate from a to b and
// the length blends linearly. Near-zero or parallel vectors take the linear blend.
Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t);
