#pragma once
// Rectf: a rectangle of floats (x, y, width, height), the camera's viewport and a sprite's place
// in its texture; stored as "Rectf" version 2 with the fields "x", "y", "width", "height".
// RectInt: the integer rect a float pixel rect rounds to for device viewports
// (RoundRectfToRectInt, Runtime/Rendering/ViewportUtility.h); never stored.

#include <cstdint>

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}
    constexpr bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    constexpr bool operator!=(const Rectf& r) const { return !(*this == r); }
    constexpr float GetXMax() const { return x + width; }
    constexpr float GetYMax() const { return y + height; }

    // The intersection with other; width and height never negative (an empty rect sits at the
    // nearer edge).
    constexpr Rectf Clipped(const Rectf& other) const
    {
        const float x0 = Clamp(x, other.x, other.GetXMax());
        const float y0 = Clamp(y, other.y, other.GetYMax());
        const float x1 = Clamp(GetXMax(), other.x, other.GetXMax());
        const float y1 = Clamp(GetYMax(), other.y, other.GetYMax());
        return {x0, y0, x1 - x0 > 0.0f ? x1 - x0 : 0.0f, y1 - y0 > 0.0f ? y1 - y0 : 0.0f};
    }

    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }

private:
    // std::clamp's result, written out: most of the engine includes this header, and <algorithm>
    // would come with it.
    static constexpr float Clamp(float v, float low, float high) { return v < low ? low : (high < v ? high : v); }
};

struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    constexpr bool operator==(const RectInt& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};
