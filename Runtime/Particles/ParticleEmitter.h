#pragma once
// ParticleEmitter (class id 88, base Component, abstract): the legacy particle emitter, and
// MeshParticleEmitter (class id 87, base ParticleEmitter), the emitter that emits from a mesh.
//
// The emitter keeps its live particles (LegacyParticle, 48 bytes each, at most 16250) and emits
// them on request: each new particle starts at the emitter's cached position (the game object's
// world position when "Simulate in Worldspace?" is on, else the origin of the emitter's own
// space), with a velocity, size, energy and rotation from the emitter's settings and a draw of
// its random generator. Scripts read the particles in the managed 60-byte form (ReadParticles).
// The settings keep their defaults and are not stored yet, and the particles do not age or move
// on their own: the stored settings, the per-frame update and the drawing come with the legacy
// particle animator and renderer.
//
// A mesh emitter's mesh follows the mesh filter of its game object: the filter sets it whenever its
// own mesh changes, at awake and when a component is added (MeshFilter.h). The class set-up hands
// the filter the emitter's mesh accessors.
//
// Stored form of MeshParticleEmitter: the Component fields, then "m_Mesh" (PPtr<Mesh>).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Particles/ParticleCurves.h"

class Mesh;

// One live legacy particle. Angles are in radians; the colour is one byte per channel.
struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size = 0.0f;
    float rotation = 0.0f;
    float angularVelocity = 0.0f;
    float energy = 0.0f;
    float startEnergy = 0.0f;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "a legacy particle takes 48 bytes");

// The managed Particle: angles in degrees, the colour as four floats (0..1).
struct ManagedLegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBAf color;
};
static_assert(sizeof(ManagedLegacyParticle) == 60, "the managed Particle takes 60 bytes");

class ParticleEmitter : public Component
{
public:
    DECLARE_OBJECT_CLASS(ParticleEmitter, Component)

    // The most particles an emitter holds at once; emitting beyond it emits only up to it.
    static constexpr int kMaxParticles = 16250;

    float GetMinEmission() const { return m_MinEmission; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMinEmission(float value) { m_MinEmission = value; }
    void SetMaxEmission(float value) { m_MaxEmission = value; }
    // Continuous emission on or off.
    void SetEmit(bool emit) { m_Emit = emit; }
    bool GetEmit() const { return m_Emit; }
    // "Simulate in Worldspace?": new particles start at the game object's world position.
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }

    // What new particles start with: size and energy drawn between the bounds; velocity the world
    // one, plus the local one (turned with the transform in world space), plus up to the random
    // one on each axis either way; angular velocity in degrees per second, plus up to the random
    // part either way; a random start rotation when asked.
    void SetSizeRange(float minSize, float maxSize) { m_MinSize = minSize; m_MaxSize = maxSize; }
    void SetEnergyRange(float minEnergy, float maxEnergy) { m_MinEnergy = minEnergy; m_MaxEnergy = maxEnergy; }
    void SetVelocities(const Vector3f& world, const Vector3f& local, const Vector3f& random)
    {
        m_WorldVelocity = world;
        m_LocalVelocity = local;
        m_RandomVelocity = random;
    }
    void SetAngularVelocity(float degreesPerSecond, float randomDegreesPerSecond)
    {
        m_AngularVelocity = degreesPerSecond;
        m_RandomAngularVelocity = randomDegreesPerSecond;
    }
    void SetRandomRotation(bool value) { m_RandomRotation = value; }

    const std::vector<LegacyParticle>& GetParticles() const { return m_Particles; }
    int GetParticleCount() const { return static_cast<int>(m_Particles.size()); }
    // The cached emission position (current and previous).
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }

    // Refreshes the cached emission position (both the previous and the current one), then emits
    // count particles, as many as fit below kMaxParticles; nothing for 0 or less.
    void Emit(int count);
    // Converts the particles [first, first + count) into out (count records). A range beyond the
    // live particles reports "Reading out of bounds particles", converts nothing and gives false.
    bool ReadParticles(ManagedLegacyParticle* out, int first, int count) const;
    // Drops every live particle.
    void ClearParticles() { m_Particles.clear(); }

protected:
    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    // The game object's world position when the emitter simulates in world space, else zero.
    Vector3f ComputeEmissionPosition();

private:
    void EmitParticles(int count);

    std::vector<LegacyParticle> m_Particles;
    Rand m_Random;
    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    bool m_Emit = true;
    bool m_UseWorldSpace = true;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_RandomVelocity;
    float m_AngularVelocity = 0.0f; // degrees per second
    float m_RandomAngularVelocity = 0.0f;
    bool m_RandomRotation = false;
};

class MeshParticleEmitter : public ParticleEmitter
{
public:
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter)

    MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

    // Hands the mesh filter the accessors of the emitter's mesh (cleanup takes them back).
    static void InitializeClass();
    static void CleanupClass();

private:
    PPtr<Mesh> m_Mesh;
};
