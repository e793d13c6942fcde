#pragma once
// ParticleEmitter (class id 88, base Component, abstract): the legacy particle emitter, and its
// kinds MeshParticleEmitter (87, emits from a mesh) and EllipsoidParticleEmitter (15, emits inside
// an ellipsoid shell).
//
// The emitter owns its live particles (LegacyParticle, 48 bytes each, at most 16250). Every frame
// the player loop steps each active emitter (UpdateAllParticleEmitters): emission by rate (or the
// whole amount at once for a one-shot emitter while none is alive), then the game object's particle
// animator, then its particle renderer's scene entry. New particles spread over the path the
// emitter travelled during the frame. Scripts read the particles in the managed 60-byte form.
//
// Randomness: three generators (emission seed 5, ellipsoid set-up seed 3, the animator's random
// force seed 2) reseeded whenever a level is loaded, so an unchanged scene replays the same
// particles.
//
// Stored form of EllipsoidParticleEmitter (version 2): the Component fields, "m_Enabled",
// "m_Emit" (aligned), "minSize", "maxSize", "minEnergy", "maxEnergy", "minEmission",
// "maxEmission", "worldVelocity", "localVelocity", "rndVelocity", "emitterVelocityScale",
// "tangentVelocity", "angularVelocity", "rndAngularVelocity", "rndRotation",
// "Simulate in Worldspace?", "m_OneShot" (aligned), "m_Ellipsoid", "m_MinEmitterRange".
//
// A mesh emitter's mesh follows the mesh filter of its game object: the filter sets it whenever its
// own mesh changes, at awake and when a component is added (MeshFilter.h). The class set-up hands
// the filter the emitter's mesh accessors.
//
// Stored form of MeshParticleEmitter: the Component fields, the emitter fields as above (from
// "m_Enabled" to "m_OneShot"), then "m_Mesh" (PPtr<Mesh>).
//
// Main thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/XorShiftRandom.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

class Mesh;
class Transform;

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

// The per-emitter record the emitter hands its animator and renderer each frame.
struct LegacyParticleInfo
{
    Vector3f boundsMin = Vector3f(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    Vector3f boundsMax = Vector3f(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    float emittedSizeLimit = 0.0f;
    float animatedSizeLimit = 0.0f;
    float energyLimit = 0.0f;
    bool worldSpace = true;
    bool emitWasOn = false;
    bool emitIsOn = false;

    void ResetBounds()
    {
        boundsMin = Vector3f(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
        boundsMax = Vector3f(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    }
    void Grow(const Vector3f& p)
    {
        boundsMin = Vector3f(std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y), std::min(boundsMin.z, p.z));
        boundsMax = Vector3f(std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y), std::max(boundsMax.z, p.z));
    }
};

class ParticleEmitter : public Component
{
public:
    DECLARE_OBJECT_CLASS(ParticleEmitter, Component)

    // The most particles an emitter holds at once; emitting beyond it emits only up to it.
    static constexpr int kMaxParticles = 16250;

    ~ParticleEmitter() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;

    float GetMinEmission() const { return m_MinEmission; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMinEmission(float value) { m_MinEmission = value; }
    void SetMaxEmission(float value) { m_MaxEmission = value; }
    // Continuous emission on or off (the same value does nothing); on resets the emitter position.
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool value) { m_OneShot = value; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool value) { m_Enabled = value; }
    // "Simulate in Worldspace?": particles live in world space (else in the emitter's own).
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }

    void SetSizeRange(float minSize, float maxSize) { m_MinSize = minSize; m_MaxSize = maxSize; }
    void SetEnergyRange(float minEnergy, float maxEnergy) { m_MinEnergy = minEnergy; m_MaxEnergy = maxEnergy; }
    void SetVelocities(const Vector3f& world, const Vector3f& local, const Vector3f& random)
    {
        m_WorldVelocity = world;
        m_LocalVelocity = local;
        m_RandomVelocity = random;
    }
    void SetTangentVelocity(const Vector3f& value) { m_TangentVelocity = value; }
    void SetEmitterVelocityScale(float value) { m_EmitterVelocityScale = value; }
    void SetAngularVelocity(float degreesPerSecond, float randomDegreesPerSecond)
    {
        m_AngularVelocity = degreesPerSecond;
        m_RandomAngularVelocity = randomDegreesPerSecond;
    }
    void SetRandomRotation(bool value) { m_RandomRotation = value; }

    const std::vector<LegacyParticle>& GetParticles() const { return m_Particles; }
    std::vector<LegacyParticle>& GetParticlesForUpdate() { return m_Particles; }
    int GetParticleCount() const { return static_cast<int>(m_Particles.size()); }
    int GetParticleCapacity() const { return static_cast<int>(m_Particles.capacity()); }
    const LegacyParticleInfo& GetInfo() const { return m_Info; }
    // The run's counts: the script's Emit calls and every particle ever emitted.
    int GetScriptEmitCount() const { return m_ScriptEmits; }
    uint64_t GetEmittedCount() const { return m_Emitted; }
    // The emitter position of this frame and of the last.
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }

    // The script's Emit: the emitter position reset, then count particles with no inherited motion.
    void Emit(int count);
    // Appends count particles (as many as fit below kMaxParticles) and sets them up.
    void Emit(unsigned count, float inverseDeltaTime);
    // Emission by rate for one frame of dt seconds.
    void TimedEmit(float dt);
    // One frame of this emitter: emission, the animator, the renderer's scene entry.
    void UpdateParticleEmitter(float dt);
    // Converts the particles [first, first + count) into out (count records). A range beyond the
    // live particles reports "Reading out of bounds particles", converts nothing and gives false.
    bool ReadParticles(ManagedLegacyParticle* out, int first, int count) const;
    // Drops every live particle (capacity kept) and updates the active list.
    void ClearParticles();
    void ResetEmitterPosition();
    // In or out of the list of emitters the loop steps.
    void SetInEmitterList(bool in);
    bool IsInEmitterList() const;

    // Every active emitter once, with the time manager's delta time (nothing below 1e-4 s).
    static void UpdateAllParticleEmitters();
    static int GetActiveEmitterCount();
    // Reseeds the three generators (level loads; tests).
    static void ResetRandomGenerators();
    static XorShiftRandom& GetEmissionRandom();
    static XorShiftRandom& GetSetupRandom();
    static XorShiftRandom& GetAnimatorRandom();

    static void InitializeClass();
    static void CleanupClass();
    // The player loop's legacy emitter step (PlayerLoopServices::updateLegacyParticleEmitters),
    // entered and taken out by the particles' registration (ParticleRegistration.h).
    static void InstallPlayerLoopEmitters();
    static void RemovePlayerLoopEmitters();

protected:
    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    template <class TransferFunction>
    void TransferEmitterFields(TransferFunction& transfer);

    // The start velocity common to one emission and the rotation of per-particle offsets.
    void ComputeBaseVelocity(Vector3f& velocity, Matrix3x3f& rotation, float inverseDeltaTime);
    // Sets up the particles from first to the end.
    virtual void InitParticles(std::vector<LegacyParticle>& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int first);
    Transform* GetOwnTransform() const;
    bool IsActive() const;

    std::vector<LegacyParticle> m_Particles;
    LegacyParticleInfo m_Info;
    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    float m_EmissionCarry = 0.0f;
    bool m_FirstEmit = true;
    int m_ScriptEmits = 0;
    uint64_t m_Emitted = 0;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;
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
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_TangentVelocity;
    float m_AngularVelocity = 0.0f; // degrees per second
    float m_RandomAngularVelocity = 0.0f;
    bool m_RandomRotation = false;

private:
    friend struct ActiveEmitterListAccess;
    ParticleEmitter* m_PrevActive = nullptr;
    ParticleEmitter* m_NextActive = nullptr;
    bool m_InList = false;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()

    EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    void SetEllipsoid(const Vector3f& semiAxes) { m_Ellipsoid = semiAxes; }
    void SetMinEmitterRange(float value) { m_MinEmitterRange = value; }

protected:
    void InitParticles(std::vector<LegacyParticle>& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int first) override;

private:
    void SetupParticle(LegacyParticle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float dt);

    Vector3f m_Ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MinEmitterRange = 0.0f;
};


class MeshParticleEmitter : public ParticleEmitter
{
public:
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter)

    MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

    // Hands the mesh filter the accessors of the emitter's mesh (MeshParticleEmitterAccess) and
    // takes them back, from the particles' registration (ParticleRegistration.h).
    static void InstallMeshFilterAccess();
    static void RemoveMeshFilterAccess();

private:
    PPtr<Mesh> m_Mesh;
};
