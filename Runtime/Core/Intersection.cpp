#include "Runtime/Core/Intersection.h"

#include <cmath>

bool IntersectAABBAABB(const Vector3f& centerA, const Vector3f& extentA, const Vector3f& centerB,
                       const Vector3f& extentB)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Written as "not within" so that a NaN on an axis counts as no overlap.
        if (!(std::fabs(centerA[axis] - centerB[axis]) <= extentA[axis] + extentB[axis]))
            return false;
    }
    return true;
}
