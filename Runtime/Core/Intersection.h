#pragma once
// Box overlap tests shared by the render pipeline's culling and the batched ray queries of the
// physics interface. They sit in the core so that every layer can use them; the camera and render
// pipeline build on these.
//
// Boxes are axis-aligned. A MinMaxAABB holds its two corners; the centre/extent form (six floats:
// centre x, y, z, then half extents x, y, z) is the layout of the engine's stored bounds (the
// "AABB" of meshes and renderers), so IntersectAABBAABB accepts any type with m_Center and
// m_Extent members.

#include "Runtime/Core/Vector3f.h"

// An axis-aligned box given by its corners.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;
};

// An axis-aligned box given by its centre and half extents.
struct CenterExtentAABB
{
    Vector3f m_Center;
    Vector3f m_Extent;
};

// True when the boxes overlap on all three axes: on every axis the distance of the centres is at
// most the sum of the extents, so boxes that touch on a face, edge or corner overlap. A NaN in
// either box makes the test false.
bool IntersectAABBAABB(const Vector3f& centerA, const Vector3f& extentA, const Vector3f& centerB,
                       const Vector3f& extentB);

template <class BoxA, class BoxB>
inline bool IntersectAABBAABB(const BoxA& a, const BoxB& b)
{
    return IntersectAABBAABB(a.m_Center, a.m_Extent, b.m_Center, b.m_Extent);
}
