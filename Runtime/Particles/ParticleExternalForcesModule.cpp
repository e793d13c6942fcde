/*
 * Turns the linked wind sources into records held by a particle system's state, then adds their
 * push to the particles' velocities. PrepareWindRecords has to run before Update, which reads only
 * the records and returns at once when there are none. Positions and directions are recorded in
 * world space, and Update moves them into the particles' space.
 */
#include "Runtime/Particles/ParticleExternalForcesModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/RotationMath.h"

#include "Runtime/Core/AABB.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/WindSources.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

void ExternalForcesModule::PrepareWindRecords(ParticleSystemState& state)
{
    // Clearing comes before the early return, so a system left without sources does not keep the
    // last wind.
    state.windRecords.clear();
    const WindSourceNode& list = GetWindSources();
    if (!list.IsLinked())
        return;
    const TimeManager* timeManager = GetTimeManager();
    const float time = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime() + timeManager->GetLevelLoadOffset()) : 0.0f;
    state.windRecords.reserve(static_cast<size_t>(CountWindSources()));
    // The list is a ring with the list head as its sentinel: reaching the head again ends the
    // walk.
    for (const WindSourceNode* node = list.next; node != &list; node = node->next)
    {
        if (node->source == nullptr)
            continue;
        const WindSource& source = *node->source;
        const Matrix4x4f matrix = source.GetLocalToWorld();
        WindRecord record;
        record.position = matrix.GetPosition();
        record.direction = matrix.GetAxisZ();
        record.mode = source.mode;
        record.radius = source.radius;
        record.strength = source.strength * WindPulse(time * kPi * source.pulseFrequency, source.pulseMagnitude);
        state.windRecords.push_back(record);
    }
}

void ExternalForcesModule::FreeWindRecords(ParticleSystemState& state)
{
    state.windRecords.clear();
    // clear alone would keep the capacity.
    state.windRecords.shrink_to_fit();
}

void ExternalForcesModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps,
                                  size_t from, size_t to, float dt) const
{
    if (state.windRecords.empty() || from >= to)
        return;
    // Particles that move with the transform are stored in its local space, so world-space records
    // need the inverse matrix; otherwise identity leaves them as they are.
    Matrix4x4f m = Matrix4x4f::identity();
    if (settings.moveWithTransform)
        InvertMatrix4x4Affine(state.localToWorld, m);
    AABB box;
    box.SetCenterAndExtent((state.minBounds + state.maxBounds) * 0.5f, (state.maxBounds - state.minBounds) * 0.5f);
    for (const WindRecord& record : state.windRecords)
    {
        const float s = record.strength * multiplier;
        if (record.mode == 0)
        {
            const Vector3f push = m.MultiplyVector3(record.direction) * (s * dt);
            for (size_t i = from; i < to; ++i)
                ps.velocity[i] += push;
        }
        else if (record.mode == 1)
        {
            const Vector3f c = m.MultiplyPoint3(record.position);
            const float r = record.radius;
            // A radius of 0 or less reaches nothing (and would divide by zero below).
            if (!(r > 0.0f) || !(box.SqrDistanceToPoint(c) < r * r))
                continue;
            for (size_t i = from; i < to; ++i)
            {
                const Vector3f v = c - ps.position[i];
                const float l = Magnitude(v);
                // A particle at the centre has no direction to be pulled in and gets no push,
                // which also avoids dividing by zero.
                const Vector3f n = l > 1e-5f ? v / l : Vector3f(0.0f, 0.0f, 0.0f);
                // With radius 10 and distance 5, f is 0.5 and the pull is 0.75 of full strength.
                // Beyond the radius f is held at 1, so the pull is zero.
                float f = l / r;
                f = f < 0.0f ? 0.0f : std::min(1.0f, f);
                ps.velocity[i] += n * ((1.0f - f * f) * s * dt);
            }
        }
    }
}
