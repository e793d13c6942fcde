#pragma once
// The modules that shape how particles are drawn, not how they move: colour over lifetime
// (ColorModule), colour by speed (ColorBySpeedModule), size over lifetime (SizeModule) and size by
// speed (SizeBySpeedModule), and the texture sheet animation (UVModule). Each works on the renderer's per-frame copy of the colours or sizes,
// never on the particle buffer, so its effect is recomputed from the start values every frame and
// never accumulates. They run in this order: Color, ColorBySpeed, Size, SizeBySpeed, UV.
//
// The texture sheet divides the texture into tilesX columns and tilesY rows of frames; the module
// gives each particle a sheet value in [0, 1), its place along the frames (row by row, left to
// right), from "frameOverTime" at its age repeated "cycles" times over its life, over the whole
// sheet or over one row (fixed, or picked per particle from its seed).
//
// Stored forms (after "enabled"): ColorModule "gradient" (MinMaxGradient); ColorBySpeedModule
// "gradient", "range" (Vector2f); SizeModule "curve" (MinMaxCurve); SizeBySpeedModule "curve",
// "range" (Vector2f); UVModule "frameOverTime" (MinMaxCurve, scalar 0..1), "tilesX", "tilesY"
// (int, >= 1), "animationType" (int, 0 whole sheet, 1 single row), "rowIndex" (int, 0..tilesY-1),
// "cycles" (float, a whole number >= 1), "randomRow" (bool), aligned. A by-speed range maps the speed range.x to 0 and range.y to 1; after every
// transfer range.x <= range.y - 0.001.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class ParticleBuffer;

// Offsets of the per-particle random values of these modules.
inline constexpr uint32_t kColorRandomOffset = 0x591BC05Cu;
inline constexpr uint32_t kColorBySpeedRandomOffset = 0x40EB95E4u;
inline constexpr uint32_t kSizeRandomOffset = 0x8D2C8431u;
inline constexpr uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;
inline constexpr uint32_t kUVFrameRandomOffset = 0x13740583u;
inline constexpr uint32_t kUVRowRandomOffset = 0xAF502044u;

// A particle colour p modulated by m, per channel ((m + 1) x p) >> 8: white keeps p, 0 gives 0.
inline ColorRGBA32 MultiplyColor(ColorRGBA32 m, ColorRGBA32 p)
{
    auto ch = [](uint32_t a, uint32_t b) { return static_cast<uint8_t>(((a + 1u) * b) >> 8); };
    return ColorRGBA32(ch(m.r, p.r), ch(m.g, p.g), ch(m.b, p.b), ch(m.a, p.a));
}

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ColorModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Modulates colors[from, to) (the drawn copy, indexed like the particles) by the age.
    void Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t from, size_t to) const;

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // range.x to at most range.y - 0.001.
    void CheckConsistency();

    void Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t from, size_t to) const;

    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0f, 1.0f);
};

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SizeModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Scales sizes[from, to) by the curve at the age; a negative (or not a number) factor gives 0.
    void Update(const ParticleBuffer& particles, float* sizes, size_t from, size_t to) const;

    MinMaxCurve curve;
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    void Update(const ParticleBuffer& particles, float* sizes, size_t from, size_t to) const;

    MinMaxCurve curve;
    Vector2f range = Vector2f(0.0f, 1.0f);
};

enum UVAnimationType : int
{
    kUVWholeSheet = 0,
    kUVSingleRow = 1,
};

class UVModule : public ParticleSystemModule
{
public:
    UVModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "UVModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The clamps of the stored form, then the curve rebuilt.
    void CheckConsistency();

    void GetNumTiles(int& outTilesX, int& outTilesY) const
    {
        outTilesX = tilesX;
        outTilesY = tilesY;
    }
    // Fills sheetValues[from, to) (indexed like the particles) from the particles' ages.
    void Update(const ParticleBuffer& particles, float* sheetValues, size_t from, size_t to) const;

    MinMaxCurve frameOverTime;
    int tilesX = 1;
    int tilesY = 1;
    int animationType = kUVWholeSheet;
    int rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
};
