#include "Runtime/Particles/ParticleDrawModules.h"

#include <algorithm>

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

#define INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(Pass)                                                                \
    template void ColorModule::Transfer(Pass&);                                                                        \
    template void ColorBySpeedModule::Transfer(Pass&);                                                                 \
    template void SizeModule::Transfer(Pass&);                                                                         \
    template void SizeBySpeedModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_DRAW_MODULE_TRANSFER(TypeTreeBuildTransfer)
