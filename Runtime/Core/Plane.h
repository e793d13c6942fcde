#pragma once
// Plane: a normal and a distance; the signed distance of a point p is dot(normal, p) + distance.
// A point is inside (in front of) the plane when its signed distance is not negative, so a set of
// planes bounds the region where every signed distance is >= 0 (frusta list their planes in the
// order left, right, bottom, top, near, far).

#include "Runtime/Core/Vector3f.h"

struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    // The plane with this normal through point (the normal is used as given).
    static constexpr Plane FromNormalAndPoint(const Vector3f& inNormal, const Vector3f& point)
    {
        return Plane(inNormal, -Dot(inNormal, point));
    }

    constexpr float GetDistanceToPoint(const Vector3f& point) const { return Dot(normal, point) + distance; }
};
