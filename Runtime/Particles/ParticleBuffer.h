#pragma once
// ParticleBuffer: the live particles of one particle system as a structure of arrays, index i
// being one particle in every array. Optional arrays (axis of rotation, angular velocity, up to two
// emit accumulators) exist only for systems whose modules need them and, once made, live as long
// as the buffer. Removal copies the last particle over the dead one (Kill), so the order of
// particles changes whenever one dies.
//
// The buffer also keeps its particles' collision events in two lists, one being filled while the
// other is read for the collision messages.
//
// One thread at a time: the system's update job, or the main thread after the jobs were synced.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

struct ParticleCollisionEvent
{
    Vector3f position;
    Vector3f normal;
    Vector3f velocity;
    int32_t otherInstanceID = 0;
    // The key: the lists are sorted by it and the messages go to the object it names.
    int32_t rigidbodyOrColliderInstanceID = 0;
};

// A particle's age as a fraction of its start lifetime; 0 for a start lifetime of 0 or less (which
// would otherwise give every module and the bounds a NaN age).
inline float NormalizedParticleAge(float startLifetime, float lifetime)
{
    return startLifetime > 0.0f ? (startLifetime - lifetime) / startLifetime : 0.0f;
}

// The script record of one particle (84 bytes, packed in the buffer's array order).
struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float angularVelocity;
    float size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float lifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ScriptParticle) == 84, "the script particle record is 84 bytes");

class ParticleBuffer
{
public:
    static constexpr int kMaxEmitAccumulators = 2;
    // Bytes per particle with every optional array present.
    static constexpr size_t kBytesPerParticle = 84;

    ParticleBuffer();
    ParticleBuffer(const ParticleBuffer&) = delete;
    ParticleBuffer& operator=(const ParticleBuffer&) = delete;

    size_t GetCount() const { return position.size(); }
    // Resizes every present array; new elements are left for the caller to fill.
    void SetCount(size_t count);
    void AddAxisOfRotation();
    void AddAngularVelocity();
    // Adds zero-filled accumulator arrays up to count (at most 2); never removes any.
    void SetNumEmitAccumulators(int count);
    int GetNumEmitAccumulators() const { return numEmitAccumulators; }
    void SetUsesCollisionEvents(bool on);
    bool GetUsesCollisionEvents() const { return usesCollisionEvents; }

    // Copies particle last over particle i (the caller changes the count).
    void Kill(size_t i, size_t last);
    void Swap(size_t i, size_t j);
    // Copies every particle of source from index at (this buffer must be large enough).
    void CopyRange(const ParticleBuffer& source, size_t at, bool withAxis, bool withAccumulators);
    // Points every present array at consecutive slices of block (room for count particles at
    // kBytesPerParticle each, 16-byte aligned); the block stays the caller's.
    void AssignExternal(void* block, size_t count);
    // Particles 0..count-1 as script records; the axis array and two accumulators must exist.
    void CopyToScriptParticles(ScriptParticle* records, size_t count) const;
    // Makes the buffer hold exactly the count records (the optional arrays that exist take their
    // fields; the others are dropped).
    void CopyFromScriptParticles(const ScriptParticle* records, size_t count);

    // Collision events: add to the list being filled; swap makes the other current and empties it;
    // sort orders the list being filled by its key.
    void AddCollisionEvent(const ParticleCollisionEvent& event);
    void SwapCollisionEventLists();
    void SortCollisionEvents();
    const dynamic_array<ParticleCollisionEvent>& GetFilledCollisionEvents() const { return collisionEvents[1 - currentEventList]; }
    const dynamic_array<ParticleCollisionEvent>& GetCurrentCollisionEvents() const { return collisionEvents[currentEventList]; }

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> angularVelocity;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> lifetime;
    dynamic_array<float> startLifetime;
    dynamic_array<float> emitAccumulator[kMaxEmitAccumulators];

    bool usesAxisOfRotation = false;
    bool usesAngularVelocity = false;
    bool usesCollisionEvents = false;
    int numEmitAccumulators = 0;

private:
    dynamic_array<ParticleCollisionEvent> collisionEvents[2];
    int currentEventList = 0;
};
