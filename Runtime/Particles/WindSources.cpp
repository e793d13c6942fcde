/*
 * Holds the global list of wind sources and computes the wind they give a box. The list is
 * circular around a static sentinel, so linking and unlinking need no special case for the ends.
 * ComputeTotalWind reads the clock once, walks the nodes and adds up what ComputeWind returns for
 * each source, whose strength and turbulence are both scaled by WindPulse.
 */
#include "Runtime/Particles/WindSources.h"

#include <cmath>

#include "Runtime/Core/RotationMath.h"

#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

Matrix4x4f WindSource::GetLocalToWorld() const { return transform != nullptr ? transform->GetLocalToWorldMatrix() : localToWorld; }

WindSourceNode& GetWindSources()
{
    static WindSourceNode sentinel;
    return sentinel;
}

void RemoveWindSource(WindSourceNode& node)
{
    node.prev->next = node.next;
    node.next->prev = node.prev;
    // Linking the node to itself makes a second removal harmless and lets InsertWindSource call
    // this on a node that was never linked.
    node.prev = node.next = &node;
}

void InsertWindSource(WindSourceNode& node, WindSource& source)
{
    RemoveWindSource(node);
    WindSourceNode& sentinel = GetWindSources();
    node.source = &source;
    // The old tail must be read from the sentinel before sentinel.prev is overwritten below.
    node.prev = sentinel.prev;
    node.next = &sentinel;
    sentinel.prev->next = &node;
    sentinel.prev = &node;
}

int CountWindSources()
{
    const WindSourceNode& sentinel = GetWindSources();
    int count = 0;
    for (const WindSourceNode* node = sentinel.next; node != &sentinel; node = node->next)
        ++count;
    return count;
}

float WindPulse(float phase, float pulseMagnitude)
{
    // The cosines add up to between -3 and 3, so magnitude 0.5 keeps the factor within about 0.5
    // to 1.5.
    return 1.0f + pulseMagnitude * 0.333f * (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase));
}

WindValue ComputeWind(const WindSource& source, const AABB& box, float time)
{
    // The box position shifts the phase: 10 units further along x or z puts a box one radian
    // ahead, so neighbours do not pulse in step.
    const float phase = time * kPi * source.pulseFrequency + (box.m_Center.x + box.m_Center.z) * 0.1f;
    const float pulse = WindPulse(phase, source.pulseMagnitude);
    const Matrix4x4f matrix = source.GetLocalToWorld();
    WindValue value;
    if (source.mode == 0)
    {
        value.wind = NormalizeSafe(matrix.GetAxisZ()) * (source.strength * pulse);
        value.turbulence = source.turbulence * pulse;
        return value;
    }
    // A radius of 0 or less (or not a number) reaches nothing: 1 - d2 / r2 would divide by zero.
    if (!(source.radius > 0.0f))
        return value;
    const Vector3f position = matrix.GetPosition();
    const float d2 = box.SqrDistanceToPoint(position);
    // With radius 20, a box 10 units away gets 1 - 100 / 400 = 0.75 of the strength.
    const float a = 1.0f - d2 / (source.radius * source.radius);
    if (!(a > 0.0f))
        return value;
    // The wind blows from the source towards a point half an extent above the box centre.
    const Vector3f target(box.m_Center.x, box.m_Center.y + box.m_Extent.y * 0.5f, box.m_Center.z);
    value.wind = NormalizeSafe(target - position) * (source.strength * pulse * a);
    value.turbulence = source.turbulence * pulse * a;
    return value;
}

WindValue ComputeTotalWind(const WindSourceNode& list, const AABB& box)
{
    const TimeManager* timeManager = GetTimeManager();
    const float time = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime() + timeManager->GetLevelLoadOffset()) : 0.0f;
    WindValue total;
    for (const WindSourceNode* node = list.next; node != &list; node = node->next)
    {
        // A linked node without a source adds nothing.
        if (node->source == nullptr)
            continue;
        const WindValue value = ComputeWind(*node->source, box, time);
        total.wind += value.wind;
        total.turbulence += value.turbulence;
    }
    return total;
}
