#pragma once
// The records a particle system carries besides its buffers: the stored settings
// (ParticleSystemSettings), the run-time state (ParticleSystemState, never stored) and the sixteen
// modules, all derived from ParticleSystemModule (the "enabled" flag, stored first in each
// module's record and followed by an alignment to 4 bytes).
//
// The Initial module gives new particles their start values and applies gravity every step; the
// Emission module decides how many particles each step creates (a rate over time or distance and
// up to four bursts, with a fractional carry between steps). The other modules hold their flag;
// what each one computes joins it with its own fields.
//
// Settings stored form (direct children of the system's root): "lengthInSec", "startDelay",
// "speed" (float), "randomSeed" (unsigned int), "looping", "prewarm", "playOnAwake",
// "moveWithTransform" (bool); lengthInSec clamped to 0.1 .. 100000, startDelay and speed to >= 0.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Particles/ParticleCurves.h"

class ParticleBuffer;

struct ParticleSystemSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }
    // The three clamps (NaN counts as the lower bound).
    void CheckConsistency();
};

// The Emission module's running state, kept in the system's state.
struct EmissionState
{
    float spacing = 0.0f; // time between continuous births, as a fraction of the step
    float carry = 0.0f;   // the fractional particle count carried into the next step, 0 <= carry < 1
    void Clear() { spacing = carry = 0.0f; }
};

struct ParticleSystemState;

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }

    bool enabled;
};

// Offset of the start speed's per-particle random value.
inline constexpr uint32_t kStartSpeedRandomOffset = 0x96AA4DE3u; // 2527743459

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();

    static const char* GetTypeString() { return "InitialModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // startLifetime's scalar to 0.05 .. 100000, startSize's to >= 0 (both rebuilt), a maximum
    // particle count <= 0 to 0.
    void CheckConsistency();

    // The settings' seed, or a fresh one from the counter when it is 0.
    void SeedRandom(const ParticleSystemSettings& settings);
    // Starts particles first .. count-1 of the buffer (already resized) at system time t.
    void Start(const ParticleSystemSettings& settings, ParticleBuffer& particles, const Matrix4x4f& matrix, size_t first, float t);
    // Gravity and the per-step reset of the animated values over [from, to).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t from,
                size_t to, float dt) const;
    // Gravity per second in the simulation space; zero without a physics module.
    Vector3f GetGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state) const;

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier = 0.0f;
    float inheritVelocity = 0.0f;
    int maxNumParticles = 1000;
    Rand random;
};

struct EmissionCounts
{
    int total = 0;
    int continuous = 0;
};

class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 4;
    enum Type : int
    {
        kEmitOverTime = 0,
        kEmitOverDistance = 1,
    };

    EmissionModule();

    static const char* GetTypeString() { return "EmissionModule"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The rate's scalar to >= 0 (rebuilt), the used bursts' times to >= 0, the burst count to 4.
    void CheckConsistency();

    // The particles due between system times t0 and t1 (a step of dt), and how many of them come
    // from the continuous rate; updates the state's spacing and carry. maxParticles bounds the
    // count that can be due at once.
    EmissionCounts ComputeEmission(EmissionState& state, const Vector3f& emitterVelocity, float t0, float t1, float dt,
                                   float lengthInSec, int maxParticles) const;
    // The counts of the used bursts with from <= time < to.
    int CountBursts(float from, float to) const;
    int GetBurstCount() const { return m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount; }

    int m_Type = kEmitOverTime;
    MinMaxCurve rate;
    uint16_t burstCount[kMaxBursts] = {30, 30, 30, 30};
    float burstTime[kMaxBursts] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t m_BurstCount = 0;
};


// ---- Records the interplay modules keep in the state --------------------------------------------

class ParticleSystem;

enum SubEmitterKind : int
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};
inline constexpr int kSubEmitterKindCount = 3;
inline constexpr int kMaxSubEmittersPerKind = 2;
// The most records one update may queue for its sub-emitters; further ones are dropped.
inline constexpr size_t kMaxSubEmitterRecords = 1024;

// What a parent knows of one sub-emitter during its job: a copy of the sub-emitter's emission
// and timing, taken on the main thread before the jobs.
struct SubEmitterSnapshot
{
    EmissionModule emission;
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    float cycleLength = 0.0f; // lengthInSec, or the largest float when the sub-emitter loops
    float lengthInSec = 1.0f;
    int maxNumParticles = 0;
    ParticleSystem* system = nullptr;
};

// One queued emission into a sub-emitter.
struct SubEmitterRecord
{
    EmissionState emissionState;
    Vector3f position;
    Vector3f velocity;
    int kind = 0;
    int index = 0;
    int count = 0;
    int continuous = 0;
    float dt = 0.0f;
    float t = 0.0f;
    float age = 0.0f; // grows with every later step of the parent
};

struct CollisionPlane
{
    Vector3f normal;
    float distance = 0.0f;
};

// One wind source as the External Forces module sees it for one update.
struct WindRecord
{
    Vector3f position;
    Vector3f direction; // the source's Z axis in world space, scale included
    int mode = 0;       // 0 directional, 1 spherical
    float radius = 0.0f;
    float strength = 0.0f; // pulsed at the snapshot's time
};

// One step's emission of a procedural system.
struct ProceduralEmissionRecord
{
    float t = 0.0f;
    float age = 0.0f;
    float carry = 0.0f;
    float spacing = 0.0f; // spacing x step: seconds between continuous births
    int count = 0;
    int continuous = 0;
    uint32_t seed = 0; // regenerates the same particles each time
};

struct ParticleSystemState
{
    ParticleSystemState() { FreeSubEmitterData(); }

    // One simulation step of the system clock: t += dt, wrapping once when looping.
    void AdvanceTime(const ParticleSystemSettings& settings, float dt);
    // Frees the sub-emitter snapshots and queue.
    void FreeSubEmitterData();

    float accumulatedDt = 0.0f;
    float delayT = 0.0f;
    bool playing = false;
    bool stopped = true;
    bool stopEmitting = false;
    bool isSubEmitter = false;
    bool useSubEmitterQueue = false;
    bool supportsProcedural = true;
    bool invalidateProcedural = false;
    bool culled = false;
    double cullTime = 0.0;
    int numLoops = 0;
    int rayBudget = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity();
    Matrix4x4f worldToLocal = Matrix4x4f::identity();
    Vector3f emitterScale = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f minBounds = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f maxBounds = Vector3f(0.0f, 0.0f, 0.0f);
    float maxSize = 0.0f; // the largest size of particles added by script
    float t = 0.0f;
    EmissionState emissionState;
    // Sub-emitters: the snapshots of one update (birth, collision, death) and the queue of
    // what they must emit, drained on the main thread after the jobs (ParticleSubModule.h).
    std::vector<SubEmitterSnapshot> subEmitters[kSubEmitterKindCount];
    std::vector<SubEmitterRecord> subEmitterQueue;
    size_t subEmitterQueueCapacity = 0;
    int subEmitterQueueDropped = 0;
    // Collision: the planes of one update, the next particle world rays start at, and what the
    // steps did (for the run's figures).
    std::vector<CollisionPlane> collisionPlanes;
    int nextRaycastIndex = 0;
    int collisionCount = 0;
    // External forces: the wind sources of one update.
    std::vector<WindRecord> windRecords;
    // Procedural simulation: the emissions from which the particles are regenerated.
    std::vector<ProceduralEmissionRecord> emissionRecords;
};



// The modules whose fields and steps join them later: each holds its flag and stores it.
template <const char* const* Name, bool EnabledByDefault>
class FlagOnlyModule : public ParticleSystemModule
{
public:
    FlagOnlyModule() : ParticleSystemModule(EnabledByDefault) {}
    static const char* GetTypeString() { return *Name; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
    }
};

namespace ParticleModuleNames
{
inline constexpr const char* kShape = "ShapeModule";
inline constexpr const char* kSize = "SizeModule";
inline constexpr const char* kRotation = "RotationModule";
inline constexpr const char* kColor = "ColorModule";
inline constexpr const char* kUV = "UVModule";
inline constexpr const char* kVelocity = "VelocityModule";
inline constexpr const char* kForce = "ForceModule";
inline constexpr const char* kExternalForces = "ExternalForcesModule";
inline constexpr const char* kClampVelocity = "ClampVelocityModule";
inline constexpr const char* kSizeBySpeed = "SizeBySpeedModule";
inline constexpr const char* kRotationBySpeed = "RotationBySpeedModule";
inline constexpr const char* kColorBySpeed = "ColorBySpeedModule";
inline constexpr const char* kCollision = "CollisionModule";
inline constexpr const char* kSub = "SubModule";
} // namespace ParticleModuleNames

