#pragma once
// ParticleSystem (class id 198, base Component): one particle effect: its stored settings, its
// sixteen modules (ParticleSystemModules.h), a main and a staging particle buffer
// (ParticleBuffer.h) and its run-time state. The ParticleSystemRenderer (class id 199) on the same
// game object draws it.
//
// Every playing system, and every system that still holds particles, is listed in one registry
// and stepped once per frame in two calls from the player loop: BeginUpdateAll (after the scripts'
// Update) prepares each system on the main thread and starts one update job per system on the
// job scheduler's workers; EndUpdateAll (after the late updates) waits for them (SyncJobs),
// finishes each system (bounds to its renderer) and takes systems that are done out of the
// registry. Every main-thread access to particle data (drawing, script calls, deactivation, the
// renderers' pending updates) calls SyncJobs first. A job touches only its own system.
//
// One update: the frame's time, scaled by the system's speed, is simulated in equal steps of at
// most 0.03 s (the remainder carries to the next frame); each step advances the system clock
// (wrapping when looping, stopping a non-looping system at its end), runs the modules over the
// living particles, ages and moves them (a particle dies when its remaining lifetime turns
// negative: the last particle takes its slot) and emits the particles due (Emission, Initial);
// then the bounds are recomputed.
//
// Life cycle: Play restarts a stopped cycle (prewarming a looping system that asks for it), Stop
// lets the living particles die out, Pause holds the clock, Clear empties the buffers, Simulate
// runs a span of time at once in fixed steps, Emit adds particles now.
//
// Stored form: the Component fields, the eight settings (ParticleSystemSettings), then the
// sixteen module records each named and typed by its class name, each followed by its own fix-up.
//
// Main thread only, except the update jobs.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleCollisionModule.h"
#include "Runtime/Particles/ParticleExternalForcesModule.h"
#include "Runtime/Particles/ParticleSubModule.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleRotationModules.h"
#include "Runtime/Particles/ParticleShapeModule.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleVelocityModules.h"

class ParticleSystemRenderer;
class Transform;
struct ParticleRenderData;

// What the systems did, for the player's summary and reports.
struct ParticleSystemStats
{
    int registeredSystems = 0;
    int liveParticles = 0;      // in the registered systems, at the last frame's end
    int peakLiveParticles = 0;
    int peakSystems = 0;
    long updatedFrames = 0;     // frames whose update ran jobs
    double jobSeconds = 0.0;    // time spent inside update jobs, summed over jobs
    long subEmitterParticles = 0; // particles handed to sub-emitters
    long subEmitterRecordsDropped = 0; // records beyond an update's queue capacity
    long collisions = 0;          // particle collisions with planes or the world
};

class ParticleSystem : public Component
{
public:
    DECLARE_OBJECT_CLASS(ParticleSystem, Component)

    // The fixed step of the simulation when a frame is longer.
    static constexpr float kMaxStepDeltaTime = 0.03f;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    DECLARE_OBJECT_SERIALIZE()

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Adds a renderer to the game object when it has none.
    void ResetFittedToObject() override;
    void CheckConsistency() override;
    void Deactivate(int deactivateMode) override;

    // ---- Life cycle ----------------------------------------------------------------------------
    void Play(bool autoPrewarm = true);
    void Stop();
    // Holds the clock and the particles where they are until the next Play.
    void Pause();
    void Clear(bool updateRenderer = true);
    // Simulates t seconds now in fixed steps, restarting the cycle first when restart is set;
    // the system ends paused.
    void Simulate(float t, bool restart);
    // Emits count particles now (nothing for count <= 0).
    void Emit(int count);

    bool IsPlaying() const { return m_State.playing; }
    bool IsStopped() const { return m_State.stopped; }
    bool IsRegistered() const { return m_RegistryIndex >= 0; }
    size_t GetParticleCount() const { return m_Particles.GetCount(); }
    float GetTime() const { return m_State.t; }
    float GetLengthInSec() const { return m_Settings.lengthInSec; }

    // Hooks of the renderer's visibility.
    void Cull();
    void Uncull();
    // Whether the system's modules allow a closed-form simulation (computed after every read and
    // module change): local simulation, a start lifetime that is not random, emission over time,
    // no external forces, speed limit, rotation by speed, collision or sub-emitters, and curves of
    // the rotation, velocity and force modules that have polynomial forms.
    bool CheckSupportsProcedural() const;
    void RefreshSupportsProcedural() { m_State.supportsProcedural = CheckSupportsProcedural(); }
    // Whether the system may stop while invisible and catch up when seen again: it supports the
    // closed form, nothing invalidated it, and it is not drawn as stretched billboards.
    bool CanBeCulled() const;

    // ---- The frame's update (player loop) -------------------------------------------------------
    static void BeginUpdateAll();
    static void EndUpdateAll();
    // The two calls as the player loop's entries (PlayerLoopServices::beginParticleSystemUpdate and
    // endParticleSystemUpdate), entered and taken out by the particles' registration
    // (ParticleRegistration.h); removing clears an entry only while it is still the system's own.
    static void InstallPlayerLoopSteps();
    static void RemovePlayerLoopSteps();
    // Waits for the running update jobs and finishes their systems.
    static void SyncJobs();
    static bool AreJobsInFlight();
    static int GetRegisteredCount();
    static ParticleSystem* GetRegistered(int index);
    static const ParticleSystemStats& GetStats();
    static void ResetStats();

    // ---- One system's update ---------------------------------------------------------------------
    void PreUpdate(float dt, bool fixedStep);
    void Update(ParticleBuffer& particles, float dt, bool fixedStep, bool procedural, int rayBudget);
    void FinishUpdate();
    float GetStepDeltaTime(float dtScaled, bool fixedStep) const;
    void StepSimulation(ParticleBuffer& particles, float step, bool procedural = false);
    // Closed-form simulation: a step's emission is recorded instead of emitted, and the buffer is
    // regenerated from the records after the steps.
    void RecordEmission(float t, float dt, int continuous, int amount);
    void UpdateProcedural(ParticleBuffer& particles);
    void UpdateModulesPreSimulation(ParticleBuffer& particles, size_t from, size_t to, float dt);
    void MoveAndAge(ParticleBuffer& particles, size_t from, float dt);
    void UpdateModulesPostSimulation(ParticleBuffer& particles, size_t from, float dt);
    // Fills the render data's colours and sizes of particles [from, to) (the drawing pass).
    void UpdateModulesNonIncremental(const ParticleBuffer& particles, ParticleRenderData& renderData, size_t from, size_t to) const;
    void EmitParticles(ParticleBuffer& particles, float t, float dt, int continuous, int amount, int frameOffset);
    void StartParticles(ParticleBuffer& particles, size_t first, const Matrix4x4f& matrix, float dt, float t, int continuous,
                        int frameOffset);
    void AddStagingBuffer(ParticleBuffer& particles);
    void UpdateBounds(const ParticleBuffer& particles);
    // ---- Sub-emitters -----------------------------------------------------------------------------
    // Main thread before the update: snapshots of the sub-emitters (which become sub-emitters:
    // they stop emitting on their own); returns their number.
    int CacheSubEmitters();
    // The particle-steps the coming update may take (the queue's estimate), without emitting.
    int EstimateSubEmitterSteps(float dt, bool fixedStep) const;
    // The emission of one sub-emitter for particle i of particles over [t, t + dt): queued (job
    // updates) or emitted at once into the sub-emitter's staging buffer.
    void EmitFromSubEmitter(EmissionState& emission, const SubEmitterSnapshot& snapshot, int kind, int index,
                            const ParticleBuffer& particles, size_t i, float t, float dt);
    // Every death sub-emitter emits for particle i (about to be killed).
    void EmitDeathSubEmitters(const ParticleBuffer& particles, size_t i);
    // Main thread after the jobs: the queued records go to their sub-emitters.
    void ProcessSubEmitterQueue();
    // Emits record's particles into this system (its staging buffer when toStaging).
    void EmitFromSubEmitterRecord(const SubEmitterRecord& record, bool toStaging);
    // The largest sum of start lifetimes along a chain of sub-emitters from this system (each
    // system entered once per chain, so loops end).
    float GetSubEmitterChainLifetime() const;
    // Sends the collision events of the last update as "OnParticleCollision".
    void SendCollisionMessages();

    // The time span to simulate for a prewarm of t seconds (false on failure); sets the clock.
    bool Prewarm(float t, float& outSpan);

    // The modules' vectors into the simulation space: the matrix and whether one is needed.
    static bool GetModuleSpaceTransform(bool systemInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
                                        Matrix4x4f& outMatrix);

    // ---- Data ----------------------------------------------------------------------------------
    ParticleBuffer& GetParticles() { return m_Particles; }
    const ParticleBuffer& GetParticles() const { return m_Particles; }
    ParticleBuffer& GetStagingParticles() { return m_ParticlesStaging; }
    ParticleSystemSettings& GetSettings() { return m_Settings; }
    const ParticleSystemSettings& GetSettings() const { return m_Settings; }
    ParticleSystemState& GetState() { return m_State; }
    const ParticleSystemState& GetState() const { return m_State; }
    InitialModule& GetInitialModule() { return m_InitialModule; }
    const InitialModule& GetInitialModule() const { return m_InitialModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    const EmissionModule& GetEmissionModule() const { return m_EmissionModule; }
    ParticleSystemModule& GetModule(int index);
    ColorModule& GetColorModule() { return *m_ColorModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    const ShapeModule& GetShapeModule() const { return m_ShapeModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }
    const SubModule& GetSubModule() const { return *m_SubModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    const UVModule& GetUVModule() const { return *m_UVModule; }
    // The texture sheet's tiles: (1, 1) while the UV module is off.
    void GetNumTiles(int& outTilesX, int& outTilesY) const;
    // The mesh of the Shape module changed or went away: the particle jobs are synced first, then
    // the module's copy is rebuilt or the mesh forgotten.
    void OnShapeMeshChanged(bool deleted);
    static constexpr int kModuleCount = 16;
    ParticleSystemRenderer* GetRenderer() const;
    Transform* GetTransform() const;

    // The local-to-world matrix and the other per-update matrices from the transform.
    void UpdateMatrices();

    // The script setters: the scalar of the rate or start speed, rebuilt.
    void SetEmissionRate(float rate);
    void SetStartSpeed(float speed);
    void SetEnableEmission(bool enabled);

    // Message handlers and the player loop's two entries; the clean-up takes them back.
    static void InitializeClass();
    static void CleanupClass();

private:
    void Register();
    void Unregister();
    void AutoPrewarm();
    static void* UpdateJob(void* system);
    // Each system's rays of the frame for world collision (quality 0: all its particles; the
    // others share the quality level's particle raycast budget; quality 2 every fifth frame).
    static void CountSubEmitterParticles(long count);
    static void DistributeRayBudgets(const std::vector<ParticleSystem*>& systems);

    ParticleBuffer m_Particles;
    ParticleBuffer m_ParticlesStaging;
    ParticleSystemSettings m_Settings;
    ParticleSystemState m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    std::unique_ptr<SizeModule> m_SizeModule;
    std::unique_ptr<RotationModule> m_RotationModule;
    std::unique_ptr<ColorModule> m_ColorModule;
    std::unique_ptr<UVModule> m_UVModule;
    std::unique_ptr<VelocityModule> m_VelocityModule;
    std::unique_ptr<ForceModule> m_ForceModule;
    std::unique_ptr<ExternalForcesModule> m_ExternalForcesModule;
    std::unique_ptr<ClampVelocityModule> m_ClampVelocityModule;
    std::unique_ptr<SizeBySpeedModule> m_SizeBySpeedModule;
    std::unique_ptr<RotationBySpeedModule> m_RotationBySpeedModule;
    std::unique_ptr<ColorBySpeedModule> m_ColorBySpeedModule;
    std::unique_ptr<CollisionModule> m_CollisionModule;
    std::unique_ptr<SubModule> m_SubModule;

    // Job fields.
    float m_JobDeltaTime = 0.0f;
    int m_RayBudget = 0;
    int m_CollisionQuality = -1;  // the quality the frame-skip interval was set for
    int m_RaycastInterval = 0;    // frames between raycasting frames (4 for quality 2)
    int m_RaycastCountdown = 0;
    int m_RegistryIndex = -1;
};
