#include "Runtime/Particles/ParticleDrawModules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The lower end of a speed range kept at least 0.001 below the upper one (not a number in the lower
// end takes the bound as well).
void KeepRangeOpen(Vector2f& range)
{
    const float limit = range.y - 0.001f;
    if (!(range.x <= limit))
        range.x = limit;
}

// Colours of the particles [from, to) modulated by the gradient at t(i), with the particle's random
// byte as the weight of the two random modes. The gradient tables are built once per call.
template <class InputFunction>
void ModulateColors(const MinMaxGradient& gradient, const ParticleBuffer& ps, ColorRGBA32* colors, size_t from, size_t to,
                    uint32_t offset, InputFunction input)
{
    if (gradient.minMaxState == kMMGColor)
    {
        for (size_t i = from; i < to; ++i)
            colors[i] = MultiplyColor(gradient.maxColor, colors[i]);
        return;
    }
    OptimizedGradient tables[2];
    gradient.InitializeOptimized(tables);
    for (size_t i = from; i < to; ++i)
    {
        const uint32_t w = RandomByteFromSeed(ps.randomSeed[i], offset);
        colors[i] = MultiplyColor(gradient.EvaluateOptimized(tables, input(i), w), colors[i]);
    }
}

template <class InputFunction>
void ScaleSizes(const MinMaxCurve& curve, const ParticleBuffer& ps, float* sizes, size_t from, size_t to, uint32_t offset,
                InputFunction input)
{
    // A negative factor, or one that is not a number (a damaged key), draws the particle at size 0.
    auto factor = [](float m) { return m > 0.0f ? m : 0.0f; };
    if (curve.minMaxState == kMMCScalar)
    {
        const float m = factor(curve.scalar);
        for (size_t i = from; i < to; ++i)
            sizes[i] *= m;
        return;
    }
    // The random value is drawn only in the modes that use it.
    if (!curve.UsesRandom())
    {
        for (size_t i = from; i < to; ++i)
            sizes[i] *= factor(curve.Evaluate(input(i), 1.0f));
        return;
    }
    for (size_t i = from; i < to; ++i)
        sizes[i] *= factor(curve.Evaluate(input(i), RandomFromSeed(ps.randomSeed[i], offset)));
}
} // namespace

// --- Colour ----------------------------------------------------------------------------------------

template <class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

void ColorModule::Update(const ParticleBuffer& ps, ColorRGBA32* colors, size_t from, size_t to) const
{
    ModulateColors(gradient, ps, colors, from, to, kColorRandomOffset,
                   [&ps](size_t i) { return NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]); });
}

template <class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}

void ColorBySpeedModule::CheckConsistency() { KeepRangeOpen(range); }

void ColorBySpeedModule::Update(const ParticleBuffer& ps, ColorRGBA32* colors, size_t from, size_t to) const
{
    const SpeedRangeMap map(range);
    ModulateColors(gradient, ps, colors, from, to, kColorBySpeedRandomOffset,
                   [&ps, &map](size_t i) { return map(ps.velocity[i] + ps.animatedVelocity[i]); });
}

// --- Size ------------------------------------------------------------------------------------------

template <class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
}

void SizeModule::Update(const ParticleBuffer& ps, float* sizes, size_t from, size_t to) const
{
    ScaleSizes(curve, ps, sizes, from, to, kSizeRandomOffset,
               [&ps](size_t i) { return NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]); });
}

template <class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range");
}

void SizeBySpeedModule::CheckConsistency() { KeepRangeOpen(range); }

void SizeBySpeedModule::Update(const ParticleBuffer& ps, float* sizes, size_t from, size_t to) const
{
    const SpeedRangeMap map(range);
    ScaleSizes(curve, ps, sizes, from, to, kSizeBySpeedRandomOffset,
               [&ps, &map](size_t i) { return map(ps.velocity[i] + ps.animatedVelocity[i]); });
}

// --- Texture sheet ---------------------------------------------------------------------------------

template <class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(1, tilesX);
    tilesY = std::max(1, tilesY);
    // Truncated to a whole number of at least 1; not a number, or one too large for an int, as well.
    cycles = cycles >= 1.0f ? (cycles < 2147483520.0f ? std::trunc(cycles) : 2147483520.0f) : 1.0f;
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    frameOverTime.scalar = frameOverTime.scalar >= 0.0f ? std::min(frameOverTime.scalar, 1.0f) : 0.0f;
    frameOverTime.BuildPolynomial();
}

void UVModule::Update(const ParticleBuffer& ps, float* sheetValues, size_t from, size_t to) const
{
    const bool random = frameOverTime.UsesRandom();
    // Local copies of the curve's polynomial forms (no key arrays are copied): the sheet values
    // written in the loop cannot alias them. Other modes evaluate the curve itself.
    struct LocalForms
    {
        PolynomialCurve2 maxPoly, minPoly;
        bool polynomial;
        const MinMaxCurve* curve;
        float Evaluate(float t, float r) const
        {
            if (!polynomial)
                return curve->Evaluate(t, r);
            return curve->minMaxState == kMMCCurve ? maxPoly.Evaluate(t) : (1.0f - r) * minPoly.Evaluate(t) + r * maxPoly.Evaluate(t);
        }
    };
    const bool polynomial =
        frameOverTime.isOptimized && (frameOverTime.minMaxState == kMMCCurve || frameOverTime.minMaxState == kMMCTwoCurves);
    const LocalForms curve {frameOverTime.maxPoly, frameOverTime.minPoly, polynomial, &frameOverTime};
    const float cycleCount = cycles;
    // The place within the current cycle, in [0, 1); not a number (a damaged key) shows frame 0.
    auto cyclePosition = [&](size_t i) {
        const float r = random ? RandomFromSeed(ps.randomSeed[i], kUVFrameRandomOffset) : 1.0f;
        const float v = cycleCount * curve.Evaluate(NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]), r);
        const float f = v - std::floor(v);
        return f >= 0.0f && f < 1.0f ? f : 0.0f;
    };
    if (animationType == kUVWholeSheet)
    {
        for (size_t i = from; i < to; ++i)
            sheetValues[i] = cyclePosition(i);
        return;
    }
    // The height of one row in sheet-value units.
    const float h = static_cast<float>(tilesX) * (1.0f / (static_cast<float>(tilesX) * static_cast<float>(tilesY)));
    if (randomRow)
    {
        for (size_t i = from; i < to; ++i)
        {
            const float f = cyclePosition(i);
            // A random value of exactly 1 would name the row after the last one.
            const int row = std::min(static_cast<int>(std::floor(static_cast<float>(tilesY) * RandomFromSeed(ps.randomSeed[i], kUVRowRandomOffset))),
                                     tilesY - 1);
            const float start = h * static_cast<float>(row);
            sheetValues[i] = (1.0f - f) * start + f * (h + start);
        }
        return;
    }
    const int row = std::clamp(static_cast<int>(std::floor(static_cast<float>(tilesY) * (h * static_cast<float>(rowIndex)))), 0, tilesY - 1);
    const float start = h * static_cast<float>(row);
    const float end = start + h;
    for (size_t i = from; i < to; ++i)
    {
        const float f = cyclePosition(i);
        sheetValues[i] = f * end + (1.0f - f) * start;
    }
}

#define INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(Pass)                                                                \
    template void ColorModule::Transfer(Pass&);                                                                        \
    template void ColorBySpeedModule::Transfer(Pass&);                                                                 \
    template void SizeModule::Transfer(Pass&);                                                                         \
    template void SizeBySpeedModule::Transfer(Pass&);                                                                 \
    template void UVModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(TypeTreeBuildTransfer)
