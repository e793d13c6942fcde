#pragma once
// Quaternionf: a rotation as (x, y, z, w), the scalar last; rotations act as q·v·q⁻¹ and compose
// by the Hamilton product. The conversions to and from matrices and Euler angles live with the
// rotation maths (RotationMath.h).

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

    static constexpr Quaternionf identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};
