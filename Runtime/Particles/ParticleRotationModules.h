#pragma once
// The modules that spin particles: rotation over lifetime (RotationModule, a curve of angular
// velocity in radians per second over the normalized age) and rotation by speed
// (RotationBySpeedModule, over the speed mapped from "range" to 0 .. 1). Both add to the step's
// angular velocity, which the Initial module clears at the start of every step and the system turns
// into rotation as it moves the particles; without the angular-velocity array they do nothing.
//
// Stored forms (after "enabled"): RotationModule "curve" (MinMaxCurve); RotationBySpeedModule
// "curve", "range" (Vector2f). After every transfer range.y >= range.x + 0.001 (the end is raised).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class ParticleBuffer;

inline constexpr uint32_t kRotationRandomOffset = 0x6AED452Eu;
inline constexpr uint32_t kRotationBySpeedRandomOffset = 0xDEC4AEA1u;

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "RotationModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds the curve at each particle's age to its angular velocity over [from, to).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to) const;
    // Adds to every particle's rotation what the steps would have accumulated over its age: the
    // start lifetime times the curve's integral from 0 to the normalized age.
    void UpdateProcedural(const ParticleSystemState& state, ParticleBuffer& particles) const;

    MinMaxCurve curve;
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // range.y to at least range.x + 0.001.
    void CheckConsistency();

    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to) const;

    MinMaxCurve curve;
    Vector2f range = Vector2f(0.0f, 1.0f);
};
