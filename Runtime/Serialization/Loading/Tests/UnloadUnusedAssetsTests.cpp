/*
 * Exercises the unused-asset collector by building small object graphs, running a collection and
 * checking which instance ids still resolve, what count came back and what was reported. The
 * fixture shields objects that predate a test, runs the collector through Collect and cleans up
 * from the ids and roots recorded while building. Scripting hooks, the roots provider and
 * reference readers are set through free functions and outlast a test, so they are reset around
 * it; their lambdas capture nothing and share data with the tests through statics. A fake managed
 * heap plays the script runtime, feeding wrappers back through the callback it receives when a
 * walk begins. The last test deletes by id list and object list directly, without a collection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Tests/TestClasses.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Loading/Tests/UnusedAssetsTestSupport.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
// Every test collects over the whole id map. Objects that were alive before the test (another
// suite's, the runtime's) are kept out of the collection with hide flag 4 for its duration, so
// that only what the test made is at stake.
class UnloadUnusedAssetsTest : public UnusedAssetsTest
{
protected:
    // The snapshot is taken before the test body makes anything, so whatever Collect later finds
    // outside it belongs to the test. Clearing the hooks and the provider gives each test a start
    // without a script runtime or extra roots.
    void SetUp() override
    {
        UnusedAssetsTest::SetUp();
        dynamic_array<int> ids(kMemTempAlloc);
        Object::FindAllDerivedObjects(0, &ids, false);
        m_PreExisting.assign(ids.begin(), ids.end());
        SetUnloadUnusedAssetsScriptingHooks(nullptr);
        SetDontDestroyOnLoadRootsProvider(nullptr);
    }
    // Hooks, provider and reader are cleared first so that none of a test's lambdas is still
    // installed while its objects are destroyed. UnusedTestHolder is the one class the tests here
    // install a reader for.
    void TearDown() override
    {
        SetUnloadUnusedAssetsScriptingHooks(nullptr);
        SetDontDestroyOnLoadRootsProvider(nullptr);
        RegisterUnusedAssetReferenceReader(UnusedTestHolder::kClassID, nullptr);
        // These are ids rather than pointers because a collection may already have destroyed some
        // of them.
        for (int id : m_Made)
            Object::DestroyByInstanceID(id);
        for (GameObject* root : m_Roots)
            DestroyObjectChecked(root);
        UnusedAssetsTest::TearDown();
    }

    // Remembers the new object by id for TearDown. The returned pointer dangles once a collection
    // destroys the object, so tests read the id beforehand when they expect a loss.
    template <class T>
    T* Asset()
    {
        T* asset = NewAsset<T>();
        m_Made.push_back(asset->GetInstanceID());
        return asset;
    }

    // A scene game object with a holder component.
    UnusedTestHolder* SceneHolder(const char* name = "Holder", int classID = UnusedTestHolder::kClassID)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {classID});
        m_Roots.push_back(gameObject);
        // The cast holds for UnusedTestHolder and classes derived from it, so classID must name
        // one of those; UnusedTestBehaviour is the other one used here.
        return static_cast<UnusedTestHolder*>(gameObject->GetComponentExactClassID(classID));
    }

    // Runs one collection and returns the collector's own count, leaving the text it reported in
    // m_Reports. Hide flags of the shielded objects are changed just for the length of the call.
    int Collect(bool includeManagedHeap = true)
    {
        std::vector<std::pair<Object*, int>> protectedObjects;
        for (int id : m_PreExisting)
        {
            // Looked up again on each call, since an object from the snapshot may have gone in the
            // meantime.
            Object* object = Object::IDToPointer(id);
            // Objects that already carry flag 4 are left out, so the restore below cannot strip a
            // flag they had on their own.
            if (object != nullptr && (object->GetHideFlags() & 4) == 0)
            {
                // Saves the flags before the bit is added: an object with flags 1 runs through the
                // collection with 5 and gets 1 back.
                protectedObjects.emplace_back(object, object->GetHideFlags());
                // The root's own setter: a game object's would hand the flags to its components.
                object->Object::SetHideFlags(object->GetHideFlags() | 4);
            }
        }
        CapturedReports reports;
        const int destroyed = UnloadUnusedAssetsImmediate(includeManagedHeap);
        m_Reports = reports.Text();
        // The raw pointers are still good here because flag 4 made these objects roots, which the
        // collection does not destroy.
        for (auto& [object, flags] : protectedObjects)
            object->Object::SetHideFlags(flags);
        return destroyed;
    }

    std::vector<int> m_PreExisting;
    // Ids of objects to destroy in TearDown. Objects made with Object::Produce bypass Asset and
    // have to be added by hand.
    std::vector<int> m_Made;
    // Kept as pointers, unlike m_Made, because scene game objects are expected to outlive every
    // collection.
    std::vector<GameObject*> m_Roots;
    // Text from the latest Collect; a second call in the same test overwrites it.
    std::string m_Reports;
};

TEST_F(UnloadUnusedAssetsTest, UnreferencedAssetsAndTheirChainsAreDestroyedReferencedOnesKept)
{
    // Kept: scene -> material -> texture, and a cycle hanging off the scene.
    UnusedTestAsset* keptMaterial = Asset<UnusedTestAsset>();
    UnusedTestAsset* keptTexture = Asset<UnusedTestAsset>();
    UnusedTestAsset* keptCycleA = Asset<UnusedTestAsset>();
    UnusedTestAsset* keptCycleB = Asset<UnusedTestAsset>();
    keptMaterial->m_Strong = {PPtr<Object>(keptTexture)};
    keptCycleA->m_Weak = PPtr<Object>(keptCycleB); // the collector follows weak references too
    keptCycleB->m_Strong = {PPtr<Object>(keptCycleA)};
    UnusedTestHolder* holder = SceneHolder();
    holder->m_Refs = {PPtr<Object>(keptMaterial)};
    // The cycle is entered at A through m_Other, and B is then reached only through A's weak
    // reference.
    holder->m_Other = PPtr<Object>(keptCycleA);

    // Destroyed: a material nothing references, with its texture; an unreachable cycle; a lone asset.
    UnusedTestAsset* lostMaterial = Asset<UnusedTestAsset>();
    UnusedTestAsset* lostTexture = Asset<UnusedTestAsset>();
    // The lost material also points at the kept texture: a reference from an unreachable object
    // must neither count as a use nor drag the shared texture down with it.
    lostMaterial->m_Strong = {PPtr<Object>(lostTexture), PPtr<Object>(keptTexture)};
    UnusedTestAsset* lostCycleA = Asset<UnusedTestAsset>();
    UnusedTestAsset* lostCycleB = Asset<UnusedTestAsset>();
    lostCycleA->m_Strong = {PPtr<Object>(lostCycleB)};
    lostCycleB->m_Strong = {PPtr<Object>(lostCycleA)};
    UnusedTestAsset* lone = Asset<UnusedTestAsset>();

    // Ids are read before the collection because the pointers to the lost objects are invalid
    // afterwards.
    const std::vector<int> kept = {keptMaterial->GetInstanceID(), keptTexture->GetInstanceID(), keptCycleA->GetInstanceID(),
                                   keptCycleB->GetInstanceID(), holder->GetInstanceID()};
    const std::vector<int> lost = {lostMaterial->GetInstanceID(), lostTexture->GetInstanceID(), lostCycleA->GetInstanceID(),
                                   lostCycleB->GetInstanceID(), lone->GetInstanceID()};
    const int before = Object::GetLoadedObjectCount();

    // Material, texture, the two members of the unreachable cycle and the lone asset make 5.
    EXPECT_EQ(Collect(), 5);
    for (int id : kept)
        EXPECT_TRUE(IsAlive(id)) << id;
    for (int id : lost)
        EXPECT_FALSE(IsAlive(id)) << id;
    // The closing full stop is part of the match, so an expected 95 is not satisfied by a reported
    // 950.
    EXPECT_NE(m_Reports.find("Unloading 5 unused Assets to reduce memory usage. Loaded Objects now: " +
                             std::to_string(before - 5) + "."),
              std::string::npos)
        << m_Reports;
    EXPECT_NE(m_Reports.find("Total: "), std::string::npos);
    EXPECT_NE(m_Reports.find("DeleteObjects: "), std::string::npos);
}

TEST_F(UnloadUnusedAssetsTest, SceneObjectsSurviveAndNothingUnusedReportsZero)
{
    GameObject* parent = CreateGameObjectWithComponentIDs("Parent", {});
    m_Roots.push_back(parent);
    GameObject* child = CreateChildGameObject("Child", parent);
    const int childID = child->GetInstanceID();
    const int childTransformID = child->GetTransformPtr()->GetInstanceID();
    // A detached component is a scene object too.
    UnusedTestHolder* detached = Asset<UnusedTestHolder>();
    // Reached only through the detached holder, so its survival shows that the holder is followed
    // as a root and not merely spared.
    UnusedTestAsset* held = Asset<UnusedTestAsset>();
    detached->m_Refs = {PPtr<Object>(held)};

    EXPECT_EQ(Collect(), 0);
    EXPECT_TRUE(IsAlive(parent->GetInstanceID()));
    EXPECT_TRUE(IsAlive(childID));
    EXPECT_TRUE(IsAlive(childTransformID));
    EXPECT_TRUE(IsAlive(detached->GetInstanceID()));
    EXPECT_TRUE(IsAlive(held->GetInstanceID()));
    EXPECT_NE(m_Reports.find("\nUnloading 0 unused Assets to reduce memory usage."), std::string::npos) << m_Reports;
}

TEST_F(UnloadUnusedAssetsTest, HiddenKeptObjectsManagersAndDontDestroyOnLoadObjectsAreRoots)
{
    UnusedTestAsset* hidden = Asset<UnusedTestAsset>();
    hidden->SetHideFlags(4);
    UnusedTestAsset* heldByHidden = Asset<UnusedTestAsset>();
    hidden->m_Strong = {PPtr<Object>(heldByHidden)};
    UnusedTestAsset* otherFlags = Asset<UnusedTestAsset>();
    // 1 | 2 | 8 is 11, the low four bits without 4, so the test shows that none of these three
    // flags makes an object a root.
    otherFlags->SetHideFlags(1 | 2 | 8);
    const int otherFlagsID = otherFlags->GetInstanceID();

    auto* manager = MakeObject<UnusedTestManager>();
    SetManagerInContext(ManagerContext::kScriptMapper, manager);
    UnusedTestAsset* heldByManager = Asset<UnusedTestAsset>();
    manager->m_Held = PPtr<Object>(heldByManager);
    auto* strayManager = MakeObject<UnusedTestManager>(); // in no slot: an ordinary candidate
    const int strayManagerID = strayManager->GetInstanceID();

    // Static because the provider lambda has no captures and can still name a static local.
    static int s_KeptID = 0;
    UnusedTestAsset* kept = Asset<UnusedTestAsset>();
    UnusedTestAsset* heldByKept = Asset<UnusedTestAsset>();
    kept->m_Strong = {PPtr<Object>(heldByKept)};
    s_KeptID = kept->GetInstanceID();
    // Supplies one live root followed by two ids that lead to no object; the collector has to pass
    // over both without disturbing the count.
    SetDontDestroyOnLoadRootsProvider([](dynamic_array<int>& out) {
        out.push_back(s_KeptID);
        out.push_back(0);
        out.push_back(-999998); // gone already: ignored
    });

    // The two losses are otherFlags and the manager that sits in no slot.
    EXPECT_EQ(Collect(), 2);
    for (Object* object : std::initializer_list<Object*>{hidden, heldByHidden, manager, heldByManager, kept, heldByKept})
        EXPECT_TRUE(IsAlive(object->GetInstanceID()));
    EXPECT_FALSE(IsAlive(otherFlagsID));
    EXPECT_FALSE(IsAlive(strayManagerID));
}

TEST_F(UnloadUnusedAssetsTest, LeafClassesAreMarkedButNotFollowed)
{
    UnusedTestLeafAsset* leaf = Asset<UnusedTestLeafAsset>();
    UnusedTestAsset* onlyThroughLeaf = Asset<UnusedTestAsset>();
    leaf->m_Strong = {PPtr<Object>(onlyThroughLeaf)};
    const int onlyThroughLeafID = onlyThroughLeaf->GetInstanceID();
    // The scene references the leaf, so the leaf is marked; what it references in turn must not
    // be, although m_Strong is filled in.
    SceneHolder()->m_Refs = {PPtr<Object>(leaf)};

    EXPECT_EQ(Collect(), 1);
    EXPECT_TRUE(IsAlive(leaf->GetInstanceID()));
    EXPECT_FALSE(IsAlive(onlyThroughLeafID));
}

// Positive ids (those of file objects) are found through a dense array below 64000 and through the
// hash map from there on; both must find the same candidates.
TEST_F(UnloadUnusedAssetsTest, PositiveInstanceIDsAreFoundBelowAndAboveTheDenseLimit)
{
    // The three rounds use ids 1000 to 1004, 64000 to 64004 and 200000 to 200004: under the limit,
    // starting exactly on it, and well past it. Holders from earlier rounds stay alive and keep
    // their assets, so each round still loses exactly one object.
    for (int base : {1000, 64000, 200000})
    {
        SCOPED_TRACE(base);
        auto* referenced = static_cast<UnusedTestAsset*>(Object::Produce(UnusedTestAsset::kClassID, base, kMemBaseObject, kCreationModeMainThread));
        auto* unreferenced = static_cast<UnusedTestAsset*>(Object::Produce(UnusedTestAsset::kClassID, base + 2, kMemBaseObject, kCreationModeMainThread));
        auto* beyond = static_cast<UnusedTestAsset*>(Object::Produce(UnusedTestAsset::kClassID, base + 4, kMemBaseObject, kCreationModeMainThread));
        ASSERT_NE(referenced, nullptr);
        ASSERT_NE(unreferenced, nullptr);
        m_Made.insert(m_Made.end(), {base, base + 2, base + 4});
        UnusedTestHolder* holder = SceneHolder();
        holder->m_Refs = {PPtr<Object>(referenced), PPtr<Object>(base + 1000)}; // an id beyond every entry
        // Makes base + 4 reachable only through base, so the marker must look up a positive id
        // found while following another one.
        referenced->m_Strong = {PPtr<Object>(beyond)};

        EXPECT_EQ(Collect(), 1);
        EXPECT_TRUE(IsAlive(base));
        EXPECT_FALSE(IsAlive(base + 2));
        EXPECT_TRUE(IsAlive(base + 4));
    }
}

struct ReaderLog
{
    // A function-local static that the reader lambda can reach without a capture. It keeps its
    // contents between runs, so the test clears it before use.
    static std::vector<int>& Seen()
    {
        static std::vector<int> s_Seen;
        return s_Seen;
    }
};

// The fast path marks what the class's reader names, not what its reference pass would; the
// collector marks a component's game object itself.
TEST_F(UnloadUnusedAssetsTest, RegisteredReaderReplacesTheReferencePass)
{
    UnusedTestAsset* named = Asset<UnusedTestAsset>();
    UnusedTestAsset* notNamed = Asset<UnusedTestAsset>();
    // A persistent holder is no root: it is followed only once something references it.
    auto* holder = Asset<UnusedTestHolder>();
    holder->SetIsPersistent(true);
    holder->m_Refs = {PPtr<Object>(notNamed)};
    holder->m_Other = PPtr<Object>(named);
    const int notNamedID = notNamed->GetInstanceID();
    UnusedTestAsset* owner = Asset<UnusedTestAsset>();
    // Flag 4 makes the owner a root, which is what brings the persistent holder into the walk.
    owner->SetHideFlags(4);
    owner->m_Strong = {PPtr<Object>(holder)};

    ReaderLog::Seen().clear();
    // Marks an object by handing its id to RemapInstanceID and ignoring the result. Because m_Refs
    // is not mentioned, notNamed stays unmarked even though the holder references it.
    RegisterUnusedAssetReferenceReader(UnusedTestHolder::kClassID, [](Object& object, GenerateIDFunctor& marker) {
        ReaderLog::Seen().push_back(object.GetInstanceID());
        marker.RemapInstanceID(static_cast<UnusedTestHolder&>(object).m_Other.GetInstanceID(), 0);
    });
    EXPECT_EQ(Collect(), 1);
    // One entry means the reader ran once, for this holder alone.
    EXPECT_EQ(ReaderLog::Seen(), std::vector<int>{holder->GetInstanceID()});
    EXPECT_TRUE(IsAlive(named->GetInstanceID()));
    EXPECT_FALSE(IsAlive(notNamedID));

    CapturedReports reports;
    // kClassIDCount is one past the last valid index, so the registration has to be refused with a
    // report.
    RegisterUnusedAssetReferenceReader(Object::kClassIDCount, nullptr);
    EXPECT_TRUE(reports.Contains("outside")) << reports.Text();
    holder->SetIsPersistent(false);
}

TEST_F(UnloadUnusedAssetsTest, ObjectsCreatedWhileMarkingAreReportedAndSurvive)
{
    static int s_CreatedID = 0;
    // The initialiser above runs once per process; this assignment makes a repeated run start from
    // 0 again.
    s_CreatedID = 0;
    SceneHolder();
    // The check for 0 limits the reader to a single creation, however many holders are visited,
    // which keeps the expected count exact.
    RegisterUnusedAssetReferenceReader(UnusedTestHolder::kClassID, [](Object&, GenerateIDFunctor&) {
        if (s_CreatedID == 0)
            s_CreatedID = Object::Produce(UnusedTestAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread)->GetInstanceID();
    });
    // One object appears during marking and none is destroyed, so loaded before minus loaded after
    // is -1.
    EXPECT_EQ(Collect(), -1) << "the count printed is the change in loaded objects";
    ASSERT_NE(s_CreatedID, 0);
    m_Made.push_back(s_CreatedID);
    EXPECT_TRUE(IsAlive(s_CreatedID));
    EXPECT_NE(m_Reports.find("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."),
              std::string::npos)
        << m_Reports;
}

// A fake script runtime: the walk from statics delivers one wrapper and one object of a class
// registered for asset collection; each behaviour's managed root delivers the wrapper it names.
struct FakeManagedHeap
{
    // The hooks are functions without captures, so they reach their state through this single
    // instance. It outlives a test and has to be reset before use.
    static FakeManagedHeap& Get()
    {
        static FakeManagedHeap s_Heap;
        return s_Heap;
    }
    struct Wrapper
    {
        int instanceID;
    };
    struct StyleRecord
    {
        PPtr<Object> background;
    };
    struct ReportedObject
    {
        StyleRecord* record; // the first field, as the runtime lays it out
    };

    ManagedWalkBatchCallback callback = nullptr;
    void* userData = nullptr;
    // Counts walks begun and does not go down again, while openWalks drops when a walk ends; 1 and
    // 0 together mean one walk, properly closed.
    int walks = 0;
    int openWalks = 0;
    Wrapper staticWrapper{0};
    StyleRecord style;
    // Points into the same object, so copying a FakeManagedHeap copies an address inside the
    // source; the pointer must be set again afterwards.
    ReportedObject reported{&style};
    Wrapper behaviourRoot{0};
    int scriptID = 0;
    std::vector<int> disabled;

    static UnloadUnusedAssetsScriptingHooks Hooks()
    {
        UnloadUnusedAssetsScriptingHooks hooks;
        // Stores the callback and its user data for the walk hooks to use later. The returned
        // handle is the heap itself, and the other hooks ignore it.
        hooks.beginManagedWalk = [](int, ManagedWalkBatchCallback callback, void* userData) -> void* {
            Get().callback = callback;
            Get().userData = userData;
            ++Get().walks;
            ++Get().openWalks;
            return &Get();
        };
        hooks.walkFromStatics = [](void*) {
            FakeManagedHeap& heap = Get();
            // Bit 0 tells a reported object from a plain wrapper. It is free for this because
            // ReportedObject holds a pointer and is therefore aligned to more than one byte.
            ManagedObjectPtr batch[2] = {&heap.staticWrapper,
                                         reinterpret_cast<ManagedObjectPtr>(reinterpret_cast<uintptr_t>(&heap.reported) | 1u)};
            heap.callback(batch, 2, heap.userData);
        };
        // Delivers the root itself and goes no deeper, as the fake wrappers hold no references to
        // one another.
        hooks.walkFromRoot = [](ManagedObjectPtr root, void*) {
            ManagedObjectPtr batch[1] = {root};
            Get().callback(batch, 1, Get().userData);
        };
        hooks.endManagedWalk = [](void*) { --Get().openWalks; };
        hooks.getWrapperInstanceID = [](ManagedObjectPtr wrapper) { return static_cast<Wrapper*>(wrapper)->instanceID; };
        // Dereferences the pointer as it arrives, so the caller must already have removed the tag
        // in bit 0.
        hooks.transferReportedObjectReferences = [](ManagedObjectPtr object, PPtrRemapTransfer& transfer) {
            StyleRecord& record = *static_cast<ReportedObject*>(object)->record;
            transfer.Transfer(record.background, "m_Background");
        };
        hooks.getBehaviourScriptInstanceID = [](Object*) { return Get().scriptID; };
        hooks.forEachBehaviourManagedRoot = [](Object*, void (*visit)(ManagedObjectPtr, void*), void* context) {
            visit(&Get().behaviourRoot, context);
        };
        // Records the id while the behaviour is still alive, letting the test see which ones were
        // told before they went.
        hooks.callDisableBeforeUnload = [](Object* behaviour) {
            Get().disabled.push_back(behaviour->GetInstanceID());
            return true;
        };
        return hooks;
    }
};

TEST_F(UnloadUnusedAssetsTest, ManagedHeapWalkKeepsWhatScriptsReference)
{
    if (!UnusedTestBehaviourRegistered())
        GTEST_SKIP() << "class id 114 belongs to another class in this process";
    FakeManagedHeap& heap = FakeManagedHeap::Get();
    heap = FakeManagedHeap{};
    // After the assignment above, record still holds the address of the temporary's style, which
    // no longer exists; it is pointed at this heap's own style again.
    heap.reported.record = &heap.style;

    UnusedTestAsset* fromStatic = Asset<UnusedTestAsset>();
    UnusedTestAsset* fromStyle = Asset<UnusedTestAsset>();
    UnusedTestAsset* script = Asset<UnusedTestAsset>();
    UnusedTestAsset* fromBehaviour = Asset<UnusedTestAsset>();
    UnusedTestAsset* onlySerialized = Asset<UnusedTestAsset>();
    // Each of the four assets gets its own route: a wrapper from statics, a reported object's
    // field, the behaviour's script id and the behaviour's managed root. A loss therefore shows
    // which route failed.
    heap.staticWrapper.instanceID = fromStatic->GetInstanceID();
    heap.style.background = PPtr<Object>(fromStyle);
    heap.scriptID = script->GetInstanceID();
    heap.behaviourRoot.instanceID = fromBehaviour->GetInstanceID();
    const int onlySerializedID = onlySerialized->GetInstanceID();
    const int fromStaticID = fromStatic->GetInstanceID();
    const int fromStyleID = fromStyle->GetInstanceID();
    const int scriptID = script->GetInstanceID();

    auto* behaviour = static_cast<UnusedTestBehaviour*>(SceneHolder("Scripted", UnusedTestBehaviour::kClassID));
    // Under the walk the behaviour's serialized fields are seen through its managed instance only.
    behaviour->m_Refs = {PPtr<Object>(onlySerialized)};
    // A behaviour on no game object and without hide flag 4 is a candidate.
    auto* loose = Asset<UnusedTestBehaviour>();
    const int looseID = loose->GetInstanceID();

    const UnloadUnusedAssetsScriptingHooks hooks = FakeManagedHeap::Hooks();
    SetUnloadUnusedAssetsScriptingHooks(&hooks);
    // Lost are onlySerialized, which no managed route names, and the loose behaviour.
    EXPECT_EQ(Collect(true), 2);
    EXPECT_EQ(heap.walks, 1);
    EXPECT_EQ(heap.openWalks, 0);
    for (Object* object : std::initializer_list<Object*>{fromStatic, fromStyle, script, fromBehaviour, behaviour})
        EXPECT_TRUE(IsAlive(object->GetInstanceID()));
    EXPECT_FALSE(IsAlive(onlySerializedID));
    EXPECT_FALSE(IsAlive(looseID));
    // The behaviour in the scene survives, so it must not receive the disable call.
    EXPECT_EQ(heap.disabled, std::vector<int>{looseID});

    // Without the walk, behaviours fall back to their reference pass and nothing is asked of the heap.
    behaviour->m_Refs = {PPtr<Object>(fromBehaviour)};
    // The three losses are fromStatic, fromStyle and script, which were held only by way of the
    // hooks; fromBehaviour now lives through m_Refs.
    EXPECT_EQ(Collect(false), 3);
    EXPECT_EQ(heap.walks, 1);
    EXPECT_TRUE(IsAlive(fromBehaviour->GetInstanceID()));
    EXPECT_FALSE(IsAlive(fromStaticID));
    EXPECT_FALSE(IsAlive(fromStyleID));
    EXPECT_FALSE(IsAlive(scriptID));
}

TEST_F(UnloadUnusedAssetsTest, DeletingByInstanceIDSkipsAbsentIdsAndObjectsFreedOnTheWay)
{
    EnsureTestClassesRegistered();
    auto* first = NewTestObject<TestThing>();
    auto* second = NewTestObject<TestThing>();
    const int firstID = first->GetInstanceID();
    const int secondID = second->GetInstanceID();
    first->m_DestroyOnDelete = secondID; // its destructor destroys the next listed object
    // Covers the null id, an absent id, an object whose destructor removes the next entry, that
    // removed entry, and a repeat of one already deleted. Each id must be resolved when its turn
    // comes; pointers gathered up front would dangle at secondID.
    const int ids[] = {0, -999996, firstID, secondID, firstID};
    CapturedReports reports;
    DeleteObjectsByInstanceID(ids, 5);
    EXPECT_FALSE(IsAlive(firstID));
    EXPECT_FALSE(IsAlive(secondID));
    // A null list with a count of 3 must be reported and not read.
    DeleteObjectsByInstanceID(nullptr, 3);
    EXPECT_TRUE(reports.Contains("null id list")) << reports.Text();

    ObjectList list;
    AllocateObjectList(list, 3);
    ASSERT_EQ(list.m_Count, 3);
    auto* third = NewTestObject<TestThing>();
    const int thirdID = third->GetInstanceID();
    // Just the middle slot is filled, so the deletion has to get past the slots on either side of
    // it.
    list.m_Objects[1] = third;
    DeleteObjectList(list);
    EXPECT_FALSE(IsAlive(thirdID));
    // The list itself is released and reset along with its objects, leaving a count of 0 and no
    // pointer behind.
    EXPECT_EQ(list.m_Count, 0);
    EXPECT_EQ(list.m_Objects, nullptr);
}
} // namespace
