#pragma once
// The modules that change how particles move, in their order in each step: velocity over lifetime
// (VelocityModule: three curves over the normalized age written into the step's animated velocity,
// which the Initial module clears every step, so the effect stops as soon as the curve returns to
// zero), force over lifetime (ForceModule: three curves of acceleration added to the velocity
// times the step), and the speed limit (ClampVelocityModule: a curve on the length of the total
// velocity, or one per component, an excess losing the fraction "dampen" per step; the result goes
// into the velocity so the animated part stays as it is).
//
// Curves in local space act along the system's axes, in world space along the world's: when that
// differs from the space the particles live in, their vectors are turned by the rotation between
// the two (ParticleSystem::GetModuleSpaceTransform). Random curve modes take per-particle values
// from the particle's seed (fixed for life); the force may instead draw anew every step from the
// module's own generator ("randomizePerFrame").
//
// Stored forms (after "enabled"): VelocityModule "x", "y", "z" (MinMaxCurve), "inWorldSpace",
// aligned; ForceModule "x", "y", "z", "inWorldSpace", "randomizePerFrame", aligned;
// ClampVelocityModule "x", "y", "z", "magnitude" (MinMaxCurve), "separateAxis", "inWorldSpace",
// aligned, "dampen" (float, 0 .. 1; the limits' scalars >= 0).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class ParticleBuffer;

inline constexpr uint32_t kVelocityRandomOffset = 0xE0FBD834u;
inline constexpr uint32_t kForceRandomOffset = 0x12460F3Bu;
inline constexpr uint32_t kClampVelocityRandomOffset = 0x13371337u;

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "VelocityModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds the curves at each particle's age to its animated velocity over [from, to).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to) const;
    // For every particle: the displacement of the velocity over its age added to its position, and
    // the velocity at its age to its animated velocity.
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles) const;
    // The box of the displacement the curves can cause over a life of maxLifetime seconds, in the
    // system's local space (matrix: the emitter's local-to-world without scale).
    void CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Matrix4x4f& matrix, float maxLifetime) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
};

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ForceModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds the force at each particle's age times dt to its velocity over [from, to).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to, float dt);
    // For every particle: what the force did over its age, to its position and its velocity.
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles) const;
    void CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Matrix4x4f& matrix, float maxLifetime) const;

    Rand& GetRandom() { return m_Random; }

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;

private:
    Rand m_Random;
};

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // dampen to 0 .. 1; the four limits' scalars to >= 0 (rebuilt).
    void CheckConsistency();

    // Limits the total velocity of particles [from, to) (once per step).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to) const;

    MinMaxCurve x, y, z, magnitude;
    bool separateAxis = false;
    bool inWorldSpace = false;
    float dampen = 1.0f;
};
