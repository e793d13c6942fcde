// The class registry: records and names, the derived-from matrix, creation by class id, and the
// set-up table's phases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Tests/TestClasses.h"

namespace
{
// The registry is process-wide, so the shared test classes are registered once for the suite.
// Classes that a test adds itself, such as 210 to 212 below, stay registered afterwards.
class ClassRegistry : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureTestClassesRegistered(); }

    // Copies the ids into a std::vector so that they can be compared with a braced list of
    // expected values.
    static std::vector<int> ToVector(const dynamic_array<int>& ids) { return std::vector<int>(ids.begin(), ids.end()); }
};
} // namespace

TEST_F(ClassRegistry, RecordsBasesNamesAndSizes)
{
    const ClassInfo* leaf = Object::ClassIDToClassRecord(TestLeaf::kClassID);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->name, "TestLeaf");
    EXPECT_EQ(leaf->size, static_cast<int>(sizeof(TestLeaf)));
    EXPECT_FALSE(leaf->isAbstract);
    ASSERT_NE(leaf->base, nullptr);
    EXPECT_EQ(leaf->base->classID, TestThing::kClassID);
    EXPECT_TRUE(Object::ClassIDToClassRecord(TestBase::kClassID)->isAbstract);
    // Id 0 is the root Object: it has a record like other classes, but no base and no factory.
    const ClassInfo* root = Object::ClassIDToClassRecord(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->base, nullptr);
    EXPECT_EQ(root->factory, nullptr);
    EXPECT_TRUE(root->isAbstract);

    EXPECT_EQ(Object::GetSuperClassID(TestLeaf::kClassID), TestThing::kClassID);
    // A result of 0 has three sources here: a class directly below the root, the root itself, and
    // id 7, which is not registered. The answer alone therefore does not show that a class exists.
    EXPECT_EQ(Object::GetSuperClassID(EditorExtension::kClassID), 0);
    EXPECT_EQ(Object::GetSuperClassID(0), 0);
    EXPECT_EQ(Object::GetSuperClassID(7), 0);

    EXPECT_EQ(Object::CStringToClassID("TestThing"), TestThing::kClassID);
    EXPECT_EQ(Object::CStringToClassID("EditorExtension"), EditorExtension::kClassID);
    // Name lookup is case-sensitive and matches whole names, so a prefix such as "TestThin" finds
    // nothing. Failure is -1, since 0 is a real class id.
    EXPECT_EQ(Object::CStringToClassID("testthing"), -1);
    EXPECT_EQ(Object::CStringToClassID("TestThin"), -1);
    EXPECT_EQ(Object::CStringToClassID(nullptr), -1);
    // The length limits what is read: the first 9 characters of "TestOtherX" spell "TestOther".
    EXPECT_EQ(Object::StringToClassID("TestOtherX", 9), TestOther::kClassID);
    EXPECT_STREQ(Object::ClassIDToString(7), "");
    EXPECT_STREQ(Object::ClassIDToString(TestOther::kClassID), "TestOther");
}

TEST_F(ClassRegistry, DerivedFromMatrixAnswersClassTests)
{
    struct Case
    {
        int derived;
        int base;
        bool expected;
    };
    const Case cases[] = {
        {TestLeaf::kClassID, TestLeaf::kClassID, true},
        {TestLeaf::kClassID, TestThing::kClassID, true},
        {TestLeaf::kClassID, TestBase::kClassID, true},
        {TestLeaf::kClassID, EditorExtension::kClassID, true},
        {TestLeaf::kClassID, 0, true},
        {TestThing::kClassID, TestLeaf::kClassID, false},
        {TestOther::kClassID, TestBase::kClassID, false},
        {0, 0, true},
        {0, EditorExtension::kClassID, false},
        // An unregistered id derives from nothing, not even itself.
        {7, 7, false},
        {7, 0, false},
        // Ids outside the matrix (negative, or the 16-bit ids a file may carry) are never derived.
        {Object::kClassIDCount, 0, false},
        {0, Object::kClassIDCount, false},
        {-1, 0, false},
        {0, -1, false},
        {65535, TestThing::kClassID, false},
        {TestThing::kClassID, 4095, false},
    };
    // The ids go into the failure message because all rows share one EXPECT line.
    for (const Case& c : cases)
        EXPECT_EQ(IsDerivedFrom(c.derived, c.base), c.expected) << c.derived << " from " << c.base;
}

TEST_F(ClassRegistry, FindAllDerivedClassesInAscendingOrder)
{
    dynamic_array<int> all(kMemTempAlloc);
    // The class asked about is part of its own result. With the last argument true, abstract
    // classes drop out, which removes TestBase (200) and leaves 201 and 202.
    Object::FindAllDerivedClasses(TestBase::kClassID, all, false);
    EXPECT_EQ(ToVector(all), std::vector<int>({200, 201, 202}));
    dynamic_array<int> concrete(kMemTempAlloc);
    Object::FindAllDerivedClasses(TestBase::kClassID, concrete, true);
    EXPECT_EQ(ToVector(concrete), std::vector<int>({201, 202}));
    dynamic_array<int> none(kMemTempAlloc);
    Object::FindAllDerivedClasses(300, none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(ClassRegistry, RegistrationRefusesIDsOutsideTheMatrix)
{
    CapturedReports reports;
    const int tableSize = GetClassCallbackTableSize();
    // Covers both ends of the range: -1 is just below it, kClassIDCount is the first id past it,
    // and 1000 lies further out.
    for (int badID : {-1, Object::kClassIDCount, 1000})
    {
        RegisterClassCallbacks(badID, &TestThing::RegisterClass, nullptr, nullptr, nullptr);
        Object::RegisterClassInfo(badID, 0, "OutOfRange", 8, &ProduceObjectOfClass<TestThing>, false);
        EXPECT_EQ(Object::ClassIDToClassRecord(badID), nullptr);
        EXPECT_TRUE(reports.Contains("ClassID: " + std::to_string(badID) + " is out of range")) << badID;
    }
    // An unchanged table size shows that no callback entry was added, and the failed name lookup
    // shows that no record was left behind under the name.
    EXPECT_EQ(GetClassCallbackTableSize(), tableSize);
    EXPECT_EQ(Object::CStringToClassID("OutOfRange"), -1);
}

TEST_F(ClassRegistry, AClassNamingItselfAsItsBaseIsRefused)
{
    CapturedReports reports;
    // With 229 as its own base, the chain of bases would never reach the root.
    Object::RegisterClassInfo(229, 229, "OwnBase", 8, &ProduceObjectOfClass<TestThing>, false);
    EXPECT_EQ(Object::ClassIDToClassRecord(229), nullptr);
    EXPECT_TRUE(reports.Contains("names itself as its base class"));
    EXPECT_EQ(Object::CStringToClassID("OwnBase"), -1);
}

TEST_F(ClassRegistry, ProduceAllocatesUnderTheLabelAlignedAndRegistersByMode)
{
    const MemoryLabel label = kMemNavigation;
    // Label figures are compared with this snapshot rather than with zero, so blocks that already
    // live under the label do not matter.
    const MemoryManager::LabelStats before = GetMemoryManager().GetLabelStats(label);
    Object* made = Object::Produce(TestLeaf::kClassID, 0, label, kCreationModeMainThread);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
    EXPECT_EQ(made->GetMemoryLabel(), label);
    EXPECT_EQ(made->GetClassID(), TestLeaf::kClassID);
    EXPECT_STREQ(Object::GetClassName(made), "TestLeaf");
    // An id argument of 0 asks for a run-time id, and those are negative. The ids passed
    // explicitly below are positive.
    EXPECT_LT(made->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(made->GetInstanceID()), made);
    const MemoryManager::LabelStats during = GetMemoryManager().GetLabelStats(label);
    EXPECT_EQ(during.blocks, before.blocks + 1);
    // Only a lower bound is checked, as the label's byte count may exceed the size of the object.
    EXPECT_GE(during.bytes - before.bytes, static_cast<int64_t>(sizeof(TestLeaf)));
    Object::DestroySingleObject(made);
    // Destroying the object must bring both blocks and bytes back to the snapshot, so this is
    // checked before the next object is made under the same label.
    EXPECT_EQ(GetMemoryManager().GetLabelStats(label).blocks, before.blocks);
    EXPECT_EQ(GetMemoryManager().GetLabelStats(label).bytes, before.bytes);

    // A given id: mode 1 (loading thread) leaves the object out of the map, mode 0 enters it.
    Object* loaded = Object::Produce(TestThing::kClassID, 12346, label, kCreationModeLoadingThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 12346);
    EXPECT_EQ(loaded->GetClassID(), TestThing::kClassID);
    EXPECT_EQ(Object::IDToPointer(12346), nullptr);
    // A loading-thread object knows its id but cannot be found by it until this call enters it in
    // the map.
    Object::InsertInstanceID(loaded);
    EXPECT_EQ(Object::IDToPointer(12346), loaded);
    Object::DestroySingleObject(loaded);

    Object* direct = Object::Produce(TestThing::kClassID, 12348, label, kCreationModeMainThread);
    EXPECT_EQ(Object::IDToPointer(12348), direct);
    Object::DestroySingleObject(direct);

    // Mode 2: the caller holds the mutex, the object takes the next run-time id without locking.
    const int counter = Object::GetRunTimeInstanceIDCounter();
    Object::LockInstanceIDMap();
    Object* locked = Object::Produce(TestThing::kClassID, 0, label, kCreationModeLockHeld);
    Object::UnlockInstanceIDMap();
    ASSERT_NE(locked, nullptr);
    // Run-time ids go down in steps of two: if the counter stood at -10, the object gets -12.
    EXPECT_EQ(locked->GetInstanceID(), counter - 2);
    EXPECT_EQ(Object::IDToPointer(counter - 2), locked);
    Object::DestroySingleObject(locked);
}

TEST_F(ClassRegistry, ProduceGivesNullForAbstractUnknownAndRootClassesWithoutTakingAnID)
{
    CapturedReports reports;
    // Both counts are taken before the first attempt and compared after the failed class ids, to
    // show that a refused creation uses up no id and leaves no object in the map.
    const int counter = Object::GetRunTimeInstanceIDCounter();
    const int loaded = Object::GetLoadedObjectCount();
    // Three different reasons for null: TestBase is abstract, 0 is the root without a factory, and
    // 7 has no record.
    for (int classID : {TestBase::kClassID, 0, 7})
        EXPECT_EQ(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread), nullptr) << classID;
    // Supplying an instance id does not get round the abstract check.
    EXPECT_EQ(Object::Produce(TestBase::kClassID, 12350, kMemBaseObject, kCreationModeMainThread), nullptr);
    // The callers report what could not be made; creation itself stays silent for these.
    EXPECT_TRUE(reports.Empty());

    // Ids no class can have are reported.
    for (int classID : {-5, Object::kClassIDCount, 65535})
    {
        // These attempts fill the capture, so the check that it is empty has to stand before this
        // loop.
        EXPECT_EQ(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread), nullptr) << classID;
        EXPECT_TRUE(reports.Contains("Object::Produce: ClassID: " + std::to_string(classID) + " is out of range"));
    }
    EXPECT_EQ(Object::GetRunTimeInstanceIDCounter(), counter);
    EXPECT_EQ(Object::GetLoadedObjectCount(), loaded);

    // The map's marker keys cannot be handed out as ids.
    EXPECT_EQ(Object::Produce(TestThing::kClassID, -2, kMemBaseObject, kCreationModeMainThread), nullptr);
    // The class itself can be created, as other tests do, so here it is the instance id that
    // causes the refusal.
    EXPECT_TRUE(reports.Contains("-2 is not a valid instance id"));
}

TEST_F(ClassRegistry, FindAllDerivedObjectsCountsAndSortsByID)
{
    std::vector<Object*> made;
    made.push_back(Object::Produce(TestThing::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    made.push_back(Object::Produce(TestLeaf::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    made.push_back(Object::Produce(TestOther::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    made.push_back(Object::Produce(TestLeaf::kClassID, 2468, kMemBaseObject, kCreationModeMainThread));

    // With a null list the call only counts. The three are the TestThing and both TestLeaf
    // objects; TestOther is not derived from TestThing.
    EXPECT_EQ(Object::FindAllDerivedObjects(TestThing::kClassID, nullptr, false), 3);
    dynamic_array<int> ids(kMemTempAlloc);
    EXPECT_EQ(Object::FindAllDerivedObjects(TestBase::kClassID, &ids, true), 3);
    // Ascending order puts the later run-time id first, since those ids count down: with -10 for
    // made[0] and -12 for made[1], the sorted list is -12, -10, 2468.
    const std::vector<int> expected = {made[1]->GetInstanceID(), made[0]->GetInstanceID(), 2468};
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), expected);

    dynamic_array<Object*> objects(kMemTempAlloc);
    EXPECT_EQ(Object::FindAllDerivedObjectPtrs(TestLeaf::kClassID, &objects, true), 2);
    ASSERT_EQ(objects.size(), 2u);
    // The pointer form sorts by instance id too, so the leaf with the negative id precedes the one
    // with 2468.
    EXPECT_EQ(objects[0], made[1]);
    EXPECT_EQ(objects[1], made[3]);

    for (Object* object : made)
        Object::DestroySingleObject(object);
    // Zero also depends on earlier tests in the same program having destroyed their objects, since
    // the count covers everything loaded below EditorExtension.
    EXPECT_EQ(Object::FindAllDerivedObjects(EditorExtension::kClassID, nullptr, false), 0);
}

namespace
{
// The callbacks take no arguments, so they reach their common log through this function. The
// static outlives a test, and whoever reads the log must clear it first.
std::vector<std::string>& PhaseLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Three classes with recording callbacks, 210 (base Object), 211 and 212 (both base 210).
void Register210()
{
    // Logged before 212 is entered, so the log shows that the nested entry ran after its parent's
    // callback had started.
    PhaseLog().push_back("register 210");
    Object::RegisterClassInfo(210, 0, "Phase210", 16, nullptr, true);
    // A register callback may enter another class; the walk re-reads the table and runs it too.
    RegisterClassCallbacks(212, [] {
        // 212 has no init, post-init or cleanup callback, so it appears in the log only for the
        // register phase.
        PhaseLog().push_back("register 212");
        Object::RegisterClassInfo(212, 210, "Phase212", 16, nullptr, true);
    }, nullptr, nullptr, nullptr);
}
// Registers no class and only leaves a trace. Its line missing from the log proves that the
// replaced entry never ran.
void Register211First() { PhaseLog().push_back("register 211 first"); }
void Register211()
{
    PhaseLog().push_back("register 211");
    Object::RegisterClassInfo(211, 210, "Phase211", 16, nullptr, true);
}
} // namespace

TEST_F(ClassRegistry, PhasesRunInAscendingIDOrderAndADuplicateReplacesTheFirstEntry)
{
    PhaseLog().clear();
    CapturedReports reports;
    // 211 is entered before 210 on purpose: the log can then tell ascending id order from order of
    // entry. It also matters for the records, as 211 names 210 as its base.
    RegisterClassCallbacks(211, &Register211First, nullptr, nullptr, nullptr);
    EXPECT_TRUE(reports.Empty());
    RegisterClassCallbacks(211, &Register211, [] { PhaseLog().push_back("init 211"); },
                           [] { PhaseLog().push_back("post-init 211"); }, [] { PhaseLog().push_back("cleanup 211"); });
    RegisterClassCallbacks(210, &Register210, [] { PhaseLog().push_back("init 210"); },
                           [] { PhaseLog().push_back("post-init 210"); }, [] { PhaseLog().push_back("cleanup 210"); });

    // The duplicate is one fatal report (the reporter does not stop the program).
    ASSERT_EQ(reports.Console().size(), 1u);
    EXPECT_TRUE(reports.Contains("ClassID: 211 is already registered. ClassID's have to be unique"));

    // This runs the register callbacks and rebuilds the derived-from matrix. The later phases
    // follow in start-up order, with cleanup last because it empties the table.
    Object::InitializeAllClasses();
    Object::CallClassInitFunctions();
    Object::CallClassPostInitFunctions();
    Object::CallClassCleanupFunctions();
    // Each phase finishes for all classes before the next begins. The register walk starts at 210,
    // which adds 212, goes on to 211 and then reaches the new entry.
    const std::vector<std::string> expected = {"register 210",  "register 211",  "register 212", "init 210",
                                               "init 211",      "post-init 210", "post-init 211", "cleanup 210",
                                               "cleanup 211"};
    EXPECT_EQ(PhaseLog(), expected);
    EXPECT_EQ(GetClassCallbackTableSize(), 0);
    // 212 was entered during the walk and still made it into the matrix. 211 reaches 0 through
    // 210, while 211 and 212 are siblings and so not derived from each other.
    EXPECT_TRUE(IsDerivedFrom(212, 210));
    EXPECT_TRUE(IsDerivedFrom(211, 0));
    EXPECT_FALSE(IsDerivedFrom(211, 212));
    // The earlier classes keep their records and class tests across the rebuild.
    EXPECT_TRUE(IsDerivedFrom(TestLeaf::kClassID, TestBase::kClassID));

    // With the table gone the phases do nothing.
    PhaseLog().clear();
    // The log was cleared just before, so a callback still held in the table would show up as a
    // new line.
    Object::InitializeAllClasses();
    Object::CallClassInitFunctions();
    EXPECT_TRUE(PhaseLog().empty());
}
