// The particle buffer's arrays: removal, optional arrays, copies and the external block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Particles/ParticleBuffer.h"

namespace
{
// Particle i has position (i, 0, 0), size i and seed 100 + i.
void Fill(ParticleBuffer& buffer, size_t count)
{
    // The count is set first because the loop writes by index and each array must already have its
    // elements. Optional arrays get no values here; a test that needs some writes them after Fill.
    buffer.SetCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i);
        buffer.position[i] = Vector3f(f, 0, 0);
        buffer.velocity[i] = Vector3f(0, f, 0);
        buffer.animatedVelocity[i] = Vector3f(0, 0, f);
        buffer.rotation[i] = f;
        buffer.size[i] = f;
        buffer.color[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
        buffer.randomSeed[i] = 100 + uint32_t(i);
        buffer.lifetime[i] = f;
        // Twice the lifetime, so a mix-up of the two arrays shows: particle 3 has lifetime 3 and
        // start lifetime 6.
        buffer.startLifetime[i] = 2 * f;
    }
}
} // namespace

TEST(ParticleBufferTest, KillCopiesTheLastParticleOverTheDeadOne)
{
    ParticleBuffer buffer;
    // Added before Fill, so that SetCount(4) sizes this array as well and index 3 can be written.
    buffer.AddAngularVelocity();
    Fill(buffer, 4);
    buffer.angularVelocity[3] = 9.0f;
    // Kill takes the dead index and the last index and leaves the count alone, so the caller
    // shrinks the buffer afterwards. Slot 1 held seed 101 and now holds particle 3: seed 103,
    // start lifetime 2 x 3 = 6.
    buffer.Kill(1, 3);
    buffer.SetCount(3);
    EXPECT_EQ(buffer.randomSeed[1], 103u);
    EXPECT_EQ(buffer.position[1].x, 3.0f);
    EXPECT_EQ(buffer.angularVelocity[1], 9.0f);
    EXPECT_EQ(buffer.startLifetime[1], 6.0f);
    // Killing the last one leaves the others as they were.
    buffer.Kill(2, 2);
    buffer.SetCount(2);
    EXPECT_EQ(buffer.randomSeed[0], 100u);
    EXPECT_EQ(buffer.randomSeed[1], 103u);
}

TEST(ParticleBufferTest, OptionalArraysAreAddedFilledAndNeverRemoved)
{
    ParticleBuffer buffer;
    Fill(buffer, 3);
    // Added with three particles already present, so the new array has to be brought to their
    // count and filled with the default axis.
    buffer.AddAxisOfRotation();
    EXPECT_EQ(buffer.axisOfRotation[2], Vector3f(0, 1, 0));
    buffer.SetNumEmitAccumulators(2);
    buffer.emitAccumulator[1][0] = 0.5f;
    // Lowering the number changes only what is reported as used; the second array keeps its three
    // elements.
    buffer.SetNumEmitAccumulators(1);
    EXPECT_EQ(buffer.GetNumEmitAccumulators(), 1);
    EXPECT_EQ(buffer.emitAccumulator[1].size(), 3u);
    EXPECT_EQ(buffer.emitAccumulator[0][2], 0.0f);
    buffer.SetCount(5);
    EXPECT_EQ(buffer.axisOfRotation.size(), 5u);
    EXPECT_EQ(buffer.emitAccumulator[0].size(), 5u);
}

TEST(ParticleBufferTest, SwapAndCopyRangeMoveWholeParticles)
{
    ParticleBuffer a, b;
    Fill(a, 3);
    Fill(b, 2);
    a.Swap(0, 2);
    EXPECT_EQ(a.randomSeed[0], 102u);
    EXPECT_EQ(a.velocity[0].y, 2.0f);
    EXPECT_EQ(a.randomSeed[2], 100u);
    // CopyRange writes into existing slots, so the room for b's two particles is made first. They
    // land in slots 3 and 4 with seeds 100 and 101.
    a.SetCount(5);
    a.CopyRange(b, 3, false, false);
    EXPECT_EQ(a.randomSeed[3], 100u);
    EXPECT_EQ(a.randomSeed[4], 101u);
    EXPECT_EQ(a.lifetime[4], 1.0f);
}

TEST(ParticleBufferTest, AnExternalBlockHoldsEveryArrayAligned)
{
    ParticleBuffer source;
    source.AddAngularVelocity();
    source.AddAxisOfRotation();
    source.SetNumEmitAccumulators(2);
    Fill(source, 7);
    source.axisOfRotation[6] = Vector3f(0, 0, 1);
    // The array starts are checked as absolute addresses, so the block itself must begin on a
    // 16-byte boundary. The 192 bytes beyond the particle data leave room for rounding starts up.
    alignas(16) static uint8_t block[7 * ParticleBuffer::kBytesPerParticle + 16 * 12];
    ParticleBuffer view;
    // The flags are set before AssignExternal, which lays out the arrays they ask for; they match
    // the source's so that CopyRange finds a place for each optional array.
    view.usesAngularVelocity = true;
    view.usesAxisOfRotation = true;
    view.numEmitAccumulators = 2;
    view.AssignExternal(block, 7);
    EXPECT_EQ(view.GetCount(), 7u);
    for (const void* p : {(const void*)view.velocity.data(), (const void*)view.size.data(), (const void*)view.emitAccumulator[1].data()})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(view.emitAccumulator[1].data() + 7);
    EXPECT_LE(end, block + sizeof(block));
    view.CopyRange(source, 0, true, true);
    EXPECT_EQ(view.randomSeed[6], 106u);
    EXPECT_EQ(view.axisOfRotation[6], Vector3f(0, 0, 1));
}

TEST(ParticleBufferTest, ScriptRecordsLeaveTheAngularVelocityOfSystemsWithoutIt)
{
    ParticleBuffer buffer;
    buffer.AddAxisOfRotation();
    buffer.SetNumEmitAccumulators(2);
    Fill(buffer, 2);
    ScriptParticle records[2];
    // A marker value: the buffer has no angular velocity array, so the copy must leave this field
    // as the caller set it.
    records[0].angularVelocity = records[1].angularVelocity = -7.0f;
    buffer.CopyToScriptParticles(records, 2);
    EXPECT_EQ(records[1].angularVelocity, -7.0f);
    EXPECT_EQ(records[1].randomSeed, 101u);
    EXPECT_EQ(records[1].startLifetime, 2.0f);
}

TEST(ParticleBufferTest, CollisionEventsAreSortedByTheirKeyAndSwapped)
{
    ParticleBuffer buffer;
    buffer.SetUsesCollisionEvents(true);
    // Key 2 comes twice to show that sorting keeps both events and puts them side by side.
    for (int key : {5, 2, 9, 2})
    {
        ParticleCollisionEvent event;
        event.rigidbodyOrColliderInstanceID = key;
        buffer.AddCollisionEvent(event);
    }
    // Sorting comes before the swap, while the new events are still in the current list. The swap
    // then makes that list the filled one and leaves the current one empty.
    buffer.SortCollisionEvents();
    buffer.SwapCollisionEventLists();
    std::vector<int> keys;
    for (const ParticleCollisionEvent& event : buffer.GetFilledCollisionEvents())
        keys.push_back(event.rigidbodyOrColliderInstanceID);
    EXPECT_EQ(keys, (std::vector<int> {2, 2, 5, 9}));
    EXPECT_TRUE(buffer.GetCurrentCollisionEvents().empty());
}
