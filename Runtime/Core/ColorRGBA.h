/*
 * Two plain colour values that compare channel by channel, with no conversion between them.
 */
#pragma once
// Colours: ColorRGBAf with float channels (0..1) and ColorRGBA32 with one byte per channel.

#include <cstdint>

struct ColorRGBAf
{
    // The default is black with alpha 0, while the three-channel constructor below gives alpha 1.
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    // Exact float comparison: nearly equal colours differ, and a NaN channel makes a colour
    // unequal to itself.
    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

struct ColorRGBA32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};
// Guards against padding or an added member changing the four-byte size.
static_assert(sizeof(ColorRGBA32) == 4, "a 32-bit colour is one word");
