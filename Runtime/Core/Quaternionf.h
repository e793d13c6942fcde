#pragma once
// Quaternionf: a rotation as (x, y, z, w), the scalar last; rotations act as q·v·q⁻¹ and compose
// by the Hamilton product, so a * b turns by b first and then by a. The conversions to and from
// matrices, Euler angles and direction pairs, and the interpolations, live with the rotation maths
// (RotationMath.h); this header keeps the plain quaternion arithmetic. Its square root is the
// compiler's builtin that std::sqrt calls for a float (see Vector3f.h).

struct Quaternionf
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    constexpr Quaternionf operator+(const Quaternionf& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    constexpr Quaternionf operator-(const Quaternionf& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    constexpr Quaternionf operator-() const { return {-x, -y, -z, -w}; }
    constexpr Quaternionf operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Quaternionf operator/(float s) const { return {x / s, y / s, z / s, w / s}; }

    // Hamilton product: vector part aw·b + bw·a + a×b, scalar part aw·bw − a·b.
    constexpr Quaternionf operator*(const Quaternionf& b) const
    {
        return {w * b.x + b.w * x + (y * b.z - z * b.y),
                w * b.y + b.w * y + (z * b.x - x * b.z),
                w * b.z + b.w * z + (x * b.y - y * b.x),
                w * b.w - ((x * b.x + y * b.y) + z * b.z)};
    }
    Quaternionf& operator*=(const Quaternionf& b) { return *this = *this * b; }

    static constexpr Quaternionf identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

inline constexpr Quaternionf operator*(float s, const Quaternionf& q) { return q * s; }
inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}
inline constexpr float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
// sqrt(((x² + y²) + z²) + w²): the summation order the transform code relies on.
inline float Magnitude(const Quaternionf& q) { return __builtin_sqrtf(SqrMagnitude(q)); }
inline constexpr Quaternionf Conjugate(const Quaternionf& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
// Unit quaternion of q, or the identity when q is shorter than 1e-5 or not a number, so a
// degenerate rotation never turns into NaN downstream.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length >= 1e-5f ? q / length : Quaternionf::identity();
}
// The inverse for any length (the conjugate for unit quaternions); the identity for a quaternion
// shorter than 1e-5, which has no usable inverse in single precision.
inline Quaternionf Inverse(const Quaternionf& q)
{
    const float sqrLength = SqrMagnitude(q);
    return sqrLength >= 1e-10f ? Conjugate(q) / sqrLength : Quaternionf::identity();
}
// The raw component blend a + (b − a)·t: no hemisphere choice and no normalisation (Nlerp and
// Slerp in RotationMath.h give rotations).
inline constexpr Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t) { return a + (b - a) * t; }
// Component-wise closeness. q and −q are the same rotation but are not close here: compare
// rotations with AngleBetween (RotationMath.h).
inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 1e-5f)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
