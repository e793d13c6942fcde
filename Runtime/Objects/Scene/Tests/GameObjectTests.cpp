// Game objects: activation through the hierarchy, layers and tags, the active lists, the repair of
// loaded component lists, the message mask, the serialized form, and destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
using Events = std::vector<std::string>;

// Makes a bare object from T's class id. A game object made this way has no Transform, and a
// component belongs to no game object until a test links it.
template <class T>
T* NewObject()
{
    // Produce with id 0 gives the object a run-time id and enters it in the map.
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// Tests that need a hierarchy call MakeParentAndInactiveChild first; in the others the four
// pointers stay null. The fixture does not free the hierarchy: each test that builds it destroys
// m_Parent, which takes the child and both recorders along.
class GameObjects : public SceneTest
{
protected:
    // An inactive parent with an inactive child whose own flag is set; each has a recorder.
    void MakeParentAndInactiveChild()
    {
        m_Parent = CreateGameObjectWithComponentIDs("Parent", {}, false);
        m_ParentRecorder = Recorder(*m_Parent, "parent");
        m_Child = CreateGameObjectWithComponentIDs("Child", {}, false);
        m_ChildRecorder = Recorder(*m_Child, "child");
        ASSERT_TRUE(m_Child->GetTransformPtr()->SetParent(m_Parent->GetTransformPtr()));
        // Comes after the parenting on purpose. Under an inactive parent this sets only the
        // child's own flag and wakes nothing; on a root it would wake the recorder at once.
        m_Child->Activate();
        SceneEvents().clear();
    }

    GameObject* m_Parent = nullptr;
    GameObject* m_Child = nullptr;
    TestRecorder* m_ParentRecorder = nullptr;
    TestRecorder* m_ChildRecorder = nullptr;
};
} // namespace

TEST_F(GameObjects, NewGameObjectIsEmptyAndInactive)
{
    GameObject* gameObject = NewObject<GameObject>();
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    EXPECT_EQ(gameObject->GetLayer(), 0);
    EXPECT_EQ(gameObject->GetTag(), 0);
    EXPECT_FALSE(gameObject->IsActive());
    // The cache starts as unknown, neither active nor inactive. It is read before
    // IsActiveInHierarchy is called, since that query may fill it in.
    EXPECT_EQ(gameObject->GetActiveCache(), GameObject::kActiveCacheUnknown);
    EXPECT_STREQ(gameObject->GetName(), "");
    EXPECT_FALSE(gameObject->GetActiveListNode().IsInList());
    // The node points back to its game object even while it is in no list, so code walking a list
    // can get from a node to its owner.
    EXPECT_EQ(gameObject->GetActiveListNode().m_Owner, gameObject);
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, ActivatingTheParentWakesTheHierarchyWithMode8AfterTheWholeWalk)
{
    MakeParentAndInactiveChild();
    EXPECT_TRUE(m_Child->IsActive());
    EXPECT_FALSE(m_Child->IsActiveInHierarchy());
    EXPECT_FALSE(m_Child->GetActiveListNode().IsInList());

    // The number after "listed" tells how many game objects were in the active lists at that wake.
    // Had the pass woken components during the walk, the first event would show listed1.
    m_Parent->Activate();
    // Both game objects were listed before anything woke, and the child's components came first.
    EXPECT_EQ(SceneEvents(), (Events{"child:awake8 listed2", "parent:awake8 listed2"}));
    EXPECT_TRUE(m_Child->IsActiveInHierarchy());
    EXPECT_TRUE(m_Parent->IsActiveInHierarchy());
    EXPECT_EQ(CountActiveList(GetActiveGameObjectLists().m_Untagged), 2);

    // Deactivating the parent deactivates the child's components too, in the walk, with the mode.
    SceneEvents().clear();
    m_Parent->Deactivate(0);
    EXPECT_EQ(SceneEvents(), (Events{"child:deactivate0", "parent:deactivate0"}));
    // The child's own flag survives the parent's deactivation, so activating the parent again
    // would bring the child back.
    EXPECT_TRUE(m_Child->IsActive());
    EXPECT_FALSE(m_Child->IsActiveInHierarchy());
    EXPECT_EQ(CountActiveList(GetActiveGameObjectLists().m_Untagged), 0);
    DestroyObjectChecked(m_Parent);
}

TEST_F(GameObjects, DeactivatingWhatIsInactiveInTheHierarchyOnlyClearsTheFlag)
{
    MakeParentAndInactiveChild();
    // The child's flag is set but its parent is inactive, so its components were never woken and
    // there is nothing to deactivate.
    m_Child->Deactivate(0);
    EXPECT_FALSE(m_Child->IsActive());
    EXPECT_TRUE(SceneEvents().empty());
    // With its own flag cleared the child stays inactive when the parent wakes.
    m_Parent->Activate();
    EXPECT_EQ(SceneEvents(), (Events{"parent:awake8 listed1"}));
    EXPECT_FALSE(m_Child->IsActiveInHierarchy());
    DestroyObjectChecked(m_Parent);
}

TEST_F(GameObjects, ReparentingUnderAnInactiveParentDeactivatesAndBackReactivates)
{
    GameObject* root = CreateGameObjectWithComponentIDs("Root", {}, false);
    // Mover is created active, as it is without the third argument, while Root is inactive and has
    // no recorder. Every event here is therefore Mover's.
    GameObject* mover = CreateGameObjectWithComponentIDs("Mover", {});
    Recorder(*mover, "mover");
    SceneEvents().clear();
    // Mover's own flag is not touched. Only its state in the hierarchy changes, because the new
    // parent is inactive.
    ASSERT_TRUE(mover->GetTransformPtr()->SetParent(root->GetTransformPtr()));
    EXPECT_EQ(SceneEvents(), (Events{"mover:deactivate0"}));
    EXPECT_FALSE(mover->IsActiveInHierarchy());
    SceneEvents().clear();
    // A null parent makes Mover a root again. Its own flag is still set, so that alone is enough
    // to wake it with mode 8.
    ASSERT_TRUE(mover->GetTransformPtr()->SetParent(nullptr));
    EXPECT_EQ(SceneEvents(), (Events{"mover:awake8 listed1"}));
    // With the old parent's child entry gone, destroying Root does not reach Mover, and both are
    // destroyed separately.
    EXPECT_EQ(root->GetTransformPtr()->GetChildrenCount(), 0);
    DestroyObjectChecked(root);
    DestroyObjectChecked(mover);
}

TEST_F(GameObjects, APersistentGameObjectIsNeverActive)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Asset", {}, false);
    gameObject->SetIsPersistent(true);
    // Activate stores the own flag on a persistent game object as usual, but the state in the
    // hierarchy stays false whatever the flag says.
    gameObject->Activate();
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    // Turned back so that the clean-up destroys an ordinary scene object.
    gameObject->SetIsPersistent(false);
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, ReenteringTheActivationPassIsReportedAndDropped)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Busy", {});
    TestRecorder* recorder = Recorder(*gameObject, "busy");
    // Makes the recorder ask for activation from inside its deactivation callback, while the outer
    // pass is still running.
    recorder->m_ReactivateOnDeactivate = true;
    CapturedReports reports;
    gameObject->Deactivate(0);
    EXPECT_TRUE(reports.Contains("GameObject is already being activated or deactivated."));
    // The inner request set the own flag again, but the outer pass went on to its end.
    EXPECT_FALSE(gameObject->IsActivating());
    EXPECT_FALSE(gameObject->GetActiveListNode().IsInList());
    // Switched off before the destroy, so that the clean-up cannot set off the same request again.
    recorder->m_ReactivateOnDeactivate = false;
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, SetActiveRecursivelySetsEveryFlagThenRunsOnePass)
{
    MakeParentAndInactiveChild();
    // Both own flags are off now, so the single call below has to set the child's as well as the
    // parent's.
    m_Child->Deactivate(0);
    m_Parent->SetActiveRecursively(true);
    EXPECT_TRUE(m_Child->IsActive());
    EXPECT_TRUE(m_Child->IsActiveInHierarchy());
    // listed2 on both events shows that the flags were complete before the pass began. Activating
    // the parent first would have woken it alone, with listed1.
    EXPECT_EQ(SceneEvents(), (Events{"child:awake8 listed2", "parent:awake8 listed2"}));
    DestroyObjectChecked(m_Parent);
}

TEST_F(GameObjects, SetLayerAcceptsOnly0To31)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Layered", {});
    Recorder(*gameObject, "r");
    // Starts from 4 rather than the default 0, so that keeping the old layer can be told from
    // resetting it.
    gameObject->SetLayer(4);
    struct Case
    {
        int layer;
        int expectedLayer;
        bool reported;
    };
    // The cases run in order on one game object. 32 and -1 lie just outside the range and must
    // leave layer 4 in place; 31 and 0 are its two ends and are taken.
    for (const Case& c : {Case{32, 4, true}, Case{-1, 4, true}, Case{31, 31, false}, Case{0, 0, false}})
    {
        SCOPED_TRACE(c.layer);
        SceneEvents().clear();
        CapturedReports reports;
        gameObject->SetLayer(c.layer);
        EXPECT_EQ(gameObject->GetLayer(), c.expectedLayer);
        EXPECT_EQ(reports.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"),
                  c.reported);
        // A refused layer changes nothing and so sends no message; an accepted one sends exactly
        // one.
        EXPECT_EQ(SceneEvents(), c.reported ? Events{} : Events{"r:OnLayersChanged"});
    }
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, SetTagMovesTheGameObjectToTheEndOfTheTaggedList)
{
    GameObject* first = CreateGameObjectWithComponentIDs("First", {});
    GameObject* second = CreateGameObjectWithComponentIDs("Second", {});
    Recorder(*second, "second");
    // The copied struct holds pointers to the list heads, so it keeps showing the current lists
    // while game objects move between them.
    const ActiveGameObjectLists lists = GetActiveGameObjectLists();
    EXPECT_EQ(CountActiveList(lists.m_Untagged), 2);
    first->SetTag(7);
    SceneEvents().clear();
    second->SetTag(5);
    // A tag change is announced with the same message as a layer change.
    EXPECT_EQ(SceneEvents(), (Events{"second:OnLayersChanged"}));
    EXPECT_EQ(CountActiveList(lists.m_Untagged), 0);
    ASSERT_EQ(CountActiveList(lists.m_Tagged), 2);
    // The lists are circular through their head: m_Next is the first entry and m_Previous the
    // last. First (tag 7) stands before Second (tag 5), so the order is that of tagging and not of
    // the tag numbers. FindGameObjectWithTag walks this order.
    EXPECT_EQ(lists.m_Tagged->m_Next->m_Owner, first);
    EXPECT_EQ(lists.m_Tagged->m_Previous->m_Owner, second);
    // Tag 0 means untagged, so the game object goes back to the other list instead of staying in
    // the tagged one with number 0.
    second->SetTag(0);
    EXPECT_EQ(lists.m_Untagged->m_Next->m_Owner, second);
    DestroyObjectChecked(first);
    DestroyObjectChecked(second);
    EXPECT_EQ(CountActiveList(lists.m_Tagged) + CountActiveList(lists.m_Untagged), 0);
}

TEST_F(GameObjects, HideFlagsReachEveryComponent)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Hidden", {TestRecorder::kClassID});
    gameObject->SetHideFlags(5);
    // Starts at index 0, so the Transform has to carry the flags too.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        EXPECT_EQ(gameObject->GetComponentAtIndex(i)->GetHideFlags(), 5);
    // A component added later takes the game object's flags.
    EXPECT_EQ(AddComponent(*gameObject, TestRecorderDerived::kClassID)->GetHideFlags(), 5);
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, ComponentQueriesByClass)
{
    // The component rules refuse a TestRecorder next to a TestRecorderDerived, so the list is made
    // without them.
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Queried", {TestRecorderDerived::kClassID});
    AddComponentUnchecked(*gameObject, {TestRecorder::kClassID, nullptr}, nullptr);
    AddComponent(*gameObject, kTestScriptLikeClassID);
    // The list is Transform (0), TestRecorderDerived (1), TestRecorder (2) and the script-like
    // class (3). With the derived class ahead of its base, the exact query has to pass over index
    // 1, while the derived-from query stops there.
    ASSERT_EQ(gameObject->GetComponentCount(), 4);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), Transform::kClassID);
    EXPECT_EQ(gameObject->GetComponentExactClassID(TestRecorder::kClassID), gameObject->GetComponentAtIndex(2));
    EXPECT_EQ(gameObject->GetComponentDerivedFrom(TestRecorder::kClassID), gameObject->GetComponentAtIndex(1));
    // The recorder and the one derived from it. The script-like component is not counted, so its
    // class is not registered below TestRecorder.
    EXPECT_EQ(gameObject->CountComponentsDerivedFrom(TestRecorder::kClassID), 2);
    EXPECT_EQ(gameObject->CountComponentsDerivedFrom(Component::kClassID), 4);
    EXPECT_EQ(gameObject->GetComponentExactClassID(kTestMismatchClassID), nullptr);
    EXPECT_EQ(gameObject->GetComponentIndex(gameObject->GetComponentAtIndex(3)), 3);
    EXPECT_EQ(gameObject->GetComponentIndex(nullptr), -1);

    Component* removed = gameObject->GetComponentAtIndex(1);
    // The later components move down by one: TestRecorder to index 1 and the script-like one to 2.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(gameObject->GetComponentCount(), 3);
    EXPECT_EQ(removed->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(gameObject->GetComponentIndex(removed), -1);
    {
        CapturedReports reports;
        // Index 3 was valid before the removal and now equals the count, which makes it the first
        // index out of range.
        gameObject->RemoveComponentAtIndex(3);
        EXPECT_TRUE(reports.Contains("GameObject::RemoveComponentAtIndex: index 3 is outside the 3 components"));
    }
    DestroyObjectChecked(removed);
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, AddComponentInternalRefusesWhatWouldCorruptTheLists)
{
    GameObject* first = CreateGameObjectWithComponentIDs("First", {TestRecorder::kClassID});
    GameObject* second = CreateGameObjectWithComponentIDs("Second", {});
    Component* owned = first->GetComponentAtIndex(1);
    CapturedReports reports;
    first->AddComponentInternal(nullptr);
    EXPECT_TRUE(reports.Contains("GameObject::AddComponentInternal: the component is null"));
    // A component that already has an owner is refused in two ways: by its own game object as a
    // repeat and by a different one as belonging elsewhere.
    first->AddComponentInternal(owned);
    EXPECT_TRUE(reports.Contains("the component (TestRecorder) is already added to the game object"));
    second->AddComponentInternal(owned);
    EXPECT_TRUE(reports.Contains("the component (TestRecorder) already belongs to another game object"));
    // A refusal must not leave half a change behind, so both lists and the component's owner link
    // are checked as they were before.
    EXPECT_EQ(first->GetComponentCount(), 2);
    EXPECT_EQ(second->GetComponentCount(), 1);
    EXPECT_EQ(owned->GetGameObjectPtr(), first);
    DestroyObjectChecked(first);
    DestroyObjectChecked(second);
}

// --- The message mask ---

TEST_F(GameObjects, TheMaskIsTheOrOfTheComponentsAndItsChangesAreTold)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Masked", {});
    TestRecorder* a = Recorder(*gameObject, "a");
    // Writing the member directly tells the game object nothing. Its mask follows only when
    // UpdateSupportedMessages collects the masks again.
    a->m_Mask = 4;
    SceneEvents().clear();
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 4u);
    EXPECT_EQ(SceneEvents(), (Events{"a:mask4"}));
    // No change, no calls.
    SceneEvents().clear();
    gameObject->UpdateSupportedMessages();
    EXPECT_TRUE(SceneEvents().empty());

    // Derived, since a game object holds one TestRecorder.
    TestRecorder* b = Recorder(*gameObject, "b", TestRecorderDerived::kClassID);
    b->m_Mask = 8;
    SceneEvents().clear();
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 12u);
    // The new mask is 4 | 8 = 12, and each component is told the combined value, not just its own
    // part.
    EXPECT_EQ(SceneEvents(), (Events{"a:mask12", "b:mask12"}));

    // Being destroyed: the mask is 0 and nobody is told.
    gameObject->WillDestroy();
    SceneEvents().clear();
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    EXPECT_TRUE(SceneEvents().empty());
    // WillDestroy has already been called by hand, so the test goes straight to deleting the
    // hierarchy.
    DestroyGameObjectHierarchy(*gameObject);
}

// --- Repair of loaded data ---

namespace
{
// A game object as loading leaves it: a component list with tagged links, not yet woken.
struct LoadedGameObject
{
    GameObject* gameObject = nullptr;
    std::vector<Component*> components;

    // Starts without any component, not even a Transform, so that each test decides which entries
    // the list holds and in what order.
    explicit LoadedGameObject(const char* name) { gameObject = CreateGameObjectNoComponents(name); }
    template <class T>
    T* Add()
    {
        T* component = NewObject<T>();
        // Lists the component without waking it, and takes a second Transform as readily as the
        // first, which the repair tests depend on.
        gameObject->AddComponentToListNoAwake(component);
        components.push_back(component);
        return component;
    }
};
} // namespace

TEST_F(GameObjects, CheckConsistencyMovesASecondTransformToAnOrphanGameObject)
{
    // The list will be Transform, recorder, Transform. The first Transform in list order is the
    // one the repair keeps.
    LoadedGameObject loaded("Loaded");
    Transform* first = loaded.Add<Transform>();
    loaded.Add<TestRecorder>();
    Transform* second = loaded.Add<Transform>();
    Transform* child = NewObject<Transform>();
    GameObject* childObject = CreateGameObjectNoComponents("Child");
    // The child gets a game object of its own, so that it is a complete hierarchy member hanging
    // below the Transform that will be moved.
    childObject->AddComponentInternal(child);
    ASSERT_TRUE(child->SetParent(second));

    CapturedReports reports;
    loaded.gameObject->CheckConsistency();
    EXPECT_TRUE(reports.Contains("Object has multiple transform components. Created dummy GameObject and added transform to it!"));
    ASSERT_EQ(loaded.gameObject->CountComponentsDerivedFrom(Transform::kClassID), 1);
    EXPECT_EQ(loaded.gameObject->GetTransformPtr(), first);
    // The moved Transform's owner link is the way to find the game object the repair created,
    // since nothing returns it.
    GameObject* orphan = second->GetGameObjectPtr();
    ASSERT_NE(orphan, nullptr);
    ASSERT_NE(orphan, loaded.gameObject);
    EXPECT_STREQ(orphan->GetName(), "!! ORPHAN TRANSFORM !!");
    EXPECT_EQ(orphan->GetTransformPtr(), second);
    // The orphan keeps its own children.
    EXPECT_EQ(child->GetParent(), second);
    // Destroying the orphan takes its hierarchy with it.
    const int childID = childObject->GetInstanceID();
    DestroyObjectChecked(orphan);
    EXPECT_FALSE(Object::IsInstanceIDAvailable(childID));
    DestroyObjectChecked(loaded.gameObject);
}

TEST_F(GameObjects, CheckConsistencyOfAPersistentGameObjectOnlyReportsASecondTransform)
{
    LoadedGameObject loaded("Asset");
    loaded.Add<Transform>();
    loaded.Add<Transform>();
    loaded.gameObject->SetIsPersistent(true);
    CapturedReports reports;
    // For a persistent game object the repair creates no second game object: it reports and leaves
    // both Transforms in the list.
    loaded.gameObject->CheckConsistency();
    EXPECT_TRUE(reports.Contains("Object has multiple transform components!"));
    EXPECT_EQ(loaded.gameObject->CountComponentsDerivedFrom(Transform::kClassID), 2);
    loaded.gameObject->SetIsPersistent(false);
    DestroyObjectChecked(loaded.gameObject->GetComponentAtIndex(1));
    DestroyGameObjectHierarchy(*loaded.gameObject);
}

TEST_F(GameObjects, CheckConsistencyAddsAMissingTransformWithOneError)
{
    LoadedGameObject loaded("Bare");
    CapturedReports reports;
    loaded.gameObject->CheckConsistency();
    // Exactly one report: adding the missing Transform must not raise further errors of its own.
    ASSERT_EQ(reports.Console().size(), 1u) << reports.Text();
    EXPECT_TRUE(reports.Contains("Transform component could not be found on game object. Adding one!"));
    ASSERT_EQ(loaded.gameObject->GetComponentCount(), 1);
    EXPECT_NE(loaded.gameObject->GetTransformPtr(), nullptr);
    DestroyObjectChecked(loaded.gameObject);
}

TEST_F(GameObjects, CheckConsistencyRepairsBrokenLinks)
{
    LoadedGameObject loaded("Broken");
    // As read from a stream: one entry whose id names an object that is gone.
    TestRecorder* vanished = NewObject<TestRecorder>();
    // Saved while the object is alive. After the destroy the id resolves to nothing, as a link to
    // a component that failed to load would.
    const int vanishedID = vanished->GetInstanceID();
    Object::DestroySingleObject(vanished);
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    // Six words in stream order: a count of one entry, its class id, the link's two words (the id
    // and 0), then layer 0 and an empty name.
    for (int word : {1, TestRecorder::kClassID, vanishedID, 0, /*layer*/ 0, /*name length*/ 0})
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
        for (int i = 0; i < 4; ++i)
            stream.push_back(bytes[i]);
    }
    // The tag takes two bytes and the active flag one, which makes the stream 6 * 4 + 3 = 27 bytes
    // long.
    for (int i = 0; i < 3; ++i) // the tag and the active flag
        stream.push_back(0);
    ReadObject(*loaded.gameObject, stream, 0);
    // Reading keeps the entry even though its object is gone; only the consistency check drops it.
    ASSERT_EQ(loaded.gameObject->GetComponentCount(), 1);
    loaded.Add<Transform>();
    TestRecorder* kept = loaded.Add<TestRecorder>();
    TestRecorder* unlinked = loaded.Add<TestRecorder>();
    // This recorder is listed but names no owner, which the repair mends by linking it back.
    unlinked->SetGameObjectInternal(nullptr);
    TestRecorder* foreign = loaded.Add<TestRecorder>();
    GameObject* other = CreateGameObjectWithComponentIDs("Other", {});
    // This one is listed here but names another game object. The repair drops the entry instead of
    // taking the component over.
    foreign->SetGameObjectInternal(other);

    CapturedReports reports;
    loaded.gameObject->CheckConsistency();
    EXPECT_TRUE(reports.Contains("Component TestRecorder could not be loaded when loading game object. Cleaning up!"));
    EXPECT_TRUE(reports.Contains("Component (TestRecorder) has a broken GameObject reference. Fixing!"));
    EXPECT_TRUE(reports.Contains("Failed to load component (TestRecorder)! Removing it!"));
    // Five entries went in: the vanished one, the Transform, kept, unlinked and foreign. The
    // vanished and the foreign entry are removed, which leaves three.
    EXPECT_EQ(loaded.gameObject->GetComponentCount(), 3);
    EXPECT_EQ(kept->GetGameObjectPtr(), loaded.gameObject);
    EXPECT_EQ(unlinked->GetGameObjectPtr(), loaded.gameObject);
    EXPECT_EQ(loaded.gameObject->GetComponentIndex(foreign), -1);
    // The dropped component is not destroyed, only given these hide flags, so the test has to free
    // it.
    EXPECT_EQ(foreign->GetHideFlags(), 13);

    // Foreign still names Other, which never listed it. Clearing the link lets it be destroyed as
    // a detached component.
    foreign->SetGameObjectInternal(nullptr);
    DestroyObjectChecked(foreign);
    DestroyObjectChecked(other);
    DestroyObjectChecked(loaded.gameObject);
}

// --- Serialized form ---

TEST_F(GameObjects, AMemoryCopyLeavesTheComponentLinksOut)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Copied", {TestRecorder::kClassID});
    gameObject->SetLayer(3);
    gameObject->SetTag(9);
    // The same game object is written twice, once with flags 0 and once as a memory copy, so any
    // difference comes from the flag alone.
    const dynamic_array<uint8_t> full = WriteObject(*gameObject, 0);
    const dynamic_array<uint8_t> copy = WriteObject(*gameObject, kTransferMemoryCopy);
    // The full form starts with the list: a count and (class id, file id, path id) per entry.
    const size_t listBytes = 4 + 2 * 12;
    // The two entries are the Transform and the recorder, so the list is 28 bytes and the full
    // form 47 against 19 for the copy.
    ASSERT_EQ(full.size(), copy.size() + listBytes);
    // Behind the list both forms must match byte for byte: the flag leaves the links out and
    // alters nothing else.
    EXPECT_EQ(std::memcmp(full.data() + listBytes, copy.data(), copy.size()), 0);
    // m_Layer, then "Copied" with its length and 2 bytes of padding, m_Tag, m_IsActive.
    ASSERT_EQ(copy.size(), 4u + 4u + 8u + 2u + 1u);
    uint32_t layer = 0;
    std::memcpy(&layer, copy.data(), 4);
    EXPECT_EQ(layer, 3u);
    // Offset 8 lies behind the layer and the name's length, 4 bytes each. The padding is checked
    // to be zeros.
    EXPECT_EQ(std::memcmp(copy.data() + 8, "Copied\0\0", 8), 0);

    // A component's memory copy holds no link at all; a transform's holds only its pose.
    EXPECT_EQ(WriteObject(*gameObject->GetComponentAtIndex(1), kTransferMemoryCopy).size(), 0u);
    // The 8 bytes are the link to the game object, a file id and a path id of 4 bytes each.
    EXPECT_EQ(WriteObject(*gameObject->GetComponentAtIndex(1), 0).size(), 8u);
    // Ten floats of 4 bytes: four for the rotation and three each for position and scale.
    EXPECT_EQ(WriteObject(*gameObject->GetTransformPtr(), kTransferMemoryCopy).size(), 40u);
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, ARoundTripThroughTheBinaryPassesRestoresTheFields)
{
    GameObject* source = CreateGameObjectWithComponentIDs("Dancer", {TestRecorder::kClassID});
    source->SetLayer(7);
    source->SetTag(3);
    GameObject* childObject = CreateGameObjectWithComponentIDs("Hand", {});
    Transform* transform = source->GetTransformPtr();
    ASSERT_TRUE(childObject->GetTransformPtr()->SetParent(transform));
    transform->SetLocalPosition({1.0f, 2.0f, 3.0f});
    // A unit quaternion, since 0.36 + 0.64 = 1.
    transform->SetLocalRotation({0.0f, 0.6f, 0.0f, 0.8f});
    transform->SetLocalScale({2.0f, 2.0f, 0.5f});

    GameObject* copy = NewObject<GameObject>();
    ReadObject(*copy, WriteObject(*source, 0), 0);
    EXPECT_STREQ(copy->GetName(), "Dancer");
    EXPECT_EQ(copy->GetLayer(), 7);
    EXPECT_EQ(copy->GetTag(), 3);
    EXPECT_TRUE(copy->IsActive());
    ASSERT_EQ(copy->GetComponentCount(), 2);
    // The order inside the loop matters: GetComponentAtIndex resolves the link, so asking whether
    // it is still unresolved has to come first.
    for (int i = 0; i < 2; ++i)
    {
        // Read links are tagged ids, resolved on first use to the same components.
        EXPECT_FALSE(copy->GetComponentContainer()[i].m_Component.IsResolved());
        EXPECT_EQ(copy->GetComponentClassIDAtIndex(i), source->GetComponentClassIDAtIndex(i));
        EXPECT_EQ(copy->GetComponentAtIndex(i), source->GetComponentAtIndex(i));
    }

    Transform* transformCopy = NewObject<Transform>();
    ReadObject(*transformCopy, WriteObject(*transform, 0), 0);
    EXPECT_EQ(transformCopy->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(transformCopy->GetLocalRotation(), transform->GetLocalRotation());
    EXPECT_EQ(transformCopy->GetLocalScale(), Vector3f(2.0f, 2.0f, 0.5f));
    // The link was read from the source's Transform, so the copy names the source as its owner
    // without being in its component list.
    EXPECT_EQ(transformCopy->GetGameObjectPtr(), source);
    ASSERT_EQ(transformCopy->GetChildrenCount(), 1);
    EXPECT_EQ(transformCopy->GetChild(0), childObject->GetTransformPtr());
    // The source's Transform is a root, so the parent link that was read stays null.
    EXPECT_EQ(transformCopy->GetParent(), nullptr);

    // The copies only point at the originals; they are not listed by them. Detach before freeing.
    transformCopy->SetGameObjectInternal(nullptr);
    Object::DestroySingleObject(transformCopy);
    // Freed as a single object because its component list names the source's own components, which
    // must outlive it.
    Object::DestroySingleObject(copy);
    // Detached first, since destroying the source would otherwise take the child along and leave
    // the last line with a dangling pointer.
    childObject->GetTransformPtr()->SetParent(nullptr);
    DestroyObjectChecked(source);
    DestroyObjectChecked(childObject);
}

// --- Destruction ---

TEST_F(GameObjects, DestroyingAHierarchyDeactivatesWarnsThenDeletesEverything)
{
    MakeParentAndInactiveChild();
    m_Parent->Activate();
    GameObject* holder = CreateGameObjectWithComponentIDs("Holder", {});
    // Puts the doomed hierarchy under a game object that survives, to check that a living
    // Transform loses its entry for the destroyed child.
    ASSERT_TRUE(m_Parent->GetTransformPtr()->SetParent(holder->GetTransformPtr()));
    // Covers each kind of object: both game objects, both recorders and the child's Transform. The
    // pointers cannot be used after the destroy, so the ids are collected first.
    const int ids[] = {m_Parent->GetInstanceID(), m_Child->GetInstanceID(), m_ParentRecorder->GetInstanceID(),
                       m_ChildRecorder->GetInstanceID(), m_Child->GetTransformPtr()->GetInstanceID()};
    SceneEvents().clear();
    DestroyObjectChecked(m_Parent);
    // The two phases run in opposite directions: deactivation reaches the child first, the destroy
    // warning the parent first.
    EXPECT_EQ(SceneEvents(), (Events{"child:deactivate3", "parent:deactivate3", "parent:willDestroy", "child:willDestroy"}));
    for (int id : ids)
        EXPECT_FALSE(Object::IsInstanceIDAvailable(id)) << id;
    EXPECT_EQ(holder->GetTransformPtr()->GetChildrenCount(), 0);
    // Only Holder is left in the active list.
    EXPECT_EQ(CountActiveList(GetActiveGameObjectLists().m_Untagged), 1);
    DestroyObjectChecked(holder);
}

TEST_F(GameObjects, DestroyingAComponentTakesItOffItsGameObject)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Owner", {});
    TestRecorder* recorder = Recorder(*gameObject, "r");
    const int id = recorder->GetInstanceID();
    SceneEvents().clear();
    DestroyObjectChecked(recorder);
    // Destroying one component deactivates it with mode 2, where destroying its whole game object
    // passes 3.
    EXPECT_EQ(SceneEvents(), (Events{"r:deactivate2", "r:willDestroy"}));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(id));
    EXPECT_EQ(gameObject->GetComponentCount(), 1);

    // The Transform stays: destroying it alone is refused.
    CapturedReports reports;
    DestroyObjectChecked(gameObject->GetTransformPtr());
    EXPECT_TRUE(reports.Contains("Can't destroy Transform component of 'Owner'."));
    // The refused destroy must leave the Transform in the list.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, DestroyingDuringTheOwnActivationIsRefused)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Stubborn", {});
    TestRecorder* recorder = Recorder(*gameObject, "r");
    // Makes the recorder try to destroy its own game object from the deactivation callback, while
    // the pass is still walking that object.
    recorder->m_DestroyGameObjectOnDeactivate = true;
    const int id = gameObject->GetInstanceID();
    {
        CapturedReports reports;
        gameObject->Deactivate(0);
        EXPECT_TRUE(reports.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    }
    // The refusal keeps the game object alive, so the outer pass can finish on an object that
    // still exists.
    EXPECT_TRUE(Object::IsInstanceIDAvailable(id));
    // Must be off before the final destroy, so that the callback makes no further attempt.
    recorder->m_DestroyGameObjectOnDeactivate = false;
    DestroyObjectChecked(gameObject);
}

TEST_F(GameObjects, ObjectsDeletedDirectlyLeaveNoDanglingLinks)
{
    GameObject* parent = CreateGameObjectWithComponentIDs("Parent", {TestRecorder::kClassID});
    GameObject* child = CreateGameObjectWithComponentIDs("Child", {});
    ASSERT_TRUE(child->GetTransformPtr()->SetParent(parent->GetTransformPtr()));
    // Taken now because index 1 is gone once the recorder has been deleted.
    Component* recorder = parent->GetComponentAtIndex(1);
    // A component deleted without the destroy rules takes itself off the list.
    Object::DestroySingleObject(recorder);
    EXPECT_EQ(parent->GetComponentCount(), 1);
    // A parent transform deleted that way clears its children's parent link.
    Transform* parentTransform = parent->GetTransformPtr();
    // DestroySingleObject skips the refusal that protects a Transform in DestroyObjectChecked, so
    // the game object ends with an empty list.
    Object::DestroySingleObject(parentTransform);
    EXPECT_EQ(parent->GetComponentCount(), 0);
    EXPECT_EQ(child->GetTransformPtr()->GetParent(), nullptr);
    // The parent has no components left here, so destroying it must cope with a missing Transform.
    // The child can no longer be reached through it and is destroyed on its own.
    DestroyObjectChecked(parent);
    DestroyObjectChecked(child);
}
