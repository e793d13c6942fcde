#include "Runtime/Particles/ParticleRotationModules.h"

#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The integral of a curve over the normalized age [0, age] at a particle's random r. The
// polynomial forms are integrated once, when the integral is set up.
class CurveIntegral
{
public:
    explicit CurveIntegral(const MinMaxCurve& curve) : m_Curve(curve), m_Max(curve.maxPoly), m_Min(curve.minPoly)
    {
        m_Max.Integrate();
        m_Min.Integrate();
    }

    float operator()(float age, float r) const
    {
        switch (m_Curve.minMaxState)
        {
        case kMMCScalar: return m_Curve.scalar * age;
        case kMMCTwoConstants: return m_Curve.Evaluate(0.0f, r) * age;
        default: break;
        }
        if (m_Curve.isOptimized)
        {
            if (m_Curve.minMaxState == kMMCTwoCurves)
                return r * m_Max.EvaluateIntegrated(age) + (1.0f - r) * m_Min.EvaluateIntegrated(age);
            return m_Max.EvaluateIntegrated(age);
        }
        // Curves without a polynomial form: Simpson's rule over 64 intervals of the general evaluation.
        constexpr int kIntervals = 64;
        const float h = age / static_cast<float>(kIntervals);
        float sum = m_Curve.Evaluate(0.0f, r) + m_Curve.Evaluate(age, r);
        for (int k = 1; k < kIntervals; ++k)
            sum += (k % 2 == 1 ? 4.0f : 2.0f) * m_Curve.Evaluate(static_cast<float>(k) * h, r);
        return sum * h / 3.0f;
    }

private:
    const MinMaxCurve& m_Curve;
    PolynomialCurve2 m_Max;
    PolynomialCurve2 m_Min;
};
} // namespace

template <class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
}

void RotationModule::Update(const ParticleSystemSettings&, const ParticleSystemState&, ParticleBuffer& ps, size_t from,
                            size_t to) const
{
    if (!ps.usesAngularVelocity)
        return;
    if (curve.minMaxState == kMMCScalar)
    {
        for (size_t i = from; i < to; ++i)
            ps.angularVelocity[i] += curve.scalar;
        return;
    }
    const bool random = curve.UsesRandom();
    for (size_t i = from; i < to; ++i)
        ps.angularVelocity[i] += curve.Evaluate(NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]),
                                                random ? RandomFromSeed(ps.randomSeed[i], kRotationRandomOffset) : 1.0f);
}

void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleBuffer& ps) const
{
    const CurveIntegral integral(curve);
    const size_t count = ps.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float age = NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]);
        ps.rotation[i] += ps.startLifetime[i] * integral(age, RandomFromSeed(ps.randomSeed[i], kRotationRandomOffset));
    }
}

template <class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range");
}

void RotationBySpeedModule::CheckConsistency()
{
    // Not a number in the end takes the bound as well.
    const float limit = range.x + 0.001f;
    if (!(range.y >= limit))
        range.y = limit;
}

void RotationBySpeedModule::Update(const ParticleSystemSettings&, const ParticleSystemState&, ParticleBuffer& ps, size_t from,
                                   size_t to) const
{
    if (!ps.usesAngularVelocity)
        return;
    if (curve.minMaxState == kMMCScalar)
    {
        for (size_t i = from; i < to; ++i)
            ps.angularVelocity[i] += curve.scalar;
        return;
    }
    const SpeedRangeMap map(range);
    const bool random = curve.UsesRandom();
    for (size_t i = from; i < to; ++i)
        ps.angularVelocity[i] += curve.Evaluate(map(ps.velocity[i] + ps.animatedVelocity[i]),
                                                random ? RandomFromSeed(ps.randomSeed[i], kRotationBySpeedRandomOffset) : 1.0f);
}

#define INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(Pass)                                                            \
    template void RotationModule::Transfer(Pass&);                                                                     \
    template void RotationBySpeedModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(TypeTreeBuildTransfer)
