#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Core/NavAvoidance.h"

namespace
{
struct Sampler
{
    dtAvoidanceSampler s;
    Sampler() { resetAvoidance(s); }
};

float lengthXZ(const float* v) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }
} // namespace

TEST(NavAvoidance, NothingToAvoidKeepsTheDesiredVelocityAndStandingStillSamplesNothing)
{
    const dtAvoidanceSettings settings;
    const float p[3] = {0, 0, 0}, v[3] = {0.3f, 0, 0.1f}, d[3] = {1.25f, 0.5f, -0.75f};
    float out[3];
    Sampler a;
    EXPECT_EQ(0, sampleVelocity(a.s, p, 0.5f, 1.5f, v, d, settings, out));
    EXPECT_EQ(d[0], out[0]);
    EXPECT_EQ(d[1], out[1]);
    EXPECT_EQ(d[2], out[2]);

    const float o[3] = {3, 0, 0}, ov[3] = {-1, 0, 0};
    addAvoidCircle(a.s, o, 0.5f, ov, ov, 0.5f);
    const float still[3] = {0, 0, 0};
    EXPECT_EQ(0, sampleVelocity(a.s, p, 0.5f, 0.0f, v, still, settings, out));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[2]);
}

TEST(NavAvoidance, DefaultPatternScoresTwentyTwoCandidatesAPassAtMostThreePasses)
{
    dtAvoidanceSettings settings;
    EXPECT_FLOAT_EQ(0.7f, settings.velocityBias);
    EXPECT_EQ(7, settings.divisions);
    EXPECT_EQ(3, settings.rings);
    EXPECT_EQ(3, settings.depth);
    const float p[3] = {0, 0, 0}, v[3] = {1, 0, 0}, d[3] = {1, 0, 0}, o[3] = {20, 0, 20}, ov[3] = {0, 0, 0};
    float out[3];
    Sampler a;
    addAvoidCircle(a.s, o, 0.5f, ov, ov, 0.5f);
    const int all = sampleVelocity(a.s, p, 0.5f, 1.0f, v, d, settings, out);
    EXPECT_LE(all, 66);
    EXPECT_GT(all, 44);
    settings.depth = 1;
    EXPECT_EQ(22, sampleVelocity(a.s, p, 0.5f, 1.0f, v, d, settings, out));
    // Nothing in the way: the sampled velocity is the desired one (sin and cos within rounding).
    settings.depth = 3;
    sampleVelocity(a.s, p, 0.5f, 1.0f, v, d, settings, out);
    EXPECT_NEAR(1.0f, out[0], 0.02f);
    EXPECT_NEAR(0.0f, out[2], 0.02f);
    EXPECT_EQ(0.0f, out[1]);
}

TEST(NavAvoidance, TouchedWallScoresTimeZeroOnlyForCandidatesIntoIt)
{
    Sampler a;
    a.s.settings = dtAvoidanceSettings();
    a.s.settings.desiredWeight = a.s.settings.currentWeight = a.s.settings.sideWeight = 0.0f;
    a.s.invHorizonTime = 0.5f;
    a.s.invMaxSpeed = 1.0f;
    // A wall along x through the member's position; the member's side is -z.
    const float p[3] = {0, 0, 0}, w0[3] = {-5, 0, 0}, w1[3] = {5, 0, 0}, zero[3] = {0, 0, 0};
    addAvoidSegment(a.s, w0, w1);
    prepareAvoidance(a.s, p, zero);
    ASSERT_TRUE(a.s.segments[0].touching);
    const float into[3] = {0, 0, 1}, away[3] = {0, 0, -1};
    EXPECT_FLOAT_EQ(10.0f, scoreVelocity(a.s, into, p, 0.5f, zero, zero));
    EXPECT_FLOAT_EQ(1.0f / 1.1f, scoreVelocity(a.s, away, p, 0.5f, zero, zero));

    // A wall 1 m ahead, not touched: hit at tau = 1, t = min(2, 2 x 1) = 2.
    Sampler b;
    b.s.settings = a.s.settings;
    b.s.invHorizonTime = 0.5f;
    b.s.invMaxSpeed = 1.0f;
    const float f0[3] = {-5, 0, 1}, f1[3] = {5, 0, 1}, slow[3] = {0, 0, 0.5f};
    addAvoidSegment(b.s, f0, f1);
    prepareAvoidance(b.s, p, zero);
    EXPECT_FALSE(b.s.segments[0].touching);
    // tau = 2 at half speed: t = min(2, 4) stays the horizon.
    EXPECT_FLOAT_EQ(1.0f / 1.1f, scoreVelocity(b.s, slow, p, 0.5f, zero, zero));
    const float fast[3] = {0, 0, 2};
    // tau = 0.5: t = 1.
    EXPECT_FLOAT_EQ(1.0f / 0.6f, scoreVelocity(b.s, fast, p, 0.5f, zero, zero));
}

TEST(NavAvoidance, HeadOnMembersStepAsideAndShareByWeight)
{
    const dtAvoidanceSettings settings;
    const float p[3] = {0, 0, 0}, v[3] = {1, 0, 0}, d[3] = {1, 0, 0};
    const float o[3] = {2, 0, 0}, ov[3] = {-1, 0, 0}, near[3] = {2, 0, 0.25f};
    float out[3];
    Sampler a;
    addAvoidCircle(a.s, near, 0.5f, ov, ov, 0.5f);
    sampleVelocity(a.s, p, 0.5f, 1.0f, v, d, settings, out);
    EXPECT_LT(out[2], -0.1f) << "steps aside, away from the other";
    EXPECT_LE(lengthXZ(out), 1.001f);
    EXPECT_LT(scoreVelocity(a.s, out, p, 0.5f, v, d), scoreVelocity(a.s, d, p, 0.5f, v, d));

    // The time to impact with the other's velocity weighed in: weight 0.5 splits the closing
    // speed, so a straight candidate meets the circle later than with weight 1.
    Sampler half, full;
    addAvoidCircle(half.s, o, 0.5f, ov, ov, 0.5f);
    addAvoidCircle(full.s, o, 0.5f, ov, ov, 1.0f);
    for (Sampler* s : {&half, &full})
    {
        s->s.settings = settings;
        s->s.settings.desiredWeight = s->s.settings.currentWeight = s->s.settings.sideWeight = 0.0f;
        s->s.invHorizonTime = 0.5f;
        s->s.invMaxSpeed = 1.0f;
        prepareAvoidance(s->s, p, d);
    }
    // u = c - (v + w (vo - v)): w 0.5 gives u = 1 (impact at 1 m / 1), w 1 gives u = 2 (0.5 s).
    EXPECT_FLOAT_EQ(1.0f / (0.1f + 1.0f * 0.5f), scoreVelocity(half.s, d, p, 0.5f, v, d));
    EXPECT_FLOAT_EQ(1.0f / (0.1f + 0.5f * 0.5f), scoreVelocity(full.s, d, p, 0.5f, v, d));
}
