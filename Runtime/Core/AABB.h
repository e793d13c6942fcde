#pragma once
// Axis-aligned boxes in the two forms the engine uses.
//
// AABB is the stored form of bounds (meshes, renderers, particle systems): a centre and half
// extents, written as the type "AABB" with the fields "m_Center" and "m_Extent". Its Transfer is a
// template so that the core needs nothing of the serialization layer; any transfer function with
// a Transfer(Vector3f&, const char*) member can instantiate it.
//
// MinMaxAABB holds the two corners, min then max. It is grown point by point from its empty
// state, min = (+inf, +inf, +inf) and max = (-inf, -inf, -inf), which is also what a
// default-constructed one holds. A box is empty when either corner still has its empty value on
// every axis. The absolute value and the finiteness test are the compiler's builtins that
// std::fabs and std::isfinite call for a float (see Vector3f.h).

#include "Runtime/Core/Vector3f.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    // The box of centre and extents zero.
    static const AABB ZeroAABB;

    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    constexpr Vector3f GetMin() const { return m_Center - m_Extent; }
    constexpr Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }

    // The squared distance from point to the box: over the axes, the square of how far
    // abs(point - centre) reaches beyond the extent. 0 inside and on the surface.
    float SqrDistanceToPoint(const Vector3f& point) const
    {
        float sum = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float excess = __builtin_fabsf(point[axis] - m_Center[axis]) - m_Extent[axis];
            if (excess > 0.0f)
                sum += excess * excess;
        }
        return sum;
    }

    // Grows the box to the smallest one that holds both the box and point.
    void Encapsulate(const Vector3f& point)
    {
        Vector3f lo = GetMin();
        Vector3f hi = GetMax();
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = point[axis] < lo[axis] ? point[axis] : lo[axis];
            hi[axis] = point[axis] > hi[axis] ? point[axis] : hi[axis];
        }
        m_Center = (lo + hi) * 0.5f;
        m_Extent = (hi - lo) * 0.5f;
    }
};

inline constexpr AABB AABB::ZeroAABB {};

// Whether the centre and extents are all finite (a transform with a NaN or infinite scale or
// position gives bounds that are not).
inline bool IsFinite(const AABB& box)
{
    return __builtin_isfinite(box.m_Center.x) && __builtin_isfinite(box.m_Center.y) &&
           __builtin_isfinite(box.m_Center.z) && __builtin_isfinite(box.m_Extent.x) &&
           __builtin_isfinite(box.m_Extent.y) && __builtin_isfinite(box.m_Extent.z);
}

struct MinMaxAABB
{
    Vector3f m_Min {__builtin_huge_valf(), __builtin_huge_valf(), __builtin_huge_valf()};
    Vector3f m_Max {-__builtin_huge_valf(), -__builtin_huge_valf(), -__builtin_huge_valf()};

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit constexpr MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    // Back to the empty state.
    void Init() { *this = MinMaxAABB(); }
    bool IsEmpty() const
    {
        const float inf = __builtin_huge_valf();
        return (m_Min.x == inf && m_Min.y == inf && m_Min.z == inf) ||
               (m_Max.x == -inf && m_Max.y == -inf && m_Max.z == -inf);
    }

    void Encapsulate(const Vector3f& point)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            m_Min[axis] = point[axis] < m_Min[axis] ? point[axis] : m_Min[axis];
            m_Max[axis] = point[axis] > m_Max[axis] ? point[axis] : m_Max[axis];
        }
    }

    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    // The centre/extents form; meaningless for an empty box.
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }
};
