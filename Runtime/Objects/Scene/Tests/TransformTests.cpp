// Transforms: re-parenting that keeps the world pose and its refusals, the change notification
// and who receives it, sibling order, path lookups, the consistency repair of corrupt links
// (cycles included), the world pose and the cached local-to-world matrix, and the serialized form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
// The class registration, the handler registration in SetUp and the exact-class lookup that
// removes a listener share this id, so they have to change together.
constexpr int kTransformListenerClassID = 230;

using Changes = std::vector<int>;

// Entries from all listeners go into one list in order of arrival. For picks out one label and
// keeps that order, so a test can compare the exact sequence a receiver saw. A label with no
// entries gives an empty list, which is how tests show that an object was sent nothing.
struct ChangeLog
{
    std::vector<std::pair<std::string, int>> entries;
    Changes For(const std::string& label) const
    {
        Changes flags;
        for (const auto& entry : entries)
            if (entry.first == label)
                flags.push_back(entry.second);
        return flags;
    }
};

// The message handler is a plain function with no context argument, so it reaches the log through
// this static. The log outlives a test, which is why SetUp empties it, and tests empty it again
// once their own preparations have added entries.
ChangeLog& Log()
{
    static ChangeLog s_Log;
    return s_Log;
}

// Listens to "OnTransformChanged" and records the flags under its label; its life-cycle hooks can
// run code in the middle of an activation pass or a destruction.
class TransformListener : public Component
{
public:
    static constexpr int kClassID = kTransformListenerClassID;
    TransformListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    // Most tests leave the hook unset, and calling an empty std::function throws, hence the check.
    // The hook runs inside the pass that is deactivating the game object, which lets a test try a
    // hierarchy change at that moment.
    void Deactivate(int) override
    {
        if (m_OnDeactivate)
            m_OnDeactivate();
    }
    // Same pattern as Deactivate, but the hook runs while the component's game object is being
    // destroyed.
    void WillDestroyComponent() override
    {
        if (m_OnWillDestroy)
            m_OnWillDestroy();
    }
    // SetUpTestSuite hands this to RegisterClassCallbacks instead of calling it. Naming
    // Component::kClassID as the base gives the listener its place below Component in the class
    // hierarchy.
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, Component::kClassID, "TransformListener", sizeof(TransformListener),
                                  &ProduceObjectOfClass<TransformListener>, false);
    }

    // Empty until Listen assigns it after AddComponent has returned, so a change recorded before
    // that point would be filed under the empty label.
    std::string m_Label;
    std::function<void()> m_OnDeactivate;
    std::function<void()> m_OnWillDestroy;
};

// The downcast holds because SetUp registers this handler for the listener's class id alone;
// registering it for another class would read m_Label from an object that has none. The integer
// payload matches the kMessageParameterInt given at registration.
void RecordTransformChange(Object* receiver, int, MessageData& data)
{
    Log().entries.emplace_back(static_cast<TransformListener*>(receiver)->m_Label, data.GetInt());
}

// The search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa". Tests use the count to show that a report was made exactly once, which a
// plain contains check would not reveal.
int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f) { return CompareApproximately(a, b, tolerance); }
bool SameRotation(const Quaternionf& a, const Quaternionf& b) { return AngleBetween(a, b) < 1e-3f; }

// The cast is valid only while T::kClassID is the id under which T itself was registered. The
// fixture does not learn of the object, so a test passes it to Loose to have it destroyed in
// TearDown.
template <class T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// The stored form of a detached Transform with the given links, as a corrupt file might hold it.
dynamic_array<uint8_t> StoredTransform(const std::vector<int>& children, int father, const Vector3f& scale = Vector3f::one())
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Appends the raw bytes of the value, so the argument's type decides the width: an int or a
    // float adds 4 bytes, while a double literal would add 8 and shift every field after it.
    auto put = [&](const auto& value) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof(value); ++i)
            bytes.push_back(raw[i]);
    };
    put(0); // m_GameObject: none
    put(0);
    // Ten floats in stored order: rotation x, y, z, w as identity, then a zero position, then the
    // scale. The type tree test below checks the same field order, so a change to the serialized
    // layout has to be made here as well.
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, scale.x, scale.y, scale.z})
        put(value);
    // The count takes 4 bytes and each child link 8, an id followed by a zero word. With the
    // 8-byte game-object link, 40 bytes of pose and the 8-byte father link, a form without
    // children has 8 + 40 + 4 + 8 = 60 bytes.
    put(static_cast<int>(children.size()));
    for (int id : children)
    {
        put(id);
        put(0);
    }
    put(father);
    put(0);
    return bytes;
}

// Reading does not repair anything, so broken links stay as given until a test calls
// CheckConsistency. An id that refers to another Transform requires that object to exist first,
// which fixes the order in which tests build linked sets.
Transform* LoadedTransform(const std::vector<int>& children, int father, const Vector3f& scale = Vector3f::one())
{
    Transform* transform = NewObject<Transform>();
    ReadObject(*transform, StoredTransform(children, father, scale), 0);
    return transform;
}

// The constant is pi / 180, so 90 degrees becomes about 1.5708 radians. Callers in these tests
// pass unit axes.
Quaternionf AxisAngle(float x, float y, float z, float degrees)
{
    return AxisAngleToQuaternion(Vector3f(x, y, z), degrees * 0.017453292f);
}

// Classes are registered once per process, while the message registry, the log and the tracked
// objects start afresh for every test. Objects are tracked by instance id instead of by pointer,
// so one that a test has already destroyed is looked up, not found and skipped in TearDown.
class Transforms : public SceneTest
{
protected:
    static void SetUpTestSuite()
    {
        SceneTest::SetUpTestSuite();
        // The test framework runs suite set-up again on each pass of a repeated run, but the class
        // may be registered once per process, so a static guard returns early on later passes.
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        // The callback has to be on record before InitializeAllClasses goes through the registered
        // classes; the listener cannot be produced or added as a component until that has
        // happened.
        RegisterClassCallbacks(kTransformListenerClassID, &TransformListener::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
    }

    void SetUp() override
    {
        SceneTest::SetUp();
        // A registry of this suite's own: the listener's handler and a recorder for broadcasts.
        CleanupMessageHandlerRegistry();
        // Both handlers must be registered between creating the registry and
        // InitializeMessageHandlers. A handler registered earlier would have gone into the
        // registry that was just cleaned up.
        CreateMessageHandlerRegistry();
        RegisterMessageHandler(kTransformListenerClassID, kTransformChanged, &RecordTransformChange,
                               kMessageParameterInt);
        // The parameter type 0 goes with the message data the broadcast test sends, which is left
        // without a payload.
        RegisterMessageHandler(TestRecorder::kClassID, kLayerChanged, &RecordMessage, 0);
        InitializeMessageHandlers();
        Log().entries.clear();
    }

    void TearDown() override
    {
        // The layout test installs the address of a table on its own stack. Clearing the pointer
        // before anything is destroyed keeps the destruction below from reaching a table that went
        // out of scope with the test body.
        Transform::SetRectTransformHooks(nullptr);
        // Loose copies first: they link to scene Transforms that do not list them back.
        for (int id : m_Loose)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        // Runs backwards through the creation order, so a child made after its parent goes first:
        // Root, Child, Grandchild are destroyed as Grandchild, Child, Root. The null check passes
        // over objects a test destroyed itself.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object);
        SceneTest::TearDown();
    }

    // An active game object with its Transform, under parent when given, with a listener when a
    // label is given.
    Transform* Make(const char* name, Transform* parent = nullptr, const char* listener = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {});
        // Recorded at once, so the object is cleaned up even if a later expectation fails.
        m_Made.push_back(gameObject->GetInstanceID());
        Transform* transform = gameObject->GetTransformPtr();
        // SetParent keeps the world pose, so under a moved, turned or scaled parent the new child
        // gets compensating local values. Tests that need a certain local pose therefore set it
        // after Make returns. The check is an EXPECT because an ASSERT cannot be used in a
        // function that returns a value.
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent));
        }
        // The listener is added after the parenting, so the initial parent change does not appear
        // under its label.
        if (listener != nullptr)
            Listen(*transform, listener);
        return transform;
    }

    // The component is returned so that a test can install the life-cycle hooks on it. The game
    // object must already be registered with its Transform, since the component is added through
    // GetGameObjectPtr.
    TransformListener* Listen(Transform& transform, const char* label)
    {
        auto* listener = static_cast<TransformListener*>(AddComponent(*transform.GetGameObjectPtr(), kTransformListenerClassID));
        listener->m_Label = label;
        return listener;
    }

    // Detached Transforms made for the repair tests; destroyed at the end.
    Transform* Loose(Transform* transform)
    {
        // A Transform without a game object cannot be destroyed through one, so it goes into its
        // own list, which TearDown handles with DestroySingleObject.
        m_Loose.push_back(transform->GetInstanceID());
        return transform;
    }

    std::vector<int> m_Made;
    std::vector<int> m_Loose;
};
} // namespace

// --- Local pose ---

TEST_F(Transforms, ScaleKindsClassifyTheLocalScale)
{
    // The 6 rows are those whose axis product is negative: (-2)(-2)(-2) = -8 and (-1)(1)(1) = -1.
    // Two mirrored axes give +1 and fall back to 2, the answer for {1, 2, 3}. A deviation of
    // 0.00005 still counts as no scale, zero on all axes is uniform, and a NaN lands on 2.
    const float nan = std::nanf("");
    const struct
    {
        Vector3f scale;
        int kind;
    } cases[] = {{{1.0f, 1.00005f, 1.0f}, ScaleNone},  {{2.0f, 2.0f, 2.0f}, ScaleUniform}, {{-2.0f, -2.0f, -2.0f}, 6},
                 {{-1.0f, 1.0f, 1.0f}, 6},            {{-1.0f, -1.0f, 1.0f}, 2},          {{1.0f, 2.0f, 3.0f}, 2},
                 {{0.0f, 0.0f, 0.0f}, ScaleUniform},   {{1.0f, nan, 1.0f}, 2}};
    Transform* transform = Make("Scaled");
    for (const auto& c : cases)
    {
        // One Transform goes through all rows, so a kind left over from the previous row would
        // make the next one fail.
        transform->SetLocalScale(c.scale);
        EXPECT_EQ(transform->GetScaleKind(), c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(Transforms, LocalRotationIsStoredNormalisedAndEulerAnglesRoundTrip)
{
    Transform* transform = Make("Turned");
    // A zero quaternion has no length to divide by, and identity is stored in its place. Length 2
    // is scaled back to identity, and {0, 3, 0, 4} has length 5, which gives {0, 0.6, 0, 0.8}.
    transform->SetLocalRotation({0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity());
    transform->SetLocalRotation({0.0f, 0.0f, 0.0f, 2.0f});
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity());
    transform->SetLocalRotation({0.0f, 3.0f, 0.0f, 4.0f});
    EXPECT_TRUE(CompareApproximately(transform->GetLocalRotation(), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));

    transform->SetLocalEulerAngles({30.0f, 90.0f, 10.0f});
    EXPECT_TRUE(Near(transform->GetLocalEulerAngles(), Vector3f(30.0f, 90.0f, 10.0f), 1e-3f));
    // Fixes the Euler order: the z turn is applied first, then x, then y, written as Y(90) * X(30)
    // * Z(10) because the rightmost factor acts first.
    EXPECT_TRUE(SameRotation(transform->GetLocalRotation(), AxisAngle(0, 1, 0, 90) * AxisAngle(1, 0, 0, 30) * AxisAngle(0, 0, 1, 10)));
}

// --- Re-parenting and the change notification ---

TEST_F(Transforms, ReparentingKeepsTheWorldPoseAndNotifiesTheSubtreeOnly)
{
    Transform* oldRoot = Make("OldRoot", nullptr, "oldRoot");
    oldRoot->SetLocalPosition({1.0f, 2.0f, 3.0f});
    oldRoot->SetLocalRotation(AxisAngle(0, 1, 0, 90));
    oldRoot->SetLocalScale({2.0f, 2.0f, 2.0f});
    Transform* mover = Make("Mover", oldRoot, "mover");
    mover->SetLocalPosition({0.0f, 1.0f, 0.0f});
    mover->SetLocalRotation(AxisAngle(1, 0, 0, 30));
    mover->SetLocalScale({1.0f, 3.0f, 1.0f});
    Transform* hand = Make("Hand", mover, "hand");
    hand->SetLocalPosition({0.5f, 0.0f, 0.0f});
    Transform* bystander = Make("Bystander", oldRoot);
    Recorder(*bystander->GetGameObjectPtr(), "bystander"); // a component that does not listen
    Transform* newRoot = Make("NewRoot", nullptr, "newRoot");
    newRoot->SetLocalPosition({-4.0f, 0.0f, 1.0f});
    newRoot->SetLocalRotation(AxisAngle(0, 0, 1, 45));
    newRoot->SetLocalScale({0.5f, 0.5f, 0.5f});

    // The world pose is read before the move as the reference, and hand's position with it,
    // because hand's own local values are not rewritten and it must stay in place purely through
    // mover's new ones.
    const Vector3f position = mover->GetPosition();
    const Quaternionf rotation = mover->GetRotation();
    const Vector3f lossyScale = mover->GetLossyScale();
    const Vector3f handPosition = hand->GetPosition();
    const Vector3f localPosition = mover->GetLocalPosition();
    // Building the hierarchy has already filled both logs, so they are emptied right before the
    // step under test.
    Log().entries.clear();
    SceneEvents().clear();

    ASSERT_TRUE(mover->SetParent(newRoot));
    EXPECT_EQ(mover->GetParent(), newRoot);
    EXPECT_EQ(newRoot->GetChild(0), mover);
    EXPECT_EQ(oldRoot->FindChildIndex(mover), -1);
    EXPECT_TRUE(Near(mover->GetPosition(), position));
    EXPECT_TRUE(SameRotation(mover->GetRotation(), rotation));
    EXPECT_TRUE(Near(mover->GetLossyScale(), lossyScale));
    // The world scale before the move is 2 * {1, 3, 1} = {2, 6, 2}. Under a parent scaled by 0.5
    // the local scale has to double that to {4, 12, 4}.
    EXPECT_TRUE(Near(mover->GetLocalScale(), Vector3f(4.0f, 12.0f, 4.0f)));
    // Guards the world pose checks: if the local position had stayed the same, SetParent would not
    // have recomputed it.
    EXPECT_FALSE(Near(mover->GetLocalPosition(), localPosition));
    EXPECT_TRUE(Near(hand->GetPosition(), handPosition));
    // Rotation, position, scale restored in turn, then the parent change; below, each also moved.
    EXPECT_EQ(Log().For("mover"), (Changes{0x2, 0x1, 0xb, 0x20}));
    // Below the moved Transform the position bit 0x1 is added: 0x2 becomes 0x3 and 0x20 becomes
    // 0x21, while 0x1 and 0xb already contain it.
    EXPECT_EQ(Log().For("hand"), (Changes{0x3, 0x1, 0xb, 0x21}));
    EXPECT_TRUE(Log().For("oldRoot").empty());
    EXPECT_TRUE(Log().For("newRoot").empty());
    EXPECT_TRUE(SceneEvents().empty());
    // The flag says whether a component on the game object handles the change message. The
    // recorder has a handler for layer changes but none for this message, so the bystander is left
    // out of the notification.
    EXPECT_FALSE(bystander->GetSendTransformMessages());
    EXPECT_TRUE(mover->GetSendTransformMessages());

    // A pose change reaches the subtree with at least the position flag; the changed flag is set
    // along the way until outside code clears it.
    hand->SetHasChanged(false);
    Log().entries.clear();
    // A scale change is reported as 0xb to newRoot itself. That already includes the position bit,
    // so mover below it receives the same value.
    newRoot->SetLocalScale({1.0f, 1.0f, 1.0f});
    EXPECT_EQ(Log().For("newRoot"), (Changes{0xb}));
    EXPECT_EQ(Log().For("mover"), (Changes{0xb}));
    EXPECT_TRUE(hand->GetHasChanged());
    Log().entries.clear();
    // The rotation change is 0x2 at newRoot and arrives two levels down at hand as 0x3, with the
    // position bit added.
    newRoot->SetLocalRotation(Quaternionf::identity());
    EXPECT_EQ(Log().For("hand"), (Changes{0x3}));

    // Once its listener is gone, the game object is sent nothing.
    DestroyObjectChecked(hand->GetGameObjectPtr()->GetComponentExactClassID(kTransformListenerClassID));
    EXPECT_FALSE(hand->GetSendTransformMessages());
    Log().entries.clear();
    newRoot->SetLocalPosition({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Log().For("hand").empty());
    // mover sits between newRoot and hand and still has its listener, so its entry shows that the
    // change travelled through the subtree and that hand alone fell silent.
    EXPECT_EQ(Log().For("mover"), (Changes{0x1}));
}

TEST_F(Transforms, ReparentingIntoTheOwnSubtreeIsRefusedSilently)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* grandchild = Make("Grandchild", child);
    // This refusal is conveyed by the return value alone; the activation case in the next test is
    // refused with a report as well.
    CapturedReports reports;
    EXPECT_FALSE(root->SetParent(grandchild));
    EXPECT_FALSE(root->SetParent(root));
    EXPECT_TRUE(reports.Empty());
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(grandchild->GetChildrenCount(), 0);
    EXPECT_EQ(grandchild->GetRoot(), root);
    // Depth counts the links up to the root, so the root itself is at 0 and the grandchild at 2.
    EXPECT_EQ(grandchild->GetHierarchyDepth(), 2);
    EXPECT_TRUE(grandchild->IsChildOf(root));
    // IsChildOf includes the Transform itself, which is why a single check of that kind covers
    // both refused moves above.
    EXPECT_TRUE(grandchild->IsChildOf(grandchild));
    EXPECT_FALSE(root->IsChildOf(child));
}

TEST_F(Transforms, ReparentingDuringActivationIsReportedAndDuringDestructionRefused)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Transform* elsewhere = Make("Elsewhere");
    TransformListener* listener = Listen(*child, "child");
    int refusals = 0;
    // Adds 1 for each refused move, so the later comparison with 1 fails both if the hook did not
    // run and if the move went through.
    listener->m_OnDeactivate = [&] { refusals += child->SetParent(elsewhere) ? 0 : 1; };
    {
        // The inner scope ends this capture before the destruction part starts its own, so the
        // activation message cannot show up in the later check.
        CapturedReports reports;
        parent->GetGameObjectPtr()->Deactivate();
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(CountOf(reports.Text(), "Cannot change GameObject hierarchy while activating or deactivating the parent."), 1)
            << reports.Text();
    }
    EXPECT_EQ(child->GetParent(), parent);
    // Left in place, the hook would try the move again on any later deactivation and mix its
    // outcome into the destruction check.
    listener->m_OnDeactivate = nullptr;
    parent->GetGameObjectPtr()->Activate();

    // Starts as true so that the test fails if the hook is never run.
    bool moved = true;
    listener->m_OnWillDestroy = [&] { moved = child->SetParent(elsewhere); };
    CapturedReports reports;
    DestroyObjectChecked(child->GetGameObjectPtr());
    EXPECT_FALSE(moved);
    // A refusal during destruction makes no report, unlike one during activation. The child must
    // end up in neither parent's list.
    EXPECT_FALSE(reports.Contains("Cannot change"));
    EXPECT_EQ(elsewhere->GetChildrenCount(), 0);
    EXPECT_EQ(parent->GetChildrenCount(), 0);
}

TEST_F(Transforms, ReparentingUnderAnInactiveParentDeactivatesAndDetachingChildrenKeepsPoses)
{
    Transform* parent = Make("Parent");
    parent->SetLocalPosition({0.0f, 5.0f, 0.0f});
    Transform* a = Make("A", parent);
    Transform* b = Make("B", parent);
    b->SetLocalPosition({1.0f, 0.0f, 0.0f});
    Transform* hidden = Make("Hidden");
    hidden->GetGameObjectPtr()->Deactivate();
    // Active state in the hierarchy depends on the ancestors, so the move under an inactive parent
    // switches the object off, and the move back switches it on again without any call on the
    // object itself.
    ASSERT_TRUE(a->SetParent(hidden));
    EXPECT_FALSE(a->GetGameObjectPtr()->IsActiveInHierarchy());
    ASSERT_TRUE(a->SetParent(parent));
    EXPECT_TRUE(a->GetGameObjectPtr()->IsActiveInHierarchy());

    parent->DetachChildren();
    EXPECT_EQ(parent->GetChildrenCount(), 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    // Its local position {1, 0, 0} under a parent at {0, 5, 0} is {1, 5, 0} in the world. Once
    // detached it has no parent, so the local value must equal that world position.
    EXPECT_TRUE(Near(b->GetLocalPosition(), Vector3f(1.0f, 5.0f, 0.0f)));
}

TEST_F(Transforms, TheLayoutComponentCapturesAndRestoresAroundReparenting)
{
    struct Calls
    {
        std::vector<std::string> order;
        Vector3f captured;
        Vector3f positionAtRestore;
        float rect[4] = {};
    };
    // The hook lambdas capture nothing, so they need a static to write to. It is reset right away
    // because a static keeps the calls of an earlier run of the test.
    static Calls s_Calls;
    s_Calls = Calls();
    RectTransformHooks hooks;
    hooks.captureBeforeReparent = [](Component* rect, Vector3f& worldPosition, float rectangle[4]) {
        s_Calls.order.push_back("capture");
        worldPosition = rect->GetGameObjectPtr()->GetTransformPtr()->GetPosition();
        s_Calls.captured = worldPosition;
        // Fills the rectangle with 1, 2, 3, 4. The later check for 4 in the last slot shows that
        // the array filled at capture is the one handed to restore.
        for (int i = 0; i < 4; ++i)
            rectangle[i] = static_cast<float>(i + 1);
    };
    hooks.restoreAfterReparent = [](Component* rect, const Vector3f&, const float rectangle[4]) {
        s_Calls.order.push_back("restore");
        s_Calls.positionAtRestore = rect->GetGameObjectPtr()->GetTransformPtr()->GetPosition();
        std::memcpy(s_Calls.rect, rectangle, sizeof(s_Calls.rect));
    };

    Transform* parent = Make("Canvas");
    parent->SetLocalPosition({3.0f, 0.0f, 0.0f});
    Transform* panel = Make("Panel", parent);
    panel->SetLocalPosition({1.0f, 1.0f, 0.0f});
    Transform* plain = Make("Plain", parent);
    // Class 224 is the layout component's id; the test stand-in registers under it.
    Recorder(*panel->GetGameObjectPtr(), "rect", kTestRecorderDerivedClassID);

    // Without a table nothing is called.
    ASSERT_TRUE(panel->SetParent(nullptr));
    // The move itself succeeds without a hook table, so the hooks are optional for SetParent.
    EXPECT_TRUE(s_Calls.order.empty());

    Transform::SetRectTransformHooks(&hooks);
    ASSERT_TRUE(panel->SetParent(parent));
    EXPECT_EQ(s_Calls.order, (std::vector<std::string>{"capture", "restore"}));
    // The panel's world position is {3, 0, 0} + {1, 1, 0} = {4, 1, 0}. It was kept by the
    // detachment above, so both capture and restore have to see it.
    EXPECT_TRUE(Near(s_Calls.captured, Vector3f(4.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near(s_Calls.positionAtRestore, Vector3f(4.0f, 1.0f, 0.0f)));
    EXPECT_EQ(s_Calls.rect[3], 4.0f);
    // A game object without the component is re-parented without the hooks.
    ASSERT_TRUE(plain->SetParent(nullptr));
    EXPECT_EQ(s_Calls.order.size(), 2u);
}

TEST_F(Transforms, LifeCycleNotifiesExceptWhenWokenFromAFile)
{
    Transform* transform = Make("Woken", nullptr, "woken");
    Log().entries.clear();
    transform->Reset();
    // 0x2b is the full pose change 0xb combined with the parent-change flag 0x20, so a reset
    // counts as both.
    EXPECT_EQ(Log().For("woken"), (Changes{0x2b}));
    Log().entries.clear();
    // Waking after a threaded read sends no message but must still leave no cached matrix behind;
    // otherwise a matrix from before the load could be read.
    transform->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_TRUE(Log().For("woken").empty());
    EXPECT_FALSE(transform->HasCachedMatrix());
    transform->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    // The pose is announced here without 0x20, since this path does not report a parent change.
    EXPECT_EQ(Log().For("woken"), (Changes{0xb}));
}

TEST_F(Transforms, BroadcastReachesTheSubtreeDepthFirstInSiblingOrder)
{
    Transform* root = Make("Root");
    Transform* a = Make("A", root);
    Make("A1", a);
    Make("B", root);
    int index = 0;
    // Labels follow the expected visiting order: root is 0, A is 1, A1 is 2, B is 3.
    for (Transform* t : {root, a, a->GetChild(0), root->GetChild(1)})
        Recorder(*t->GetGameObjectPtr(), std::string(1, static_cast<char>('0' + index++)).c_str());
    SceneEvents().clear();
    MessageData data;
    // Starting at A reaches A and A1 but neither its parent nor its sibling.
    a->BroadcastBuiltinMessage(kLayerChanged, data);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"1:OnLayersChanged", "2:OnLayersChanged"}));
    SceneEvents().clear();
    root->BroadcastBuiltinMessage(kLayerChanged, data);
    // The order tells the two traversals apart: depth first gives 0, 1, 2, 3, whereas going level
    // by level would give 0, 1, 3, 2.
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"0:OnLayersChanged", "1:OnLayersChanged", "2:OnLayersChanged",
                                                      "3:OnLayersChanged"}));
}

// --- Sibling order ---

TEST_F(Transforms, SiblingIndexMovesWithinTheParentAndAlwaysNotifiesAMove)
{
    Transform* parent = Make("Parent");
    Transform* c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = Make("C", parent, i == 2 ? "moved" : nullptr);
    // Translates the current child list into creation indices, so the expected orders can be
    // written as plain numbers.
    auto order = [&] {
        std::vector<int> result;
        for (int i = 0; i < parent->GetChildrenCount(); ++i)
            for (int j = 0; j < 4; ++j)
                if (parent->GetChild(i) == c[j])
                    result.push_back(j);
        return result;
    };
    Log().entries.clear();
    // Out-of-range indices are clamped: -5 goes to the front and 99 to the end. The index refers
    // to the list with the moved child taken out: from {0, 1, 3, 2}, removing 2 leaves {0, 1, 3},
    // and inserting at 1 gives {0, 2, 1, 3}.
    c[2]->SetSiblingIndex(-5);
    EXPECT_EQ(order(), (std::vector<int>{2, 0, 1, 3}));
    c[2]->SetSiblingIndex(99);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 3, 2}));
    c[2]->SetSiblingIndex(1);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(c[2]->GetSiblingIndex(), 1);
    // A sibling move uses the same 0x20 flag as a change of parent, without any pose flag.
    EXPECT_EQ(Log().For("moved"), (Changes{0x20, 0x20, 0x20}));
    // Its own index still counts as a move; first-when-first does not.
    c[2]->SetSiblingIndex(1);
    EXPECT_EQ(Log().For("moved").size(), 4u);
    c[2]->SetAsFirstSibling();
    c[2]->SetAsFirstSibling();
    c[2]->SetAsLastSibling();
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 3, 2}));
    // After the four entries so far, the first SetAsFirstSibling adds the fifth, the repeat adds
    // none and SetAsLastSibling adds the sixth.
    EXPECT_EQ(Log().For("moved").size(), 6u);

    // A Transform without a parent has no list to move in; the call is harmless and its index
    // reads as 0.
    parent->SetSiblingIndex(3);
    EXPECT_EQ(parent->GetSiblingIndex(), 0);
}

// --- Lookups by path ---

TEST_F(Transforms, RelativePathsFindChildrenParentsAndSiblings)
{
    // Two children share the name Child and only the second has a Grandchild, so the lookup of
    // Child/Grandchild has to go on to the next match when the first leads nowhere. Child alone
    // gives the first in sibling order.
    Transform* root = Make("Root");
    Transform* firstChild = Make("Child", root);
    Transform* secondChild = Make("Child", root);
    Transform* grandchild = Make("Grandchild", secondChild);
    Transform* sibling = Make("Sibling", root);
    // A name that merely starts with two dots must not be taken for a step to the parent.
    Transform* dots = Make("..x", root);
    Transform* cam = Make("Cam", root);
    Make("Root/Child", nullptr); // a name with a slash never matches a path component

    EXPECT_EQ(root->FindRelativeTransformWithPath(""), root);
    EXPECT_EQ(secondChild->FindRelativeTransformWithPath(".."), root);
    EXPECT_EQ(root->FindRelativeTransformWithPath(".."), nullptr);
    EXPECT_EQ(firstChild->FindRelativeTransformWithPath("../Sibling"), sibling);
    EXPECT_EQ(root->FindRelativeTransformWithPath("Child/Grandchild"), grandchild);
    EXPECT_EQ(root->FindRelativeTransformWithPath("Child"), firstChild);
    EXPECT_EQ(root->FindRelativeTransformWithPath("..x"), dots);
    EXPECT_EQ(root->FindRelativeTransformWithPath("Cam"), cam);
    // A component has to match the whole name: Camera is longer than Cam and Ca is a prefix of it,
    // and neither may find it.
    EXPECT_EQ(root->FindRelativeTransformWithPath("Camera"), nullptr);
    EXPECT_EQ(root->FindRelativeTransformWithPath("Ca"), nullptr);
    // A leading slash starts from the scene roots, whichever Transform the lookup is called on.
    EXPECT_EQ(grandchild->FindRelativeTransformWithPath("/Root/Child"), firstChild);

    EXPECT_EQ(FindActiveGameObjectByPath("/Root/Child"), firstChild);
    EXPECT_EQ(FindActiveGameObjectByPath("Root/Child/Grandchild"), grandchild);
    // Without a leading slash the first component may be an object at any depth; with one it has
    // to be a root, so /Grandchild finds nothing.
    EXPECT_EQ(FindActiveGameObjectByPath("Grandchild"), grandchild);
    EXPECT_EQ(FindActiveGameObjectByPath("/Grandchild"), nullptr);
    EXPECT_EQ(FindActiveGameObjectByPath("/"), nullptr);
    // The scene-wide lookup passes over inactive objects, while the relative lookup ignores active
    // state and still finds the same Transform.
    grandchild->GetGameObjectPtr()->Deactivate();
    EXPECT_EQ(FindActiveGameObjectByPath("Root/Child/Grandchild"), nullptr);
    EXPECT_EQ(root->FindRelativeTransformWithPath("Child/Grandchild"), grandchild);

    // Each component of the path nests one call deeper; past 2000 the lookup gives up.
    auto nested = [](int pairs) {
        std::string path;
        for (int i = 0; i < pairs; ++i)
            path += "Sibling/../";
        return path + "Cam";
    };
    // Each pair adds two components: 999 pairs plus Cam make 1999, within the limit, and 1000
    // pairs make 2001, beyond it. The plain lookup afterwards shows that the depth reached by the
    // abandoned one does not carry over.
    EXPECT_EQ(root->FindRelativeTransformWithPath(nested(999).c_str()), cam);
    EXPECT_EQ(root->FindRelativeTransformWithPath(nested(1000).c_str()), nullptr);
    EXPECT_EQ(root->FindRelativeTransformWithPath("Cam"), cam);
}

// --- Consistency repair ---

TEST_F(Transforms, RepairRemovesBrokenChildLinksAndRelinksTheParent)
{
    Transform* other = Loose(NewObject<Transform>());
    Transform* strayChild = Loose(LoadedTransform({}, other->GetInstanceID()));
    // Parent and child need each other's instance id, so the child is created empty, the parent is
    // loaded with the child's id, and then the child's own stored form is read in.
    Transform* child = Loose(NewObject<Transform>());
    const int unloadedID = -999998;
    Transform* parent = Loose(LoadedTransform(
        {child->GetInstanceID(), unloadedID, child->GetInstanceID(), strayChild->GetInstanceID(), child->GetInstanceID()}, 0));
    ReadObject(*child, StoredTransform({}, parent->GetInstanceID()), 0);
    Transform* unlisted = Loose(LoadedTransform({}, parent->GetInstanceID()));

    CapturedReports reports;
    // Of the five links, one cannot be loaded, one leads to a child with a different father and
    // two repeat an earlier link, which leaves 5 - 4 = 1. Both repeats together make a single
    // report.
    parent->CheckConsistency();
    ASSERT_EQ(parent->GetChildrenCount(), 1);
    EXPECT_EQ(parent->GetChild(0), child);
    EXPECT_EQ(CountOf(reports.Text(), "CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(CountOf(reports.Text(), "CheckConsistency: Transform child has another parent"), 1);
    EXPECT_EQ(CountOf(reports.Text(), "CheckConsistency: Transform child is linked multiple times to parent; removed "
                                      "extraneous links from parent"),
              1);
    // The loader repairs every object it read: a child that its parent does not list is added.
    unlisted->CheckConsistency();
    // The parent's own repair does not find unlisted, because nothing in its list points there.
    // The link is added when the child is repaired, at the end of the list.
    EXPECT_EQ(parent->GetChildrenCount(), 2);
    EXPECT_EQ(parent->GetChild(1), unlisted);
    // The stray child keeps the father it names, so its repair adds it to other instead of
    // returning it to the parent that listed it.
    strayChild->CheckConsistency();
    EXPECT_EQ(other->GetChild(0), strayChild);
}

TEST_F(Transforms, RepairZeroesNonFinitePoseValuesThatTheSettersKeep)
{
    Transform* transform = Make("Broken");
    transform->SetLocalScale({1.0f, std::nanf(""), 1.0f});
    transform->SetLocalPosition({INFINITY, 2.0f, 0.0f});
    // Shows that the setter stored the NaN, so the zero found afterwards comes from the repair.
    // Just the bad components are zeroed; their finite neighbours and the rotation keep their
    // values.
    EXPECT_TRUE(std::isnan(transform->GetLocalScale().y));
    transform->CheckConsistency();
    EXPECT_EQ(transform->GetLocalScale(), Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity());
}

TEST_F(Transforms, AParentCycleFromAFileIsBoundedThenBrokenByTheRepair)
{
    // a and b name each other as parent and as child.
    Transform* a = Loose(NewObject<Transform>());
    Transform* b = Loose(NewObject<Transform>());
    // Both objects exist before either is read, since each stored form contains the other's id.
    ReadObject(*a, StoredTransform({b->GetInstanceID()}, b->GetInstanceID()), 0);
    ReadObject(*b, StoredTransform({a->GetInstanceID()}, a->GetInstanceID()), 0);
    {
        // Before the repair every walk ends, cut short and reported.
        CapturedReports reports;
        a->GetRoot();
        a->GetPosition();
        a->MarkChangedRecursive();
        // A null target matches no Transform on the way up, so this walk too would go around the
        // cycle without its bound.
        EXPECT_FALSE(a->IsChildOf(nullptr));
        // Four calls above each have to report at least once. The check is a lower limit because
        // one call may walk the links more than once.
        EXPECT_GE(CountOf(reports.Text(), "its links form a cycle; the walk over it was cut short"), 4);
    }
    CapturedReports reports;
    a->CheckConsistency();
    EXPECT_TRUE(reports.Contains("CheckConsistency: Transform parent links form a cycle; detached the Transform from its "
                                 "parent"));
    EXPECT_EQ(a->GetParent(), nullptr);
    // With a now free of its parent, b still lists a as a child although a no longer names b as
    // its father, so b's repair drops that entry. The link from b up to a is sound and remains.
    b->CheckConsistency();
    EXPECT_EQ(b->GetChildrenCount(), 0);
    EXPECT_EQ(b->GetRoot(), a);
    ASSERT_EQ(a->GetChildrenCount(), 1);
    EXPECT_EQ(a->GetChild(0), b);
    EXPECT_FALSE(reports.Contains("cut short"));

    // A cycle above the repaired Transform is broken where the walk finds it.
    Transform* top = Loose(NewObject<Transform>());
    Transform* middle = Loose(NewObject<Transform>());
    Transform* leaf = Loose(LoadedTransform({}, middle->GetInstanceID()));
    // The links form leaf to middle to top and back to middle, so the cycle lies entirely above
    // leaf, and leaf itself is not part of it.
    ReadObject(*middle, StoredTransform({leaf->GetInstanceID(), top->GetInstanceID()}, top->GetInstanceID()), 0);
    ReadObject(*top, StoredTransform({middle->GetInstanceID()}, middle->GetInstanceID()), 0);
    leaf->CheckConsistency();
    // Either link of the cycle may be the one that is cut. If top loses its parent, leaf is at
    // depth 2 with top as root; if middle does, leaf is at depth 1 with middle as root.
    EXPECT_LT(leaf->GetHierarchyDepth(), 3);
    EXPECT_TRUE(leaf->GetRoot() == top || leaf->GetRoot() == middle);
}

// --- World pose and matrices ---

TEST_F(Transforms, WorldPoseMatricesAndPointTransformsAgree)
{
    Transform* parent = Make("Parent");
    parent->SetLocalPosition({1.0f, 2.0f, 3.0f});
    parent->SetLocalRotation(AxisAngle(0, 1, 0, 90));
    parent->SetLocalScale({2.0f, 2.0f, 2.0f});
    Transform* child = Make("Child", parent);
    child->SetLocalPosition({1.0f, 0.0f, 0.0f});
    child->SetLocalRotation(AxisAngle(1, 0, 0, 30));
    child->SetLocalScale({1.0f, 3.0f, 1.0f});

    const Matrix4x4f localToWorld = child->GetLocalToWorldMatrix();
    // The child's origin: 1 along the parent's x, which the parent turns to -z and doubles.
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(1.0f, 2.0f, 1.0f)));
    EXPECT_TRUE(Near(localToWorld.GetPosition(), child->GetPosition()));
    const Vector3f point(0.3f, -1.0f, 2.0f);
    // The point functions and the matrix must give the same result under a non-uniform scale,
    // where a wrong order of scale and rotation would show.
    EXPECT_TRUE(Near(child->TransformPoint(point), localToWorld.MultiplyPoint3(point)));
    EXPECT_TRUE(Near(child->InverseTransformPoint(child->TransformPoint(point)), point));
    EXPECT_TRUE(CompareApproximately(child->GetWorldToLocalMatrix() * localToWorld, Matrix4x4f::identity(), 1e-4f));
    // The parent's 2 multiplies the child's {1, 3, 1} to {2, 6, 2}.
    EXPECT_TRUE(Near(child->GetLossyScale(), Vector3f(2.0f, 6.0f, 2.0f)));
    const Vector3f direction(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(Near(child->InverseTransformDirection(child->TransformDirection(direction)), direction));
    EXPECT_TRUE(CompareApproximately(child->GetLocalToWorldMatrixNoScale() * child->GetWorldToLocalMatrixNoScale(),
                                     Matrix4x4f::identity(), 1e-5f));

    // The renderers' split: a non-uniform chain keeps its scale apart; a uniform one folds it in.
    Matrix4x4f world, scale;
    float uniform = 0.0f;
    EXPECT_EQ(child->GetWorldMatrixAndScale(world, scale, uniform), TransformTypeNonUniformScale);
    EXPECT_TRUE(CompareApproximately(world * scale, localToWorld, 1e-4f));
    // With the scale returned in its own matrix, the uniform factor stays at 1. For the uniformly
    // scaled parent further down, the scale is part of the world matrix and the factor reports it
    // as 2.
    EXPECT_EQ(uniform, 1.0f);
    Matrix4x4f scaleOnly;
    EXPECT_EQ(child->GetWorldScaleMatrix4x4(scaleOnly), TransformTypeNonUniformScale);
    EXPECT_TRUE(CompareApproximately(child->GetLocalToWorldMatrixNoScale() * scaleOnly, localToWorld, 1e-4f));
    EXPECT_EQ(parent->GetWorldMatrixAndScale(world, scale, uniform), TransformTypeUniformScale);
    EXPECT_TRUE(CompareApproximately(world, parent->GetLocalToWorldMatrix(), 1e-5f));
    EXPECT_EQ(uniform, 2.0f);

    // World setters turn a wanted world pose back into local values.
    child->SetPosition({5.0f, -1.0f, 0.5f});
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(5.0f, -1.0f, 0.5f)));
    const Quaternionf wanted = AxisAngle(0, 0, 1, 60);
    child->SetRotation(wanted);
    EXPECT_TRUE(SameRotation(child->GetRotation(), wanted));
    child->SetPositionAndRotation({0.0f, 0.0f, 0.0f}, Quaternionf::identity());
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f::zero()));
    EXPECT_TRUE(SameRotation(child->GetRotation(), Quaternionf::identity()));
    // The move is measured at the local point {1, 0, 0} and not at the origin, so the position has
    // to be offset by that point's turned and scaled vector.
    child->MoveLocalPointTo({10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Near(child->TransformPoint({1.0f, 0.0f, 0.0f}), Vector3f(10.0f, 0.0f, 0.0f)));
}

TEST_F(Transforms, WorldSettersAndRotationsHandleDegenerateInput)
{
    Transform* parent = Make("Parent");
    parent->SetLocalScale({2.0f, 2.0f, 2.0f});
    Transform* child = Make("Child", parent, "child");
    Matrix3x3f four;
    four.SetScale({4.0f, 4.0f, 4.0f});
    child->SetWorldRotationAndScale(four);
    // A wanted world scale of 4 under a parent scaled by 2 leaves 4 / 2 = 2 for the child.
    EXPECT_TRUE(Near(child->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f)));

    child->SetLocalScale({0.0f, 2.0f, 1.0f});
    // The x axis is collapsed and cannot be inverted. Its inverse is taken as 0, so the result is
    // a finite 0 on that axis instead of an infinity, and the matrix below follows the same rule.
    EXPECT_EQ(child->InverseTransformPoint({3.0f, 4.0f, 5.0f}).x, 0.0f);
    EXPECT_EQ(child->GetWorldToLocalMatrix().Get(0, 0), 0.0f);

    parent->SetLocalScale({0.0f, 0.0f, 0.0f});
    child->SetWorldRotationAndScale(four); // a singular parent: the scale collapses
    EXPECT_EQ(child->GetLocalScale(), Vector3f::zero());
    // Both scales go back to 1 so that the rotation checks below do not run on collapsed axes.
    parent->SetLocalScale({1.0f, 1.0f, 1.0f});
    child->SetLocalScale({1.0f, 1.0f, 1.0f});

    const Quaternionf before = child->GetLocalRotation();
    Log().entries.clear();
    // An axis of zero length gives no direction to turn about, and one of length 0.001 is treated
    // the same way: the rotation stays as it was and no message is sent.
    child->RotateAround({0.0f, 0.0f, 0.0f}, 1.0f);
    child->RotateAroundLocal({0.001f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(child->GetLocalRotation(), before);
    EXPECT_TRUE(Log().For("child").empty());

    // Turning about a world axis keeps the pivot and applies the turn in world space.
    parent->SetLocalRotation(AxisAngle(1, 0, 0, 90));
    child->SetLocalPosition({0.0f, 1.0f, 0.0f});
    const Vector3f pivot = child->GetPosition();
    const Quaternionf start = child->GetRotation();
    Log().entries.clear();
    child->RotateAround({0.0f, 1.0f, 0.0f}, 0.5f);
    // Turning in place reports the rotation flag alone, since the pivot does not move.
    EXPECT_EQ(Log().For("child"), (Changes{0x2}));
    EXPECT_TRUE(Near(child->GetPosition(), pivot));
    // A turn about a world axis is multiplied on the left of the old world rotation, after which
    // the parent's rotation is taken out again to obtain the local one.
    EXPECT_TRUE(SameRotation(child->GetRotation(), AxisAngleToQuaternion({0.0f, 1.0f, 0.0f}, 0.5f) * start));
    // The axis has length 2 but the expected value uses length 1, so the axis is normalised and
    // its length does not change the angle. The turn goes on the left of the local rotation, so
    // the axis is read in the parent's space.
    child->RotateAroundLocal({0.0f, 0.0f, 2.0f}, 0.25f);
    EXPECT_TRUE(SameRotation(child->GetLocalRotation(),
                             AxisAngleToQuaternion({0.0f, 0.0f, 1.0f}, 0.25f) *
                                 (Conjugate(parent->GetRotation()) * AxisAngleToQuaternion({0.0f, 1.0f, 0.0f}, 0.5f) * start)));
}

TEST_F(Transforms, WorldTypesCombineScaleKindsAlongTheChain)
{
    // The type describes the whole chain, so a scale on either level counts. One mirrored level
    // gives 6, while mirrors on both levels cancel and leave a plain non-uniform result. A
    // non-uniform level outweighs a uniform one.
    const struct
    {
        Vector3f parentScale;
        Vector3f childScale;
        int type;
    } cases[] = {
        {{-1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}, TransformTypeNonUniformScale}, // two mirrors cancel
        {{-1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 6},
        {{1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f}, 6},
        {{2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, TransformTypeUniformScale},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 1.0f}, TransformTypeNonUniformScale},
        {{2.0f, 2.0f, 2.0f}, {1.0f, 2.0f, 3.0f}, TransformTypeNonUniformScale}, // never 3
        {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, TransformTypeNoScale},
    };
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    for (const auto& c : cases)
    {
        parent->SetLocalScale(c.parentScale);
        child->SetLocalScale(c.childScale);
        Matrix4x4f matrix;
        EXPECT_EQ(child->CalculateLocalToWorldMatrix(matrix), c.type) << c.parentScale.x << " " << c.childScale.x;
        // The cached answer and the uncached walks agree.
        EXPECT_EQ(child->CalculateLocalToWorldMatrix(matrix), c.type);
        Vector3f position;
        Quaternionf rotation;
        EXPECT_EQ(child->GetPositionAndRotationWithTransformType(position, rotation), c.type);
        Matrix4x4f world, scale;
        float uniform;
        EXPECT_EQ(child->GetWorldMatrixAndScale(world, scale, uniform), c.type);
    }
}

TEST_F(Transforms, TheWorldMatrixCacheIsRebuiltBelowTheNearestValidAncestor)
{
    // Longer than the stretch of matrices that one read fills, so both the links that get cached
    // and those that are merely walked over are covered.
    constexpr int kDepth = 40;
    Transform* chain[kDepth];
    for (int i = 0; i < kDepth; ++i)
    {
        chain[i] = Make("Link", i > 0 ? chain[i - 1] : nullptr);
        chain[i]->SetLocalPosition({0.1f * static_cast<float>(i % 3), 0.25f, 0.0f});
        chain[i]->SetLocalRotation(AxisAngle(0, 0, 1, static_cast<float>(i % 5)));
        // Links 3, 10, 17, 24, 31 and 38 are slightly stretched. That makes the chain non-uniform,
        // yet the product stays near 1.02^6, about 1.13, so a fixed tolerance remains meaningful
        // at the deepest link.
        chain[i]->SetLocalScale(i % 7 == 3 ? Vector3f(1.0f, 1.02f, 1.0f) : Vector3f::one());
    }
    // Multiplies the local matrices from the root down without using the cache, as an independent
    // reference for the cached result.
    auto product = [&] {
        Matrix4x4f expected = Matrix4x4f::identity();
        for (int i = 0; i < kDepth; ++i)
        {
            Matrix4x4f local;
            chain[i]->GetLocalTRSMatrix(local);
            expected = expected * local;
        }
        return expected;
    };
    // Clears whatever the set-up left cached in the chain, so the pattern checked below comes from
    // the single read that follows.
    chain[0]->MarkChangedRecursive();
    Matrix4x4f deepest;
    chain[kDepth - 1]->CalculateLocalToWorldMatrix(deepest);
    EXPECT_TRUE(CompareApproximately(deepest, product(), 1e-4f));
    // The deepest 31 and the ancestor above them were filled; the top 8 were walked over.
    for (int i = 0; i < kDepth; ++i)
        EXPECT_EQ(chain[i]->HasCachedMatrix(), i >= 8) << i;

    // A change anywhere above clears the caches of its subtree only; the next read rebuilds them.
    chain[20]->SetLocalPosition({0.0f, 3.0f, 0.0f});
    // Links 8 to 19 keep their matrices and 20 to 39 lose theirs. The next read can then start
    // from link 19 instead of the root and must still match the full product.
    for (int i = 0; i < kDepth; ++i)
        EXPECT_EQ(chain[i]->HasCachedMatrix(), i >= 8 && i < 20) << i;
    chain[kDepth - 1]->CalculateLocalToWorldMatrix(deepest);
    EXPECT_TRUE(CompareApproximately(deepest, product(), 1e-4f));
    EXPECT_TRUE(Near(deepest.GetPosition(), chain[kDepth - 1]->GetPosition(), 1e-3f));

    // A silent setter leaves the cached matrix describing the old pose.
    const Matrix4x4f before = deepest;
    chain[kDepth - 1]->SetPositionSilent({7.0f, 7.0f, 7.0f});
    EXPECT_TRUE(chain[kDepth - 1]->HasCachedMatrix());
    chain[kDepth - 1]->CalculateLocalToWorldMatrix(deepest);
    // A byte-for-byte match shows that the cached matrix was handed back and not computed again.
    // Whoever uses the silent setter has to send the change afterwards, as the next line does,
    // before the matrix reflects the new position.
    EXPECT_EQ(std::memcmp(&before, &deepest, sizeof(deepest)), 0);
    chain[kDepth - 1]->SendTransformChanged(TransformChangedPosition);
    chain[kDepth - 1]->CalculateLocalToWorldMatrix(deepest);
    EXPECT_TRUE(Near(deepest.GetPosition(), Vector3f(7.0f, 7.0f, 7.0f), 1e-3f));
}

// --- Serialized form ---

TEST_F(Transforms, TheStoredFormRoundTripsAndDescribesItsFields)
{
    Transform* parent = Make("Parent");
    Transform* transform = Make("Dancer", parent);
    Transform* child = Make("Hand", transform);
    transform->SetLocalPosition({1.0f, 2.0f, 3.0f});
    transform->SetLocalRotation({0.0f, 0.6f, 0.0f, 0.8f});
    transform->SetLocalScale({2.0f, 2.0f, 2.0f});

    const dynamic_array<uint8_t> stored = WriteObject(*transform, 0);
    // The link, ten floats, one child and the parent.
    ASSERT_EQ(stored.size(), 8u + 40u + 4u + 8u + 8u);
    Transform* copy = Loose(NewObject<Transform>());
    ReadObject(*copy, stored, 0);
    // The floats are stored as raw values, so the copy has to be exactly equal, without a
    // tolerance.
    EXPECT_EQ(copy->GetLocalPosition(), transform->GetLocalPosition());
    EXPECT_EQ(copy->GetLocalRotation(), transform->GetLocalRotation());
    EXPECT_EQ(copy->GetLocalScale(), transform->GetLocalScale());
    EXPECT_EQ(copy->GetScaleKind(), ScaleUniform); // classified while reading
    EXPECT_EQ(copy->GetParent(), parent);
    ASSERT_EQ(copy->GetChildrenCount(), 1);
    EXPECT_EQ(copy->GetChild(0), child);
    copy->SetGameObjectInternal(nullptr); // the originals do not list the copy

    // The remap pass visits the game-object link, the children, then the parent, under their meta
    // flags, and stores the answers as links to resolve.
    struct Remapper : GenerateIDFunctor
    {
        std::vector<std::pair<int, uint32_t>> seen;
        int from = 0, to = 0;
        int RemapInstanceID(int instanceID, uint32_t metaFlags) override
        {
            seen.emplace_back(instanceID, metaFlags);
            // Every id other than from is returned unchanged, so just the child link is redirected
            // to the replacement.
            return instanceID == from ? to : instanceID;
        }
    } remapper;
    Transform* replacement = Loose(NewObject<Transform>());
    remapper.from = child->GetInstanceID();
    remapper.to = replacement->GetInstanceID();
    PPtrRemapTransfer remap(0, &remapper, true);
    copy->RunTransfer(remap);
    ASSERT_EQ(remapper.seen.size(), 3u);
    EXPECT_EQ(remapper.seen[1].first, child->GetInstanceID());
    // The mask holds bit 0x40 in both checks. The children carry it and the parent does not, so
    // the parent's masked value is 0x10001, which shows the bit is absent and not merely
    // unchecked.
    EXPECT_EQ(remapper.seen[1].second & 0x10041u, 0x10041u);
    EXPECT_EQ(remapper.seen[2].first, parent->GetInstanceID());
    EXPECT_EQ(remapper.seen[2].second & 0x10041u, 0x10001u);
    EXPECT_EQ(copy->GetChild(0), replacement);

    // A memory copy holds the pose only.
    EXPECT_EQ(WriteObject(*transform, kTransferMemoryCopy).size(), 40u);

    TypeTree tree;
    BuildTypeTree(*transform, tree, 0);
    EXPECT_EQ(tree.m_TypeName, "Transform");
    const struct
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    } fields[] = {{"m_GameObject", "PPtr<GameObject>", 0x10041}, {"m_LocalRotation", "Quaternionf", 0x800},
                  {"m_LocalPosition", "Vector3f", 0x800},        {"m_LocalScale", "Vector3f", 0x800},
                  {"m_Children", "vector", 0x10041},             {"m_Father", "PPtr<Transform>", 0x10001}};
    ASSERT_EQ(tree.m_Children.size(), std::size(fields));
    auto node = tree.m_Children.begin();
    for (const auto& field : fields)
    {
        EXPECT_EQ(node->m_FieldName, field.name);
        EXPECT_EQ(node->m_TypeName, field.type);
        // Compares the listed bits alone, so a field may carry further flags without failing here.
        EXPECT_EQ(node->m_MetaFlags & field.metaFlags, field.metaFlags) << field.name;
        ++node;
    }
    const TypeTree* element = FindTypeTreeByPath(tree, "m_Children.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_TypeName, "PPtr<Transform>");
    const TypeTree* memoryCopyTree = nullptr;
    TypeTree copyTree;
    BuildTypeTree(*transform, copyTree, kTransferMemoryCopy);
    // The parent field must be missing from the description as well as from the bytes, since a
    // memory copy leaves out the links; a path that matches nothing gives null.
    memoryCopyTree = FindTypeTreeByPath(copyTree, "m_Father");
    EXPECT_EQ(memoryCopyTree, nullptr);
}

TEST_F(Transforms, AChildListKeptInAResourceImageIsCopiedIntoLinks)
{
    Transform* child = Make("Child");
    // The image holds the stored link words; the stream holds the count and the byte offset.
    const uint32_t words[] = {0xDEADBEEFu, static_cast<uint32_t>(child->GetInstanceID()) | 1u, 0u};
    TemporaryFolder folder;
    folder.Write("level.res", std::string(reinterpret_cast<const char*>(words), sizeof(words)));
    ResourceImage image(folder / "level.res", false);
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

    dynamic_array<uint8_t> stream = StoredTransform({}, 0);
    // Two links starting at byte 4, which skips the filler word at the front of the image. The
    // first is the child's id with its lowest bit set, which must still resolve to the child; the
    // second is 0, an empty link.
    const uint32_t countAndOffset[] = {2u, 4u};
    const size_t arrayAt = 8 + 40;
    // Where the inline form has its 4-byte count, this form has the count and the offset.
    for (int i = 0; i < 4; ++i)
        stream.insert(stream.begin() + arrayAt, uint8_t{0});
    // The array begins at 8 + 40 = 48. Four inserted bytes make the stream 64 long, with the count
    // at 48, the offset at 52 and the father link moved to 56.
    std::memcpy(stream.data() + arrayAt, countAndOffset, sizeof(countAndOffset));

    Transform* loaded = Loose(NewObject<Transform>());
    MemoryCacheReader cacher(stream);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, stream.size());
    // The images and the active one have to be set before RunTransfer, because the child array is
    // fetched from the image in the course of that call.
    transfer.GetCachedReader().SetResourceImages(images);
    transfer.GetCachedReader().SetActiveResourceImage(kResourceImageDefault);
    loaded->RunTransfer(transfer);
    // All 64 bytes must have been consumed. Had the reader taken the offset for the first inline
    // child or left it unread, the father link would have been read from the wrong place.
    EXPECT_EQ(transfer.GetCachedReader().GetPosition(), stream.size());
    transfer.GetCachedReader().End();
    ASSERT_EQ(loaded->GetChildrenCount(), 2);
    EXPECT_EQ(loaded->GetChild(0), child);
    // The empty link keeps its slot in the list, so the count is 2 and the entry reads as null;
    // removing such entries is left to the consistency repair.
    EXPECT_EQ(loaded->GetChild(1), nullptr);
    EXPECT_EQ(loaded->GetParent(), nullptr);
}
