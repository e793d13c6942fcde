/*
 * Checks three things: that an object's stored state survives a trip through a byte buffer, that
 * it can be copied from one live object onto another, and that the instance ids an object reaches
 * through strong references are gathered. A test makes its assets through the fixture, which
 * records their ids for teardown, fills in fields and then calls the free functions under test.
 * Console output is captured around those calls, so a test can require either silence or a certain
 * error. Game objects are not recorded by the fixture, so each test that creates one also destroys
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/Loading/Tests/UnusedAssetsTestSupport.h"

namespace
{
class ObjectMemoryCopyTest : public UnusedAssetsTest
{
protected:
    void TearDown() override
    {
        // The assets go before the base class tears down, in the order they were made.
        for (int id : m_Made)
            Object::DestroyByInstanceID(id);
        UnusedAssetsTest::TearDown();
    }

    // Objects that come from here belong to the fixture and must not be destroyed by the test. One
    // that a test wants to destroy itself is made with NewAsset directly, which leaves it out of
    // m_Made.
    template <class T>
    T* Asset(int32_t value = 0)
    {
        T* asset = NewAsset<T>(value);
        m_Made.push_back(asset->GetInstanceID());
        return asset;
    }

    std::vector<int> m_Made;
};

// Measures by really writing the object, so the result depends on how much its arrays hold at the
// time of the call.
size_t StoredSize(UnusedTestAsset& asset)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(asset, buffer, kTransferMemoryCopy);
    return buffer.size();
}

// Stored sizes on either side of the 256-byte blocks: a stream that ends exactly on a block
// boundary and one whose last block is short must both come back whole.
TEST_F(ObjectMemoryCopyTest, RoundTripThroughBufferKeepsEveryFieldAtBlockBoundaries)
{
    UnusedTestAsset* referenced = Asset<UnusedTestAsset>();
    UnusedTestAsset* source = Asset<UnusedTestAsset>(-77);
    // One reference names a live object and the other an id that belongs to nothing, so a copy
    // that resolved references on the way would lose the second.
    source->m_Strong = {PPtr<Object>(referenced), PPtr<Object>(-1234)};
    source->m_Weak = PPtr<Object>(referenced);
    // Taken while m_Bytes is still empty, so that total - baseSize below is exactly the number of
    // bytes to add. This needs baseSize to be no more than 256, or the unsigned subtraction would
    // wrap.
    const size_t baseSize = StoredSize(*source);
    // The fixed totals are multiples of 4 as well, so the added byte count is one too and any
    // padding to 4 bytes adds nothing to the size.
    ASSERT_EQ(baseSize % 4, 0u);

    // The first total leaves m_Bytes empty. 256 and 512 fill whole blocks, while 300 = 256 + 44
    // and 1028 = 4 * 256 + 4 end in a short one.
    for (size_t total : {baseSize, size_t(256), size_t(512), size_t(300), size_t(1028)})
    {
        SCOPED_TRACE(total);
        source->m_Bytes.resize(total - baseSize);
        // Since 7 is odd, the pattern runs through 256 different values before it repeats, so a
        // byte that is lost or shifted shows up in the comparison.
        for (size_t i = 0; i < source->m_Bytes.size(); ++i)
            source->m_Bytes[i] = static_cast<uint8_t>(i * 7 + 1);

        // A buffer with old content is emptied first, not appended to.
        dynamic_array<uint8_t> buffer(500, uint8_t(0xEE), kMemTempAlloc);
        CapturedReports reports;
        WriteObjectToBuffer(*source, buffer, kTransferMemoryCopy);
        ASSERT_EQ(buffer.size(), total);

        UnusedTestAsset* copy = Asset<UnusedTestAsset>();
        ReadObjectFromBuffer(*copy, buffer, kTransferMemoryCopy);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        EXPECT_EQ(copy->m_Value, -77);
        EXPECT_EQ(copy->m_Bytes, source->m_Bytes);
        // Memory copies keep references as instance ids, even ones that name nothing.
        EXPECT_EQ(copy->m_Strong, source->m_Strong);
        EXPECT_EQ(copy->m_Weak.GetInstanceID(), referenced->GetInstanceID());
        EXPECT_TRUE(copy->m_AwakeModes.empty()) << "a plain read wakes nothing";
    }
}

TEST_F(ObjectMemoryCopyTest, ObjectWithoutFieldsWritesAnEmptyBuffer)
{
    auto* manager = MakeObject<TestTimeManager>();
    dynamic_array<uint8_t> buffer(8, uint8_t(1), kMemTempAlloc);
    CapturedReports reports;
    WriteObjectToBuffer(*manager, buffer, 0);
    EXPECT_EQ(buffer.size(), 0u);
    // The capacity is checked as well as the size: the 8 bytes the buffer came with are released,
    // not just marked unused.
    EXPECT_EQ(buffer.capacity(), 0u);
    ReadObjectFromBuffer(*manager, buffer, 0);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(ObjectMemoryCopyTest, ReadingAShortBufferIsReportedAndReadsZerosForTheRest)
{
    UnusedTestAsset* source = Asset<UnusedTestAsset>(5);
    source->m_Bytes.assign(40, 9);
    dynamic_array<uint8_t> full(kMemTempAlloc);
    WriteObjectToBuffer(*source, full, 0);

    // The cuts 0 and 2 end before the first 4-byte value is complete; half the size and one byte
    // less than all of it both end after that value.
    for (size_t cut : {size_t(0), size_t(2), full.size() / 2, full.size() - 1})
    {
        SCOPED_TRACE(cut);
        dynamic_array<uint8_t> shortBuffer(kMemTempAlloc);
        shortBuffer.assign(full.begin(), full.begin() + cut);
        // Starts at 123, so that a 0 afterwards must come from the read and not from a field that
        // was left alone.
        UnusedTestAsset* copy = Asset<UnusedTestAsset>(123);
        CapturedReports reports;
        ReadObjectFromBuffer(*copy, shortBuffer, 0);
        EXPECT_TRUE(reports.Contains("Error while reading serialized data.")) << reports.Text();
        // With a cut of 2, a little-endian buffer still holds the bytes 05 00, yet 0 is expected
        // and not 5: a value that does not fit is zeroed as a whole.
        if (cut < 4)
            EXPECT_EQ(copy->m_Value, 0) << "missing bytes read as zeros";
        else
            EXPECT_EQ(copy->m_Value, 5);
    }
}

TEST_F(ObjectMemoryCopyTest, CopyBetweenDifferentClassesIsRefusedAndLeavesTheDestination)
{
    UnusedTestAsset* source = Asset<UnusedTestAsset>(1);
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Holder", {UnusedTestHolder::kClassID});
    auto* holder = static_cast<UnusedTestHolder*>(gameObject->GetComponentExactClassID(UnusedTestHolder::kClassID));
    // Gives the destination some state of its own, so that a refused copy can be told from one
    // that emptied it.
    holder->m_Refs = {PPtr<Object>(source)};

    CapturedReports reports;
    // Two different source classes are tried on the same holder, a plain asset and then the
    // transform of its own game object.
    CopySerializedState(source, holder);
    CopySerializedState(holder->GetGameObjectPtr()->GetTransformPtr(), holder);
    EXPECT_EQ(reports.Text().find("Source and Destination Types do not match") != std::string::npos, true) << reports.Text();
    ASSERT_EQ(holder->m_Refs.size(), 1u);
    EXPECT_EQ(holder->m_Refs[0].GetInstanceID(), source->GetInstanceID());
    DestroyObjectChecked(gameObject);
}

TEST_F(ObjectMemoryCopyTest, CopyOfAnAssetCopiesItsStateAndWakesWithModeFour)
{
    UnusedTestAsset* other = Asset<UnusedTestAsset>();
    UnusedTestAsset* source = Asset<UnusedTestAsset>(42);
    source->m_Bytes = {1, 2, 3};
    source->m_Strong = {PPtr<Object>(other)};
    UnusedTestAsset* destination = Asset<UnusedTestAsset>(7);

    CapturedReports reports;
    CopySerializedState(source, destination);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_EQ(destination->m_Value, 42);
    EXPECT_EQ(destination->m_Bytes, source->m_Bytes);
    EXPECT_EQ(destination->m_Strong, source->m_Strong);
    // The list must hold this mode exactly once, so a second wake would fail here just as a wrong
    // mode would.
    EXPECT_EQ(destination->m_AwakeModes, std::vector<int>{kAwakeClonedOrAddedFromCode});
    EXPECT_TRUE(source->m_AwakeModes.empty());
}

TEST_F(ObjectMemoryCopyTest, ScriptComponentsCopyOnlyBetweenEqualLayoutsAndKeepTheirGameObjects)
{
    GameObject* first = CreateGameObjectWithComponentIDs("First", {UnusedTestScript::kClassID});
    GameObject* second = CreateGameObjectWithComponentIDs("Second", {UnusedTestScript::kClassID});
    auto* source = static_cast<UnusedTestScript*>(first->GetComponentExactClassID(UnusedTestScript::kClassID));
    auto* destination = static_cast<UnusedTestScript*>(second->GetComponentExactClassID(UnusedTestScript::kClassID));
    source->SetLayout({"speed", "count"});
    source->m_Values = {11, 12};
    destination->m_AwakeModes.clear();

    struct Case
    {
        std::vector<std::string> destinationLayout;
        bool copies;
    };
    // In turn: a field missing, the same count with another name, the same names in another order,
    // and an exact match. The match comes last, so the checks after the loop look at a destination
    // that has really been copied to.
    const Case cases[] = {
        {{"speed"}, false},
        {{"speed", "total"}, false},
        {{"count", "speed"}, false},
        {{"speed", "count"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.destinationLayout.size());
        destination->SetLayout(c.destinationLayout);
        // Cleared for each case, so that the list holds only wakes caused by the copy that
        // follows.
        destination->m_AwakeModes.clear();
        CapturedReports reports;
        CopySerializedState(source, destination);
        if (c.copies)
        {
            EXPECT_TRUE(reports.Empty()) << reports.Text();
            EXPECT_EQ(destination->m_Values, source->m_Values);
            EXPECT_EQ(destination->m_AwakeModes, std::vector<int>{kAwakeClonedOrAddedFromCode});
        }
        else
        {
            EXPECT_TRUE(reports.Contains("Source and Destination Types do not match")) << reports.Text();
            // Setting the layout leaves one zero for each field, so {"speed"} must still read {0}:
            // neither 11 nor 12 got across.
            EXPECT_EQ(destination->m_Values, std::vector<int32_t>(c.destinationLayout.size(), 0));
            EXPECT_TRUE(destination->m_AwakeModes.empty());
        }
    }
    // The memory copy leaves out the game-object link: each component stays where it was.
    EXPECT_EQ(destination->GetGameObjectPtr(), second);
    EXPECT_EQ(second->GetComponentIndex(destination), 1);
    DestroyObjectChecked(first);
    DestroyObjectChecked(second);
}

TEST_F(ObjectMemoryCopyTest, NullArgumentsAreReported)
{
    UnusedTestAsset* asset = Asset<UnusedTestAsset>(3);
    CapturedReports reports;
    CopySerializedState(nullptr, asset);
    CopySerializedState(asset, nullptr);
    InstanceIDSet ids;
    CollectStrongReferences(nullptr, ids);
    EXPECT_TRUE(ids.empty());
    // Three calls with a null argument give three console lines, one each.
    EXPECT_EQ(reports.Console().size(), 3u) << reports.Text();
    EXPECT_EQ(asset->m_Value, 3);
}

// A -> B -> C -> A through strong references, A -> D through a weak one, B -> a destroyed id.
TEST_F(ObjectMemoryCopyTest, StrongReferencesAreCollectedOnceThroughCyclesAndWeakOnesAreNot)
{
    UnusedTestAsset* a = Asset<UnusedTestAsset>();
    UnusedTestAsset* b = Asset<UnusedTestAsset>();
    UnusedTestAsset* c = Asset<UnusedTestAsset>();
    UnusedTestAsset* d = Asset<UnusedTestAsset>();
    // Made without the fixture's helper, because it is destroyed here and its id must not be left
    // for teardown.
    UnusedTestAsset* gone = NewAsset<UnusedTestAsset>();
    // The id is read first, as the pointer is no longer valid after the destroy.
    const int goneID = gone->GetInstanceID();
    Object::DestroySingleObject(gone);

    a->m_Strong = {PPtr<Object>(b)};
    a->m_Weak = PPtr<Object>(d);
    // The dead id stands between two references to the same object, so the walk has to get past it
    // and also meet a duplicate.
    b->m_Strong = {PPtr<Object>(c), PPtr<Object>(goneID), PPtr<Object>(c)};
    c->m_Strong = {PPtr<Object>(a)};

    InstanceIDSet ids;
    CollectStrongReferences(a, ids);
    // The starting object is part of its own result; the dead id and the weakly held object are
    // not.
    EXPECT_EQ(ids, (InstanceIDSet{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}));

    // The set is added to, not replaced; an object already in it is not walked again.
    InstanceIDSet more{d->GetInstanceID()};
    CollectStrongReferences(d, more);
    EXPECT_EQ(more, InstanceIDSet{d->GetInstanceID()});
}

TEST_F(ObjectMemoryCopyTest, CollectingAGameObjectTakesItsComponentsAndWhatTheyHoldStrongly)
{
    UnusedTestAsset* held = Asset<UnusedTestAsset>();
    UnusedTestAsset* weak = Asset<UnusedTestAsset>();
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Root", {UnusedTestHolder::kClassID});
    auto* holder = static_cast<UnusedTestHolder*>(gameObject->GetComponentExactClassID(UnusedTestHolder::kClassID));
    holder->m_Refs = {PPtr<Object>(held)};
    holder->m_Other = PPtr<Object>(weak);

    InstanceIDSet ids;
    // The walk starts at the component, not at the game object: it goes up to the owner, from
    // there to the transform, and to the asset in m_Refs, but not to the one in m_Other.
    CollectStrongReferences(holder, ids);
    EXPECT_EQ(ids, (InstanceIDSet{holder->GetInstanceID(), gameObject->GetInstanceID(),
                                  gameObject->GetTransformPtr()->GetInstanceID(), held->GetInstanceID()}));
    DestroyObjectChecked(gameObject);
}
} // namespace
