// The particle system's side of sub-emitters (ParticleSubModule.h), the closed-form check and the
// collision messages.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemGeometry.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
// A system without a game object counts as inactive.
bool IsActive(const ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

// Rebuilds the snapshot list of each kind from the module and returns how many sub-emitters were
// found. A snapshot's position in its list becomes the index stored in a record, and
// ProcessSubEmitterQueue looks the target up by that index, so the order given by
// GetSubEmittersOfKind must be kept.
int ParticleSystem::CacheSubEmitters()
{
    int total = 0;
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
    {
        std::vector<SubEmitterSnapshot>& list = m_State.subEmitters[kind];
        list.clear();
        ParticleSystem* systems[kMaxSubEmittersPerKind];
        const int count = m_SubModule->GetSubEmittersOfKind(kind, systems);
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem& sub = *systems[i];
            SubEmitterSnapshot snapshot;
            // The settings are copied, so a later change to the sub-emitter's modules reaches the
            // snapshot at the next call of this method.
            snapshot.emission = sub.m_EmissionModule;
            snapshot.startLifetime = sub.m_InitialModule.startLifetime.scalar;
            snapshot.startDelay = sub.m_Settings.startDelay;
            snapshot.lengthInSec = sub.m_Settings.lengthInSec;
            // FLT_MAX marks a looping system. EmitFromSubEmitter compares with exactly this value
            // to choose between wrapping the time and cutting it off at the length.
            snapshot.cycleLength = sub.m_Settings.looping ? FLT_MAX : sub.m_Settings.lengthInSec;
            snapshot.maxNumParticles = sub.m_InitialModule.maxNumParticles;
            snapshot.system = &sub;
            list.push_back(snapshot);
            // A system that is its own sub-emitter would stop its own emission: its particles
            // still emit into it (through the queue), but it keeps emitting on its own.
            if (&sub != this)
            {
                sub.m_State.stopEmitting = true;
                sub.m_State.isSubEmitter = true;
                // Makes CanBeCulled answer false for the sub-emitter, whatever its own modules
                // would allow.
                sub.m_State.invalidateProcedural = true;
            }
        }
        total += count;
    }
    return total;
}

// Estimates how many particle steps the coming update will make, by playing the emission ahead
// without starting anything. Deaths are not subtracted. With 10 live particles, three steps and 2
// emitted in each, the running count goes 12, 14, 16, the sum is 42 and the result is 42 + 16 + 5
// = 63.
int ParticleSystem::EstimateSubEmitterSteps(float dt, bool fixedStep) const
{
    const float dtScaled = std::max(0.0f, m_Settings.speed) * dt;
    const float step = GetStepDeltaTime(dtScaled, fixedStep);
    int c = static_cast<int>(m_Particles.GetCount());
    // The negated comparison also catches a step that is not a number. A tiny step would keep the
    // loop below running for very long, and a step longer than the update leaves no whole step to
    // play ahead.
    if (!(step >= 1e-5f) || step > dtScaled)
        return c + 5;
    // The emission is computed on a scratch state, so the fraction carried in the real one is not
    // used up by the estimate.
    EmissionState scratch;
    float t = m_State.t;
    float consumed = 0.0f;
    long long sum = 0;
    const float length = m_Settings.lengthInSec;
    for (float remaining = dtScaled; remaining >= step; remaining -= step)
    {
        consumed += step;
        float t1 = m_State.t + consumed;
        float stepLength = step;
        if (m_Settings.looping)
            t1 = std::fmod(t1, length);
        else
        {
            // A system that does not loop stops at its length, and the step shrinks with it. With
            // length 5, t at 4.9 and a step of 0.2, this step covers 0.1 and the following ones
            // cover 0.
            t1 = std::min(t1, length);
            stepLength = t1 - t;
        }
        if (m_EmissionModule.enabled)
            c += m_EmissionModule.ComputeEmission(scratch, m_State.emitterVelocity, t, t1, stepLength, length, m_InitialModule.maxNumParticles)
                     .total;
        // The real particle count is capped in the same way; a negative maximum counts as 0.
        c = std::min(c, std::max(0, m_InitialModule.maxNumParticles));
        sum += c;
        t = t1;
        if (sum > static_cast<long long>(kMaxSubEmitterRecords))
            break; // the queue never holds more
    }
    // The sum is kept in 64 bits and limited to 1048576 before it is narrowed to int.
    return static_cast<int>(std::min<long long>(sum + c + 5, 1 << 20));
}

// Turns the time from t to t + dt of parent particle i into one record that says how many
// particles the sub-emitter owes. The record is either queued for ProcessSubEmitterQueue or
// emitted at once. The caller owns the emission state and passes it by reference, so a state kept
// between calls can carry on from where it was.
void ParticleSystem::EmitFromSubEmitter(EmissionState& emission, const SubEmitterSnapshot& snapshot, int kind, int index,
                                        const ParticleBuffer& ps, size_t i, float t, float dt)
{
    // A length of zero or less is replaced by 1, because fmod with a zero divisor gives a value
    // that is not a number.
    const float length = snapshot.lengthInSec > 0.0f ? snapshot.lengthInSec : 1.0f;
    float t0 = t, t1 = t + dt;
    if (snapshot.cycleLength == FLT_MAX)
    {
        // Both ends wrap on their own. With length 2, a window from 4.5 to 4.6 becomes 0.5 to 0.6,
        // while one from 1.95 to 2.05 becomes 1.95 to 0.05, so t1 may lie below t0.
        t0 = std::fmod(t0, length);
        t1 = std::fmod(t1, length);
    }
    else
    {
        t1 = std::min(t1, length);
    }
    const EmissionCounts counts =
        snapshot.emission.enabled
            ? snapshot.emission.ComputeEmission(emission, Vector3f(0.0f, 0.0f, 0.0f), t0, t1, dt, length, snapshot.maxNumParticles)
            : EmissionCounts();
    if (counts.total <= 0)
        return;
    SubEmitterRecord record;
    // Copied after ComputeEmission has run, because EmitFromSubEmitterRecord installs this state
    // while the new particles are started.
    record.emissionState = emission;
    record.position = ps.position[i];
    // The animated part is added so that the sub-emitter gets the particle's whole motion, not
    // just the part held in velocity.
    record.velocity = ps.velocity[i] + ps.animatedVelocity[i];
    record.kind = kind;
    record.index = index;
    record.count = counts.total;
    record.continuous = counts.continuous;
    record.dt = dt;
    // The wrapped time is stored, not the caller's t.
    record.t = t0;
    record.age = 0.0f;
    if (m_State.useSubEmitterQueue)
    {
        // A full queue drops the record: an update hands over at most its capacity.
        if (m_State.subEmitterQueue.size() < m_State.subEmitterQueueCapacity)
            m_State.subEmitterQueue.push_back(record);
        else
            ++m_State.subEmitterQueueDropped;
        return;
    }
    // The direct path passes true, which puts the particles into the target's staging buffer,
    // whereas the queue path writes to its main buffer.
    if (snapshot.system != nullptr)
        snapshot.system->EmitFromSubEmitterRecord(record, true);
}

// Gives each death sub-emitter one chance to emit at the place where particle i died. The state is
// new for each of them and the window is just 0 to 0.0001 seconds, in which a rate of 100 per
// second would amount to 0.01 of a particle.
void ParticleSystem::EmitDeathSubEmitters(const ParticleBuffer& ps, size_t i)
{
    const std::vector<SubEmitterSnapshot>& deaths = m_State.subEmitters[kSubEmitterDeath];
    for (size_t m = 0; m < deaths.size(); ++m)
    {
        EmissionState emission;
        EmitFromSubEmitter(emission, deaths[m], kSubEmitterDeath, static_cast<int>(m), ps, i, 0.0f, 0.0001f);
    }
}

// Hands the queued records to their target systems and leaves the queue empty. Targets are looked
// up in the module again, not taken from the snapshots.
void ParticleSystem::ProcessSubEmitterQueue()
{
    if (m_State.subEmitterQueue.empty())
        return;
    ParticleSystem* systems[kSubEmitterKindCount][kMaxSubEmittersPerKind] = {};
    int counts[kSubEmitterKindCount] = {};
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
        counts[kind] = m_SubModule->GetSubEmittersOfKind(kind, systems[kind]);
    // The records leave the state first: emitting into this system itself (its own
    // sub-emitter) must not see them again.
    std::vector<SubEmitterRecord> queue;
    queue.swap(m_State.subEmitterQueue);
    for (const SubEmitterRecord& record : queue)
    {
        // The sub-emitter lists may have become shorter since the record was queued, so an index
        // past the present count drops the record.
        if (record.kind < 0 || record.kind >= kSubEmitterKindCount || record.index < 0 || record.index >= counts[record.kind])
            continue;
        if (ParticleSystem* target = systems[record.kind][record.index])
            target->EmitFromSubEmitterRecord(record, false);
    }
}

// Starts the record's particles in this system, which is the sub-emitter. They are placed at the
// parent particle and turned along its motion, then stepped forward by the time that has passed
// since the event. Records beyond the particle limit are cut short.
void ParticleSystem::EmitFromSubEmitterRecord(const SubEmitterRecord& record, bool toStaging)
{
    if (record.count < 1)
        return;
    const float speed = Magnitude(record.velocity);
    // A parent that hardly moves has no usable direction; dividing by its speed would blow up.
    const Vector3f d = speed > 1e-5f ? record.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float az = std::fabs(d.z);
    // The up vector moves from z to y as the direction nears the z axis, so the two never become
    // parallel. A direction of (1, 0, 0) gets up (0, 0, 1), and (0, 0, 1) gets up (0, 1, 0).
    const Vector3f up = Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - az) + Vector3f(0.0f, 1.0f, 0.0f) * az;
    Matrix3x3f rotation;
    if (!LookRotationToMatrix(d, up, rotation))
        rotation = Matrix3x3f::identity();
    Matrix4x4f matrix = Matrix4x4f::FromMatrix3x3(rotation);
    matrix.Get(0, 3) = record.position.x;
    matrix.Get(1, 3) = record.position.y;
    matrix.Get(2, 3) = record.position.z;
    // Must come before worldToLocal is read below, so that the conversion uses current matrices.
    UpdateMatrices();
    Vector3f velocity = record.velocity;
    if (m_Settings.moveWithTransform)
    {
        // This system simulates in local space, so the record's placement and velocity are both
        // brought there.
        Matrix4x4f local;
        MultiplyMatrices3x4(m_State.worldToLocal, matrix, local);
        matrix = local;
        velocity = m_State.worldToLocal.MultiplyVector3(velocity);
    }
    float t = record.t;
    if (m_Settings.looping)
        t = std::fmod(t, m_Settings.lengthInSec);
    ParticleBuffer& ps = toStaging ? m_ParticlesStaging : m_Particles;
    const size_t count = ps.GetCount();
    const size_t limit = static_cast<size_t>(std::max(0, m_InitialModule.maxNumParticles));
    // With a limit of 100, 95 live particles and a record of 10, newCount is 100 and first is 95,
    // so 5 particles start and the other 5 are lost.
    const size_t newCount = std::min(limit, count + static_cast<size_t>(record.count));
    const size_t first = std::min(newCount, count);
    if (newCount > first)
    {
        ps.SetCount(newCount);
        // StartParticles works on the system's own state, so the record's velocity and emission
        // state are swapped in for the call and the saved ones put back. Without the restore, the
        // system's own emission would go on from the parent's values.
        const Vector3f savedVelocity = m_State.emitterVelocity;
        const EmissionState savedEmission = m_State.emissionState;
        m_State.emitterVelocity = velocity;
        m_State.emissionState = record.emissionState;
        StartParticles(ps, first, matrix, record.dt, t, record.continuous, 0);
        m_State.emitterVelocity = savedVelocity;
        m_State.emissionState = savedEmission;
        CountSubEmitterParticles(static_cast<long>(ps.GetCount() - first));
    }
    // The buffer held nothing before this record, so the system may not be among the updated ones
    // yet.
    if (first == 0 && IsActive(*this))
    {
        // A sub-emitter is updated while its particles live, emitting nothing of its own.
        if (!m_State.playing)
        {
            m_State.playing = true;
            m_State.stopEmitting = true;
        }
        Register();
    }
    const TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0 and the catch-up below is skipped.
    const float fixedStep = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    if (fixedStep > 1e-4f)
    {
        // The new particles have lived the whole steps that passed between the event and now.
        for (float age = record.age; age >= fixedStep && first < ps.GetCount(); age -= fixedStep)
        {
            // The range starts at first, so older particles are not stepped twice. An age of 0.05
            // with a fixed step of 0.02 gives two steps, and the remaining 0.01 is ignored. The
            // count is read again each time because particles may have died in the step before.
            UpdateModulesPreSimulation(ps, first, ps.GetCount(), fixedStep);
            MoveAndAge(ps, first, fixedStep);
            UpdateModulesPostSimulation(ps, first, fixedStep);
        }
    }
}

// Returns the longest time that particles further down the sub-emitter chains can add after this
// system's own particles. If this system feeds B (2 seconds), B feeds C (3 seconds), and this
// system also feeds D (4 seconds), the result is 5. The system's own lifetime is not included.
float ParticleSystem::GetSubEmitterChainLifetime() const
{
    // Depth-first over the chains; a system already on the current chain is not entered again,
    // so A -> B -> A (or a system naming itself) ends.
    struct Walker
    {
        std::vector<const ParticleSystem*> chain;
        float Longest(const ParticleSystem& system)
        {
            float best = 0.0f;
            if (!system.m_SubModule->enabled)
                return best;
            chain.push_back(&system);
            ParticleSystem* subs[kSubEmitterKindCount * kMaxSubEmittersPerKind];
            const int count = system.m_SubModule->GetSubEmitters(subs);
            for (int i = 0; i < count; ++i)
            {
                if (std::find(chain.begin(), chain.end(), subs[i]) != chain.end())
                    continue;
                // The largest value the start lifetime can take is used, so the sum is an upper
                // bound.
                const float own = subs[i]->m_InitialModule.startLifetime.FindMinMax().second;
                best = std::max(best, own + Longest(*subs[i]));
            }
            // Removing the system again lets another branch enter it, so a sub-emitter shared by
            // two parents counts in both chains.
            chain.pop_back();
            return best;
        }
    } walker;
    return walker.Longest(*this);
}

// Tells whether the particles' state can be computed from their age alone, as UpdateProcedural
// does, instead of step by step. One unsuitable setting is enough to refuse.
bool ParticleSystem::CheckSupportsProcedural() const
{
    // UpdateProcedural starts its particles with an identity matrix, which fits just the local
    // simulation space.
    if (!m_Settings.moveWithTransform)
        return false;
    if (m_InitialModule.startLifetime.minMaxState != kMMCScalar && m_InitialModule.startLifetime.minMaxState != kMMCCurve)
        return false;
    if (m_EmissionModule.m_Type != EmissionModule::kEmitOverTime)
        return false;
    // These modules have no call in UpdateProcedural, so their effect would be missing from the
    // closed form.
    if (m_ExternalForcesModule->enabled || m_ClampVelocityModule->enabled || m_RotationBySpeedModule->enabled ||
        m_CollisionModule->enabled || m_SubModule->enabled)
        return false;
    if (m_RotationModule->enabled && !m_RotationModule->curve.IsPolynomialSupported())
        return false;
    if (m_VelocityModule->enabled && !(m_VelocityModule->x.IsPolynomialSupported() && m_VelocityModule->y.IsPolynomialSupported() &&
                                       m_VelocityModule->z.IsPolynomialSupported()))
        return false;
    // A force drawn anew in every step has no integral over the age, so it is refused even when
    // its curves are polynomials.
    if (m_ForceModule->enabled && (m_ForceModule->randomizePerFrame ||
                                   !(m_ForceModule->x.IsPolynomialSupported() && m_ForceModule->y.IsPolynomialSupported() &&
                                     m_ForceModule->z.IsPolynomialSupported())))
        return false;
    return true;
}

bool ParticleSystem::CanBeCulled() const
{
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->GetRenderMode() == kParticleRenderStretched)
        return false;
    // Checked afresh rather than from the flag stored after the last read: modules changed from
    // code since then (a script, the data builder) must not let a system with sub-emitters or
    // collision run in closed form.
    return !m_State.invalidateProcedural && CheckSupportsProcedural();
}

// Tells both sides of each collision about the other: first this system's game object, then the
// object that was hit.
void ParticleSystem::SendCollisionMessages()
{
    // The lists are swapped even when there is no game object to notify, so events do not pile up
    // in the list being filled.
    m_Particles.SwapCollisionEventLists();
    GameObject* own = GetGameObjectPtr();
    if (own == nullptr)
        return;
    // Copied: a script answering the message may reach this system's buffers.
    const dynamic_array<ParticleCollisionEvent>& filled = m_Particles.GetFilledCollisionEvents();
    // One key is kept for each run of equal ids, so several hits on one collider in a row give one
    // message. Ids 7, 7, 9 give the keys 7, 9, but 7, 9, 7 would give three.
    std::vector<int32_t> keys;
    for (size_t i = 0; i < filled.size(); ++i)
        if (i == 0 || filled[i].rigidbodyOrColliderInstanceID != filled[i - 1].rigidbodyOrColliderInstanceID)
            keys.push_back(filled[i].rigidbodyOrColliderInstanceID);
    const int ownID = own->GetInstanceID();
    for (int32_t key : keys)
    {
        // The id is resolved just before use, because an earlier message may have destroyed the
        // object.
        Object* object = Object::IDToPointer(key);
        Component* component = object != nullptr && IsDerivedFrom(object->GetClassID(), Component::kClassID) ? static_cast<Component*>(object) : nullptr;
        GameObject* other = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (other == nullptr)
            continue;
        MessageData toOwn;
        toOwn.SetPointer(other, GameObject::kClassID);
        own->SendBuiltinMessage(kParticleCollisionEvent, toOwn);
        // The system's game object may have gone in a script's answer.
        GameObject* ownAgain = static_cast<GameObject*>(Object::IDToPointer(ownID));
        if (ownAgain == nullptr)
            return;
        MessageData toOther;
        toOther.SetPointer(ownAgain, GameObject::kClassID);
        other->SendBuiltinMessage(kParticleCollisionEvent, toOther);
    }
}

// Notes an emission for the closed form instead of starting particles. UpdateProcedural later
// rebuilds the particles from these records.
void ParticleSystem::RecordEmission(float t, float dt, int continuous, int amount)
{
    if (amount <= 0)
        return;
    long long sum = 0;
    for (const ProceduralEmissionRecord& record : m_State.emissionRecords)
        sum += record.count;
    // With a maximum of 100, 90 already recorded and an amount of 20, the new record gets 10. The
    // sum uses the recorded counts, so particles that died still count while their record exists.
    const long long newTotal = std::min<long long>(std::max(0, m_InitialModule.maxNumParticles), sum + amount);
    if (newTotal <= sum)
        return;
    ProceduralEmissionRecord record;
    record.t = t;
    record.age = 0.0f;
    record.carry = m_State.emissionState.carry;
    // Scaled by dt, the spacing becomes a time in seconds that can be added to an age.
    record.spacing = m_State.emissionState.spacing * dt;
    record.count = static_cast<int>(newTotal - sum);
    record.continuous = continuous;
    // The record's particles draw from a generator of their own, so that every regeneration
    // gives the same particles.
    record.seed = m_InitialModule.random.Get();
    m_State.emissionRecords.push_back(record);
}

// Throws the buffer away and rebuilds each particle from the emission records at its present age.
// Records whose particles have all died are removed on the way.
void ParticleSystem::UpdateProcedural(ParticleBuffer& ps)
{
    ps.SetCount(0);
    const Vector3f gravity = m_InitialModule.GetGravity(m_Settings, m_State);
    // Both generators are reseeded for each record below and put back at the end, so a rebuild
    // does not disturb the random sequence of normal emission.
    const Rand savedInitial = m_InitialModule.random;
    const Rand savedShape = m_ShapeModule.GetRandom();
    const Matrix4x4f matrix = Matrix4x4f::identity(); // procedural systems simulate in local space
    std::vector<ProceduralEmissionRecord>& records = m_State.emissionRecords;
    for (size_t r = 0; r < records.size();)
    {
        const ProceduralEmissionRecord record = records[r];
        const size_t first = ps.GetCount();
        ps.SetCount(first + static_cast<size_t>(record.count));
        m_InitialModule.random.SetSeed(record.seed);
        // The shape's seed is derived from the record's but differs from it, so the two generators
        // do not run through the same values.
        m_ShapeModule.GetRandom().SetSeed(record.seed ^ 0x5DEECE66u);
        m_InitialModule.Start(m_Settings, ps, matrix, first, record.t);
        if (m_ShapeModule.GetEnabled())
            m_ShapeModule.Start(m_State, ps, matrix, first);
        const float tn = record.t / m_Settings.lengthInSec;
        size_t count = ps.GetCount();
        int k = 0;
        for (size_t i = first; i < count; ++k)
        {
            // Continuous particles were born at even distances in time. With age 1, carry 0.25 and
            // spacing 0.1, the first three ages are 1.025, 1.125 and 1.225. Particles past the
            // continuous count take the record's age as it is.
            const float age = k < record.continuous ? record.age + (static_cast<float>(k) + record.carry) * record.spacing : record.age;
            ps.lifetime[i] -= age;
            // Written as a negation so that a lifetime that is not a number also kills the
            // particle. The index stays where it is, and k still moves on.
            if (!(ps.lifetime[i] >= 0.0f))
            {
                ps.Kill(i, count - 1);
                --count;
                continue;
            }
            const float speed = m_InitialModule.startSpeed.Evaluate(tn, RandomFromSeed(ps.randomSeed[i], kStartSpeedRandomOffset));
            // Up to here velocity holds the start direction; the speed must be applied before the
            // motion below uses it.
            ps.velocity[i] = ps.velocity[i] * speed;
            // Motion under constant gravity: with gravity -10 and age 2, the particle has fallen
            // 20 and gained a speed of -20.
            ps.position[i] += ps.velocity[i] * age + gravity * (age * age * 0.5f);
            ps.velocity[i] += gravity * age;
            ++i;
        }
        ps.SetCount(count);
        if (count == first)
        {
            // Every particle of the record is dead: the last record takes its slot.
            records[r] = records.back();
            records.pop_back();
            continue;
        }
        ++r;
    }
    m_InitialModule.random = savedInitial;
    m_ShapeModule.GetRandom() = savedShape;
    // The modules run last because they read the lifetimes reduced above and add to the positions
    // and velocities already set.
    if (m_RotationModule->GetEnabled())
        m_RotationModule->UpdateProcedural(m_State, ps);
    if (m_VelocityModule->GetEnabled())
        m_VelocityModule->UpdateProcedural(m_Settings, m_State, ps);
    if (m_ForceModule->GetEnabled())
        m_ForceModule->UpdateProcedural(m_Settings, m_State, ps);
}
