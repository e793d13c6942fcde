/*
 * Drives TestBehaviour objects through enabling, activation, storing and destruction, and runs the
 * behaviour managers over them. Every hook and call appends a line to one process-wide log, and
 * TakeLog swaps that log out, so a comparison covers only what happened since the previous take.
 * That is why many tests call TakeLog once after their set-up: it drops the "add" lines before the
 * pass under test. Membership changes go through the AddToManager and RemoveFromManager hooks,
 * while a few tests link nodes directly and so log no hook.
 */
#include "Runtime/Player/Tests/BehaviourTestSupport.h"

#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

using Log = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// The enabled state

TEST_F(BehaviourTest, JoinsOnceWhenAddedToAnActiveGameObjectAndSetEnabledOnlyActsOnChanges)
{
    TestBehaviour* behaviour = Make("a");
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(TakeLog(), (Log {"a.add"}));

    // The behaviour is already enabled and joined after Make, so this must leave the log empty
    // rather than join a second time.
    behaviour->SetEnabled(true);
    EXPECT_EQ(TakeLog(), Log {}) << "enabling an enabled behaviour calls nothing";
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(TakeLog(), (Log {"a.remove"})) << "disabling a disabled behaviour calls nothing";
    behaviour->SetEnabled(true);
    EXPECT_EQ(TakeLog(), (Log {"a.add"}));
}

TEST_F(BehaviourTest, AnInactiveGameObjectHoldsTheBehaviourBackUntilItIsActivated)
{
    // The third argument deactivates the game object before the component is added, so no "a.add"
    // is logged at creation.
    TestBehaviour* behaviour = Make("a", 0, false);
    // The toggle changes only the enabled flag here. Membership needs both an enabled behaviour
    // and an active game object, so the two states are checked separately.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(TakeLog(), Log {}) << "neither hook while the game object is inactive";

    GameObject* gameObject = behaviour->GetGameObjectPtr();
    gameObject->SetActive(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    gameObject->SetActive(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // Deactivating an already removed (disabled) behaviour's game object calls nothing.
    gameObject->SetActive(true);
    // Disabling logs the second "a.remove", so the deactivation that follows finds nothing to take
    // out. The whole trace is activate, deactivate, activate, disable: add, remove, add, remove.
    behaviour->SetEnabled(false);
    gameObject->SetActive(false);
    EXPECT_EQ(TakeLog(), (Log {"a.add", "a.remove", "a.add", "a.remove"}));
}

TEST_F(BehaviourTest, ADetachedBehaviourIsNeverAddedAndDestructionRemovesAnAddedOne)
{
    auto* detached = static_cast<TestBehaviour*>(Object::Produce(kTestBehaviourClassID, 0, kMemBaseObject,
                                                                kCreationModeMainThread));
    // Neither the wake nor the toggle may join it, because a behaviour without a game object has
    // nothing that could be active.
    detached->AwakeAfterLoad(kAwakeMadeFromCode);
    detached->SetEnabled(false);
    detached->SetEnabled(true);
    EXPECT_FALSE(detached->IsAddedToManager());
    // Only game objects created by Make are tracked by the fixture. A behaviour produced by hand
    // has to be destroyed here, or the object count check in TearDown fails.
    Object::DestroySingleObject(detached);

    TestBehaviour* destroyed = Make("d");
    TestBehaviour* kept = Make("k");
    TakeLog();
    // This destroys the component alone; its game object stays until TearDown. The remove hook
    // logs the label, so it must run while the TestBehaviour part still exists.
    DestroyObjectChecked(destroyed);
    EXPECT_EQ(TakeLog(), (Log {"d.remove"}));
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"k.update"})) << "the destroyed behaviour left the list";
    EXPECT_EQ(GetBehaviourManager().GetMemberCount(), 1);
    (void)kept;
}

TEST_F(BehaviourTest, StoredFormIsTheEnabledByteAlignedAfterTheComponentPart)
{
    TestBehaviour* behaviour = Make("a");
    TypeTree tree;
    BuildTypeTree(*behaviour, tree, 0);
    const TypeTree* enabled = FindTypeTreeByPath(tree, "m_Enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->m_TypeName, "UInt8");
    EXPECT_EQ(enabled->m_ByteSize, 1);
    // Only the low twelve bits are compared exactly, so flags above them may vary without failing
    // this line.
    EXPECT_EQ(enabled->m_MetaFlags & 0xFFFu, 257u);
    EXPECT_NE(enabled->m_MetaFlags & kMetaAlignAfter, 0u);
    EXPECT_EQ(&tree.m_Children.back(), enabled) << "nothing after m_Enabled";

    behaviour->SetEnabled(false);
    const dynamic_array<uint8_t> bytes = WriteObject(*behaviour, 0);
    // The enabled byte comes last and is padded to a four-byte boundary, so it is the first byte
    // of the final word, at size minus 4. A field stored after it would break that position.
    ASSERT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(bytes[bytes.size() - 4], 0);

    // A stored "enabled" read into a detached behaviour wakes it without joining (no game object).
    auto* read = static_cast<TestBehaviour*>(Object::Produce(kTestBehaviourClassID, 0, kMemBaseObject,
                                                            kCreationModeMainThread));
    // Starting from disabled proves that the later true came from the bytes and not from the
    // object's initial state.
    read->SetEnabled(false);
    behaviour->SetEnabled(true);
    ReadObject(*read, WriteObject(*behaviour, 0), 0);
    EXPECT_TRUE(read->GetEnabled());
    Object::DestroySingleObject(read);
}

// ---------------------------------------------------------------------------------------------
// The manager passes

TEST_F(BehaviourTest, KeysRunInAscendingOrderAndMembersOfAKeyInJoinOrder)
{
    // The creation order differs from the key order on purpose: 10, 0, -1, 0 must run as -1, 0, 0,
    // 10, with "zero1" ahead of "zero2" because it joined first.
    Make("late1", 10);
    Make("zero1", 0);
    Make("early", -1);
    Make("zero2", 0);
    TakeLog();
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"early.update", "zero1.update", "zero2.update", "late1.update"}));
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"early.update", "zero1.update", "zero2.update", "late1.update"})) << "stable";
}

TEST_F(BehaviourTest, ChangesDuringAPass)
{
    // Each case wires actions into the Update of "a" (key 0), which runs first of a, b (key 0) and
    // c (key 5), and lists the calls of two passes.
    struct Case
    {
        const char* name;
        // Receives the fixture too, so that an action can call Make in the middle of a pass.
        std::function<void(BehaviourTest&, TestBehaviour& a, TestBehaviour& b, TestBehaviour& c)> wire;
        // Hook lines are part of the expected log, interleaved with the updates, so it also shows
        // at which point of the pass a change took place.
        Log firstPass;
        Log secondPass;
    };
    const Case cases[] = {
        {"disabling a later member skips it",
         [](BehaviourTest&, TestBehaviour& a, TestBehaviour& b, TestBehaviour&) {
             // The action stays wired, so it runs again in the second pass. Disabling b is then no
             // change, which is why no second "b.remove" is expected.
             a.m_OnUpdate = [&b] { b.SetEnabled(false); };
         },
         {"a.update", "b.remove", "c.update"},
         {"a.update", "c.update"}},
        {"disabling and re-enabling a later member defers it to the next pass",
         [](BehaviourTest&, TestBehaviour& a, TestBehaviour& b, TestBehaviour&) {
             a.m_OnUpdate = [&a, &b] {
                 b.SetEnabled(false);
                 b.SetEnabled(true);
                 // Clearing the action from inside itself works because Update runs a copy.
                 // Without this line the second pass would toggle b again.
                 a.m_OnUpdate = nullptr;
             };
         },
         {"a.update", "b.remove", "b.add", "c.update"},
         {"a.update", "b.update", "c.update"}},
        {"a member leaving during its own call is unlinked",
         [](BehaviourTest&, TestBehaviour& a, TestBehaviour&, TestBehaviour&) {
             a.m_OnUpdate = [&a] { a.SetEnabled(false); };
         },
         {"a.update", "a.remove", "b.update", "c.update"},
         {"b.update", "c.update"}},
        {"a member joining under a key still ahead waits for the next pass",
         [](BehaviourTest& test, TestBehaviour& a, TestBehaviour&, TestBehaviour&) {
             a.m_OnUpdate = [&test, &a] {
                 // The add hook runs at once, so "n.add" appears in the middle of the first pass.
                 // Key 7 is above c's 5, yet n gets its first update only in the second pass,
                 // after c.
                 test.Make("n", 7);
                 a.m_OnUpdate = nullptr;
             };
         },
         {"a.update", "n.add", "b.update", "c.update"},
         {"a.update", "b.update", "c.update", "n.update"}},
        {"a member joining under a new key below the running one waits and no key runs twice",
         [](BehaviourTest& test, TestBehaviour& a, TestBehaviour&, TestBehaviour&) {
             a.m_OnUpdate = [&test, &a] {
                 // Key -3 sorts in front of the running key 0. The first pass must still call a, b
                 // and c exactly once, and n leads the second pass.
                 test.Make("n", -3);
                 a.m_OnUpdate = nullptr;
             };
         },
         {"a.update", "n.add", "b.update", "c.update"},
         {"n.update", "a.update", "b.update", "c.update"}},
        {"a member leaving and joining another key during a pass waits for the next pass",
         [](BehaviourTest&, TestBehaviour& a, TestBehaviour& b, TestBehaviour&) {
             a.m_OnUpdate = [&a, &b] {
                 b.SetEnabled(false);
                 // The key is read only when AddToManager runs, so it has to change between
                 // leaving and rejoining. With 9 against c's 5, b moves behind c in the second
                 // pass.
                 b.m_ExecutionOrder = 9;
                 b.SetEnabled(true);
                 a.m_OnUpdate = nullptr;
             };
         },
         {"a.update", "b.remove", "b.add", "c.update"},
         {"a.update", "c.update", "b.update"}},
        {"destroying a later member's game object skips it",
         [](BehaviourTest&, TestBehaviour& a, TestBehaviour&, TestBehaviour& c) {
             a.m_OnUpdate = [&a, &c] {
                 DestroyObjectChecked(c.GetGameObjectPtr());
                 // The captured c is gone after the destruction, so the action must not run again
                 // in the second pass.
                 a.m_OnUpdate = nullptr;
             };
         },
         {"a.update", "c.remove", "b.update"},
         {"a.update", "b.update"}},
        {"a member destroying itself during its call",
         [](BehaviourTest&, TestBehaviour& a, TestBehaviour&, TestBehaviour&) {
             // The closure survives the destruction of its own behaviour through the copy in
             // Update, but nothing may use a after this call.
             a.m_OnUpdate = [&a] { DestroyObjectChecked(&a); };
         },
         {"a.update", "a.remove", "b.update", "c.update"},
         {"b.update", "c.update"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBehaviour* a = Make("a", 0);
        TestBehaviour* b = Make("b", 0);
        TestBehaviour* last = Make("c", 5);
        c.wire(*this, *a, *b, *last);
        TakeLog();
        GetBehaviourManager().Update();
        EXPECT_EQ(TakeLog(), c.firstPass);
        GetBehaviourManager().Update();
        EXPECT_EQ(TakeLog(), c.secondPass);
        // Each case needs an empty set of managers, so the fixture is cycled by hand. TearDown
        // also checks this case for leaked objects, and the final SetUp pairs with the TearDown
        // that the framework runs after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(BehaviourTest, MembersLeftBehindByManyLeavingKeepTheirOrderAndLeaveSingly)
{
    // Leaving members empty their places; the manager closes the gaps after a pass and when a
    // join finds a long array mostly empty. The members that move must still be the ones that a
    // later leave takes out, and the order must stay the join order.
    std::vector<TestBehaviour*> members;
    for (int i = 0; i < 40; ++i)
        members.push_back(Make(("m" + std::to_string(i)).c_str()));
    // Indices 3, 7, 11 and so on up to 39 stay, which makes ten survivors spread evenly among the
    // emptied places.
    for (int i = 0; i < 40; ++i)
        if (i % 4 != 3)
            members[i]->SetEnabled(false); // 30 of 40 leave outside a pass
    Make("late");                          // the join closes the gaps
    // This leave happens inside a pass and after members have moved, so m15's node must lead to
    // its new place. A stale place would take out the wrong member.
    members[7]->m_OnUpdate = [&members] { members[15]->SetEnabled(false); };
    TakeLog();
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"m3.update", "m7.update", "m15.remove", "m11.update", "m19.update", "m23.update",
                               "m27.update", "m31.update", "m35.update", "m39.update", "late.update"}));
    // Ten survivors plus "late" minus m15.
    EXPECT_EQ(GetBehaviourManager().GetMemberCount(), 10);

    members[7]->m_OnUpdate = nullptr;
    members[31]->SetEnabled(false); // moved by both compactions
    members[3]->SetEnabled(false);
    members[3]->SetEnabled(true); // back at the end
    TakeLog();
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"m7.update", "m11.update", "m19.update", "m23.update", "m27.update", "m35.update",
                               "m39.update", "late.update", "m3.update"}));
}

TEST_F(BehaviourTest, ANodeMovesBetweenAManagerAndAPlainList)
{
    TestBehaviour* a = Make("a");
    TestBehaviour* b = Make("b");
    BehaviourList list;
    // A node is in one list at a time, so pushing it here drops the manager's count from two to
    // one without running the remove hook.
    list.PushBack(a->m_UpdateNode); // leaves the manager
    EXPECT_EQ(GetBehaviourManager().GetMemberCount(), 1);
    EXPECT_EQ(list.CountSlow(), 1);
    TakeLog();
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"b.update"}));

    GetBehaviourManager().AddBehaviour(a->m_UpdateNode, 0); // leaves the list
    EXPECT_TRUE(list.IsEmpty());
    // A pass calls the owner stored in the node, not the object that contains it. Both linked
    // nodes now name a, hence two "a.update" lines.
    b->m_UpdateNode.SetOwner(a); // the manager calls the new owner
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"a.update", "a.update"}));
    // TearDown destroys a's game object first; b's node must not go on naming a by then.
    b->m_UpdateNode.SetOwner(b);
}

TEST_F(BehaviourTest, EachManagerCallsItsOwnOperation)
{
    TestBehaviour* all = Make("x", -1);
    // The join flags are read only in AddToManager, so the behaviour has to leave and rejoin for
    // the new flags to count.
    all->SetEnabled(false);
    all->m_JoinsFixed = true;
    all->m_JoinsLate = true;
    all->SetEnabled(true);
    TakeLog();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    GetUpdateManager().Update(); // not joined
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"x.fixed", "x.late", "x.update"}));

    // The fourth manager calls Update as well.
    BehaviourListNode node(all);
    // A separate node puts the same behaviour into a further manager while its own m_UpdateNode
    // stays linked to the Update one.
    GetUpdateManager().AddBehaviour(node, 0);
    GetUpdateManager().Update();
    EXPECT_EQ(TakeLog(), (Log {"x.update"}));
}

TEST_F(BehaviourTest, DestroyingTheManagersUnlinksEveryMember)
{
    TestBehaviour* a = Make("a");
    TestBehaviour* b = Make("b", 3);
    b->SetEnabled(false);
    b->SetEnabled(true); // pending, not yet integrated
    ASSERT_TRUE(a->m_UpdateNode.IsInList());
    ASSERT_TRUE(b->m_UpdateNode.IsInList());
    DestroyBehaviourManagers();
    EXPECT_EQ(GetBehaviourManagerPtr(), nullptr);
    EXPECT_FALSE(a->m_UpdateNode.IsInList());
    EXPECT_FALSE(b->m_UpdateNode.IsInList());
    // RemoveFromManager relies on this tolerance: it removes all three nodes even when the
    // behaviour joined just one manager.
    BaseBehaviourManager::RemoveBehaviour(a->m_UpdateNode); // does nothing
    TakeLog();
    a->SetEnabled(false); // the behaviour's hook still runs, its nodes are already free
    EXPECT_EQ(TakeLog(), (Log {"a.remove"}));
    // Puts the managers back before TearDown runs Behaviour::CleanupClass.
    CreateBehaviourManagers();
}

TEST_F(BehaviourTest, AManagerAskedForBeforeItsClassStartsIsReportedAndMade)
{
    DestroyBehaviourManagers();
    // The pointer getter reports absence and creates nothing; the reference getter below is the
    // one that makes the manager.
    EXPECT_EQ(GetLateBehaviourManagerPtr(), nullptr);
    // Must exist before the getter is called, or the report would not be captured.
    CapturedReports reports;
    LateBehaviourManager& late = GetLateBehaviourManager();
    EXPECT_EQ(&late, GetLateBehaviourManagerPtr());
    EXPECT_NE(reports.Text().find("before the Behaviour class was initialised"), std::string::npos) << reports.Text();
}
