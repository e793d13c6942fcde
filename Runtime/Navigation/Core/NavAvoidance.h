#pragma once
// The sampled velocity planner of crowd members: candidate velocities on polar rings around a
// biased desired velocity, refined over a few passes, each scored against the neighbours (moving
// circles) and nearby walls (segments) by a penalty of four weighted terms.

#include <cstdint>

inline namespace orvelnav
{

inline constexpr int kAvoidancePresetCount = 5;
inline constexpr int kMaxAvoidCircles = 8;
inline constexpr int kMaxAvoidSegments = 8;

struct dtAvoidanceSettings
{
    float velocityBias = 0.7f;
    float desiredWeight = 0.2f;
    float currentWeight = 0.1f;
    float sideWeight = 0.8f;
    float timeWeight = 1.0f;
    float unusedFloat = 0.0f;
    float horizonTime = 2.0f;
    uint8_t unusedByte = 0;
    uint8_t divisions = 7;
    uint8_t rings = 3;
    uint8_t depth = 3;
};

struct dtAvoidCircle
{
    float position[3];
    float velocity[3];
    float radius;
    float weight; // the share of the avoidance this member takes
    float desiredVelocity[3];
    float direction[3]; // unit vector from the member to the circle
    float sideNormal[3];
};

struct dtAvoidSegment
{
    float start[3];
    float end[3];
    bool touching;
};

struct dtAvoidanceSampler
{
    dtAvoidanceSettings settings;
    float invHorizonTime;
    float invMaxSpeed;
    dtAvoidCircle circles[kMaxAvoidCircles];
    dtAvoidSegment segments[kMaxAvoidSegments];
    int circleCount;
    int segmentCount;
};

void resetAvoidance(dtAvoidanceSampler& sampler);
// Beyond the eighth circle or segment further ones are ignored.
void addAvoidCircle(dtAvoidanceSampler& sampler, const float* position, float radius, const float* velocity, const float* desiredVelocity,
                    float weight);
void addAvoidSegment(dtAvoidanceSampler& sampler, const float* start, const float* end);
void prepareAvoidance(dtAvoidanceSampler& sampler, const float* position, const float* desiredVelocity);
// The penalty of candidate velocity c for a member at position with radius, velocity and
// desired velocity; invMaxSpeed and invHorizonTime of the sampler are set by sampleVelocity.
float scoreVelocity(const dtAvoidanceSampler& sampler, const float* c, const float* position, float radius, const float* velocity,
                    const float* desiredVelocity);
// Writes the new velocity (y 0) and returns the number of candidates scored.
int sampleVelocity(dtAvoidanceSampler& sampler, const float* position, float radius, float desiredSpeed, const float* velocity,
                   const float* desiredVelocity, const dtAvoidanceSettings& settings, float* newVelocity);
} // namespace orvelnav
