#pragma once
// Interface of the user-interface kit's geometry (Platform/UI): points, sizes, rectangles in
// points, and 2D affine transforms (a b c d tx ty: x' = a x + c y + tx, y' = b x + d y + ty).

struct UIPoint
{
    float x = 0.0f, y = 0.0f;
    bool operator==(const UIPoint&) const = default;
};

struct UISize
{
    float width = 0.0f, height = 0.0f;
    bool operator==(const UISize&) const = default;
};

struct UIRect
{
    UIPoint origin;
    UISize size;
    static UIRect Make(float x, float y, float w, float h) { return UIRect{{x, y}, {w, h}}; }
    float MidX() const { return origin.x + size.width * 0.5f; }
    float MidY() const { return origin.y + size.height * 0.5f; }
    bool operator==(const UIRect&) const = default;
};

struct UIAffineTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static UIAffineTransform Identity() { return {}; }
    static UIAffineTransform Rotation(double radians);
    bool IsIdentity() const;
    // this, then other (a point goes through this first).
    UIAffineTransform Concat(const UIAffineTransform& other) const;
    // The inverse; the identity for a transform that has none (determinant 0).
    UIAffineTransform Inverted() const;
    bool operator==(const UIAffineTransform&) const = default;
};

// The platform's interface orientations and their mask bits (1 shifted left by the orientation).
enum UIInterfaceOrientation : int
{
    kUIInterfaceOrientationUnknown = 0,
    kUIInterfaceOrientationPortrait = 1,
    kUIInterfaceOrientationPortraitUpsideDown = 2,
    kUIInterfaceOrientationLandscapeRight = 3,
    kUIInterfaceOrientationLandscapeLeft = 4,
};
inline constexpr unsigned UIInterfaceOrientationMaskOf(int orientation) { return 1u << orientation; }
inline constexpr unsigned kUIInterfaceOrientationMaskPortrait = 1u << 1;
inline constexpr unsigned kUIInterfaceOrientationMaskPortraitUpsideDown = 1u << 2;
inline constexpr unsigned kUIInterfaceOrientationMaskLandscapeRight = 1u << 3;
inline constexpr unsigned kUIInterfaceOrientationMaskLandscapeLeft = 1u << 4;
inline constexpr unsigned kUIInterfaceOrientationMaskAll = 30;

// Autoresizing mask bits.
inline constexpr unsigned kUIViewAutoresizingFlexibleWidth = 1u << 1;
inline constexpr unsigned kUIViewAutoresizingFlexibleHeight = 1u << 4;
