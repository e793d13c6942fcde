#include "Runtime/Core/RotationMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MatrixKernels.h"

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;

// A float is NaN or infinite exactly when its exponent bits are all set; adding one to a full
// exponent carries into the sign position, so one OR over all elements and a test of bit 31 say
// whether any is. No branch and no early exit: the loop vectorises, and it guards every inverse.
bool AllFinite(const float* values, int count)
{
    uint32_t carries = 0;
    for (int i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof(bits));
        carries |= (bits & 0x7f800000u) + 0x00800000u;
    }
    return (carries & 0x80000000u) == 0;
}

double Determinant3x3(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                      double a21, double a22)
{
    return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
}

Matrix4x4f ZeroMatrix4x4()
{
    return Matrix4x4f();
}

// Four lanes of the compiler's vector extension: a row half of the augmented matrix in the full
// inverse. The arithmetic is lane by lane, multiply then subtract, exactly as scalar code would
// do it (nothing is fused in this build).
typedef float Float4 __attribute__((vector_size(16)));
struct AugmentedRow
{
    Float4 left, right;
};

// The strided transforms' argument check. Reports what is wrong and returns false, so that a bad
// call writes nothing rather than scribbling past the caller's arrays.
bool CheckStridedArguments(const char* function, const void* inputs, size_t inputStride, void* outputs,
                           size_t outputStride, size_t count)
{
    if (count == 0)
        return false;
    if (inputs == nullptr || outputs == nullptr)
    {
        ORVEL_ERROR("%s: the input or output array is null (count %zu); nothing was transformed", function, count);
        return false;
    }
    if (inputStride < sizeof(Vector3f) || outputStride < sizeof(Vector3f))
    {
        ORVEL_ERROR("%s: strides of %zu and %zu bytes, but a Vector3f needs %zu; nothing was transformed", function,
                    inputStride, outputStride, sizeof(Vector3f));
        return false;
    }
    return true;
}

template <bool kAddTranslation>
void TransformStrided(const Matrix4x4f& matrix, const void* inputs, size_t inputStride, void* outputs,
                      size_t outputStride, size_t count)
{
    const unsigned char* in = static_cast<const unsigned char*>(inputs);
    unsigned char* out = static_cast<unsigned char*>(outputs);
    for (size_t i = 0; i < count; ++i)
    {
        // Loaded and stored through memcpy: vertex streams interleave their channels at any
        // offset, and the input may be the output.
        Vector3f v;
        std::memcpy(&v, in, sizeof(Vector3f));
        const Vector3f r = kAddTranslation ? matrix.MultiplyPoint3(v) : matrix.MultiplyVector3(v);
        std::memcpy(out, &r, sizeof(Vector3f));
        in += inputStride;
        out += outputStride;
    }
}

// Brings an Euler angle from the range of asin/atan2 into [0, 2π). The band (−0.0001, 0) is left
// alone so that angles that are zero up to rounding do not jump to almost 2π.
float WrapEulerAngle(float angle)
{
    if (angle < -0.0001f)
        angle += kTwoPi;
    if (angle > 6.2830853f)
        angle -= kTwoPi;
    return angle;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Matrix3x3f

Matrix3x3f Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    Matrix3x3f r;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            r.Get(row, column) = m.Get(row, column);
    }
    return r;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    *this = Matrix3x3f();
    m_Data[0] = scale.x;
    m_Data[4] = scale.y;
    m_Data[8] = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ)
{
    SetColumn(0, inX);
    SetColumn(1, inY);
    SetColumn(2, inZ);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    if (!(length >= kEpsilon))
        return SetIdentity();
    const Vector3f n = axis / length;
    const float x = n.x, y = n.y, z = n.z;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float g = 1.0f - c;
    m_Data[0] = c + g * x * x;
    m_Data[1] = g * x * y + z * s;
    m_Data[2] = g * x * z - y * s;
    m_Data[3] = g * x * y - z * s;
    m_Data[4] = c + g * y * y;
    m_Data[5] = g * y * z + x * s;
    m_Data[6] = g * x * z + y * s;
    m_Data[7] = g * y * z - x * s;
    m_Data[8] = c + g * z * z;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            r.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                                 a.Get(row, 2) * b.Get(2, column);
    }
    return r;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    return *this = *this * other;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(m_Data[1], m_Data[3]);
    std::swap(m_Data[2], m_Data[6]);
    std::swap(m_Data[5], m_Data[7]);
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f inverse;
    const bool invertible = InvertMatrix4x4Full(Matrix4x4f::FromMatrix3x3(*this), inverse);
    // A failed inverse is the zero matrix, whose upper 3x3 is the documented result.
    *this = FromMatrix4x4(inverse);
    return invertible;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool invertible = Invert();
    Transpose();
    return invertible;
}

float Matrix3x3f::GetDeterminant() const
{
    return static_cast<float>(Determinant3x3(Get(0, 0), Get(0, 1), Get(0, 2), Get(1, 0), Get(1, 1), Get(1, 2),
                                             Get(2, 0), Get(2, 1), Get(2, 2)));
}

bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
    {
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) < tolerance))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Matrix4x4f

Matrix4x4f Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    Matrix4x4f r;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            r.Get(row, column) = m.Get(row, column);
    }
    r.m_Data[15] = 1.0f;
    return r;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    *this = Matrix4x4f();
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    SetPosition(translation);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int row = 0; row < 4; ++row)
        m_Data[12 + row] += m_Data[row] * v.x + m_Data[4 + row] * v.y + m_Data[8 + row] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    for (int row = 0; row < 4; ++row)
    {
        m_Data[row] *= v.x;
        m_Data[4 + row] *= v.y;
        m_Data[8 + row] *= v.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    SetTR(Vector3f::zero(), Conjugate(rotation));
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ)
{
    return SetBasisTransform(inX, inY, inZ, Vector3f::zero());
}

Matrix4x4f& Matrix4x4f::SetBasisTransform(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ,
                                          const Vector3f& position)
{
    const Vector3f* axes[3] = {&inX, &inY, &inZ};
    for (int column = 0; column < 3; ++column)
    {
        m_Data[4 * column] = axes[column]->x;
        m_Data[4 * column + 1] = axes[column]->y;
        m_Data[4 * column + 2] = axes[column]->z;
        m_Data[4 * column + 3] = 0.0f;
    }
    SetPosition(position);
    m_Data[15] = 1.0f;
    return *this;
}

bool Matrix4x4f::SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar)
{
    const float halfAngle = fieldOfViewDegrees * 0.5f / 360.0f * kTwoPi;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    if (!SetPerspectiveCotan(cotangent, zNear, zFar))
        return false;
    m_Data[0] = cotangent / aspect;
    if (!std::isfinite(m_Data[0]))
    {
        SetIdentity();
        return false;
    }
    return true;
}

bool Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    *this = Matrix4x4f();
    const float depth = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / depth;
    m_Data[11] = -1.0f;
    m_Data[14] = 2.0f * zNear * zFar / depth;
    // near == far divides by zero: leave a harmless matrix rather than infinities that would
    // reach every vertex of the frame.
    if (!AllFinite(m_Data, 16))
    {
        SetIdentity();
        return false;
    }
    return true;
}

bool Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    m_Data[0] = 2.0f / width;
    m_Data[12] = -(left + right) / width;
    m_Data[5] = 2.0f / height;
    m_Data[13] = -(bottom + top) / height;
    m_Data[10] = -2.0f / depth;
    m_Data[14] = -(zNear + zFar) / depth;
    m_Data[15] = 1.0f;
    if (!AllFinite(m_Data, 16))
    {
        SetIdentity();
        return false;
    }
    return true;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    TransposeMatrix4x4(m_Data, m_Data);
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // Cofactor expansion along row 0; each minor drops row 0 and one column.
    const auto minor = [this](int skippedColumn) {
        int columns[3];
        int n = 0;
        for (int column = 0; column < 4; ++column)
        {
            if (column != skippedColumn)
                columns[n++] = column;
        }
        return Determinant3x3(Get(1, columns[0]), Get(1, columns[1]), Get(1, columns[2]), Get(2, columns[0]),
                              Get(2, columns[1]), Get(2, columns[2]), Get(3, columns[0]), Get(3, columns[1]),
                              Get(3, columns[2]));
    };
    const double determinant = static_cast<double>(Get(0, 0)) * minor(0) - static_cast<double>(Get(0, 1)) * minor(1) +
                               static_cast<double>(Get(0, 2)) * minor(2) - static_cast<double>(Get(0, 3)) * minor(3);
    return static_cast<float>(determinant);
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    MultiplyMatrices4x4(this, &other, this);
    return *this;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& result) const
{
    const float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
    if (!(std::fabs(w) > 1.0e-7f))
    {
        result = Vector3f::zero();
        return false;
    }
    const float inverseW = 1.0f / w;
    result = MultiplyPoint3(p) * inverseW;
    return true;
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(&a, &b, &result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// 4x4 inverses and products

bool InvertMatrix4x4Full(const Matrix4x4f& input, Matrix4x4f& output)
{
    // An infinite element would be scaled by a zero reciprocal into a plausible-looking result.
    if (!AllFinite(input.m_Data, 16))
    {
        output = ZeroMatrix4x4();
        return false;
    }
    // Row r of the augmented matrix [input | identity] is rows[r]: columns 0-3 in .left, 4-7 in
    // .right. Every loop below has a constant trip count so the compiler unrolls it and keeps
    // the eight vectors in registers; a row exchange is then a few register moves. output may
    // alias input, so nothing is written to it before the elimination is done.
    AugmentedRow rows[4];
#pragma GCC unroll 4
    for (int row = 0; row < 4; ++row)
    {
        rows[row].left = Float4{input.Get(row, 0), input.Get(row, 1), input.Get(row, 2), input.Get(row, 3)};
        rows[row].right = Float4{row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f,
                                 row == 3 ? 1.0f : 0.0f};
    }

#pragma GCC unroll 4
    for (int column = 0; column < 4; ++column)
    {
        // Partial pivoting: the first row with the largest magnitude in this column.
        int pivot = column;
        float largest = std::fabs(rows[column].left[column]);
#pragma GCC unroll 4
        for (int row = column + 1; row < 4; ++row)
        {
            const float magnitude = std::fabs(rows[row].left[column]);
            if (magnitude > largest)
            {
                largest = magnitude;
                pivot = row;
            }
        }
        // Written so that a NaN pivot (from overflow during the elimination) fails as well.
        if (!(largest > 0.0f))
        {
            output = ZeroMatrix4x4();
            return false;
        }
#pragma GCC unroll 4
        for (int row = column + 1; row < 4; ++row)
        {
            if (row == pivot)
                std::swap(rows[row], rows[column]);
        }
        const float inversePivot = 1.0f / rows[column].left[column];
        rows[column].left *= inversePivot;
        rows[column].right *= inversePivot;
#pragma GCC unroll 4
        for (int row = 0; row < 4; ++row)
        {
            if (row == column)
                continue;
            const float factor = rows[row].left[column];
            rows[row].left -= factor * rows[column].left;
            rows[row].right -= factor * rows[column].right;
        }
    }

    Matrix4x4f result;
#pragma GCC unroll 4
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            result.Get(row, column) = rows[row].right[column];
    }
    // Non-zero pivots can still overflow (a nearly singular matrix).
    if (!AllFinite(result.m_Data, 16))
    {
        output = ZeroMatrix4x4();
        return false;
    }
    output = result;
    return true;
}

bool InvertMatrix4x4Affine(const Matrix4x4f& input, Matrix4x4f& output)
{
    const float m00 = input.Get(0, 0), m01 = input.Get(0, 1), m02 = input.Get(0, 2);
    const float m10 = input.Get(1, 0), m11 = input.Get(1, 1), m12 = input.Get(1, 2);
    const float m20 = input.Get(2, 0), m21 = input.Get(2, 1), m22 = input.Get(2, 2);

    // Cofactors of the upper 3x3; the inverse is their transpose over the determinant.
    const float c00 = m11 * m22 - m12 * m21;
    const float c01 = m12 * m20 - m10 * m22;
    const float c02 = m10 * m21 - m11 * m20;
    const float c10 = m02 * m21 - m01 * m22;
    const float c11 = m00 * m22 - m02 * m20;
    const float c12 = m01 * m20 - m00 * m21;
    const float c20 = m01 * m12 - m02 * m11;
    const float c21 = m02 * m10 - m00 * m12;
    const float c22 = m00 * m11 - m01 * m10;
    const float determinant = m00 * c00 + m01 * c01 + m02 * c02;
    if (!(determinant != 0.0f) || !std::isfinite(determinant))
    {
        output = ZeroMatrix4x4();
        return false;
    }
    const float inverseDeterminant = 1.0f / determinant;

    // Every value is computed in registers and the output written once at the end: storing the
    // elements one by one and then reading them back as vectors for the finiteness check stalled
    // on every store. input is read whole before output is written, so they may be the same.
    const float r00 = c00 * inverseDeterminant, r01 = c10 * inverseDeterminant, r02 = c20 * inverseDeterminant;
    const float r10 = c01 * inverseDeterminant, r11 = c11 * inverseDeterminant, r12 = c21 * inverseDeterminant;
    const float r20 = c02 * inverseDeterminant, r21 = c12 * inverseDeterminant, r22 = c22 * inverseDeterminant;
    const Vector3f translation = input.GetPosition();
    const float t0 = -(r00 * translation.x + r01 * translation.y + r02 * translation.z);
    const float t1 = -(r10 * translation.x + r11 * translation.y + r12 * translation.z);
    const float t2 = -(r20 * translation.x + r21 * translation.y + r22 * translation.z);
    // 0 * x is zero for a finite x and NaN for an infinity or a NaN, so the sum is zero exactly
    // when all twelve are finite.
    const float probe = (0.0f * r00 + 0.0f * r01 + 0.0f * r02 + 0.0f * t0) + (0.0f * r10 + 0.0f * r11 + 0.0f * r12 + 0.0f * t1) +
                        (0.0f * r20 + 0.0f * r21 + 0.0f * r22 + 0.0f * t2);
    if (!(probe == 0.0f))
    {
        output = ZeroMatrix4x4();
        return false;
    }
    float* out = output.m_Data;
    out[0] = r00;
    out[1] = r10;
    out[2] = r20;
    out[3] = 0.0f;
    out[4] = r01;
    out[5] = r11;
    out[6] = r21;
    out[7] = 0.0f;
    out[8] = r02;
    out[9] = r12;
    out[10] = r22;
    out[11] = 0.0f;
    out[12] = t0;
    out[13] = t1;
    out[14] = t2;
    out[15] = 1.0f;
    return true;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& output)
{
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float value = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                          a.Get(row, 2) * b.Get(2, column);
            if (column == 3)
                value += a.Get(row, 3);
            result.Get(row, column) = value;
        }
    }
    result.m_Data[15] = 1.0f;
    output = result;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) < tolerance))
            return false;
    }
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& matrix, float tolerance, float& uniformScale)
{
    uniformScale = 1.0f;
    const float lengths[3] = {Magnitude(matrix.GetAxisX()), Magnitude(matrix.GetAxisY()),
                              Magnitude(matrix.GetAxisZ())};
    if (!AllFinite(lengths, 3))
        return 2;
    const double tol = tolerance;
    bool unit = true;
    for (float length : lengths)
        unit = unit && length >= 1.0 - tol && length <= 1.0 + tol;
    if (unit)
        return 0;

    const float smallest = std::fmin(std::fmin(lengths[0], lengths[1]), lengths[2]);
    const float largest = std::fmax(std::fmax(lengths[0], lengths[1]), lengths[2]);
    if (smallest != 0.0f && static_cast<double>(largest) / smallest < 1.0 + tol)
    {
        uniformScale = smallest;
        return 1;
    }
    return 2;
}

void TransformDirections(const Matrix4x4f& matrix, const void* inputs, size_t inputStride, void* outputs,
                         size_t outputStride, size_t count)
{
    if (CheckStridedArguments("TransformDirections", inputs, inputStride, outputs, outputStride, count))
        TransformStrided<false>(matrix, inputs, inputStride, outputs, outputStride, count);
}

void TransformPoints(const Matrix4x4f& matrix, const void* inputs, size_t inputStride, void* outputs,
                     size_t outputStride, size_t count)
{
    if (CheckStridedArguments("TransformPoints", inputs, inputStride, outputs, outputStride, count))
        TransformStrided<true>(matrix, inputs, inputStride, outputs, outputStride, count);
}

// ---------------------------------------------------------------------------------------------
// Quaternions

Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q)
{
    return Matrix4x4f().SetTR(Vector3f::zero(), q);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    const float trace = m.m_Data[0] + m.m_Data[4] + m.m_Data[8];
    if (trace > 0.0f)
    {
        const float r = std::sqrt(trace + 1.0f);
        q.w = r * 0.5f;
        const float s = 0.5f / r;
        q.x = (m.m_Data[5] - m.m_Data[7]) * s;
        q.y = (m.m_Data[6] - m.m_Data[2]) * s;
        q.z = (m.m_Data[1] - m.m_Data[3]) * s;
    }
    else
    {
        // Built from the largest diagonal element, where the square root cannot lose precision.
        // The radicand is at least 1 here (the trace is not positive), so r never vanishes.
        static const int kNext[3] = {1, 2, 0};
        int i = m.m_Data[0] < m.m_Data[4] ? 1 : 0;
        if (m.m_Data[8] > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        const float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = r * 0.5f;
        const float s = 0.5f / r;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return NormalizeSafe(q);
}

Quaternionf MatrixToQuaternion(const Matrix4x4f& m)
{
    return MatrixToQuaternion(Matrix3x3f::FromMatrix4x4(m));
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    if (!(length >= kEpsilon))
        return Quaternionf::identity();
    const float halfAngle = angle * 0.5f;
    const Vector3f v = axis * (std::sin(halfAngle) / length);
    return {v.x, v.y, v.z, std::cos(halfAngle)};
}

void QuaternionToAxisAngle(const Quaternionf& q, Vector3f& axis, float& angle)
{
    const Quaternionf n = NormalizeSafe(q);
    const Vector3f v(n.x, n.y, n.z);
    const float sinHalf = Magnitude(v);
    // atan2 keeps the angle accurate near 0 and π, where acos(w) loses half the digits.
    if (!(sinHalf >= kEpsilon))
    {
        axis = Vector3f(1.0f, 0.0f, 0.0f);
        angle = 0.0f;
        return;
    }
    axis = v / sinHalf;
    angle = 2.0f * std::atan2(sinHalf, n.w);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    if (!std::isfinite(euler.x) || !std::isfinite(euler.y) || !std::isfinite(euler.z))
        return Quaternionf::identity();
    const float hx = euler.x * 0.5f, hy = euler.y * 0.5f, hz = euler.z * 0.5f;
    const Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    const Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    const Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    return (qy * qx) * qz;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    const float m12 = m.Get(1, 2);
    bool regular;
    if (!std::isfinite(m12) || !std::isfinite(m.Get(0, 2)) || !std::isfinite(m.Get(2, 2)) ||
        !std::isfinite(m.Get(1, 0)) || !std::isfinite(m.Get(1, 1)) || !std::isfinite(m.Get(0, 0)) ||
        !std::isfinite(m.Get(0, 1)))
    {
        euler = Vector3f::zero();
        return false;
    }
    if (m12 < 0.999f && m12 > -0.999f)
    {
        euler.x = std::asin(-m12);
        euler.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        euler.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
        regular = true;
    }
    else if (m12 <= -0.999f)
    {
        // x = +90°: only y − z is observable; all of it goes to y.
        euler.x = kPi * 0.5f;
        euler.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        regular = false;
    }
    else
    {
        // x = −90° (as 3π/2): only y + z is observable.
        euler.x = kPi * 1.5f;
        euler.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        regular = false;
    }
    euler.x = WrapEulerAngle(euler.x);
    euler.y = WrapEulerAngle(euler.y);
    euler.z = WrapEulerAngle(euler.z);
    return regular;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Vector3f euler;
    MatrixToEuler(QuaternionToMatrix3x3(q), euler);
    return euler;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float dot = Dot(a, b);
    Quaternionf end = b;
    if (dot < 0.0f)
    {
        dot = -dot;
        end = -b;
    }
    if (dot < 0.95f)
    {
        // dot lies in [0, 0.95) here, so the angle is at least 0.31 rad and sin(angle) > 0.3:
        // the division is always safe.
        const float angle = std::acos(dot);
        const float inverseSin = 1.0f / std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + end * std::sin(t * angle)) * inverseSin;
    }
    // Close rotations: the sines above would lose their precision.
    return NormalizeSafe(Lerp(a, end, t));
}

Quaternionf Nlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    const Quaternionf end = Dot(a, b) < 0.0f ? -b : b;
    return NormalizeSafe(Lerp(a, end, t));
}

float AngleBetween(const Quaternionf& a, const Quaternionf& b)
{
    const float dot = std::fabs(Dot(a, b));
    return 2.0f * std::acos(dot < 1.0f ? dot : 1.0f);
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& result)
{
    const float forwardLength = Magnitude(forward);
    if (!(forwardLength >= kEpsilon))
    {
        result.SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (!(xLength >= kEpsilon))
    {
        result.SetIdentity();
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    if (!(std::fabs(SqrMagnitude(y) - 1.0f) < 1e-6f))
        return false;
    result.SetBasis(x, y, z);
    return true;
}

bool LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& result)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    result = MatrixToQuaternion(m);
    return true;
}

Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m = Matrix3x3f::identity();
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (!(fromLength >= kEpsilon) || !(toLength >= kEpsilon))
        return m;
    const Vector3f f = from / fromLength;
    const Vector3f t = to / toLength;
    const float e = Dot(f, t);
    if (e > 0.999999f)
        return m;

    if (e < -0.999999f)
    {
        // Opposite directions: the cross product says nothing, so take the frame (f, up, left)
        // with left perpendicular to f and map it onto (−f, up, −left), a half-turn about up.
        Vector3f left(0.0f, f.z, -f.y);
        if (SqrMagnitude(left) < 1e-6f)
            left = Vector3f(-f.z, 0.0f, f.x);
        left = Normalize(left);
        const Vector3f up = Cross(left, f);
        for (int column = 0; column < 3; ++column)
        {
            for (int row = 0; row < 3; ++row)
                m.Get(row, column) = -f[row] * f[column] + up[row] * up[column] - left[row] * left[column];
        }
        return m;
    }

    // The general case: rotation about v = f × t by the angle whose cosine is e, with
    // h = (1 − e) / |v|² = 1 / (1 + e), which needs no trigonometry.
    const Vector3f v = Cross(f, t);
    const float h = 1.0f / (1.0f + e);
    const float hvx = h * v.x, hvz = h * v.z;
    const float hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    m.Get(0, 0) = e + hvx * v.x;
    m.Get(0, 1) = hvxy - v.z;
    m.Get(0, 2) = hvxz + v.y;
    m.Get(1, 0) = hvxy + v.z;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(1, 2) = hvyz - v.x;
    m.Get(2, 0) = hvxz - v.y;
    m.Get(2, 1) = hvyz + v.x;
    m.Get(2, 2) = e + hvz * v.z;
    return m;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    return MatrixToQuaternion(FromToRotationMatrix(from, to));
}

// ---------------------------------------------------------------------------------------------
// Vectors

Vector3f OrthoNormalVector(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        // |z| is large, so y² + z² > 1/2 for a unit n: rotate in the y–z plane.
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return {0.0f, -n.z * k, n.y * k};
    }
    const float lengthSquared = n.x * n.x + n.y * n.y;
    if (!(lengthSquared > 0.0f))
        return {1.0f, 0.0f, 0.0f};
    const float k = 1.0f / std::sqrt(lengthSquared);
    return {-n.y * k, n.x * k, 0.0f};
}

void OrthoNormalizeVectors(Vector3f& normal, Vector3f& tangent)
{
    const float normalLength = Magnitude(normal);
    normal = normalLength >= kEpsilon ? normal / normalLength : Vector3f(1.0f, 0.0f, 0.0f);
    tangent -= normal * Dot(normal, tangent);
    const float tangentLength = Magnitude(tangent);
    tangent = tangentLength >= kEpsilon ? tangent / tangentLength : OrthoNormalVector(normal);
}

Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) > kEpsilon ? v[i] : 0.0f;
    int largest = 0;
    if (std::fabs(c[1]) > std::fabs(c[largest]))
        largest = 1;
    if (std::fabs(c[2]) > std::fabs(c[largest]))
        largest = 2;
    const float m = std::fabs(c[largest]);
    if (m == 0.0f)
    {
        inverseLength = 0.0f;
        return {0.0f, 1.0f, 0.0f};
    }
    // Dividing by the largest magnitude first keeps the squares in range for any finite input.
    const int j = (largest + 1) % 3;
    const int k = (largest + 2) % 3;
    const float p = c[j] / m;
    const float q = c[k] / m;
    const float scale = 1.0f / std::sqrt(p * p + q * q + 1.0f);
    Vector3f result;
    result[largest] = c[largest] > 0.0f ? scale : -scale;
    result[j] = p * scale;
    result[k] = q * scale;
    inverseLength = scale / m;
    return result;
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float lengthA = Magnitude(a);
    const float lengthB = Magnitude(b);
    if (!(lengthA >= kEpsilon) || !(lengthB >= kEpsilon))
        return Lerp(a, b, t);
    const Vector3f directionA = a / lengthA;
    const Vector3f directionB = b / lengthB;
    const float dot = Dot(directionA, directionB);
    if (dot > 0.99999f)
        return Lerp(a, b, t);

    const float length = (1.0f - t) * lengthA + t * lengthB;
    Matrix3x3f rotation;
    if (dot < -0.99999f)
        rotation.SetAxisAngle(OrthoNormalVector(directionA), t * kPi);
    else
        rotation.SetAxisAngle(Normalize(Cross(directionA, directionB)), t * std::acos(dot));
    return rotation.MultiplyVector3(directionA) * length;
}
