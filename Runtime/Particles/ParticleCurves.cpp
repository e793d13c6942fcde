/*
 * Evaluates, integrates and bounds the curves and gradients that drive particle properties. Curves
 * of up to three keys that span 0 to 1 are turned into two cubic segments with the scalar
 * multiplied in, which gives exact values and integrals; other curves are evaluated from their
 * keys and integrated by sampling. BuildPolynomial makes that form and must run again whenever
 * keys, scalar or mode change. Integration rewrites a polynomial's coefficients in place, so it is
 * done on copies. Gradients follow a similar pattern, with lookup tables that have to be built
 * before the optimized evaluation reads them.
 */
#include "Runtime/Particles/ParticleCurves.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
constexpr uint32_t kSeedCounterStart = 4919;
// Atomic, so callers on different threads draw different values until the counter wraps.
std::atomic<uint32_t> s_SeedCounter {kSeedCounterStart};

// Ranges start as {kInf, -kInf}, which means empty: the first value added replaces both ends, and
// first > second shows that none was added.
constexpr float kInf = std::numeric_limits<float>::infinity();

void AddToRange(std::pair<float, float>& range, float value)
{
    range.first = std::min(range.first, value);
    range.second = std::max(range.second, value);
}

// The cubic of two keys over u in [0, t1 - t0]: ((a u + b) u + c) u + d.
void KeyPairCubic(const Keyframe& k0, const Keyframe& k1, float out[4])
{
    const float dx = k1.time - k0.time;
    const float m0 = k0.outSlope;
    const float m1 = k1.inSlope;
    // Written as a negated comparison so that a width that is not a number also lands here.
    if (!(dx > 0.0f) || !std::isfinite(m0) || !std::isfinite(m1))
    {
        // A zero-width or stepped segment holds the first key's value.
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = k0.value;
        return;
    }
    const float dv = k1.value - k0.value;
    // Power form of the cubic that meets both keys' values and slopes, with u in curve time rather
    // than scaled to 0..1. From value 0 to 1 over a width of 1 with flat slopes it gives a = -2, b
    // = 3, c = d = 0, so u = 0.5 yields -0.25 + 0.75 = 0.5.
    out[0] = (m0 + m1 - 2.0f * dv / dx) / (dx * dx);
    out[1] = (3.0f * dv / dx - 2.0f * m0 - m1) / dx;
    out[2] = m0;
    out[3] = k0.value;
}

// The range of one cubic over [0, length]: its start and end and the roots of its derivative.
void AddCubicRange(const float c[4], float length, std::pair<float, float>& range)
{
    auto value = [c](float u) { return ((c[0] * u + c[1]) * u + c[2]) * u + c[3]; };
    AddToRange(range, value(0.0f));
    AddToRange(range, value(length));
    const float qa = 3.0f * c[0], qb = 2.0f * c[1], qc = c[2];
    // Extremes outside the segment do not count, and a root that is not a number fails both
    // comparisons.
    auto tryRoot = [&](float u) {
        if (u >= 0.0f && u < length)
            AddToRange(range, value(u));
    };
    // With almost no cubic term the derivative is linear and has at most one root; dividing by qa
    // would blow up.
    if (std::fabs(qa) < 1e-5f)
    {
        if (std::fabs(qb) > 1e-5f)
            tryRoot(-qc / qb);
        return;
    }
    const float disc = qb * qb - 4.0f * qa * qc;
    // A derivative without real roots means the segment only rises or only falls, so its ends
    // already bound it.
    if (disc < 0.0f)
        return;
    const float root = std::sqrt(disc);
    tryRoot((-qb + root) / (2.0f * qa));
    tryRoot((-qb - root) / (2.0f * qa));
}

// The exact range of a keyframe curve over its keys.
void AddCurveRange(const AnimationCurve& curve, std::pair<float, float>& range)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    // Added on its own because a curve with a single key has no segment to contribute it.
    AddToRange(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < count; ++i)
    {
        float c[4];
        KeyPairCubic(curve.GetKey(i), curve.GetKey(i + 1), c);
        AddCubicRange(c, curve.GetKey(i + 1).time - curve.GetKey(i).time, range);
    }
}

// Real roots of a x^3 + b x^2 + c x + d in double precision, falling back to lower degrees.
int SolveCubic(double a, double b, double c, double d, double roots[3])
{
    // Dividing by a leading coefficient near zero would ruin the precision, so the equation is
    // solved as a quadratic or a linear one instead. The return value is the number of entries
    // written to roots; the rest stay unset.
    if (std::fabs(a) < 1e-4)
    {
        if (std::fabs(b) < 1e-5)
        {
            if (std::fabs(c) < 1e-12)
                return 0;
            roots[0] = -d / c;
            return 1;
        }
        const double disc = c * c - 4.0 * b * d;
        if (disc < 0.0)
            return 0;
        const double s = std::sqrt(disc);
        roots[0] = (-c + s) / (2.0 * b);
        roots[1] = (-c - s) / (2.0 * b);
        return 2;
    }
    // Depressed cubic t^3 + p t + q with x = t - b / 3a.
    const double ba = b / a, ca = c / a, da = d / a;
    const double p = ca - ba * ba / 3.0;
    const double q = 2.0 * ba * ba * ba / 27.0 - ba * ca / 3.0 + da;
    const double shift = -ba / 3.0;
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    // A positive discriminant means one real root, given directly by the two cube roots.
    if (disc > 0.0)
    {
        const double s = std::sqrt(disc);
        roots[0] = std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s) + shift;
        return 1;
    }
    // Here the discriminant is not positive, so p near zero forces q near zero too and the three
    // roots coincide. Leaving early also avoids dividing by p below.
    if (std::fabs(p) < 1e-12)
    {
        roots[0] = shift;
        return 1;
    }
    // Three real roots by the cosine form. For x^3 - x, p = -1 and q = 0, so r is about 1.155 and
    // phi is 30 degrees; the cosines of 30, -90 and -210 degrees give 1, 0 and -1. The clamp keeps
    // rounding from pushing the argument outside the domain of acos.
    const double r = 2.0 * std::sqrt(-p / 3.0);
    const double phi = std::acos(std::clamp(3.0 * q / (p * r), -1.0, 1.0)) / 3.0;
    for (int k = 0; k < 3; ++k)
        roots[k] = r * std::cos(phi - 2.0 * M_PI * k / 3.0) + shift;
    return 3;
}

// The range of u (((a u + b) u + c) u + d) over [0, length].
void AddQuarticRange(const float c[4], float length, std::pair<float, float>& range)
{
    auto value = [c](float u) { return u * (((c[0] * u + c[1]) * u + c[2]) * u + c[3]); };
    AddToRange(range, value(0.0f));
    AddToRange(range, value(length));
    double roots[3];
    // The coefficients passed are those of the quartic's derivative, whose roots are the inner
    // extremes.
    const int n = SolveCubic(4.0 * c[0], 3.0 * c[1], 2.0 * c[2], c[3], roots);
    for (int i = 0; i < n; ++i)
        if (roots[i] >= 0.0 && roots[i] < length)
            AddToRange(range, value(static_cast<float>(roots[i])));
}

// Counts the pieces needed to cover 0 to 1, including the flat stretches before the first key and
// after the last. Keys at 0, 0.5 and 1 give 3 - 1 = 2 pieces, and keys at 0.2 and 0.8 give 2 + 1 =
// 3.
int PolynomialSegmentCount(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return 1;
    return keys - (curve.GetKey(0).time == 0.0f ? 1 : 0) + (curve.GetKey(keys - 1).time != 1.0f ? 1 : 0);
}

void SetDefaultCurve(AnimationCurve& curve, float value)
{
    // Two flat keys at 0 and 1 give a constant that BuildOptimized accepts.
    const Keyframe keys[2] = {Keyframe(0.0f, value, 0.0f, 0.0f), Keyframe(1.0f, value, 0.0f, 0.0f)};
    curve.Assign(keys, keys + 2);
}
} // namespace

// Returns the value after the increment, so the first call after a reset gives 4920.
uint32_t NextSeedCounter() { return s_SeedCounter.fetch_add(1) + 1; }
void ResetSeedCounter() { s_SeedCounter.store(kSeedCounterStart); }

// --- PolynomialCurve2 ---------------------------------------------------------------------------

bool PolynomialCurve2::BuildOptimized(const AnimationCurve& curve, float scale)
{
    // Both refusals come before the reset below, so a curve that does not qualify leaves the
    // object as it was.
    const int keys = curve.GetKeyCount();
    if (keys > 3)
        return false;
    if (keys >= 2 && (std::fabs(curve.GetKey(0).time) > 1e-4f || std::fabs(curve.GetKey(keys - 1).time - 1.0f) > 1e-4f))
        return false;
    *this = PolynomialCurve2();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        // Both segments hold the same constant, so the result does not depend on where the split
        // lies.
        segments[0][3] = segments[1][3] = scale * curve.GetKey(0).value;
        return true;
    }
    KeyPairCubic(curve.GetKey(0), curve.GetKey(1), segments[0]);
    if (keys == 3)
    {
        KeyPairCubic(curve.GetKey(1), curve.GetKey(2), segments[1]);
        split = curve.GetKey(1).time;
    }
    else
    {
        // With the split at 1, times in 0..1 stay within the first segment; the copy just gives
        // the second one defined contents.
        std::copy(segments[0], segments[0] + 4, segments[1]);
        split = 1.0f;
    }
    // A polynomial is linear in its coefficients, so scaling them here saves a multiplication at
    // each evaluation.
    for (auto& segment : segments)
        for (float& c : segment)
            c *= scale;
    return true;
}

void PolynomialCurve2::Integrate()
{
    // Divides by the new exponents but leaves one factor u for EvaluateIntegrated to supply; d
    // would be divided by 1 and stays. The coefficients no longer describe the curve's value
    // afterwards, and a second call would divide again.
    for (auto& s : segments)
    {
        s[0] /= 4.0f;
        s[1] /= 3.0f;
        s[2] /= 2.0f;
    }
}

void PolynomialCurve2::DoubleIntegrate()
{
    const float* s0 = segments[0];
    const float u = split;
    // The first segment's full integral needs the original coefficients, so it is taken before the
    // loop overwrites them.
    integralSegment0 = u * (((s0[0] / 4.0f * u + s0[1] / 3.0f) * u + s0[2] / 2.0f) * u + s0[3]);
    for (auto& s : segments)
    {
        // The divisors are the products of two successive exponents: 4 * 5, 3 * 4, 2 * 3 and 1 *
        // 2. The missing factor u * u is supplied by EvaluateDoubleIntegrated.
        s[0] /= 20.0f;
        s[1] /= 12.0f;
        s[2] /= 6.0f;
        s[3] /= 2.0f;
    }
}

float PolynomialCurve2::EvaluateIntegrated(float t) const
{
    auto part = [](const float* c, float u) { return u * (((c[0] * u + c[1]) * u + c[2]) * u + c[3]); };
    // Before the split the second term gets u = 0 and vanishes; after it the first stays at the
    // full integral of its segment.
    return part(segments[0], std::min(t, split)) + part(segments[1], std::max(0.0f, t - split));
}

float PolynomialCurve2::EvaluateDoubleIntegrated(float t) const
{
    auto part = [](const float* c, float u) { return u * u * (((c[0] * u + c[1]) * u + c[2]) * u + c[3]); };
    const float after = std::max(0.0f, t - split);
    // The last term carries the integral reached at the split through the remaining time. For a
    // constant 2 split at 0.5, t = 1 gives 0.25 + 0.25 + 0.5 * 1 = 1, which matches 2 * 1 / 2.
    return part(segments[0], std::min(t, split)) + part(segments[1], after) + after * integralSegment0;
}

std::pair<float, float> PolynomialCurve2::FindMinMax() const
{
    std::pair<float, float> range {kInf, -kInf};
    AddCubicRange(segments[0], split, range);
    if (split < 1.0f)
        AddCubicRange(segments[1], 1.0f - split, range);
    return range;
}

// Expects Integrate to have run, as it reads the coefficients in their integrated form.
std::pair<float, float> PolynomialCurve2::FindMinMaxIntegrated() const
{
    std::pair<float, float> range {kInf, -kInf};
    AddQuarticRange(segments[0], split, range);
    if (split < 1.0f)
    {
        // The second segment starts where the first one's integral ends.
        std::pair<float, float> second {kInf, -kInf};
        AddQuarticRange(segments[1], 1.0f - split, second);
        const float base = EvaluateIntegrated(split);
        AddToRange(range, second.first + base);
        AddToRange(range, second.second + base);
    }
    return range;
}

// --- MinMaxCurve --------------------------------------------------------------------------------

MinMaxCurve::MinMaxCurve()
{
    SetDefaultCurve(maxCurve, 1.0f);
    SetDefaultCurve(minCurve, 0.0f);
    // Has to follow the two assignments, because it derives the polynomials from the curves.
    BuildPolynomial();
}

float MinMaxCurve::EvaluateTwoConstants(float r) const
{
    // Constants are stored as the value of each curve's first key, and a curve without keys counts
    // as 0. With scalar 2, constants 1 and 3 and r = 0.25, the result is 0.75 * 2 + 0.25 * 6 = 3.
    const float lo = minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value : 0.0f;
    const float hi = maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value : 0.0f;
    return (1.0f - r) * scalar * lo + r * scalar * hi;
}

float MinMaxCurve::EvaluateSlow(float t, float r) const
{
    const float m = scalar * maxCurve.Evaluate(t);
    if (minMaxState == kMMCCurve)
        return m;
    return (1.0f - r) * scalar * minCurve.Evaluate(t) + r * m;
}

bool MinMaxCurve::BuildPolynomial()
{
    const bool twoCurves = minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants;
    // Outside the two-curve modes both polynomials come from maxCurve, so blending them changes
    // nothing. If the first build fails the second is not attempted, so minPoly may be out of date
    // whenever isOptimized is false.
    isOptimized = maxPoly.BuildOptimized(maxCurve, scalar) && minPoly.BuildOptimized(twoCurves ? minCurve : maxCurve, scalar);
    return isOptimized;
}

std::pair<float, float> MinMaxCurve::FindMinMax() const
{
    std::pair<float, float> range {kInf, -kInf};
    if (minMaxState == kMMCScalar)
        return {scalar, scalar};
    AddCurveRange(maxCurve, range);
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
        AddCurveRange(minCurve, range);
    if (minMaxState == kMMCTwoConstants)
    {
        // Only the first keys count.
        range = {kInf, -kInf};
        AddToRange(range, maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value : 0.0f);
        AddToRange(range, minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value : 0.0f);
    }
    // Still empty, which happens when the curves in use have no keys.
    if (range.first > range.second)
        return {0.0f, 0.0f};
    const float a = range.first * scalar, b = range.second * scalar;
    // A negative scalar swaps the ends: 1 to 3 times -2 gives -2 and -6, returned as -6 to -2.
    return {std::min(a, b), std::max(a, b)};
}

std::pair<float, float> MinMaxCurve::FindMinMaxIntegrated() const
{
    if (minMaxState == kMMCScalar || minMaxState == kMMCTwoConstants)
    {
        const auto r = FindMinMax();
        // The integral of a constant c runs from 0 to c over the unit of time, so the range has to
        // take in 0: constants 3 and 5 give 0 to 5.
        return {std::min(0.0f, r.first), std::max(0.0f, r.second)};
    }
    // Local polynomials, because Integrate would destroy the value form kept in maxPoly and
    // minPoly.
    PolynomialCurve2 hi, lo;
    const bool ok = hi.BuildOptimized(maxCurve, scalar) && lo.BuildOptimized(minMaxState == kMMCTwoCurves ? minCurve : maxCurve, scalar);
    if (ok)
    {
        hi.Integrate();
        lo.Integrate();
        const auto a = hi.FindMinMaxIntegrated();
        const auto b = lo.FindMinMaxIntegrated();
        return {std::min(a.first, b.first), std::max(a.second, b.second)};
    }
    // Curves of more keys: sampled integration of the value range.
    std::pair<float, float> range {0.0f, 0.0f};
    // The lower sum takes the smaller of the two curves at each sample and the upper sum the
    // larger, so curves that cross still give an outer bound. Samples sit at the middle of 64
    // equal steps.
    float lower = 0.0f, upper = 0.0f;
    const int kSamples = 64;
    for (int i = 0; i < kSamples; ++i)
    {
        const float t = (static_cast<float>(i) + 0.5f) / kSamples;
        const float a = Evaluate(t, 0.0f), b = Evaluate(t, 1.0f);
        lower += std::min(a, b) / kSamples;
        upper += std::max(a, b) / kSamples;
        AddToRange(range, lower);
        AddToRange(range, upper);
    }
    return range;
}

std::pair<float, float> MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    std::pair<float, float> range {0.0f, 0.0f};
    // Sampled at 20 points; the integrals of each bound are summed step by step.
    const int kSteps = 20;
    // The random blend is linear, so r = 0 and r = 1 give the two extremes at any moment.
    for (float r : {0.0f, 1.0f})
    {
        float velocity = 0.0f, position = 0.0f;
        const int kSub = 8;
        for (int i = 1; i <= kSteps * kSub; ++i)
        {
            const float dt = 1.0f / (kSteps * kSub);
            const float t = (static_cast<float>(i) - 0.5f) * dt;
            const float v0 = velocity;
            // Midpoint rule for the first integral and the average of old and new velocity for the
            // second, over 160 small steps of which every eighth is recorded. A constant 2 ends at
            // velocity 2 and position 1.
            velocity += Evaluate(t, r) * dt;
            position += 0.5f * (v0 + velocity) * dt;
            if (i % kSub == 0)
                AddToRange(range, position);
        }
    }
    return range;
}

bool MinMaxCurve::IsPolynomialSupported() const
{
    if (PolynomialSegmentCount(maxCurve) > 8)
        return false;
    // The minimum curve counts only in the modes that read it.
    if ((minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants) && PolynomialSegmentCount(minCurve) > 8)
        return false;
    return true;
}

template <class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    StoredCurve maxStored {maxCurve};
    StoredCurve minStored {minCurve};
    transfer.Transfer(maxStored, "maxCurve");
    transfer.Transfer(minStored, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    // The polynomials are not stored, so they are rebuilt once the scalar, both curves and the
    // mode have been read.
    if constexpr (TransferFunction::IsReading())
        BuildPolynomial();
}

// --- MinMaxGradient -----------------------------------------------------------------------------

ColorRGBA32 OptimizedGradient::Evaluate(float t) const
{
    // A table without entries gives opaque white.
    if (table.count <= 0)
        return ColorRGBA32(255, 255, 255, 255);
    // The comparisons are arranged so that a time that is not a number ends up as 0.
    const float clamped = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    const uint32_t time = static_cast<uint32_t>(clamped * 65535.0f + 0.5f);
    if (time <= table.times[0])
        return table.colors[0];
    // The first entry at or after the time closes the interval, which relies on times being in
    // rising order.
    for (int k = 1; k < table.count; ++k)
    {
        if (time <= table.times[k])
        {
            // Fixed-point weight of the time within the entry's width (0x1000000 is one).
            const uint32_t f = ((time - table.times[k - 1]) * table.reciprocalWidths[k]) >> 16;
            // The weight runs from 0 to 256. For a width of 0x1000 the reciprocal is 0x1000, and
            // halfway in, 0x800 * 0x1000 >> 16 gives 128. The cap keeps 256 - w from wrapping
            // below zero.
            const uint32_t w = std::min<uint32_t>(f, 256u);
            const ColorRGBA32 a = table.colors[k - 1], b = table.colors[k];
            auto ch = [w](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x * (256u - w) + y * w) >> 8); };
            return ColorRGBA32(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a));
        }
    }
    return table.colors[table.count - 1];
}

// Integrates its own copies of the polynomials once, so later calls only evaluate them and the
// source curve keeps its value form.
MinMaxCurveIntegral::MinMaxCurveIntegral(const MinMaxCurve& curve, bool twice)
    : m_Curve(curve), m_Max(curve.maxPoly), m_Min(curve.minPoly), m_Twice(twice)
{
    if (twice)
    {
        m_Max.DoubleIntegrate();
        m_Min.DoubleIntegrate();
    }
    else
    {
        m_Max.Integrate();
        m_Min.Integrate();
    }
}

// Integral of the curve from 0 to age, or its second integral, for the random blend r. The
// constant modes have a closed form, optimized curves use the polynomials, and the rest are
// sampled on each call, which costs far more.
float MinMaxCurveIntegral::operator()(float age, float r) const
{
    // A constant c integrates to c age, twice to c age^2 / 2.
    const float constantFactor = m_Twice ? age * age * 0.5f : age;
    switch (m_Curve.minMaxState)
    {
    case kMMCScalar: return m_Curve.scalar * constantFactor;
    case kMMCTwoConstants: return m_Curve.Evaluate(0.0f, r) * constantFactor;
    default: break;
    }
    if (m_Curve.isOptimized)
    {
        // The scalar is already part of the polynomial coefficients and must not be applied again.
        auto at = [this, age](const PolynomialCurve2& p) { return m_Twice ? p.EvaluateDoubleIntegrated(age) : p.EvaluateIntegrated(age); };
        if (m_Curve.minMaxState == kMMCTwoCurves)
            return r * at(m_Max) + (1.0f - r) * at(m_Min);
        return at(m_Max);
    }
    // The second integral from 0 to age is the integral of (age - t) f(t).
    constexpr int kIntervals = 64;
    // Simpson's rule, which needs an even number of intervals: weights 1, 4, 2, 4 and so on to 1,
    // times h / 3. For a constant 2 at age 1 the weights sum to 192, and 192 * 2 / 64 / 3 = 2.
    const float h = age / static_cast<float>(kIntervals);
    auto f = [this, age, r](float t) { return m_Curve.Evaluate(t, r) * (m_Twice ? age - t : 1.0f); };
    float sum = f(0.0f) + f(age);
    for (int k = 1; k < kIntervals; ++k)
        sum += (k % 2 == 1 ? 4.0f : 2.0f) * f(static_cast<float>(k) * h);
    return sum * h / 3.0f;
}

SpeedRangeMap::SpeedRangeMap(const Vector2f& range)
{
    // Maps range.x to 0 and range.y to 1. A range of 2 to 6 gives scale 0.25 and offset -0.5, so a
    // speed of 4 maps to 0.5.
    scale = 1.0f / (range.y - range.x);
    offset = -range.x * scale;
}

float SpeedRangeMap::operator()(const Vector3f& velocity) const
{
    const float t = Magnitude(velocity) * scale + offset;
    // Not a number counts as 0.
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

MinMaxGradient::MinMaxGradient() = default;

ColorRGBA32 MinMaxGradient::Evaluate(float t, uint32_t w) const
{
    switch (minMaxState)
    {
    case kMMGColor: return maxColor;
    case kMMGGradient: return maxGradient.Evaluate(t);
    case kMMGRandomBetweenTwoColors: return Lerp8(minColor, maxColor, w);
    case kMMGRandomBetweenTwoGradients: return Lerp8(minGradient.Evaluate(t), maxGradient.Evaluate(t), w);
    default: return maxColor;
    }
}

// Slot 0 takes the maximum gradient and slot 1 the minimum. Slot 1 is left untouched in the modes
// that do not read it, so the tables must be built again after a change of mode.
void MinMaxGradient::InitializeOptimized(OptimizedGradient out[2]) const
{
    maxGradient.BuildMergedTable(out[0].table);
    if (minMaxState == kMMGRandomBetweenTwoGradients)
        minGradient.BuildMergedTable(out[1].table);
}

ColorRGBA32 MinMaxGradient::EvaluateOptimized(const OptimizedGradient tables[2], float t, uint32_t w) const
{
    switch (minMaxState)
    {
    case kMMGGradient: return tables[0].Evaluate(t);
    case kMMGRandomBetweenTwoGradients: return Lerp8(tables[1].Evaluate(t), tables[0].Evaluate(t), w);
    // The colour modes need no table and go through the plain evaluation.
    default: return Evaluate(t, w);
    }
}

template <class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    // As with the curves, the order of these calls is the stored layout.
    StoredGradient maxStored {maxGradient};
    StoredGradient minStored {minGradient};
    StoredColor32 minStoredColor {minColor};
    StoredColor32 maxStoredColor {maxColor};
    transfer.Transfer(maxStored, "maxGradient");
    transfer.Transfer(minStored, "minGradient");
    transfer.Transfer(minStoredColor, "minColor");
    transfer.Transfer(maxStoredColor, "maxColor");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}

// Both templates are defined in this source file, so a new transfer pass needs a line here before
// other files can link against it.
#define INSTANTIATE_PARTICLE_CURVE_TRANSFER(Pass)                                                                      \
    template void MinMaxCurve::Transfer(Pass&);                                                                        \
    template void MinMaxGradient::Transfer(Pass&);
INSTANTIATE_PARTICLE_CURVE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_CURVE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_CURVE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_CURVE_TRANSFER(TypeTreeBuildTransfer)
