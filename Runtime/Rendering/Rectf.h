#pragma once
// Rectangles of the camera and render pipeline: Rectf (Runtime/Core/Rectf.h) and RectInt, the
// integer rect a float pixel rect rounds to for device viewports (RoundRectfToRectInt,
// ViewportUtility.h).

#include <cstdint>

#include "Runtime/Core/Rectf.h"

struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    constexpr bool operator==(const RectInt& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};
