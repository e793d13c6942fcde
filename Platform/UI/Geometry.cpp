/*
 * Builds, tests, combines and inverts affine transforms, treating a point as a row vector
 * multiplied from the left.
 */
#include "Platform/UI/Geometry.h"

#include <cmath>

UIAffineTransform UIAffineTransform::Rotation(double radians)
{
    UIAffineTransform t;
    t.a = std::cos(radians);
    t.b = std::sin(radians);
    t.c = -t.b;
    t.d = t.a;
    return t;
}

// Compares exactly: a rotation by a computed full turn may miss by a rounding error.
bool UIAffineTransform::IsIdentity() const { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && tx == 0.0 && ty == 0.0; }

UIAffineTransform UIAffineTransform::Concat(const UIAffineTransform& o) const
{
    UIAffineTransform r;
    r.a = a * o.a + b * o.c;
    r.b = a * o.b + b * o.d;
    r.c = c * o.a + d * o.c;
    r.d = c * o.b + d * o.d;
    // This translation goes through o as well: a move by (10, 0), then a quarter turn, gives (0,
    // 10).
    r.tx = tx * o.a + ty * o.c + o.tx;
    r.ty = tx * o.b + ty * o.d + o.ty;
    return r;
}

UIAffineTransform UIAffineTransform::Inverted() const
{
    const double determinant = a * d - b * c;
    if (determinant == 0.0 || !std::isfinite(determinant))
        return Identity();
    UIAffineTransform r;
    r.a = d / determinant;
    r.b = -b / determinant;
    r.c = -c / determinant;
    r.d = a / determinant;
    r.tx = (c * ty - d * tx) / determinant;
    r.ty = (b * tx - a * ty) / determinant;
    return r;
}
