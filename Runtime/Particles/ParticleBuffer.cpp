/*
 * Keeps the parallel particle arrays in step: each operation that resizes, moves, copies or maps
 * particles goes through the arrays one by one, and takes the optional ones only when their flag
 * or count says they are in use. The position array defines the particle count, so an array left
 * at another size would break the indexing. Resizing leaves new elements unset, so callers write
 * them afterwards. A new per-particle array has to be added to each of these operations as well as
 * to the script record copies. The collision event lists are separate from the arrays and are
 * swapped by index.
 */
#include "Runtime/Particles/ParticleBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
template <class T>
void ResizeArray(dynamic_array<T>& array, size_t count)
{
    array.resize_uninitialized(count);
}

// Copies the elements as raw bytes to index at; the target must already be large enough, as
// nothing here grows or checks it.
template <class T>
void CopyArray(dynamic_array<T>& to, const dynamic_array<T>& from, size_t at)
{
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!from.empty())
        std::memcpy(to.data() + at, from.data(), from.size() * sizeof(T));
}

// Takes count elements of T from the block cursor (keeping 16-byte alignment between slices).
template <class T>
void TakeSlice(dynamic_array<T>& array, uint8_t*& cursor, size_t count)
{
    T* first = reinterpret_cast<T*>(cursor);
    // The array now uses the block's memory directly, so the block must outlive that use.
    array.assign_external(first, first + count);
    // Rounds the slice up to a multiple of 16: three vectors of 12 bytes take 36 bytes and move
    // the cursor by 48.
    cursor += (count * sizeof(T) + 15) & ~size_t(15);
}
} // namespace

ParticleBuffer::ParticleBuffer() = default;

void ParticleBuffer::SetCount(size_t count)
{
    // GetCount reports the new count from here on, before the other arrays have followed.
    ResizeArray(position, count);
    ResizeArray(velocity, count);
    ResizeArray(animatedVelocity, count);
    if (usesAxisOfRotation)
        ResizeArray(axisOfRotation, count);
    ResizeArray(rotation, count);
    if (usesAngularVelocity)
        ResizeArray(angularVelocity, count);
    ResizeArray(size, count);
    ResizeArray(color, count);
    ResizeArray(randomSeed, count);
    ResizeArray(lifetime, count);
    ResizeArray(startLifetime, count);
    for (int i = 0; i < numEmitAccumulators; ++i)
        ResizeArray(emitAccumulator[i], count);
}

void ParticleBuffer::AddAxisOfRotation()
{
    usesAxisOfRotation = true;
    // Particles that already exist get the up axis, the same default that the copies below use
    // when a source has no axis array.
    axisOfRotation.resize_initialized(GetCount(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleBuffer::AddAngularVelocity()
{
    usesAngularVelocity = true;
    angularVelocity.resize_initialized(GetCount(), 0.0f);
}

void ParticleBuffer::SetNumEmitAccumulators(int count)
{
    // A request of 3 becomes 2 and a negative one becomes 0, so the loops over numEmitAccumulators
    // stay within the fixed array.
    count = std::clamp(count, 0, kMaxEmitAccumulators);
    // An array that already has the right size keeps its values; one of another size is brought to
    // the particle count.
    for (int i = 0; i < count; ++i)
        if (emitAccumulator[i].size() != GetCount())
            emitAccumulator[i].resize_initialized(GetCount(), 0.0f);
    // The count follows the request; arrays beyond it stay allocated.
    numEmitAccumulators = count;
}

void ParticleBuffer::SetUsesCollisionEvents(bool on)
{
    if (on == usesCollisionEvents)
        return;
    usesCollisionEvents = on;
    // Switching off empties both lists, so no old events are left to read when it is switched on
    // again.
    if (!on)
        for (auto& list : collisionEvents)
            list.clear();
}

// Works for i == last too, where each element is copied onto itself. To remove several particles,
// the caller has to lower its own last index after each call, as the arrays keep their size here.
void ParticleBuffer::Kill(size_t i, size_t last)
{
    position[i] = position[last];
    velocity[i] = velocity[last];
    animatedVelocity[i] = animatedVelocity[last];
    if (usesAxisOfRotation)
        axisOfRotation[i] = axisOfRotation[last];
    rotation[i] = rotation[last];
    if (usesAngularVelocity)
        angularVelocity[i] = angularVelocity[last];
    size[i] = size[last];
    color[i] = color[last];
    randomSeed[i] = randomSeed[last];
    lifetime[i] = lifetime[last];
    startLifetime[i] = startLifetime[last];
    for (int a = 0; a < numEmitAccumulators; ++a)
        emitAccumulator[a][i] = emitAccumulator[a][last];
}

void ParticleBuffer::Swap(size_t i, size_t j)
{
    std::swap(position[i], position[j]);
    std::swap(velocity[i], velocity[j]);
    std::swap(animatedVelocity[i], animatedVelocity[j]);
    if (usesAxisOfRotation)
        std::swap(axisOfRotation[i], axisOfRotation[j]);
    std::swap(rotation[i], rotation[j]);
    if (usesAngularVelocity)
        std::swap(angularVelocity[i], angularVelocity[j]);
    std::swap(size[i], size[j]);
    std::swap(color[i], color[j]);
    std::swap(randomSeed[i], randomSeed[j]);
    std::swap(lifetime[i], lifetime[j]);
    std::swap(startLifetime[i], startLifetime[j]);
    for (int a = 0; a < numEmitAccumulators; ++a)
        std::swap(emitAccumulator[a][i], emitAccumulator[a][j]);
}

// The count must have been set to at least at + source.GetCount() before the call. With withAxis
// or withAccumulators false, those arrays keep what they held in the range, which after a resize
// is unset memory, so the caller has to fill it.
void ParticleBuffer::CopyRange(const ParticleBuffer& source, size_t at, bool withAxis, bool withAccumulators)
{
    CopyArray(position, source.position, at);
    CopyArray(velocity, source.velocity, at);
    CopyArray(animatedVelocity, source.animatedVelocity, at);
    if (withAxis && usesAxisOfRotation)
    {
        // The two systems may use different modules, so a source without the array supplies the
        // default instead of leaving the range unset.
        if (source.usesAxisOfRotation)
            CopyArray(axisOfRotation, source.axisOfRotation, at);
        else
            std::fill(axisOfRotation.begin() + at, axisOfRotation.begin() + at + source.GetCount(), Vector3f(0.0f, 1.0f, 0.0f));
    }
    CopyArray(rotation, source.rotation, at);
    if (usesAngularVelocity)
    {
        if (source.usesAngularVelocity)
            CopyArray(angularVelocity, source.angularVelocity, at);
        else
            std::fill(angularVelocity.begin() + at, angularVelocity.begin() + at + source.GetCount(), 0.0f);
    }
    CopyArray(size, source.size, at);
    CopyArray(color, source.color, at);
    CopyArray(randomSeed, source.randomSeed, at);
    CopyArray(lifetime, source.lifetime, at);
    CopyArray(startLifetime, source.startLifetime, at);
    // Accumulators are matched by index: with two here and one in the source, the first is copied
    // and the second is zeroed over the range.
    if (withAccumulators)
        for (int a = 0; a < numEmitAccumulators; ++a)
        {
            if (a < source.numEmitAccumulators)
                CopyArray(emitAccumulator[a], source.emitAccumulator[a], at);
            else
                std::fill(emitAccumulator[a].begin() + at, emitAccumulator[a].begin() + at + source.GetCount(), 0.0f);
        }
}

// The order of the slices is a layout of its own, with the axis and the accumulators after the
// start lifetime, unlike the order of the script record. Which slices exist depends on the flags,
// so two buffers see the same data in one block only if their flags, accumulator number and count
// agree.
void ParticleBuffer::AssignExternal(void* block, size_t count)
{
    uint8_t* cursor = static_cast<uint8_t*>(block);
    TakeSlice(position, cursor, count);
    TakeSlice(velocity, cursor, count);
    TakeSlice(animatedVelocity, cursor, count);
    TakeSlice(rotation, cursor, count);
    if (usesAngularVelocity)
        TakeSlice(angularVelocity, cursor, count);
    TakeSlice(size, cursor, count);
    TakeSlice(color, cursor, count);
    TakeSlice(randomSeed, cursor, count);
    TakeSlice(lifetime, cursor, count);
    TakeSlice(startLifetime, cursor, count);
    if (usesAxisOfRotation)
        TakeSlice(axisOfRotation, cursor, count);
    for (int a = 0; a < numEmitAccumulators; ++a)
        TakeSlice(emitAccumulator[a], cursor, count);
}

void ParticleBuffer::CopyToScriptParticles(ScriptParticle* records, size_t count) const
{
    // Records past the live particles are left untouched, so a request for 10 with 4 alive writes
    // the first 4.
    count = std::min(count, GetCount());
    for (size_t i = 0; i < count; ++i)
    {
        ScriptParticle& r = records[i];
        r.position = position[i];
        r.velocity = velocity[i];
        r.animatedVelocity = animatedVelocity[i];
        r.axisOfRotation = usesAxisOfRotation ? axisOfRotation[i] : Vector3f(0.0f, 1.0f, 0.0f);
        r.rotation = rotation[i];
        if (usesAngularVelocity)
            r.angularVelocity = angularVelocity[i];
        r.size = size[i];
        r.color = color[i];
        r.randomSeed = randomSeed[i];
        r.lifetime = lifetime[i];
        r.startLifetime = startLifetime[i];
        // Both accumulator fields are written in any case, with 0 for one that the buffer does not
        // have.
        for (int a = 0; a < kMaxEmitAccumulators; ++a)
            r.emitAccumulator[a] = a < numEmitAccumulators ? emitAccumulator[a][i] : 0.0f;
    }
}

void ParticleBuffer::CopyFromScriptParticles(const ScriptParticle* records, size_t count)
{
    // Sizes the arrays first, as the loop writes by index; earlier particles beyond count are gone
    // afterwards.
    SetCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptParticle& r = records[i];
        position[i] = r.position;
        velocity[i] = r.velocity;
        animatedVelocity[i] = r.animatedVelocity;
        if (usesAxisOfRotation)
            axisOfRotation[i] = r.axisOfRotation;
        rotation[i] = r.rotation;
        if (usesAngularVelocity)
            angularVelocity[i] = r.angularVelocity;
        size[i] = r.size;
        color[i] = r.color;
        randomSeed[i] = r.randomSeed;
        lifetime[i] = r.lifetime;
        startLifetime[i] = r.startLifetime;
        for (int a = 0; a < numEmitAccumulators; ++a)
            emitAccumulator[a][i] = r.emitAccumulator[a];
    }
}

void ParticleBuffer::AddCollisionEvent(const ParticleCollisionEvent& event) { collisionEvents[currentEventList].push_back(event); }

// Called between filling and reading: the list just filled becomes the one
// GetFilledCollisionEvents returns, and the one read before is emptied for new events.
void ParticleBuffer::SwapCollisionEventLists()
{
    // Flips between 0 and 1.
    currentEventList = 1 - currentEventList;
    collisionEvents[currentEventList].resize_uninitialized(0);
}

// Has to run before the swap, since it sorts the current list. Sorting puts the events of one
// object next to each other, so that a reader can take them as one run.
void ParticleBuffer::SortCollisionEvents()
{
    auto& list = collisionEvents[currentEventList];
    // std::sort is not stable, so events with the same key may end up in a different order than
    // they were added.
    std::sort(list.begin(), list.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
        return a.rigidbodyOrColliderInstanceID < b.rigidbodyOrColliderInstanceID;
    });
}
