#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Services/AwakeFromLoadQueueHooks.h"

namespace
{
// Stand-ins for the classes the queue sorts by. The exact-id classes take the engine's ids (nothing
// else in this test program registers classes); the rest take ids no engine class of this program
// uses and stand for "some other component", "some other manager" and "some asset".
//   1 game object, 2 component (abstract), 9 game manager (abstract), 50 and 54 physics bodies,
//   95 animator, 114 script component, 156 terrain data, 223 canvas,
//   230 camera (component), 231 a manager, 232 a texture (asset).
struct WakeRecord
{
    // An id and not a pointer, since a logged object can be destroyed before the log is compared.
    int instanceID;
    int mode;
};

// Points at the running fixture's m_Woken and is null between tests, when wakes go unlogged.
std::vector<WakeRecord>* s_WakeLog = nullptr;

// Logs its wake, then destroys and then enqueues whatever the test asked for, so a test can change
// the queue from inside a running wake loop.
class AwakeTestObject : public EditorExtension
{
public:
    AwakeTestObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        if (s_WakeLog != nullptr)
            s_WakeLog->push_back(WakeRecord {GetInstanceID(), mode});
        // The list must not hold this object's own id: the loop walks a member vector, which would
        // go away with the object.
        for (int instanceID : m_DestroyOnWake)
            Object::DestroyByInstanceID(instanceID);
        if (m_AddOnWake != nullptr)
        {
            // Adds the same object m_AddCount times. m_AddOnWakeQueue has to be set together with
            // m_AddOnWake, as it is used here without a null test.
            for (int i = 0; i < m_AddCount; ++i)
                m_AddOnWakeQueue->Add(m_AddOnWake);
            // Cleared so that waking this object again adds nothing more.
            m_AddOnWake = nullptr;
        }
    }

    std::vector<int> m_DestroyOnWake;
    AwakeAfterLoadQueue* m_AddOnWakeQueue = nullptr;
    Object* m_AddOnWake = nullptr;
    int m_AddCount = 0;
    // Read by the script-order hook for script components.
    int m_ExecutionOrder = 0;
};

// Gives every id a C++ type of its own, with the static id used for registration and the virtual
// id reported by the object coming from the same parameter.
template <int ID>
class AwakeTestClass : public AwakeTestObject
{
public:
    static constexpr int kClassID = ID;
    AwakeTestClass(MemoryLabel label, ObjectCreationMode mode) : AwakeTestObject(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
};

using TestGameObject = AwakeTestClass<kGameObjectClassID>;
using TestRigidbody2D = AwakeTestClass<kRigidbody2DClassID>;
using TestRigidbody = AwakeTestClass<kRigidbodyClassID>;
using TestAnimator = AwakeTestClass<kAnimatorClassID>;
using TestScript = AwakeTestClass<kMonoBehaviourClassID>;
using TestTerrainData = AwakeTestClass<kTerrainDataClassID>;
using TestCanvas = AwakeTestClass<kCanvasClassID>;
using TestCamera = AwakeTestClass<230>;
using TestManager = AwakeTestClass<231>;
using TestTexture = AwakeTestClass<232>;

constexpr int kComponentID = kComponentClassID;
constexpr int kGameManagerID = kGameManagerClassID;
// No class is registered under this id. It shows where an unknown class is filed.
constexpr int kUnregisteredID = 235;

void RegisterAwakeTestClasses()
{
    if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClass();
    const int editorExtension = EditorExtension::kClassID;
    // The two abstract bases are registered ahead of the classes that name them as parent. They
    // can't be instantiated, hence ProduceNothing and the abstract flag.
    Object::RegisterClassInfo(kComponentID, editorExtension, "AwakeTestComponent", sizeof(AwakeTestObject), &ProduceNothing, true);
    // Managers hang from class id 0 and not from EditorExtension, unlike the components, the game
    // object and the assets.
    Object::RegisterClassInfo(kGameManagerID, 0, "AwakeTestGameManager", sizeof(AwakeTestObject), &ProduceNothing, true);
    Object::RegisterClassInfo(TestGameObject::kClassID, editorExtension, "AwakeTestGameObject", sizeof(TestGameObject), &ProduceObjectOfClass<TestGameObject>, false);
    Object::RegisterClassInfo(TestRigidbody2D::kClassID, kComponentID, "AwakeTestRigidbody2D", sizeof(TestRigidbody2D), &ProduceObjectOfClass<TestRigidbody2D>, false);
    Object::RegisterClassInfo(TestRigidbody::kClassID, kComponentID, "AwakeTestRigidbody", sizeof(TestRigidbody), &ProduceObjectOfClass<TestRigidbody>, false);
    Object::RegisterClassInfo(TestAnimator::kClassID, kComponentID, "AwakeTestAnimator", sizeof(TestAnimator), &ProduceObjectOfClass<TestAnimator>, false);
    Object::RegisterClassInfo(TestScript::kClassID, kComponentID, "AwakeTestScript", sizeof(TestScript), &ProduceObjectOfClass<TestScript>, false);
    Object::RegisterClassInfo(TestTerrainData::kClassID, editorExtension, "AwakeTestTerrainData", sizeof(TestTerrainData), &ProduceObjectOfClass<TestTerrainData>, false);
    Object::RegisterClassInfo(TestCanvas::kClassID, kComponentID, "AwakeTestCanvas", sizeof(TestCanvas), &ProduceObjectOfClass<TestCanvas>, false);
    Object::RegisterClassInfo(TestCamera::kClassID, kComponentID, "AwakeTestCamera", sizeof(TestCamera), &ProduceObjectOfClass<TestCamera>, false);
    Object::RegisterClassInfo(TestManager::kClassID, kGameManagerID, "AwakeTestManager", sizeof(TestManager), &ProduceObjectOfClass<TestManager>, false);
    Object::RegisterClassInfo(TestTexture::kClassID, editorExtension, "AwakeTestTexture", sizeof(TestTexture), &ProduceObjectOfClass<TestTexture>, false);
}

// Once per process, the way the engine start does it: a registration stub, the register phase that
// builds the derived-from matrix, then the cleanup phase frees the set-up table.
void EnsureAwakeTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // One stub, filed under the camera's id, registers the whole set of classes when
    // InitializeAllClasses runs.
    RegisterClassCallbacks(TestCamera::kClassID, &RegisterAwakeTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

int s_OrderHookCalls = 0;
// Handed to the queue as getScriptExecutionOrder. The cast holds because the scripts in these
// tests are AwakeTestObjects. The object is read here, so it must still be alive.
int ExecutionOrderOfTestScript(Object* scriptComponent)
{
    ++s_OrderHookCalls;
    return static_cast<AwakeTestObject*>(scriptComponent)->m_ExecutionOrder;
}

class AwakeFromLoadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAwakeTestClassesRegistered();
        s_WakeLog = &m_Woken;
        s_OrderHookCalls = 0;
    }
    void TearDown() override
    {
        // The log is detached before the objects are destroyed, and hooks are removed so that the
        // next test starts without a script order.
        s_WakeLog = nullptr;
        SetAwakeFromLoadQueueHooks(nullptr);
        for (int instanceID : m_Made)
            Object::DestroyByInstanceID(instanceID);
    }

    template <class T>
    T* Make()
    {
        // Produces the object and gives it a run-time id. These ids go downwards: of two objects
        // made in a row, the second has the lower id and comes first in an ascending sort.
        T* object = static_cast<T*>(Object::AllocateAndAssignInstanceID(ProduceObjectOfClass<T>(kMemBaseObject, kCreationModeMainThread)));
        m_Made.push_back(object->GetInstanceID());
        return object;
    }

    std::vector<int> WokenIDs() const
    {
        std::vector<int> ids;
        for (const WakeRecord& record : m_Woken)
            ids.push_back(record.instanceID);
        return ids;
    }

    std::vector<int> QueueIDs(const AwakeAfterLoadQueue& queue, int index) const
    {
        std::vector<int> ids;
        for (size_t i = 0; i < queue.GetQueueSize(index); ++i)
            ids.push_back(queue.GetQueueEntries(index)[i].instanceID);
        return ids;
    }

    std::vector<WakeRecord> m_Woken;
    // Ids and not pointers, because some tests destroy their objects themselves before TearDown
    // goes through this list.
    std::vector<int> m_Made;
};

TEST_F(AwakeFromLoadQueueTest, ClassesGoToTheirQueueWithExactIDsBeforeDerivation)
{
    struct Case
    {
        int classID;
        int queue;
    };
    // Animators, scripts, physics bodies and canvases are components too; their own tests come
    // before the component test.
    const Case cases[] = {
        {95, AwakeAfterLoadQueue::kAnimatorsQueue},
        {114, AwakeAfterLoadQueue::kScriptComponentsQueue},
        {156, AwakeAfterLoadQueue::kTerrainDataQueue},
        {50, AwakeAfterLoadQueue::kPhysicsBodiesQueue},
        {54, AwakeAfterLoadQueue::kPhysicsBodiesQueue},
        {1, AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue},
        {223, AwakeAfterLoadQueue::kCanvasesQueue},
        {230, AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue},
        {kComponentID, AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue},
        {231, AwakeAfterLoadQueue::kManagersQueue},
        {kGameManagerID, AwakeAfterLoadQueue::kManagersQueue},
        {232, AwakeAfterLoadQueue::kAssetsQueue},
        {EditorExtension::kClassID, AwakeAfterLoadQueue::kAssetsQueue},
        {kUnregisteredID, AwakeAfterLoadQueue::kAssetsQueue},
        {-1, AwakeAfterLoadQueue::kAssetsQueue},
        {4000, AwakeAfterLoadQueue::kAssetsQueue},
    };
    // Ids without a class record (235, -1 and 4000) fall through to the assets queue, the same
    // place as a class that is neither component nor manager.
    for (const Case& c : cases)
        EXPECT_EQ(AwakeAfterLoadQueue::GetQueueForClassID(c.classID), c.queue) << "class " << c.classID;

    // Add files each object with its id and class under the queue its class picks.
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    TestAnimator* animator = Make<TestAnimator>();
    TestCamera* camera = Make<TestCamera>();
    TestManager* manager = Make<TestManager>();
    queue.Add(animator);
    queue.Add(camera);
    queue.Add(manager);
    ASSERT_EQ(queue.GetQueueSize(AwakeAfterLoadQueue::kAnimatorsQueue), 1u);
    // Taken after the last Add, because a later Add to a full queue moves its storage and would
    // leave this reference dangling.
    const AwakeAfterLoadQueueEntry& entry = queue.GetQueueEntries(AwakeAfterLoadQueue::kAnimatorsQueue)[0];
    EXPECT_EQ(entry.object, animator);
    EXPECT_EQ(entry.instanceID, animator->GetInstanceID());
    EXPECT_EQ(entry.classID, 95);
    EXPECT_EQ(QueueIDs(queue, AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue), std::vector<int> {camera->GetInstanceID()});
    EXPECT_EQ(QueueIDs(queue, AwakeAfterLoadQueue::kManagersQueue), std::vector<int> {manager->GetInstanceID()});
    // None of the three objects slipped through to the fallback queue.
    EXPECT_EQ(queue.GetQueueSize(AwakeAfterLoadQueue::kAssetsQueue), 0u);
}

// One object of every queue, added so that no queue's order follows from the adding order; the
// game object and the camera share queue 4, added against their id order.
class AwakeOrderTest : public AwakeFromLoadQueueTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: Make needs the classes registered.
        AwakeFromLoadQueueTest::SetUp();
        m_Manager = Make<TestManager>();
        m_Texture = Make<TestTexture>();
        m_Rigidbody = Make<TestRigidbody>();
        m_Canvas = Make<TestCanvas>();
        m_GameObject = Make<TestGameObject>();
        m_Camera = Make<TestCamera>(); // a lower (run-time) id than the game object
        m_Animator = Make<TestAnimator>();
        m_Terrain = Make<TestTerrainData>();
        m_Script = Make<TestScript>();
        // Adds from the last queue to the first, script at the front and manager at the end, the
        // reverse of the wake order. The casts give the braced list a single element type.
        for (Object* object : {(Object*)m_Script, (Object*)m_Terrain, (Object*)m_Animator, (Object*)m_GameObject,
                               (Object*)m_Camera, (Object*)m_Canvas, (Object*)m_Rigidbody, (Object*)m_Texture,
                               (Object*)m_Manager})
            m_Queue.Add(object);
    }

    // Nine objects in eight queues. Only queue 4 holds two, so the caller states their order and
    // the rest is fixed.
    std::vector<int> Expected(Object* firstOfQueue4, Object* secondOfQueue4) const
    {
        return {m_Manager->GetInstanceID(),  m_Texture->GetInstanceID(),     m_Rigidbody->GetInstanceID(),
                m_Canvas->GetInstanceID(),   firstOfQueue4->GetInstanceID(), secondOfQueue4->GetInstanceID(),
                m_Animator->GetInstanceID(), m_Terrain->GetInstanceID(),     m_Script->GetInstanceID()};
    }

    AwakeAfterLoadQueue m_Queue {kMemTempAlloc};
    TestManager* m_Manager = nullptr;
    TestTexture* m_Texture = nullptr;
    TestRigidbody* m_Rigidbody = nullptr;
    TestCanvas* m_Canvas = nullptr;
    TestGameObject* m_GameObject = nullptr;
    TestCamera* m_Camera = nullptr;
    TestAnimator* m_Animator = nullptr;
    TestTerrainData* m_Terrain = nullptr;
    TestScript* m_Script = nullptr;
};

TEST_F(AwakeOrderTest, AwakeAfterLoadRunsQueueByQueueEachByAscendingIDWithTheGivenMode)
{
    m_Queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    // The camera was added after the game object but has the lower id, so sorting puts it first.
    EXPECT_EQ(WokenIDs(), Expected(m_Camera, m_GameObject));
    for (const WakeRecord& record : m_Woken)
        EXPECT_EQ(record.mode, kAwakeIntegratedAfterThreadedRead);
}

TEST_F(AwakeOrderTest, AwakeInQueueOrderRunsQueueByQueueEachInAddingOrderWithTheGivenMode)
{
    m_Queue.AwakeInQueueOrder(kAwakeActivated);
    // No sorting by id here: the game object was added first and wakes first, despite its higher
    // id.
    EXPECT_EQ(WokenIDs(), Expected(m_GameObject, m_Camera));
    for (const WakeRecord& record : m_Woken)
        EXPECT_EQ(record.mode, kAwakeActivated);
}

TEST_F(AwakeOrderTest, OneQueueWakesAloneAndClearingItLeavesTheOthers)
{
    TestManager* second = Make<TestManager>(); // lower id than m_Manager, added after it
    m_Queue.Add(second);
    // Wakes only the managers. The other eight objects stay queued and unlogged.
    m_Queue.AwakeAfterLoadQueueIndex(AwakeAfterLoadQueue::kManagersQueue, kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(WokenIDs(), (std::vector<int> {second->GetInstanceID(), m_Manager->GetInstanceID()}));

    m_Queue.Clear(AwakeAfterLoadQueue::kManagersQueue);
    EXPECT_EQ(m_Queue.GetQueueSize(AwakeAfterLoadQueue::kManagersQueue), 0u);
    // Clear gives the storage back too, not just the entries.
    EXPECT_EQ(m_Queue.GetQueueCapacity(AwakeAfterLoadQueue::kManagersQueue), 0u);
    EXPECT_EQ(m_Queue.GetQueueSize(AwakeAfterLoadQueue::kScriptComponentsQueue), 1u);
    m_Queue.ClearAll();
    EXPECT_TRUE(m_Queue.IsEmpty());
    // Drops the two manager wakes logged above, so that an empty log proves the cleared queues
    // woke nothing.
    m_Woken.clear();
    m_Queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_TRUE(m_Woken.empty());
}

TEST_F(AwakeFromLoadQueueTest, ScriptsWakeByExecutionOrderThenLargerIDFirst)
{
    // Ids fall in the order of creation: a is the largest, then b, early, late and c. The adding
    // order below matches neither that nor its reverse, so the sort has to produce the results.
    TestScript* a = Make<TestScript>();
    TestScript* b = Make<TestScript>();
    TestScript* early = Make<TestScript>();
    TestScript* late = Make<TestScript>();
    TestScript* c = Make<TestScript>();
    early->m_ExecutionOrder = -100;
    late->m_ExecutionOrder = 5;
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : {(Object*)late, (Object*)b, (Object*)early, (Object*)c, (Object*)a})
        queue.Add(object);

    // Without the script layer every script has order 0: larger ids first.
    queue.AwakeInQueueOrder(kAwakeActivated);
    // The equal orders leave the id to decide, larger first, so the scripts wake as they were
    // created even though late was added first.
    EXPECT_EQ(WokenIDs(), (std::vector<int> {a->GetInstanceID(), b->GetInstanceID(), early->GetInstanceID(),
                                             late->GetInstanceID(), c->GetInstanceID()}));

    AwakeFromLoadQueueHooks hooks;
    hooks.getScriptExecutionOrder = &ExecutionOrderOfTestScript;
    SetAwakeFromLoadQueueHooks(&hooks);
    m_Woken.clear();
    // The same queue is woken again without adding anything: waking leaves the entries in place,
    // and it takes Clear or ClearAll to remove them.
    queue.AwakeInQueueOrder(kAwakeActivated);
    // The orders are -100 for early, 0 for a, b and c, and 5 for late. The three zeros fall back
    // to the larger id first, giving early, a, b, c, late.
    EXPECT_EQ(WokenIDs(), (std::vector<int> {early->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID(),
                                             c->GetInstanceID(), late->GetInstanceID()}));
    // Each entry's order is asked once per sort, not once per comparison.
    EXPECT_EQ(s_OrderHookCalls, 5);

    // AwakeAfterLoad ignores execution order: ascending id.
    m_Woken.clear();
    // The reverse of the very first run, since the ids now rise and the orders -100 and 5 have no
    // say.
    queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(WokenIDs(), (std::vector<int> {c->GetInstanceID(), late->GetInstanceID(), early->GetInstanceID(),
                                             b->GetInstanceID(), a->GetInstanceID()}));
}

TEST_F(AwakeFromLoadQueueTest, ObjectsDestroyedAfterAddingAreSkippedSilently)
{
    for (bool inQueueOrder : {false, true})
    {
        SCOPED_TRACE(inQueueOrder ? "AwakeInQueueOrder" : "AwakeAfterLoad");
        AwakeFromLoadQueueHooks hooks;
        hooks.getScriptExecutionOrder = &ExecutionOrderOfTestScript;
        SetAwakeFromLoadQueueHooks(&hooks);
        // Both passes share the counter and the log, so each pass starts them afresh.
        s_OrderHookCalls = 0;
        m_Woken.clear();

        TestCamera* first = Make<TestCamera>();
        TestCamera* destroyedBefore = Make<TestCamera>();
        TestCamera* last = Make<TestCamera>();
        TestScript* scriptDestroyedBefore = Make<TestScript>();
        TestScript* scriptDestroyedByWaker = Make<TestScript>();
        TestScript* survivor = Make<TestScript>();
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        for (Object* object : {(Object*)first, (Object*)destroyedBefore, (Object*)last, (Object*)scriptDestroyedBefore,
                               (Object*)scriptDestroyedByWaker, (Object*)survivor})
            queue.Add(object);
        // The camera that wakes first (the first added, or the lowest id) destroys the other one of
        // its own queue and a script of the last queue.
        TestCamera* waker = inQueueOrder ? first : last;
        TestCamera* victim = inQueueOrder ? last : first;
        waker->m_DestroyOnWake = {victim->GetInstanceID(), scriptDestroyedByWaker->GetInstanceID()};
        // Of six queued objects two wake: two are destroyed before the run and two by the waker.
        const std::vector<int> expected {waker->GetInstanceID(), survivor->GetInstanceID()};
        Object::DestroySingleObject(destroyedBefore);
        Object::DestroySingleObject(scriptDestroyedBefore);

        CapturedReports reports;
        if (inQueueOrder)
            queue.AwakeInQueueOrder(kAwakeActivated);
        else
            queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        EXPECT_EQ(WokenIDs(), expected);
        // Destroyed entries are an ordinary case for the queue, so skipping them must not report
        // anything.
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        // The order hook is never handed a destroyed script.
        EXPECT_EQ(s_OrderHookCalls, inQueueOrder ? 1 : 0);
    }
}

TEST_F(AwakeFromLoadQueueTest, AddingDuringARunWakesTheNewEntryAtTheEndOfItsQueue)
{
    // The queue is full when the waker adds, so its storage moves under the running loop.
    for (bool inQueueOrder : {false, true})
    {
        SCOPED_TRACE(inQueueOrder ? "AwakeInQueueOrder" : "AwakeAfterLoad");
        m_Woken.clear();
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        TestCamera* waker = Make<TestCamera>();
        TestCamera* added = Make<TestCamera>();
        TestScript* script = Make<TestScript>();
        queue.Add(waker);
        queue.Add(script);
        // Confirms the set-up: with one entry and room for one, the waker's first Add has to grow
        // the storage while the loop is running on it.
        ASSERT_EQ(queue.GetQueueCapacity(AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue), 1u);
        waker->m_AddOnWakeQueue = &queue;
        waker->m_AddOnWake = added;
        // Three additions, so the loop has to take up entries that appear after it started and do
        // so more than once.
        waker->m_AddCount = 3;
        if (inQueueOrder)
            queue.AwakeInQueueOrder(kAwakeActivated);
        else
            queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        const int w = waker->GetInstanceID(), a = added->GetInstanceID(), s = script->GetInstanceID();
        // The added camera was made after the waker and has the lower id, yet its three entries
        // wake behind it. They still come before the script, as their queue is finished before the
        // next begins.
        EXPECT_EQ(WokenIDs(), (std::vector<int> {w, a, a, a, s}));
    }
}

// What the persistent manager does with the objects it read on its thread: they carry their
// positive ids but are not in the id map until the queue registers them.
class PersistentInterplayTest : public AwakeFromLoadQueueTest
{
protected:
    void SetUp() override
    {
        AwakeFromLoadQueueTest::SetUp();
        // These hooks are process-wide, so whatever was installed is copied here and put back in
        // TearDown. m_HadHooks tells an empty copy from hooks that were really there.
        const PersistentManagerHooks* previous = GetPersistentManagerHooks();
        m_HadHooks = previous != nullptr;
        if (m_HadHooks)
            m_PreviousHooks = *previous;
        s_Reloads = &m_Reloads;
        s_ReloadTarget = nullptr;
    }
    void TearDown() override
    {
        // The hooks go back before s_Reloads is cleared, because ReadObject writes through that
        // pointer.
        SetPersistentManagerHooks(m_HadHooks ? &m_PreviousHooks : nullptr);
        s_Reloads = nullptr;
        AwakeFromLoadQueueTest::TearDown();
    }

    Object* Load(int classID, int instanceID)
    {
        // The loading-thread mode leaves the object out of the id map, so IDToPointer finds
        // nothing until the queue registers it or ReadObject inserts it.
        Object* object = Object::Produce(classID, instanceID, kMemBaseObject, kCreationModeLoadingThread);
        m_Made.push_back(instanceID);
        return object;
    }

    // The stand-in persistent manager reloads one object, entering it in the map as its main-thread
    // read does.
    static Object* ReadObject(int instanceID)
    {
        // Logged before the answer is known, so requests that find nothing show up in m_Reloads
        // too.
        s_Reloads->push_back(instanceID);
        if (s_ReloadTarget == nullptr || s_ReloadTarget->GetInstanceID() != instanceID)
            return nullptr;
        Object::InsertInstanceID(s_ReloadTarget);
        return s_ReloadTarget;
    }

    // Static because readObject is a plain function pointer and ReadObject has no fixture to
    // reach. SetUp points it at the fixture's own vector.
    static inline std::vector<int>* s_Reloads = nullptr;
    static inline Object* s_ReloadTarget = nullptr;
    std::vector<int> m_Reloads;
    bool m_HadHooks = false;
    PersistentManagerHooks m_PreviousHooks;
};

TEST_F(PersistentInterplayTest, LoadedObjectsAreRegisteredThenWokenInClassOrder)
{
    Object* texture = Load(232, 40);
    Object* manager = Load(231, 42);
    Object* script = Load(114, 38);
    Object* camera = Load(230, 36);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(Object::IDToPointer(40), nullptr);

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(4);
    for (Object* object : {script, camera, texture, manager})
        queue.Add(object);
    // Makes the objects reachable by id before the first one wakes, so a waking object could
    // already look up the others.
    queue.RegisterObjectInstanceIDs();
    EXPECT_EQ(Object::IDToPointer(40), texture);
    EXPECT_EQ(Object::IDToPointer(42), manager);
    EXPECT_EQ(Object::IDToPointer(38), script);
    EXPECT_EQ(Object::IDToPointer(36), camera);
    EXPECT_EQ(script->GetClassID(), 114);

    queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    // Class decides before id: manager 42, texture 40, camera 36, script 38. Sorting by id alone
    // would have put the camera first.
    EXPECT_EQ(WokenIDs(), (std::vector<int> {42, 40, 36, 38}));
}

TEST_F(PersistentInterplayTest, AnUnloadedPositiveIDIsReloadedThroughThePersistentManager)
{
    PersistentManagerHooks hooks;
    hooks.readObject = &ReadObject;
    SetPersistentManagerHooks(&hooks);

    // Queued while loaded, then unloaded (out of the map, its object kept by the "file"); a second
    // entry whose file no longer has the object; a destroyed run-time object, which is never asked
    // for.
    Object* reloaded = Load(232, 60);
    Object* gone = Load(232, 62);
    TestTexture* runTime = Make<TestTexture>();
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(reloaded);
    queue.Add(gone);
    queue.Add(runTime);
    // Read while the object still exists, for the lookup at the end.
    const int runTimeID = runTime->GetInstanceID();
    Object::DestroySingleObject(runTime);
    // The queue's entry now holds a dangling pointer, so waking has to go by the id and not by the
    // stored object.
    Object::DeleteWithoutUnregister(gone);
    s_ReloadTarget = reloaded;

    queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(WokenIDs(), std::vector<int> {60});
    // Both positive ids are asked for, in ascending order. 62 gets null back and is skipped, while
    // the run-time id is absent because no file could supply it.
    EXPECT_EQ(m_Reloads, (std::vector<int> {60, 62}));
    EXPECT_EQ(Object::IDToPointer(runTimeID), nullptr);
}

TEST_F(AwakeFromLoadQueueTest, ReserveSkipsTheManagersQueue)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(10);
    // The managers queue stays without storage until a manager is added. The loop below therefore
    // starts at 1.
    EXPECT_EQ(queue.GetQueueCapacity(AwakeAfterLoadQueue::kManagersQueue), 0u);
    for (int i = 1; i < AwakeAfterLoadQueue::kQueueCount; ++i)
        EXPECT_GE(queue.GetQueueCapacity(i), 10u) << "queue " << i;
}

TEST_F(AwakeFromLoadQueueTest, DuplicatesWakeTwice)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    TestTexture* texture = Make<TestTexture>();
    queue.Add(texture);
    queue.Add(texture);
    // Entries are not merged: two Adds of one object are two entries and two wakes.
    queue.AwakeInQueueOrder(kAwakeClonedOrAddedFromCode);
    EXPECT_EQ(WokenIDs(), (std::vector<int> {texture->GetInstanceID(), texture->GetInstanceID()}));
}

TEST_F(AwakeFromLoadQueueTest, MisuseIsReportedAndChangesNothing)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    TestTexture* texture = Make<TestTexture>();
    queue.Add(texture);
    // The lambdas capture nothing, so they fit a plain function pointer. Messages are looked up as
    // parts of the report, which lets some cases give only a fragment.
    struct Case
    {
        const char* name;
        void (*call)(AwakeAfterLoadQueue&);
        const char* message;
    };
    const Case cases[] = {
        {"null object", [](AwakeAfterLoadQueue& q) { q.Add(nullptr); }, "AwakeAfterLoadQueue::Add: the object is null"},
        {"wake queue -1", [](AwakeAfterLoadQueue& q) { q.AwakeAfterLoadQueueIndex(-1, kAwakeIntegratedAfterThreadedRead); },
         "AwakeAfterLoadQueue::AwakeAfterLoadQueueIndex: -1 is not a queue number (queues are 0 to 7)"},
        {"wake queue 8", [](AwakeAfterLoadQueue& q) { q.AwakeAfterLoadQueueIndex(8, kAwakeIntegratedAfterThreadedRead); },
         "AwakeAfterLoadQueue::AwakeAfterLoadQueueIndex: 8 is not a queue number"},
        {"clear queue 8", [](AwakeAfterLoadQueue& q) { q.Clear(8); }, "AwakeAfterLoadQueue::Clear: 8 is not a queue number"},
        {"huge reserve", [](AwakeAfterLoadQueue& q) { q.Reserve(~size_t(0) / 2); },
         "more than a queue can reserve (at most 16777216); nothing was reserved"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedReports reports;
        c.call(queue);
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        // After each refused call the one texture is still queued and queue 4 still has no
        // storage, so a refused reserve did not grow part of the queues before giving up.
        EXPECT_EQ(queue.GetQueueSize(AwakeAfterLoadQueue::kAssetsQueue), 1u);
        EXPECT_EQ(queue.GetQueueCapacity(AwakeAfterLoadQueue::kGameObjectsAndComponentsQueue), 0u);
    }
    EXPECT_TRUE(m_Woken.empty());
}

TEST_F(AwakeFromLoadQueueTest, WakingOffTheMainThreadIsRefused)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    TestTexture* texture = Make<TestTexture>();
    queue.Add(texture);
    CapturedReports reports;
    Thread thread;
    // Thread::Run takes a plain function, so the lambda captures nothing and the queue arrives
    // through the user data pointer.
    thread.Run([](void* userData) -> void* {
        AwakeAfterLoadQueue& q = *static_cast<AwakeAfterLoadQueue*>(userData);
        q.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        q.AwakeInQueueOrder(kAwakeActivated);
        q.RegisterObjectInstanceIDs();
        return nullptr;
    }, &queue);
    // The other thread uses the queue on this stack, so it must have ended before the results are
    // read and the queue goes out of scope.
    thread.WaitForExit();
    EXPECT_TRUE(m_Woken.empty());
    // All three calls are refused separately, each under its own name, and the texture stays
    // unwoken.
    EXPECT_TRUE(reports.Contains("AwakeAfterLoadQueue::AwakeAfterLoad: objects can only be registered and awakened on the main thread"));
    EXPECT_TRUE(reports.Contains("AwakeAfterLoadQueue::AwakeInQueueOrder: objects can only"));
    EXPECT_TRUE(reports.Contains("AwakeAfterLoadQueue::RegisterObjectInstanceIDs: objects can only"));
}
} // namespace
