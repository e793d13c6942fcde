/*
 * Steps particle systems each frame and carries out their playback calls. BeginUpdateAll prepares
 * each registered system with PreUpdate and starts its Update as a job; SyncJobs waits for the
 * jobs and runs FinishUpdate; EndUpdateAll then sends collision messages and drops finished
 * systems. Within Update, StepSimulation cuts the time into steps that move and age the particles
 * and emit new ones through EmitParticles and StartParticles. Jobs write the particle buffers and
 * m_State, so calls such as Play, Stop and Emit go through SyncJobs before they touch them.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleSystemGeometry.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// A shorter frame is skipped by BeginUpdateAll, and PreUpdate does not divide by such a time to
// get the emitter's velocity.
constexpr float kMinFrameDeltaTime = 1e-4f;
// Update does nothing with a shorter step, for example when the speed is 0; dividing the time by
// such a step would give an absurd number of steps.
constexpr float kMinStepDeltaTime = 1e-5f;

// What the systems share: the list of those to be stepped, the jobs under way and the counters.
// The list does not own the systems, and its order changes when one leaves.
struct Registry
{
    std::vector<ParticleSystem*> systems;
    // Set from BeginUpdateAll until SyncJobs, even when the updates ran without a scheduler,
    // because FinishUpdate is still due.
    bool jobsInFlight = false;
    // The frame's delta time was below the minimum: nothing ran, nothing is finished.
    bool skippedFrame = false;
    // groupA holds the systems that cast rays and is waited for within BeginUpdateAll; groupB
    // holds the rest and is waited for in SyncJobs.
    JobGroupID groupA = kInvalidJobGroup;
    JobGroupID groupB = kInvalidJobGroup;
    ParticleSystemStats stats;
    // Atomic because jobs on several threads add to it.
    std::atomic<int64_t> jobNanoseconds {0};
};

// The registry is never deleted, so a system destroyed late during shutdown can still reach it.
Registry& GetRegistry()
{
    static Registry* registry = [] {
        auto* r = new Registry();
        r->systems.reserve(32);
        return r;
    }();
    return *registry;
}

// Falls back to 0.02 without a time manager or with a step that is not positive. Prewarm takes
// remainders by this value and the step loops subtract it, so 0 would give NaN or never end.
float GetFixedTimestep()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr && time->GetFixedDeltaTime() > 0.0f ? time->GetFixedDeltaTime() : 0.02f;
}

bool IsGameObjectActive(const ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

} // namespace

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_SizeModule(new SizeModule), m_RotationModule(new RotationModule), m_ColorModule(new ColorModule),
      m_UVModule(new UVModule), m_VelocityModule(new VelocityModule), m_ForceModule(new ForceModule),
      m_ExternalForcesModule(new ExternalForcesModule), m_ClampVelocityModule(new ClampVelocityModule),
      m_SizeBySpeedModule(new SizeBySpeedModule), m_RotationBySpeedModule(new RotationBySpeedModule),
      m_ColorBySpeedModule(new ColorBySpeedModule), m_CollisionModule(new CollisionModule), m_SubModule(new SubModule)
{
    // Mesh messages go to the owner, and the handlers at the end of this source cast that receiver
    // back to a ParticleSystem.
    m_ShapeModule.SetOwner(this);
}

// A registered system may still be in a job that writes its members, so the jobs end before it
// leaves the list and its memory goes away.
ParticleSystem::~ParticleSystem()
{
    if (IsRegistered())
    {
        SyncJobs();
        Unregister();
    }
}

// The order of this table gives the indices their meaning. An index out of range yields the first
// or the last module.
ParticleSystemModule& ParticleSystem::GetModule(int index)
{
    ParticleSystemModule* modules[kModuleCount] = {
        &m_InitialModule,         &m_ShapeModule,           &m_EmissionModule,        m_SizeModule.get(),
        m_RotationModule.get(),   m_ColorModule.get(),      m_UVModule.get(),         m_VelocityModule.get(),
        m_ForceModule.get(),      m_ExternalForcesModule.get(), m_ClampVelocityModule.get(), m_SizeBySpeedModule.get(),
        m_RotationBySpeedModule.get(), m_ColorBySpeedModule.get(), m_CollisionModule.get(), m_SubModule.get()};
    return *modules[std::clamp(index, 0, kModuleCount - 1)];
}

// ---- Stored form ----------------------------------------------------------------------------------

template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    // Each CheckConsistency follows its module's transfer directly, so values from a stream are in
    // range before anything else uses them. The order of the transfers is the stored order.
    Super::Transfer(transfer);
    m_Settings.Transfer(transfer);
    m_Settings.CheckConsistency();
    transfer.Transfer(m_InitialModule, "InitialModule");
    m_InitialModule.CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    m_EmissionModule.CheckConsistency();
    transfer.Transfer(*m_SizeModule, "SizeModule");
    transfer.Transfer(*m_RotationModule, "RotationModule");
    transfer.Transfer(*m_ColorModule, "ColorModule");
    transfer.Transfer(*m_UVModule, "UVModule");
    m_UVModule->CheckConsistency();
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    m_ClampVelocityModule->CheckConsistency();
    transfer.Transfer(*m_SizeBySpeedModule, "SizeBySpeedModule");
    m_SizeBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_RotationBySpeedModule, "RotationBySpeedModule");
    m_RotationBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_ColorBySpeedModule, "ColorBySpeedModule");
    m_ColorBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    m_CollisionModule->CheckConsistency();
    transfer.Transfer(*m_SubModule, "SubModule");
    if constexpr (TransferFunction::IsReading())
    {
        // Depends on the settings of the modules, so it is worked out after they have been read.
        m_State.supportsProcedural = CheckSupportsProcedural();
        m_State.invalidateProcedural = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_Settings.CheckConsistency();
    m_InitialModule.CheckConsistency();
    m_ShapeModule.CheckConsistency();
    m_EmissionModule.CheckConsistency();
    m_UVModule->CheckConsistency();
    m_ClampVelocityModule->CheckConsistency();
    m_SizeBySpeedModule->CheckConsistency();
    m_RotationBySpeedModule->CheckConsistency();
    m_ColorBySpeedModule->CheckConsistency();
    m_CollisionModule->CheckConsistency();
    // Comes last because the clamps above can change the values it is derived from.
    m_State.supportsProcedural = CheckSupportsProcedural();
}

void ParticleSystem::Reset()
{
    Super::Reset();
    m_Settings = ParticleSystemSettings();
    m_InitialModule = InitialModule();
    SyncJobs();
    // The shape module cannot be assigned like the others, since its copy operations are deleted;
    // this call also keeps its owner.
    m_ShapeModule.RestoreDefaults();
    m_EmissionModule = EmissionModule();
    *m_SizeModule = SizeModule();
    *m_RotationModule = RotationModule();
    *m_ColorModule = ColorModule();
    *m_UVModule = UVModule();
    *m_VelocityModule = VelocityModule();
    *m_ForceModule = ForceModule();
    *m_ExternalForcesModule = ExternalForcesModule();
    *m_ClampVelocityModule = ClampVelocityModule();
    *m_SizeBySpeedModule = SizeBySpeedModule();
    *m_RotationBySpeedModule = RotationBySpeedModule();
    *m_ColorBySpeedModule = ColorBySpeedModule();
    *m_CollisionModule = CollisionModule();
    *m_SubModule = SubModule();
}

// Gives the object a renderer if it has none. If that fails, the error is reported and the system
// goes on without one; GetRenderer then returns null, which its callers here check for.
void ParticleSystem::ResetFittedToObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentExactClassID(kParticleSystemRendererClassID) != nullptr)
        return;
    std::string error;
    Component* added = AddComponent(*gameObject, kParticleSystemRendererClassID, &error);
    if (added == nullptr)
    {
        ORVEL_ERROR("%s", error.c_str());
        return;
    }
    static_cast<ParticleSystemRenderer*>(added)->SetMaterial(PPtr<Material>(), 0);
}

// Seeds the generators and rebuilds the mesh copy in any case, but starts playing only on an
// active object, in a playing world and with playOnAwake set. Systems made from code are not
// started here.
void ParticleSystem::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The shape's mesh copy changes: no job may be reading it.
    SyncJobs();
    m_InitialModule.SeedRandom(m_Settings);
    m_ShapeModule.AwakeFromLoad(m_Settings);
    if (IsGameObjectActive(*this) && mode != kAwakeMadeFromCode)
    {
        UpdateMatrices();
        m_State.maxSize = 0.0f;
        m_State.invalidateProcedural = false;
        if (IsWorldPlaying() && m_Settings.playOnAwake)
            Play(true);
        // Also takes in a system that was already playing or holds particles without Play having
        // run. For a system that Play registered the call does nothing.
        if (m_State.playing || m_Particles.GetCount() > 0)
            Register();
    }
}

// The stop flags are set before Clear, which takes a system out of the registry when stopEmitting
// is set. The second Unregister then finds nothing to do.
void ParticleSystem::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    SyncJobs();
    m_State.stopped = true;
    m_State.stopEmitting = true;
    m_State.playing = false;
    Clear(false);
    Unregister();
}

// ---- Registry -------------------------------------------------------------------------------------

void ParticleSystem::Register()
{
    // An index of 0 or more means the system is already listed; a second entry would have it
    // stepped twice a frame.
    if (m_RegistryIndex >= 0)
        return;
    Registry& registry = GetRegistry();
    m_RegistryIndex = static_cast<int>(registry.systems.size());
    registry.systems.push_back(this);
}

// Fills the gap with the last entry instead of shifting the rest: taking A out of A, B, C leaves
// C, B. A loop that removes systems must therefore look at the same index again.
void ParticleSystem::Unregister()
{
    if (m_RegistryIndex < 0)
        return;
    Registry& registry = GetRegistry();
    ParticleSystem* last = registry.systems.back();
    registry.systems[static_cast<size_t>(m_RegistryIndex)] = last;
    last->m_RegistryIndex = m_RegistryIndex;
    registry.systems.pop_back();
    // Must come last: when this system is itself the last entry, the lines above have just given
    // it its old index again.
    m_RegistryIndex = -1;
}

int ParticleSystem::GetRegisteredCount() { return static_cast<int>(GetRegistry().systems.size()); }
// The index is not checked and must be below GetRegisteredCount. It does not name a system for
// long, since Unregister moves entries.
ParticleSystem* ParticleSystem::GetRegistered(int index) { return GetRegistry().systems[static_cast<size_t>(index)]; }
bool ParticleSystem::AreJobsInFlight() { return GetRegistry().jobsInFlight; }
const ParticleSystemStats& ParticleSystem::GetStats() { return GetRegistry().stats; }
void ParticleSystem::ResetStats()
{
    GetRegistry().stats = ParticleSystemStats();
    // Reset as well, or the next EndUpdateAll would bring the old job time back into the stats.
    GetRegistry().jobNanoseconds.store(0);
}

// ---- Life cycle -----------------------------------------------------------------------------------

void ParticleSystem::Play(bool autoPrewarm)
{
    // On an inactive object nothing changes; Simulate recognizes this case by playing still being
    // false.
    if (!IsGameObjectActive(*this))
        return;
    SyncJobs();
    // A sub-emitter is registered so that its particles are stepped, but it skips the start-up
    // below because its particles come from its parents.
    if (m_State.isSubEmitter && !m_State.playing)
    {
        m_State.playing = true;
        m_State.stopped = true;
        Register();
        return;
    }
    m_State.stopEmitting = false;
    m_State.playing = true;
    // A stopped system begins again at time 0. One that was only paused keeps its clock, its loops
    // and its emission carry.
    if (m_State.stopped)
    {
        if (m_Settings.prewarm)
        {
            // Simulate calls Play(false) itself; the flag keeps that inner call from prewarming
            // again without end.
            if (autoPrewarm)
                AutoPrewarm();
        }
        else
        {
            m_State.delayT = m_Settings.startDelay;
        }
        // Simulate, reached through AutoPrewarm, ends with playing cleared, so it is set again.
        m_State.playing = true;
        m_State.t = 0.0f;
        m_State.numLoops = 0;
        m_State.invalidateProcedural = false;
        m_State.accumulatedDt = 0.0f;
        m_State.emissionState.Clear();
    }
    // A system that is out of view is not stepped: Cull notes the time, and Uncull catches up
    // later.
    if (m_State.culled && CanBeCulled())
        Cull();
    else
        Register();
}

// Time 0 with a restart makes Prewarm simulate the stretch that leads up to the start of the
// cycle. Without looping there is no earlier cycle to fill it from.
void ParticleSystem::AutoPrewarm()
{
    if (m_Settings.looping)
        Simulate(0.0f, true);
}

// Ends emission but not the particles: those alive are stepped until they die, and then
// EndUpdateAll takes the system out of the registry.
void ParticleSystem::Stop()
{
    SyncJobs();
    m_State.stopped = true;
    m_State.stopEmitting = true;
}

void ParticleSystem::Pause()
{
    SyncJobs();
    m_State.playing = false;
    // A paused system keeps its particles and its clock; it leaves the registry so that nothing
    // steps it until the next Play.
    Unregister();
}

// Removes the living and the staged particles and the emission records. Staged ones left behind
// would reappear with the next AddStagingBuffer.
void ParticleSystem::Clear(bool updateRenderer)
{
    SyncJobs();
    m_Particles.SetCount(0);
    m_State.emissionRecords.clear();
    m_ParticlesStaging.SetCount(0);
    // A system that neither has nor emits particles needs no more steps. One that still emits
    // stays playing.
    if (m_State.stopEmitting)
    {
        m_State.playing = false;
        Unregister();
    }
    // Passes the now empty bounds on to the renderer.
    if (updateRenderer)
    {
        UpdateBounds(m_Particles);
        FinishUpdate();
    }
}

// Finds the shortest stretch to simulate for the state at time t: particles born more than the
// longest lifetime before t are dead by then. It sets the clock and the emission carry to the
// start of the stretch and returns its length in outSpan. With a cycle of 5, a lifetime of 3 and t
// = 12, a looping system starts at 9, which is 4 in its cycle, and runs for 3.
bool ParticleSystem::Prewarm(float t, float& outSpan)
{
    const float fixedDt = GetFixedTimestep();
    const float L = m_InitialModule.startLifetime.FindMinMax().second;
    const float length = m_Settings.lengthInSec;
    // After the only cycle and the longest lifetime nothing is alive, so there is nothing to
    // simulate.
    if (!m_Settings.looping && t > L + length)
        return false;
    // The particles of sub-emitters live on after their parents': the window covers the longest
    // chain of them.
    const float window = std::max(L, L + GetSubEmitterChainLifetime());
    const float frac = std::fmod(t, fixedDt);
    // The remainder lengthens the span and moves the start back by the same amount, so start +
    // span is still t.
    float span = window + frac;
    float start = t - window - frac;
    // A large float can be too coarse to take up a step, and the clock would stand still: at
    // 1000000 neighbouring floats are 0.0625 apart, so adding 0.02 changes nothing.
    if (start + fixedDt == start || (start + span) + fixedDt == start + span)
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                                              "likely a too large value.");
        return false;
    }
    const bool negativeStart = start < 0.0f;
    if (m_Settings.prewarm)
    {
        // The cycles before the first one repeat it: the window begins that far before its end.
        if (start < 0.0f)
            start += std::ceil(-start / length) * length;
    }
    else
    {
        // Without prewarming nothing happened before time 0: at t = 1 with a window of 3, the
        // stretch starts at 0 and lasts 1.
        span = std::min(t, span);
        start = std::max(0.0f, start);
    }
    start = std::fmod(start, length);
    // The emission carry of the skipped time, without emitting.
    EmissionState dry;
    float skipped = start;
    float tPrev = 0.0f;
    while (skipped > 1e-4f)
    {
        const float step = std::min(fixedDt, skipped);
        // The counts are thrown away; only the carry left in dry matters. It is stepped like the
        // real simulation so that the fraction comes out alike.
        m_EmissionModule.ComputeEmission(dry, m_State.emitterVelocity, tPrev, tPrev + step, step, length, m_InitialModule.maxNumParticles);
        tPrev += step;
        skipped -= step;
    }
    // The carry is the fraction of a particle still owed. The cap at 0.9999 keeps it short of a
    // whole one.
    m_State.emissionState.carry = std::min((negativeStart ? 1.0f - dry.carry : dry.carry) + 1e-4f, 0.9999f);
    m_State.t = start;
    outSpan = span;
    return true;
}

// Runs t seconds at once on the calling thread and leaves the system paused: not playing, not
// stopped and out of the registry, so a later Play continues from there. With restart it begins
// anew from the seed, otherwise it goes on from the present state. No ray budget is given.
void ParticleSystem::Simulate(float t, bool restart)
{
    SyncJobs();
    const float fixedDt = GetFixedTimestep();
    if (restart)
    {
        // Seeding again makes repeated calls with the same fixed seed and time start from the same
        // draws.
        m_InitialModule.SeedRandom(m_Settings);
        m_ShapeModule.SeedRandom(m_Settings);
        // Both flags are needed: stopEmitting makes Clear take the system out of the registry, and
        // stopped makes Play start over.
        m_State.stopped = true;
        m_State.stopEmitting = true;
        Clear(true);
        Play(false);
        if (!m_State.playing)
        {
            // An inactive system cannot be simulated.
            m_State.stopped = true;
            return;
        }
        // The start delay consumes the time first.
        float remaining = t;
        if (m_State.delayT > 0.0f)
        {
            const float used = std::min(m_State.delayT, remaining);
            m_State.delayT -= used;
            remaining -= used;
        }
        float span = 0.0f;
        // Nothing would be alive at this time, or the numbers are too large to step, so the system
        // ends up empty and paused.
        if (!Prewarm(remaining, span))
        {
            m_State.stopped = true;
            m_State.stopEmitting = true;
            Clear(true);
            m_State.playing = false;
            m_State.stopped = false;
            Unregister();
            return;
        }
        m_State.useSubEmitterQueue = false;
        PreUpdate(span, true);
        // A system that can be culled runs procedurally: the steps only record the emission, and
        // the particles are worked out from the records at the end.
        Update(m_Particles, span, true, CanBeCulled(), 0);
        FinishUpdate();
    }
    else
    {
        m_State.playing = true;
        m_State.useSubEmitterQueue = false;
        PreUpdate(t, true);
        // Steps the particles one by one, because the buffer may already hold some.
        Update(m_Particles, t, true, false, 0);
        FinishUpdate();
    }
    (void)fixedDt;
    m_State.playing = false;
    m_State.stopped = false;
    Unregister();
}

// Adds particles at once, even to a system that is not playing. On an inactive object they are
// added, but nothing steps them.
void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    SyncJobs();
    if (IsGameObjectActive(*this))
    {
        Register();
        if (!m_State.playing)
        {
            // The system plays just for these particles: with stopEmitting set it adds none of its
            // own, and EndUpdateAll takes it out when they are dead.
            m_State.playing = true;
            m_State.stopEmitting = true;
        }
    }
    // The present transform is used only for this emission. PreUpdate takes the stored position as
    // the previous frame's, so leaving the new one in place would hide movement from the emitter
    // velocity.
    const Matrix4x4f savedLocalToWorld = m_State.localToWorld;
    const Matrix4x4f savedWorldToLocal = m_State.worldToLocal;
    const Vector3f savedScale = m_State.emitterScale;
    UpdateMatrices();
    // With a dt of 0 and no continuous share, the particles start with age 0 at the emitter.
    EmitParticles(m_Particles, m_State.t, 0.0f, 0, count, 0);
    m_State.localToWorld = savedLocalToWorld;
    m_State.worldToLocal = savedWorldToLocal;
    m_State.emitterScale = savedScale;
}

// Drops the particles and notes the time instead of stepping unseen. The clock and the loop count
// stay, because Uncull needs them.
void ParticleSystem::Cull()
{
    if (!CanBeCulled() || !IsWorldPlaying())
        return;
    m_State.culled = true;
    Clear(false);
    const TimeManager* time = GetTimeManager();
    m_State.cullTime = time != nullptr ? time->GetCurTime() : 0.0;
    Unregister();
}

void ParticleSystem::Uncull()
{
    if (!m_State.culled)
        return;
    // Cleared before Simulate, whose inner Play would otherwise cull the system again.
    m_State.culled = false;
    if (m_State.playing && !m_State.stopEmitting && CanBeCulled())
    {
        const TimeManager* time = GetTimeManager();
        const double now = time != nullptr ? time->GetCurTime() : m_State.cullTime;
        // The time since the first cycle began: culled at 10 and seen at 13.5, after 2 loops of 5
        // seconds and 1 second into the third, gives 3.5 + 10 + 1 = 14.5. Simulate leaves the
        // system paused, hence the Play.
        Simulate(static_cast<float>(now - m_State.cullTime) + m_State.numLoops * m_Settings.lengthInSec + m_State.t, true);
        Play(true);
    }
}

// Like the two setters below, this marks the procedural state as invalid, since particles emitted
// under the old value no longer follow from the present settings.
void ParticleSystem::SetEmissionRate(float rate)
{
    SyncJobs();
    m_EmissionModule.rate.SetScalar(rate);
    m_State.invalidateProcedural = true;
}

void ParticleSystem::SetStartSpeed(float speed)
{
    SyncJobs();
    m_InitialModule.startSpeed.SetScalar(speed);
    m_State.invalidateProcedural = true;
}

void ParticleSystem::SetEnableEmission(bool enabled)
{
    SyncJobs();
    m_EmissionModule.enabled = enabled;
    m_State.invalidateProcedural = true;
}

ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystemRenderer*>(gameObject->GetComponentExactClassID(kParticleSystemRendererClassID))
                                 : nullptr;
}

Transform* ParticleSystem::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

// Rotation and translation go into the matrix while the scale is kept apart, so that the shape
// module can stretch points without changing directions or speeds. Without a transform the old
// values stay.
void ParticleSystem::UpdateMatrices()
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
    InvertMatrix4x4Affine(m_State.localToWorld, m_State.worldToLocal);
    m_State.emitterScale = transform->GetLossyScale();
}

// ---- The frame's update ---------------------------------------------------------------------------

void ParticleSystem::BeginUpdateAll()
{
    Registry& registry = GetRegistry();
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Written as a negated comparison so that a NaN delta time skips the frame too.
    registry.skippedFrame = !(dt >= kMinFrameDeltaTime);
    if (registry.skippedFrame)
        return;
    for (size_t i = 0; i < registry.systems.size();)
    {
        ParticleSystem* system = registry.systems[i];
        if (!IsGameObjectActive(*system))
        {
            // The last system has moved into slot i, so i is not advanced.
            system->Unregister();
            continue;
        }
        // Jobs may not touch other systems, so what sub-emitters have to emit is queued; Simulate
        // may have switched this off.
        system->m_State.useSubEmitterQueue = true;
        system->PreUpdate(dt, false);
        ++i;
    }
    registry.jobsInFlight = true;
    // Comes after PreUpdate, which has merged the staged particles, because the budgets depend on
    // the particle counts.
    DistributeRayBudgets(registry.systems);
    const int count = static_cast<int>(registry.systems.size());
    registry.groupA = kInvalidJobGroup;
    registry.groupB = kInvalidJobGroup;
    if (count == 0)
        return;
    // Without a scheduler the updates run right here, but FinishUpdate still waits for SyncJobs,
    // so the rest of the frame goes the same way.
    if (!HasJobScheduler())
    {
        for (ParticleSystem* system : registry.systems)
        {
            system->m_JobDeltaTime = dt;
            UpdateJob(system);
        }
        return;
    }
    JobScheduler& scheduler = GetJobScheduler();
    // Systems casting rays run in the first group, which ends before this call returns (the
    // physics queries stay inside the particle update); the others run on until SyncJobs.
    int withRays = 0;
    for (ParticleSystem* system : registry.systems)
        withRays += system->m_RayBudget >= 1 ? 1 : 0;
    registry.groupA = withRays > 0 ? scheduler.BeginGroup(withRays) : kInvalidJobGroup;
    registry.groupB = count - withRays > 0 ? scheduler.BeginGroup(count - withRays) : kInvalidJobGroup;
    for (ParticleSystem* system : registry.systems)
    {
        system->m_JobDeltaTime = dt;
        const JobGroupID group = system->m_RayBudget >= 1 ? registry.groupA : registry.groupB;
        // When there is no group or the scheduler refuses the job, the update runs on this thread,
        // so no system misses the frame.
        if (group == kInvalidJobGroup || !scheduler.SubmitJob(group, &UpdateJob, system, nullptr))
            UpdateJob(system);
    }
    if (registry.groupA != kInvalidJobGroup)
        scheduler.WaitForGroup(registry.groupA);
    registry.groupA = kInvalidJobGroup;
}

void ParticleSystem::CountSubEmitterParticles(long count) { GetRegistry().stats.subEmitterParticles += count; }

// Decides how many rays each system may cast in this frame. At quality 0 or below each particle
// gets one; the other systems that need rays share the budget of the quality settings, which
// counts as 0 when there are none.
void ParticleSystem::DistributeRayBudgets(const std::vector<ParticleSystem*>& systems)
{
    std::vector<ParticleSystem*> shared;
    for (ParticleSystem* system : systems)
    {
        const CollisionModule& collision = *system->m_CollisionModule;
        if (collision.quality != system->m_CollisionQuality)
        {
            // At quality 2 the countdown runs 4, 3, 2, 1, 0 and rays are cast at 0, so on every
            // fifth call; at the other levels it stays 0 and rays are cast each time.
            system->m_RaycastInterval = system->m_RaycastCountdown = collision.quality == 2 ? 4 : 0;
            system->m_CollisionQuality = collision.quality;
        }
        system->m_RayBudget = 0;
        const bool needsRays = IsGameObjectActive(*system) && collision.enabled && collision.type == kCollisionWorld &&
                               system->m_RaycastCountdown == 0;
        if (needsRays)
        {
            if (collision.quality <= 0)
                system->m_RayBudget = static_cast<int>(system->m_Particles.GetCount());
            else
                shared.push_back(system);
        }
        system->m_RaycastCountdown = system->m_RaycastCountdown > 0 ? system->m_RaycastCountdown - 1 : system->m_RaycastInterval;
    }
    if (shared.empty())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    int pool = quality != nullptr ? std::max(0, quality->GetCurrent().particleRaycastBudget) : 0;
    // First an equal share for each, then the rest in list order. A pool of 100 for systems of 10,
    // 80 and 60 particles gives 10, 33 and 33; the remaining 24 go to the second, which ends with
    // 57.
    const int share = pool / static_cast<int>(shared.size());
    for (ParticleSystem* system : shared)
    {
        system->m_RayBudget = std::min(share, static_cast<int>(system->m_Particles.GetCount()));
        pool = std::max(0, pool - system->m_RayBudget);
    }
    for (ParticleSystem* system : shared)
    {
        const int more = std::min(static_cast<int>(system->m_Particles.GetCount()) - system->m_RayBudget, pool);
        system->m_RayBudget += std::max(0, more);
        pool -= std::max(0, more);
    }
}

// The job's entry point, also called directly when no job can be used. It reads m_JobDeltaTime and
// m_RayBudget, which must be set beforehand. The times of parallel jobs are added up, so the total
// can exceed the time that passed.
void* ParticleSystem::UpdateJob(void* userData)
{
    auto* system = static_cast<ParticleSystem*>(userData);
    const auto start = std::chrono::steady_clock::now();
    system->Update(system->m_Particles, system->m_JobDeltaTime, false, false, system->m_RayBudget);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    GetRegistry().jobNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    return nullptr;
}

// Ends the parallel part of the frame; when no update is pending it returns at once, so callers
// need not check first.
void ParticleSystem::SyncJobs()
{
    Registry& registry = GetRegistry();
    if (!registry.jobsInFlight)
        return;
    if (registry.groupB != kInvalidJobGroup && HasJobScheduler())
        GetJobScheduler().WaitForGroup(registry.groupB);
    registry.groupB = kInvalidJobGroup;
    // Cleared before the loop, so that a SyncJobs call reached from FinishUpdate returns instead
    // of starting over.
    registry.jobsInFlight = false;
    if (!registry.skippedFrame)
    {
        // FinishUpdate may take a system out (a renderer-less clear): walk a copy.
        const std::vector<ParticleSystem*> systems = registry.systems;
        for (ParticleSystem* system : systems)
            system->FinishUpdate();
        registry.stats.updatedFrames += 1;
    }
}

void ParticleSystem::EndUpdateAll()
{
    SyncJobs();
    Registry& registry = GetRegistry();
    {
        // A script answering the message may change the registry: walk a copy.
        const std::vector<ParticleSystem*> systems = registry.systems;
        for (ParticleSystem* system : systems)
            if (system->m_CollisionModule->collisionMessages && IsGameObjectActive(*system))
                system->SendCollisionMessages();
    }
    int live = 0;
    for (size_t i = 0; i < registry.systems.size();)
    {
        ParticleSystem* system = registry.systems[i];
        live += static_cast<int>(system->m_Particles.GetCount());
        // Removes systems that have stopped emitting and whose last particle is dead. An empty
        // system that can still emit stays.
        if (system->m_Particles.GetCount() == 0 && system->m_State.playing && system->m_State.stopEmitting)
        {
            system->m_State.playing = false;
            system->Unregister();
            continue;
        }
        ++i;
    }
    ParticleSystemStats& stats = registry.stats;
    stats.registeredSystems = static_cast<int>(registry.systems.size());
    stats.liveParticles = live;
    stats.peakLiveParticles = std::max(stats.peakLiveParticles, live);
    stats.peakSystems = std::max(stats.peakSystems, stats.registeredSystems);
    // Total job time since the last ResetStats, not that of this frame.
    stats.jobSeconds = static_cast<double>(registry.jobNanoseconds.load()) * 1e-9;
}

// ---- One system's update --------------------------------------------------------------------------

void ParticleSystem::PreUpdate(float dt, bool fixedStep)
{
    // The old position must be read before UpdateMatrices replaces it. Moving 0.5 in 0.02 seconds
    // gives a velocity of 25.
    const Vector3f previousPosition = m_State.localToWorld.GetPosition();
    UpdateMatrices();
    if (m_State.playing && dt > kMinFrameDeltaTime)
        m_State.emitterVelocity =
            m_Settings.moveWithTransform ? Vector3f(0.0f, 0.0f, 0.0f) : (m_State.localToWorld.GetPosition() - previousPosition) / dt;
    AddStagingBuffer(m_Particles);
    if (ParticleSystemRenderer* renderer = GetRenderer(); renderer != nullptr && renderer->GetRenderMode() == kParticleRenderMesh)
        ParticleSystemRenderer::AddAxisOfRotationRecursive(*this, true);
    // Both buffers get the array, because staged particles are later copied into the main buffer.
    // The same holds for the accumulators below.
    if (m_RotationModule->enabled || m_RotationBySpeedModule->enabled)
    {
        if (!m_Particles.usesAngularVelocity)
            m_Particles.AddAngularVelocity();
        if (!m_ParticlesStaging.usesAngularVelocity)
            m_ParticlesStaging.AddAngularVelocity();
    }
    if (m_SubModule->enabled)
    {
        const int births = m_SubModule->GetSubEmittersCount(kSubEmitterBirth);
        if (births != 0)
        {
            m_Particles.SetNumEmitAccumulators(births);
            m_ParticlesStaging.SetNumEmitAccumulators(births);
        }
    }
    // Old snapshots are released before CacheSubEmitters takes new ones for this update.
    m_State.FreeSubEmitterData();
    const int snapshots = m_SubModule->enabled ? CacheSubEmitters() : 0;
    if (m_State.useSubEmitterQueue && snapshots > 0)
    {
        const size_t estimate = static_cast<size_t>(std::max(0, EstimateSubEmitterSteps(dt, fixedStep)));
        // Room for one record per sub-emitter and estimated step, up to a fixed maximum: 3
        // snapshots and an estimate of 200 give 600. It is reserved here, before the job starts.
        m_State.subEmitterQueueCapacity = std::min(static_cast<size_t>(snapshots) * estimate, kMaxSubEmitterRecords);
        m_State.subEmitterQueue.reserve(m_State.subEmitterQueueCapacity);
    }
    // The planes and wind records are gathered before the job runs; FinishUpdate frees them.
    if (m_CollisionModule->enabled)
        m_CollisionModule->PreparePlanes(m_Settings, m_State);
    if (m_ExternalForcesModule->enabled)
        ExternalForcesModule::PrepareWindRecords(m_State);
}

float ParticleSystem::GetStepDeltaTime(float dtScaled, bool fixedStep) const
{
    if (fixedStep)
        return GetFixedTimestep();
    if (dtScaled <= kMaxStepDeltaTime)
        return dtScaled;
    return dtScaled / std::ceil(dtScaled / kMaxStepDeltaTime);
}

// Advances one system by dt, in a job or directly from Simulate. A negative speed counts as 0, and
// a step that is too short or NaN leaves everything as it is, bounds included.
void ParticleSystem::Update(ParticleBuffer& particles, float dt, bool fixedStep, bool procedural, int rayBudget)
{
    m_State.rayBudget = rayBudget;
    const float dtScaled = std::max(0.0f, m_Settings.speed) * dt;
    const float step = GetStepDeltaTime(dtScaled, fixedStep);
    if (!(step >= kMinStepDeltaTime))
        return;
    if (m_State.playing)
    {
        m_State.accumulatedDt += dtScaled;
        // Emission that is not over time is worked out once for the whole update, not per step.
        if (m_EmissionModule.enabled && m_EmissionModule.m_Type != EmissionModule::kEmitOverTime && !m_State.stopEmitting)
        {
            float tEnd = m_State.t + m_State.accumulatedDt;
            // A looping clock wraps around: 4.9 + 0.2 in a cycle of 5 gives 0.1. Otherwise it
            // stops at the end of the cycle.
            tEnd = m_Settings.looping ? std::fmod(tEnd, m_Settings.lengthInSec) : std::min(tEnd, m_Settings.lengthInSec);
            const EmissionCounts counts =
                m_EmissionModule.ComputeEmission(m_State.emissionState, m_State.emitterVelocity, m_State.t, tEnd, dtScaled,
                                                 m_Settings.lengthInSec, m_InitialModule.maxNumParticles);
            EmitParticles(particles, tEnd, dtScaled, counts.continuous, counts.total, 0);
        }
        // Time too short for a full step stays in accumulatedDt for the next update.
        StepSimulation(particles, step, procedural);
        if (procedural)
            UpdateProcedural(particles);
    }
    // Runs for a paused system too, since its particles may have changed.
    UpdateBounds(particles);
}

void ParticleSystem::StepSimulation(ParticleBuffer& particles, float step, bool procedural)
{
    // The start delay uses up the time first: a delay of 0.01 and 0.03 of saved time leave 0.02 to
    // step.
    if (m_State.delayT > 0.0f)
    {
        if (m_State.delayT > m_State.accumulatedDt)
        {
            m_State.delayT -= m_State.accumulatedDt;
            m_State.accumulatedDt = 0.0f;
        }
        else
        {
            m_State.accumulatedDt -= m_State.delayT;
            m_State.delayT = 0.0f;
        }
    }
    if (m_State.accumulatedDt < step)
        return;
    // The steps that follow the first one: 0.1 in steps of 0.025 gives 3. EmitParticles uses the
    // number still to come to place particles where the emitter was at that step.
    const int stepsAfter = static_cast<int>(m_State.accumulatedDt / step) - 1;
    for (int k = 0; m_State.accumulatedDt >= step; ++k)
    {
        const float tPrev = m_State.t;
        m_State.AdvanceTime(m_Settings, step);
        // At the end of the only cycle the system stops emitting; particles that are still alive
        // go on being stepped.
        if (!m_Settings.looping && m_State.t >= m_Settings.lengthInSec)
        {
            m_State.stopped = true;
            m_State.stopEmitting = true;
        }
        if (procedural)
        {
            // Procedural runs keep no particles between steps, only how long ago each emission
            // took place.
            for (ProceduralEmissionRecord& record : m_State.emissionRecords)
                record.age += step;
        }
        else
        {
            // The modules set the velocities that MoveAndAge then applies, and the sub-emitters
            // and collisions need the new positions, so this order is fixed.
            UpdateModulesPreSimulation(particles, 0, particles.GetCount(), step);
            MoveAndAge(particles, 0, step);
            UpdateModulesPostSimulation(particles, 0, step);
        }
        // New particles come after the move, because StartParticles already moves and ages them
        // for their part of the step; emitted earlier, they would advance twice.
        if (m_EmissionModule.enabled && m_EmissionModule.m_Type == EmissionModule::kEmitOverTime && !m_State.stopEmitting)
        {
            const EmissionCounts counts =
                m_EmissionModule.ComputeEmission(m_State.emissionState, m_State.emitterVelocity, tPrev, m_State.t, step,
                                                 m_Settings.lengthInSec, m_InitialModule.maxNumParticles);
            if (procedural)
                RecordEmission(m_State.t, step, counts.continuous, counts.total);
            else
                EmitParticles(particles, m_State.t, step, counts.continuous, counts.total, std::max(0, stepsAfter - k));
        }
        m_State.accumulatedDt -= step;
        // Staged particles join between steps, when no loop is running over the buffer.
        AddStagingBuffer(particles);
        // The External Forces module reads the bounds: they follow the particles step by step.
        if (!procedural && m_ExternalForcesModule->GetEnabled() && m_State.accumulatedDt >= step)
            UpdateBounds(particles);
    }
}

// Serves a whole step, and also a single new particle for its first fraction of a step. The speed
// limit follows velocity and forces so that it acts on their result.
void ParticleSystem::UpdateModulesPreSimulation(ParticleBuffer& particles, size_t from, size_t to, float dt)
{
    m_InitialModule.Update(m_Settings, m_State, particles, from, to, dt);
    if (m_RotationModule->GetEnabled())
        m_RotationModule->Update(m_Settings, m_State, particles, from, to);
    if (m_VelocityModule->GetEnabled())
        m_VelocityModule->Update(m_Settings, m_State, particles, from, to);
    if (m_ForceModule->GetEnabled())
        m_ForceModule->Update(m_Settings, m_State, particles, from, to, dt);
    if (m_ExternalForcesModule->GetEnabled())
        m_ExternalForcesModule->Update(m_Settings, m_State, particles, from, to, dt);
    if (m_ClampVelocityModule->GetEnabled())
        m_ClampVelocityModule->Update(m_Settings, m_State, particles, from, to);
    // Rotation by speed comes last: it reads the speed the other steps have set.
    if (m_RotationBySpeedModule->GetEnabled())
        m_RotationBySpeedModule->Update(m_Settings, m_State, particles, from, to);
}

// Ages first and then moves just the survivors. A dead particle's slot is refilled from the end,
// so i stays in place to examine the particle that came in. With 5 particles and the second dead,
// the fifth takes its slot.
void ParticleSystem::MoveAndAge(ParticleBuffer& ps, size_t from, float dt)
{
    size_t count = ps.GetCount();
    for (size_t i = from; i < count;)
    {
        ps.lifetime[i] -= dt;
        // Not a number counts as dead as well.
        if (!(ps.lifetime[i] >= 0.0f))
        {
            // Must come before Kill, which overwrites the slot the sub-emitters read.
            EmitDeathSubEmitters(ps, i);
            ps.Kill(i, count - 1);
            --count;
            continue;
        }
        ++i;
    }
    ps.SetCount(count);
    for (size_t i = from; i < count; ++i)
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * dt;
    if (ps.usesAngularVelocity)
        for (size_t i = from; i < count; ++i)
            ps.rotation[i] += ps.angularVelocity[i] * dt;
}

void ParticleSystem::UpdateModulesPostSimulation(ParticleBuffer& particles, size_t from, float dt)
{
    if (m_SubModule->GetEnabled())
        m_SubModule->Update(*this, m_State, particles, from, particles.GetCount(), dt);
    if (m_CollisionModule->GetEnabled())
        m_CollisionModule->Update(*this, m_State, particles, from, dt);
}

// Works out drawn colours and sizes afresh from the buffer's values. Writing them back would apply
// the curves again on top of earlier results.
void ParticleSystem::UpdateModulesNonIncremental(const ParticleBuffer& ps, ParticleRenderData& renderData, size_t from, size_t to) const
{
    for (size_t i = from; i < to; ++i)
    {
        renderData.colors[i] = ps.color[i];
        renderData.sizes[i] = ps.size[i];
    }
    // The drawing modules act on the copies only: Color, ColorBySpeed, Size, SizeBySpeed.
    if (m_ColorModule->GetEnabled())
        m_ColorModule->Update(ps, renderData.colors, from, to);
    if (m_ColorBySpeedModule->GetEnabled())
        m_ColorBySpeedModule->Update(ps, renderData.colors, from, to);
    if (m_SizeModule->GetEnabled())
        m_SizeModule->Update(ps, renderData.sizes, from, to);
    if (m_SizeBySpeedModule->GetEnabled())
        m_SizeBySpeedModule->Update(ps, renderData.sizes, from, to);
    if (renderData.sheetValues != nullptr)
    {
        if (m_UVModule->GetEnabled())
            m_UVModule->Update(ps, renderData.sheetValues, from, to);
        else
            std::fill(renderData.sheetValues + from, renderData.sheetValues + to, 0.0f);
    }
}

void ParticleSystem::GetNumTiles(int& outTilesX, int& outTilesY) const
{
    outTilesX = outTilesY = 1;
    if (m_UVModule->GetEnabled())
        m_UVModule->GetNumTiles(outTilesX, outTilesY);
}

// Adds up to amount particles within maxNumParticles; the first continuous ones are spread over dt
// and the rest start together. With 990 alive and a limit of 1000, a request for 50 starts 10. If
// more than the limit are alive, the surplus at the end is cut off and none start.
void ParticleSystem::EmitParticles(ParticleBuffer& ps, float t, float dt, int continuous, int amount, int frameOffset)
{
    if (amount <= 0)
        return;
    const size_t count = ps.GetCount();
    const size_t limit = static_cast<size_t>(std::max(0, m_InitialModule.maxNumParticles));
    const size_t newCount = std::min(limit, count + static_cast<size_t>(amount));
    const size_t first = std::min(newCount, count);
    ps.SetCount(newCount);
    // Particles that move with the transform live in its local space, so they need no matrix.
    const Matrix4x4f matrix = m_Settings.moveWithTransform ? Matrix4x4f::identity() : m_State.localToWorld;
    StartParticles(ps, first, matrix, dt, t, continuous, frameOffset);
}

// Brings new particles to the state they have at the end of the step. The order matters: the
// Initial module fills the slots, the shape turns the velocity, and the start speed then scales
// it; only after that can a particle be aged by its part of the step.
void ParticleSystem::StartParticles(ParticleBuffer& ps, size_t first, const Matrix4x4f& matrix, float dt, float t, int continuous,
                                    int frameOffset)
{
    size_t count = ps.GetCount();
    if (first >= count)
        return;
    m_InitialModule.Start(m_Settings, ps, matrix, first, t);
    if (m_ShapeModule.GetEnabled())
        m_ShapeModule.Start(m_State, ps, matrix, first);
    const float tn = t / m_Settings.lengthInSec;
    for (size_t i = first; i < count; ++i)
    {
        // The random part comes from the particle's own seed, so it can be worked out again later
        // with the same result.
        const float speed = m_InitialModule.startSpeed.Evaluate(tn, RandomFromSeed(ps.randomSeed[i], kStartSpeedRandomOffset));
        ps.velocity[i] = ps.velocity[i] * speed + m_State.emitterVelocity * m_InitialModule.inheritVelocity;
    }
    const EmissionState& emission = m_State.emissionState;
    for (size_t i = first; i < count;)
    {
        const size_t k = i - first;
        // The part of the step that has passed since birth. A carry of 0.3 and a spacing of 0.25
        // give 0.075, 0.325, 0.575 and 0.825; particles beyond the continuous count get 0.
        const float f = static_cast<int>(k) < continuous ? std::clamp((static_cast<float>(k) + emission.carry) * emission.spacing, 0.0f, 1.0f)
                                                         : 0.0f;
        const float age = f * dt;
        UpdateModulesPreSimulation(ps, i, i + 1, age);
        // Moves the particle back to where the emitter was at its birth, counting the steps still
        // to come. A velocity of 10, a step of 0.025, f = 0.5 and an offset of 3 give 0.875.
        ps.position[i] -= m_State.emitterVelocity * ((f + static_cast<float>(frameOffset)) * dt);
        ps.lifetime[i] -= age;
        // A lifetime shorter than the age means the particle died within the step it was born in;
        // its death sub-emitters still run.
        if (!(ps.lifetime[i] >= 0.0f))
        {
            EmitDeathSubEmitters(ps, i);
            ps.Kill(i, count - 1);
            --count;
            continue;
        }
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * age;
        if (ps.usesAngularVelocity)
            ps.rotation[i] += ps.angularVelocity[i] * age;
        if (m_SubModule->GetEnabled() && ps.GetNumEmitAccumulators() > 0)
        {
            // The slot may hold the remainder of an earlier particle, which must not count for the
            // new one.
            for (int m = 0; m < ps.GetNumEmitAccumulators(); ++m)
                ps.emitAccumulator[m][i] = 0.0f;
            m_SubModule->Update(*this, m_State, ps, i, i + 1, age);
        }
        ++i;
    }
    ps.SetCount(count);
}

// Appends the staged particles and empties the staging buffer, so calling it again does nothing.
// The count grows before the copy so that the slots exist.
void ParticleSystem::AddStagingBuffer(ParticleBuffer& ps)
{
    const size_t staged = m_ParticlesStaging.GetCount();
    if (staged == 0)
        return;
    const size_t at = ps.GetCount();
    ps.SetCount(at + staged);
    ps.CopyRange(m_ParticlesStaging, at, ps.usesAxisOfRotation, ps.numEmitAccumulators > 0);
    m_ParticlesStaging.SetCount(0);
}

// Encloses the particle positions, the tails of stretched particles and a margin for size. Without
// particles the box is a point at the origin, not the inverted infinite box the search starts
// from.
void ParticleSystem::UpdateBounds(const ParticleBuffer& ps)
{
    const size_t count = ps.GetCount();
    if (count == 0)
    {
        m_State.minBounds = m_State.maxBounds = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    auto add = [&lo, &hi](const Vector3f& p) {
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    };
    for (size_t i = 0; i < count; ++i)
        add(ps.position[i]);
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->GetRenderMode() == kParticleRenderStretched)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
            const float sq = SqrMagnitude(v);
            if (sq > 1e-5f)
                add(ps.position[i] - v * (renderer->GetVelocityScale() + renderer->GetLengthScale() * ps.size[i] / std::sqrt(sq)));
        }
    }
    // The margin is 0.71 of the largest start size, or maxSize if that is greater: a start size of
    // 2 gives at least 1.42.
    const float grow = std::max(m_InitialModule.startSize.FindMinMax().second * 0.71f, m_State.maxSize);
    m_State.minBounds = lo - Vector3f(grow, grow, grow);
    m_State.maxBounds = hi + Vector3f(grow, grow, grow);
}

// The part of an update that runs after the job. The queue is drained before the data gathered by
// PreUpdate is freed, and staged particles are merged before the renderer is looked up, so that
// systems without one get them too.
void ParticleSystem::FinishUpdate()
{
    ProcessSubEmitterQueue();
    Registry& registry = GetRegistry();
    // The job counts in its own system's state; the sums are added here, after the jobs, and set
    // to 0 so that they are not counted twice.
    registry.stats.subEmitterRecordsDropped += m_State.subEmitterQueueDropped;
    registry.stats.collisions += m_State.collisionCount;
    m_State.subEmitterQueueDropped = 0;
    m_State.collisionCount = 0;
    m_State.FreeSubEmitterData();
    CollisionModule::FreePlanes(m_State);
    ExternalForcesModule::FreeWindRecords(m_State);
    AddStagingBuffer(m_Particles);
    ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    ParticleSystemRenderer::CombineBounds(*this, *renderer, lo, hi, true);
    // If nothing was combined the box is still inverted, and a point at the origin replaces it.
    if (!(lo.x <= hi.x))
        lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
    // Converts the corners to a centre and half sizes: -1 and 3 become 1 and 2.
    renderer->SetLocalAABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Gives the matrix from a module's space to the system's. False means that the spaces agree and
// the caller can skip the multiplication; outMatrix is set either way.
bool ParticleSystem::GetModuleSpaceTransform(bool systemInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
                                             Matrix4x4f& outMatrix)
{
    if (systemInWorldSpace == moduleInWorldSpace)
    {
        outMatrix = Matrix4x4f::identity();
        return false;
    }
    if (!moduleInWorldSpace)
        outMatrix = localToWorld;
    else
        InvertMatrix4x4Affine(localToWorld, outMatrix);
    return true;
}

void ParticleSystem::OnShapeMeshChanged(bool deleted)
{
    // The update jobs read the shape's mesh copy: they end before it changes.
    SyncJobs();
    if (deleted)
        m_ShapeModule.ClearMesh();
    else
        m_ShapeModule.CacheMeshData();
}

// ---- Class ------------------------------------------------------------------------------------------

namespace
{
void OnShapeMeshModified(Object* receiver, int, MessageData&) { static_cast<ParticleSystem*>(receiver)->OnShapeMeshChanged(false); }
void OnShapeMeshDeleted(Object* receiver, int, MessageData&) { static_cast<ParticleSystem*>(receiver)->OnShapeMeshChanged(true); }
} // namespace

void ParticleSystem::RegisterClass()
{
    // The base class must be known before this class can name it as its parent, whatever the order
    // in which classes are registered.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(ParticleSystem), &ProduceObjectOfClass<ParticleSystem>,
                              false);
}

void ParticleSystem::InitializeClass()
{
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnShapeMeshDeleted, 0);
    RegisterMessageHandler(kClassID, kDidModifyMesh, &OnShapeMeshModified, 0);
    // Lets the rendering side end the particle jobs through a plain function pointer.
    SetRendererJobSyncFunction(&ParticleSystem::SyncJobs);
}

// The jobs end before the pointer is taken away, since afterwards the renderer can no longer wait
// for them.
void ParticleSystem::CleanupClass()
{
    SyncJobs();
    SetRendererJobSyncFunction(nullptr);
}

void ParticleSystem::InstallPlayerLoopSteps()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.beginParticleSystemUpdate = &ParticleSystem::BeginUpdateAll;
    loop.endParticleSystemUpdate = &ParticleSystem::EndUpdateAll;
}

// Clears a step only if it is still the one installed here, so a replacement set by other code
// stays.
void ParticleSystem::RemovePlayerLoopSteps()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.beginParticleSystemUpdate == &ParticleSystem::BeginUpdateAll)
        loop.beginParticleSystemUpdate = nullptr;
    if (loop.endParticleSystemUpdate == &ParticleSystem::EndUpdateAll)
        loop.endParticleSystemUpdate = nullptr;
}

void ParticleSystem::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &ParticleSystem::RegisterClass, &ParticleSystem::InitializeClass, nullptr,
                           &ParticleSystem::CleanupClass);
}
