/*
 * Checks that cloning an object makes a full, independent copy, and that a clone which cannot be
 * finished leaves no objects behind. The fixture builds small hierarchies, clones them and records
 * the instance ids of sources and copies, which TearDown uses to destroy them. References are
 * compared by instance id: those pointing inside the copied set must name the copies, the others
 * must keep their ids. Since the loaded-object count is global, tests take it after building the
 * source and compare differences. Captured reports are matched against the expected error text.
 * The last test covers the sorted table of source and copy ids on its own, without objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Loading/CloneObject.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Loading/Tests/UnusedAssetsTestSupport.h"

namespace
{
// Scenes of game objects with Transforms and holder components (whose references the tests
// point inside and outside the hierarchy). Every object a test makes, copies included, is destroyed
// by the end of the test; the scene fixture checks that nothing is left.
class CloneObjectTest : public UnusedAssetsTest
{
protected:
    // Destroys the recorded roots first, then the recorded assets, and calls the base TearDown
    // last, because the scene fixture's check for leftovers must run once everything made here is
    // gone.
    void TearDown() override
    {
        for (int id : m_Roots)
            DestroyObjectChecked(Object::IDToPointer(id));
        for (int id : m_Assets)
            Object::DestroyByInstanceID(id);
        UnusedAssetsTest::TearDown();
    }

    // Only a parentless node is recorded, as its children go with it when the root is destroyed.
    // Recording a child as well would have TearDown destroy it a second time.
    GameObject* Node(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateChildGameObject(name, parent);
        if (parent == nullptr)
            m_Roots.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    // The cast is unchecked and relies on AddComponent returning an object of the class id it was
    // asked for.
    UnusedTestHolder* Holder(GameObject& gameObject)
    {
        return static_cast<UnusedTestHolder*>(AddComponent(gameObject, UnusedTestHolder::kClassID));
    }
    UnusedTestAsset* TrackedAsset(int32_t value = 0)
    {
        UnusedTestAsset* asset = NewAsset<UnusedTestAsset>(value);
        m_Assets.push_back(asset->GetInstanceID());
        return asset;
    }
    // A copy that is (or belongs to) a new root game object, destroyed with the test.
    template <class T>
    T* Track(Object* copy)
    {
        // A failed clone passes through as null, so the calling test can assert on the result
        // after tracking it.
        if (copy == nullptr)
            return nullptr;
        // What gets recorded depends on the copy's class. A component is recorded through its game
        // object's id, since the whole copied game object has to go and not just the component;
        // anything that is neither a game object nor a component counts as an asset. T is not
        // checked against the class, so the caller must name a type the copy really has.
        if (IsDerivedFrom(copy->GetClassID(), GameObject::kClassID))
            m_Roots.push_back(copy->GetInstanceID());
        else if (IsDerivedFrom(copy->GetClassID(), Component::kClassID))
            m_Roots.push_back(static_cast<Component*>(copy)->GetGameObjectInstanceID());
        else
            m_Assets.push_back(copy->GetInstanceID());
        return static_cast<T*>(copy);
    }

    static Transform* ChildNamed(Transform& parent, const char* name)
    {
        for (int i = 0; i < parent.GetChildrenCount(); ++i)
        {
            GameObject* child = parent.GetChildGameObject(i);
            if (child != nullptr && std::string(child->GetName()) == name)
                return parent.GetChild(i);
        }
        return nullptr;
    }
    // Yields null when the game object has no component of exactly the holder class. The transform
    // itself must have a game object, as that pointer is followed unchecked.
    static UnusedTestHolder* HolderOf(Transform& transform)
    {
        return static_cast<UnusedTestHolder*>(transform.GetGameObjectPtr()->GetComponentExactClassID(UnusedTestHolder::kClassID));
    }
    // Reads the ids without following the references, and keeps order and duplicates, so comparing
    // two results also checks the order of the references.
    static std::vector<int> IDs(const std::vector<PPtr<Object>>& references)
    {
        std::vector<int> ids;
        for (const PPtr<Object>& reference : references)
            ids.push_back(reference.GetInstanceID());
        return ids;
    }
    // The count covers all loaded objects, the test's own sources included, so only the difference
    // between two calls says anything about a clone.
    static int Loaded() { return Object::GetLoadedObjectCount(); }

    std::vector<int> m_Roots;
    std::vector<int> m_Assets;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// The whole stored form of a Transform (not a memory copy): its game-object link, pose, children
// and parent. Tests read it to state links that the Transform's own setters refuse to make.
struct StoredTransform
{
    // The links are plain object references, so a test can set any id here, including combinations
    // that do not form a tree.
    PPtr<Object> gameObject;
    Quaternionf rotation;
    Vector3f position;
    Vector3f scale;
    std::vector<PPtr<Object>> children;
    PPtr<Object> father;

    // One function serves both directions: ReadRecordBytes fills the record from a Transform's
    // stored bytes and WriteRecordBytes turns it back into bytes that a Transform reads. The
    // fields must therefore keep the types and the order in which the Transform stores them.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(rotation, "m_LocalRotation");
        transfer.Transfer(position, "m_LocalPosition");
        transfer.Transfer(scale, "m_LocalScale");
        transfer.Transfer(children, "m_Children");
        transfer.Transfer(father, "m_Father");
    }
};

// Cube
// ├── Arm
// │   └── Hand
// └── Leg
// with references between the holders on Cube and Arm in both directions, to the holder itself,
// to Transforms and game objects of the hierarchy, and to an asset outside it.
TEST_F(CloneObjectTest, HierarchyCopyHasTheSourceShapeAndItsInsideReferencesNameTheCopies)
{
    // Lives outside the hierarchy, so the copies must go on naming this same object and no second
    // one may appear in the count.
    UnusedTestAsset* material = TrackedAsset(7);
    GameObject* cube = Node("Cube");
    GameObject* arm = Node("Arm", cube);
    GameObject* hand = Node("Hand", arm);
    GameObject* leg = Node("Leg", cube);
    UnusedTestHolder* cubeHolder = Holder(*cube);
    UnusedTestHolder* armHolder = Holder(*arm);
    // Four kinds of target in one list: a game object one level down, a Transform two levels down,
    // the outside asset, and the holder itself. Arm and Hand come after Cube in the tree, so these
    // references point forward to objects below the holder.
    cubeHolder->m_Refs = {PPtr<Object>(arm), PPtr<Object>(hand->GetTransformPtr()), PPtr<Object>(material),
                          PPtr<Object>(cubeHolder)};
    cubeHolder->m_Other = PPtr<Object>(leg->GetTransformPtr());
    // Points back up from Arm to Cube's holder. With Cube's reference to Arm this closes a loop
    // between the two objects, which the clone has to resolve without copying either twice.
    armHolder->m_Refs = {PPtr<Object>(cubeHolder)};
    armHolder->m_Other = PPtr<Object>(material);
    cube->SetLayer(5);
    arm->GetTransformPtr()->SetLocalPosition({1.0f, 2.0f, 3.0f});
    hand->GetTransformPtr()->SetLocalRotation(AxisAngleToQuaternion({0.0f, 1.0f, 0.0f}, 0.5f));
    leg->GetTransformPtr()->SetLocalScale({2.0f, 1.0f, 1.0f});
    // Taken before the clone, so the end of the test can show that remapping changed the copies'
    // references and not the source's.
    const std::vector<int> cubeRefsBefore = IDs(cubeHolder->m_Refs);
    const int loadedBefore = Loaded();
    const int activeBefore = CountActiveList(GetActiveGameObjectLists().m_Untagged);

    CapturedReports reports;
    GameObject* copy = Track<GameObject>(CloneObject(cube));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reports.Text(), "");
    EXPECT_NE(copy, cube);
    EXPECT_STREQ(copy->GetName(), "Cube(Clone)");
    EXPECT_EQ(copy->GetLayer(), 5);
    // 4 game objects, 4 Transforms, 2 holders.
    EXPECT_EQ(Loaded() - loadedBefore, 10);
    // Every copied game object joins the untagged active list, children included, so the copy is
    // active as a whole and not only at its root.
    EXPECT_EQ(CountActiveList(GetActiveGameObjectLists().m_Untagged) - activeBefore, 4);

    Transform* copyRoot = copy->GetTransformPtr();
    ASSERT_NE(copyRoot, nullptr);
    EXPECT_EQ(copyRoot->GetParent(), nullptr);
    ASSERT_EQ(copyRoot->GetChildrenCount(), 2);
    EXPECT_STREQ(copyRoot->GetChildGameObject(0)->GetName(), "Arm");
    EXPECT_STREQ(copyRoot->GetChildGameObject(1)->GetName(), "Leg");
    Transform* copyArm = copyRoot->GetChild(0);
    Transform* copyLeg = copyRoot->GetChild(1);
    ASSERT_EQ(copyArm->GetChildrenCount(), 1);
    Transform* copyHand = copyArm->GetChild(0);
    EXPECT_STREQ(copyHand->GetGameObjectPtr()->GetName(), "Hand");
    // Checks the link between Transform and game object from both ends: the game object found
    // through the Transform must lead back to that same Transform, not to the source's.
    for (Transform* t : {copyArm, copyLeg, copyHand})
    {
        EXPECT_NE(t->GetGameObjectPtr()->GetTransformPtr(), nullptr);
        EXPECT_EQ(t->GetGameObjectPtr()->GetTransformPtr(), t);
        EXPECT_TRUE(t->GetGameObjectPtr()->IsActiveInHierarchy());
    }
    EXPECT_EQ(copyArm->GetParent(), copyRoot);
    EXPECT_EQ(copyLeg->GetParent(), copyRoot);
    EXPECT_EQ(copyHand->GetParent(), copyArm);
    EXPECT_NE(copyArm, arm->GetTransformPtr());
    ExpectNear(copyArm->GetLocalPosition(), {1.0f, 2.0f, 3.0f});
    EXPECT_NEAR(copyHand->GetLocalRotation().y, hand->GetTransformPtr()->GetLocalRotation().y, 1e-6f);
    ExpectNear(copyLeg->GetLocalScale(), {2.0f, 1.0f, 1.0f});

    UnusedTestHolder* copyCubeHolder = HolderOf(*copyRoot);
    UnusedTestHolder* copyArmHolder = HolderOf(*copyArm);
    ASSERT_NE(copyCubeHolder, nullptr);
    ASSERT_NE(copyArmHolder, nullptr);
    // The order matches the source list: Arm's copy, the copy of Hand's Transform, the unchanged
    // material, and the copied holder in place of the source holder.
    EXPECT_EQ(IDs(copyCubeHolder->m_Refs),
              (std::vector<int>{copyArm->GetGameObjectInstanceID(), copyHand->GetInstanceID(), material->GetInstanceID(),
                                copyCubeHolder->GetInstanceID()}));
    EXPECT_EQ(copyCubeHolder->m_Other.GetInstanceID(), copyLeg->GetInstanceID());
    EXPECT_EQ(IDs(copyArmHolder->m_Refs), std::vector<int>{copyCubeHolder->GetInstanceID()});
    EXPECT_EQ(copyArmHolder->m_Other.GetInstanceID(), material->GetInstanceID());

    // The sources are untouched.
    EXPECT_EQ(IDs(cubeHolder->m_Refs), cubeRefsBefore);
    EXPECT_EQ(cube->GetTransformPtr()->GetChildrenCount(), 2);
    EXPECT_EQ(arm->GetTransformPtr()->GetParent(), cube->GetTransformPtr());
    EXPECT_STREQ(cube->GetName(), "Cube");
}

// A component or a child stands for the game object it belongs to and everything below it; the
// game objects above are not copied and the copied root has no parent.
TEST_F(CloneObjectTest, ComponentOrChildCopiesItsGameObjectAndWhatIsBelowOnly)
{
    GameObject* stage = Node("Stage");
    GameObject* dancer = Node("Dancer", stage);
    Node("Hand", dancer);
    UnusedTestHolder* holder = Holder(*dancer);

    // The class of the result follows the class of what was passed in: a component yields the
    // matching component of the copy, a game object yields the copied game object.
    struct Case
    {
        const char* what;
        Object* source;
        int expectedClassID;
    } cases[] = {{"component", holder, UnusedTestHolder::kClassID}, {"child game object", dancer, GameObject::kClassID}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int loadedBefore = Loaded();
        Object* copy = Track<Object>(CloneObject(c.source));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetClassID(), c.expectedClassID);
        // Brings both cases to the copied game object, so that the checks below are the same for
        // either source.
        GameObject* copyGameObject = c.expectedClassID == GameObject::kClassID ? static_cast<GameObject*>(copy)
                                                                                : static_cast<Component*>(copy)->GetGameObjectPtr();
        ASSERT_NE(copyGameObject, nullptr);
        EXPECT_NE(copyGameObject, dancer);
        EXPECT_STREQ(copyGameObject->GetName(), "Dancer(Clone)");
        EXPECT_EQ(copyGameObject->GetTransformPtr()->GetParent(), nullptr);
        ASSERT_EQ(copyGameObject->GetTransformPtr()->GetChildrenCount(), 1);
        EXPECT_STREQ(copyGameObject->GetTransformPtr()->GetChildGameObject(0)->GetName(), "Hand");
        // Dancer and Hand with their Transforms, and the holder.
        EXPECT_EQ(Loaded() - loadedBefore, 5);
        // Stage still has Dancer as its only child, so the copy was not attached next to its
        // source.
        EXPECT_EQ(stage->GetTransformPtr()->GetChildrenCount(), 1);
    }
}

TEST_F(CloneObjectTest, EveryCloneAppendsOneSuffixAndOnlyToTheGivenObject)
{
    GameObject* cube = Node("Cube");
    Node("Child", cube);
    GameObject* first = Track<GameObject>(CloneObject(cube));
    ASSERT_NE(first, nullptr);
    // The clone of a clone takes the name as it stands and adds to it: "Cube" gives "Cube(Clone)",
    // which gives "Cube(Clone)(Clone)".
    GameObject* second = Track<GameObject>(CloneObject(first));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "Cube(Clone)");
    EXPECT_STREQ(second->GetName(), "Cube(Clone)(Clone)");
    // The child has been through two clones and still has its plain name, because only the object
    // handed to the clone is renamed.
    EXPECT_STREQ(second->GetTransformPtr()->GetChildGameObject(0)->GetName(), "Child");
}

// Without a Transform there is no hierarchy: the game object and its components are copied.
TEST_F(CloneObjectTest, GameObjectWithoutTransformIsCopiedWithItsComponents)
{
    // Made without Node, so its id has to be recorded by hand for TearDown.
    GameObject* loose = CreateGameObjectNoComponents("Loose");
    m_Roots.push_back(loose->GetInstanceID());
    UnusedTestHolder* holder = Holder(*loose);
    // Refers to the game object that carries the holder, to show that inside references are
    // remapped even where no Transform is present.
    holder->m_Refs = {PPtr<Object>(loose)};
    GameObject* copy = Track<GameObject>(CloneObject(loose));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Loose(Clone)");
    EXPECT_EQ(copy->GetTransformPtr(), nullptr);
    ASSERT_EQ(copy->GetComponentCount(), 1);
    auto* copyHolder = static_cast<UnusedTestHolder*>(copy->GetComponentAtIndex(0));
    EXPECT_EQ(copyHolder->GetGameObjectPtr(), copy);
    EXPECT_EQ(IDs(copyHolder->m_Refs), std::vector<int>{copy->GetInstanceID()});
}

TEST_F(CloneObjectTest, HideFlagsOfTheSourceAreNotCarriedOver)
{
    GameObject* cube = Node("Cube");
    Holder(*cube);
    cube->SetHideFlags(1); // handed to every component too
    GameObject* copy = Track<GameObject>(CloneObject(cube));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHideFlags(), 0);
    // The source's components received the flag too, so each component of the copy is checked, not
    // just the game object.
    for (int i = 0; i < copy->GetComponentCount(); ++i)
        EXPECT_EQ(copy->GetComponentAtIndex(i)->GetHideFlags(), 0) << i;
    EXPECT_EQ(cube->GetHideFlags(), 1);
}

// An object outside any game object is copied alone; its references to itself (a cycle of one)
// name the copy, the others keep naming their objects.
TEST_F(CloneObjectTest, AssetIsCopiedAloneAndWakesWithModeFour)
{
    UnusedTestAsset* texture = TrackedAsset(1);
    UnusedTestAsset* source = TrackedAsset(42);
    source->m_Bytes = {1, 2, 3, 4, 5};
    source->m_Strong = {PPtr<Object>(source), PPtr<Object>(texture)};
    source->m_Weak = PPtr<Object>(source);
    const int loadedBefore = Loaded();

    UnusedTestAsset* copy = Track<UnusedTestAsset>(CloneObject(source));
    ASSERT_NE(copy, nullptr);
    // One new object only: the texture is referenced by the source but not copied with it.
    EXPECT_EQ(Loaded() - loadedBefore, 1);
    EXPECT_EQ(copy->m_Value, 42);
    EXPECT_EQ(copy->m_Bytes, source->m_Bytes);
    EXPECT_EQ(IDs(copy->m_Strong), (std::vector<int>{copy->GetInstanceID(), texture->GetInstanceID()}));
    // The weak reference to the source is remapped just like the strong one.
    EXPECT_EQ(copy->m_Weak.GetInstanceID(), copy->GetInstanceID());
    EXPECT_EQ(copy->m_AwakeModes, std::vector<int>{kAwakeClonedOrAddedFromCode});
    // Cloning reads the source without waking it, so its list of wake-ups stays empty.
    EXPECT_TRUE(source->m_AwakeModes.empty());
    EXPECT_EQ(IDs(source->m_Strong), (std::vector<int>{source->GetInstanceID(), texture->GetInstanceID()}));
}

TEST_F(CloneObjectTest, ComponentsOfTheCopyWakeWithModeFour)
{
    GameObject* root = Node("Root");
    GameObject* child = Node("Child", root);
    AddComponent(*root, UnusedTestScript::kClassID);
    AddComponent(*child, UnusedTestScript::kClassID);
    GameObject* copy = Track<GameObject>(CloneObject(root));
    ASSERT_NE(copy, nullptr);
    // Looks at the root and its child, as the wake-up mode must reach components at both levels.
    for (GameObject* gameObject : {copy, copy->GetTransformPtr()->GetChildGameObject(0)})
    {
        auto* script = static_cast<UnusedTestScript*>(gameObject->GetComponentExactClassID(UnusedTestScript::kClassID));
        ASSERT_NE(script, nullptr);
        // Compares the whole list, so a second wake-up or an extra one in another mode would fail
        // as well.
        EXPECT_EQ(script->m_AwakeModes, std::vector<int>{kAwakeClonedOrAddedFromCode});
    }
}

TEST_F(CloneObjectTest, CloneAtPlacesTheCopiedRootInTheWorld)
{
    GameObject* stage = Node("Stage");
    // Gives the parent an offset, so a position wrongly taken relative to Stage would differ from
    // the requested one by 10 along x.
    stage->GetTransformPtr()->SetPosition({10.0f, 0.0f, 0.0f});
    GameObject* dancer = Node("Dancer", stage);
    dancer->GetTransformPtr()->SetLocalPosition({1.0f, 0.0f, 0.0f});
    UnusedTestHolder* holder = Holder(*dancer);
    const Vector3f position(0.0f, 5.0f, -2.0f);
    const Quaternionf rotation = AxisAngleToQuaternion({0.0f, 1.0f, 0.0f}, 1.5707964f);

    // Runs once with the game object and once with its component; in both cases it is the copied
    // game object's Transform that gets placed. The casts give the list a single element type.
    for (Object* source : {static_cast<Object*>(dancer), static_cast<Object*>(holder)})
    {
        SCOPED_TRACE(Object::ClassIDToString(source->GetClassID()));
        Object* copy = Track<Object>(CloneObjectAt(source, position, rotation));
        ASSERT_NE(copy, nullptr);
        GameObject* copyGameObject = source == dancer ? static_cast<GameObject*>(copy) : static_cast<Component*>(copy)->GetGameObjectPtr();
        Transform* root = copyGameObject->GetTransformPtr();
        EXPECT_STREQ(copyGameObject->GetName(), "Dancer(Clone)");
        EXPECT_EQ(root->GetParent(), nullptr);
        // The copied root has no parent, so its world position is the requested one and Stage's
        // offset plays no part.
        ExpectNear(root->GetPosition(), position);
        const Quaternionf placed = root->GetRotation();
        // q and -q describe the same rotation, so the components are not compared one by one. The
        // dot product of two unit quaternions is 1 or -1 when the rotations agree, and the
        // absolute value accepts both.
        EXPECT_NEAR(std::fabs(placed.x * rotation.x + placed.y * rotation.y + placed.z * rotation.z + placed.w * rotation.w),
                    1.0f, 1e-5f);
    }
    // The source stays where it was: Stage at 10 plus the local offset of 1 gives 11 along x.
    ExpectNear(dancer->GetTransformPtr()->GetPosition(), {11.0f, 0.0f, 0.0f});

    // Nothing to place: the copy is made all the same.
    UnusedTestAsset* asset = TrackedAsset(3);
    UnusedTestAsset* copy = Track<UnusedTestAsset>(CloneObjectAt(asset, position, rotation));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_Value, 3);
}

TEST_F(CloneObjectTest, NullObjectIsReportedAndNothingIsMade)
{
    const int loadedBefore = Loaded();
    CapturedReports reports;
    EXPECT_EQ(CloneObject(nullptr), nullptr);
    EXPECT_EQ(CloneObjectAt(nullptr, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)), nullptr);
    // The two entry points report under their own names, so the text tells which call received the
    // null.
    EXPECT_TRUE(reports.Contains("CloneObject: the object to clone is null"));
    EXPECT_TRUE(reports.Contains("CloneObjectAt: the object to clone is null"));
    EXPECT_EQ(Loaded(), loadedBefore);
}

// A component whose class has no factory (here an abstract class's object made directly) stops
// the clone; the copies made before it are destroyed again.
TEST_F(CloneObjectTest, ObjectThatCannotBeProducedFailsTheWholeClone)
{
    GameObject* root = Node("Root");
    GameObject* child = Node("Child", root);
    Holder(*root);
    // Built and given an id directly, since the class cannot be produced from its class id. It is
    // then put on the child without being woken.
    Component* abstract = static_cast<Component*>(
        Object::AllocateAndAssignInstanceID(ProduceObjectOfClass<TestAbstractComponent>(kMemBaseObject, kCreationModeMainThread)));
    child->AddComponentToListNoAwake(abstract);
    // Counted with the abstract component already attached, so it belongs to the source's objects
    // and the final comparison sees only what the clone left behind.
    const int loadedBefore = Loaded();

    CapturedReports reports;
    EXPECT_EQ(CloneObject(root), nullptr);
    // The message names Child, the game object carrying the component, and not Root, which was
    // passed in.
    EXPECT_TRUE(reports.Contains("Cannot clone Child: an object of class TestAbstractComponent (228) cannot be produced"))
        << reports.Text();
    EXPECT_EQ(Loaded(), loadedBefore);
    EXPECT_EQ(root->GetTransformPtr()->GetChildrenCount(), 1);
}

// Parent and child links that lead back into the hierarchy (corrupt data, which the Transform's
// setters never make) stop the clone instead of copying for ever.
TEST_F(CloneObjectTest, HierarchyLinksThatFormACycleFailTheClone)
{
    GameObject* a = Node("A");
    GameObject* b = Node("B", a);
    Transform* ta = a->GetTransformPtr();
    Transform* tb = b->GetTransformPtr();
    // Both stored forms are kept unchanged, because the end of the test writes them back to undo
    // the damage.
    const dynamic_array<uint8_t> storedA = WriteObjectBytes(*ta);
    const dynamic_array<uint8_t> storedB = WriteObjectBytes(*tb);
    StoredTransform linksA;
    StoredTransform linksB;
    ReadRecordBytes(linksA, storedA);
    ReadRecordBytes(linksB, storedB);
    // Confirms that the record really picks up the links where the Transform stores them, before
    // they are altered and written back.
    ASSERT_EQ(IDs(linksA.children), std::vector<int>{tb->GetInstanceID()});
    ASSERT_EQ(linksB.father.GetInstanceID(), ta->GetInstanceID());
    // A gets its own child B as father, and B gets A as child, so going down from A leads to B and
    // then to A again.
    linksA.father = PPtr<Object>(tb);
    linksB.children = {PPtr<Object>(ta)};
    ReadObjectBytes(*ta, WriteRecordBytes(linksA));
    ReadObjectBytes(*tb, WriteRecordBytes(linksB));
    const int loadedBefore = Loaded();

    CapturedReports reports;
    // From the damaged links to their repair the test uses only EXPECT checks. A failing ASSERT
    // would return at once and leave the cycle in place for TearDown.
    EXPECT_EQ(CloneObject(a), nullptr);
    EXPECT_TRUE(reports.Contains("the hierarchy links form a cycle")) << reports.Text();
    EXPECT_EQ(Loaded(), loadedBefore);

    // Restores the proper tree, so that TearDown destroys A and B through valid links.
    ReadObjectBytes(*ta, storedA);
    ReadObjectBytes(*tb, storedB);
}

// A script component whose stored layout differs between source and copy (its script was not
// given to the copy) is reported rather than read silently wrong.
TEST_F(CloneObjectTest, StoredLayoutThatTheCopyDoesNotReadWholeIsReported)
{
    GameObject* root = Node("Root");
    auto* script = static_cast<UnusedTestScript*>(AddComponent(*root, UnusedTestScript::kClassID));
    // Only the source gets the two-field layout. It stores 8 bytes, while the copy has no layout
    // and reads none of them, hence "0 of 8 bytes read" in the report.
    script->SetLayout({"speed", "size"});
    CapturedReports reports;
    GameObject* copy = Track<GameObject>(CloneObject(root));
    // The mismatch is reported but does not fail the clone: a copy is still returned.
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(reports.Contains("Cloning Root: error while reading serialized data (0 of 8 bytes read)")) << reports.Text();
}

// The script bridge's entry runs for every script behaviour of the set, on the empty copy before
// any data is read into it; a behaviour that binding destroyed fails the clone.
struct ScriptCopyCall
{
    int copy;
    int source;
    // Number of references the copy held when the bridge was called; zero shows that the source's
    // data had not been read into it yet.
    size_t copyRefsAtCall;
};
// The bridge takes a plain function, which can carry no state of its own, so the calls and the
// switch below are kept here. The test resets both before its first clone.
std::vector<ScriptCopyCall> s_ScriptCopies;
bool s_DestroyCopyInBridge = false;

void RecordScriptCopy(Component* newBehaviour, Component* sourceBehaviour)
{
    // Recorded before the possible destruction below, after which the copy can no longer be asked
    // for its id or references. The cast needs a behaviour that has the holder's reference list.
    s_ScriptCopies.push_back(ScriptCopyCall{newBehaviour->GetInstanceID(), sourceBehaviour->GetInstanceID(),
                                            static_cast<UnusedTestHolder*>(newBehaviour)->m_Refs.size()});
    if (s_DestroyCopyInBridge)
        Object::DestroySingleObject(newBehaviour);
}

TEST_F(CloneObjectTest, ScriptBehavioursGetTheirScriptBeforeTheRead)
{
    if (!UnusedTestBehaviourRegistered())
        GTEST_SKIP() << "class 114 belongs to another class in this program";
    // Installs the bridge for the length of the test. The destructor removes it even when an
    // ASSERT returns early, so later tests do not call into the recorder.
    struct BridgeForTheTest
    {
        BridgeForTheTest()
        {
            ScriptingBridge bridge;
            bridge.copyScriptForClone = &RecordScriptCopy;
            SetScriptingBridge(&bridge);
        }
        ~BridgeForTheTest() { SetScriptingBridge(nullptr); }
    } bridge;
    s_ScriptCopies.clear();
    s_DestroyCopyInBridge = false;

    GameObject* root = Node("Root");
    auto* behaviour = static_cast<UnusedTestBehaviour*>(AddComponent(*root, UnusedTestBehaviour::kClassID));
    // The source has one reference, so a count of 0 at the call and 1 after the clone tells the
    // empty copy from the filled one.
    behaviour->m_Refs = {PPtr<Object>(root)};
    GameObject* copy = Track<GameObject>(CloneObject(root));
    ASSERT_NE(copy, nullptr);
    Component* copyBehaviour = copy->GetComponentExactClassID(UnusedTestBehaviour::kClassID);
    ASSERT_NE(copyBehaviour, nullptr);
    ASSERT_EQ(s_ScriptCopies.size(), 1u);
    EXPECT_EQ(s_ScriptCopies[0].copy, copyBehaviour->GetInstanceID());
    EXPECT_EQ(s_ScriptCopies[0].source, behaviour->GetInstanceID());
    EXPECT_EQ(s_ScriptCopies[0].copyRefsAtCall, 0u);
    EXPECT_EQ(IDs(static_cast<UnusedTestBehaviour*>(copyBehaviour)->m_Refs), std::vector<int>{copy->GetInstanceID()});

    s_DestroyCopyInBridge = true;
    // Counted while the first copy is still alive, so the failed second clone must bring the
    // number back to exactly this value.
    const int loadedBefore = Loaded();
    CapturedReports reports;
    EXPECT_EQ(CloneObject(root), nullptr);
    EXPECT_TRUE(reports.Contains("Cannot clone Root: its script could not be given to the copy")) << reports.Text();
    EXPECT_EQ(Loaded(), loadedBefore);
}

TEST(TempRemapTable, KeepsPairsSortedBySourceAndRefusesASourceTwice)
{
    TempRemapTable table(kMemDynamicArray);
    // The sources go in unordered, so the sorted result below comes from the table and not from
    // the order of insertion.
    for (auto [source, copy] : {std::pair{-14, -100}, {30, -102}, {-2000, -104}, {4, -106}})
        EXPECT_TRUE(table.Insert(source, copy));
    // The refused pair does not replace the first one: source 30 still leads to -102 below.
    EXPECT_FALSE(table.Insert(30, -999));
    std::vector<int> sources;
    for (const TempRemapTable::Pair& pair : table)
        sources.push_back(pair.source);
    EXPECT_EQ(sources, (std::vector<int>{-2000, -14, 4, 30}));
    EXPECT_EQ(table.FindCopy(30), -102);
    // A source that is not in the table gives 0.
    EXPECT_EQ(table.FindCopy(5), 0);

    // Source 8 is new but 4 is already in the table. The batch is refused as a whole, so 8 is not
    // added either.
    dynamic_array<TempRemapTable::Pair> clash(kMemDynamicArray);
    clash.push_back({8, -1});
    clash.push_back({4, -2});
    EXPECT_FALSE(table.AddAll(clash));
    // Here neither pair meets one in the table; the batch is refused because it holds source 9
    // twice.
    dynamic_array<TempRemapTable::Pair> twice(kMemDynamicArray);
    twice.push_back({9, -1});
    twice.push_back({9, -2});
    EXPECT_FALSE(table.AddAll(twice));
    EXPECT_EQ(table.size(), 4u);
    // Given in descending order, yet both pairs end up in their sorted places: -20 between -2000
    // and -14, and 12 between 4 and 30.
    dynamic_array<TempRemapTable::Pair> more(kMemDynamicArray);
    more.push_back({12, -3});
    more.push_back({-20, -4});
    EXPECT_TRUE(table.AddAll(more));
    sources.clear();
    for (const TempRemapTable::Pair& pair : table)
        sources.push_back(pair.source);
    EXPECT_EQ(sources, (std::vector<int>{-2000, -20, -14, 4, 12, 30}));

    RemapFunctorTempRemapTable functor(table);
    EXPECT_EQ(functor.RemapInstanceID(-20, 0x40), -4);
    // Unlike FindCopy, which gives 0 for an unknown source, the functor returns the id unchanged.
    // That is what keeps references to outside objects intact; a null id likewise stays 0.
    EXPECT_EQ(functor.RemapInstanceID(-22, 0), -22);
    EXPECT_EQ(functor.RemapInstanceID(0, 0), 0);
}
} // namespace
