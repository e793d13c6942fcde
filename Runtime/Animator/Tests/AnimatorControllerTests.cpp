// Animator controllers: the abstract base, the stored form (defaults for a missing constant, a
// built controller byte for byte, the table of strings), damaged written controllers (a layer
// naming a missing state machine, a clip list shorter than the leaves, a huge size hint, a count
// past the stream), building the animation-set bindings once, and the users' notifications (a
// changed clip, the controller's destruction, unresolved clips).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

using namespace tarvok;

namespace
{
// Every test's SetUp calls this, so it returns at once when both classes already have a record.
// Otherwise it registers what is needed and then initializes the classes.
void EnsureControllerClassesRegistered()
{
    if (Object::ClassIDToClassRecord(AnimatorController::kClassID) != nullptr &&
        Object::ClassIDToClassRecord(AnimationClip::kClassID) != nullptr)
        return;
    RegisterClassCallbacks(AnimatorController::kClassID, &AnimatorController::RegisterClass, nullptr, nullptr, nullptr);
    // The clip class gets its own test, because the check above only tells that at least one of
    // the two records is absent. Another suite in the same program may have registered clips
    // already.
    if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
        RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, nullptr, nullptr, nullptr);
    // Runs after the callbacks are in place, since it works on the classes registered so far.
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// m_Name "" (4 bytes), then m_ControllerSize, then the layer count of the constant.
constexpr size_t kControllerSizeAt = 4;
// Both offsets hold only for a controller with an empty name: 4 bytes of name length, then 4 bytes
// of size, so the constant starts at 8. A name such as "Empty" would push both further back.
constexpr size_t kLayerCountAt = 8;

// The message handler is a plain function without access to the fixture, so what it needs to know
// lies in static members. Objects made by the helpers are noted here and destroyed in TearDown.
class AnimatorControllerTest : public SceneTest
{
protected:
    // Logs two entries per message while s_Controller is set: "modified", then whether the
    // controller still holds its constant at that moment. This is how a test sees that users are
    // told before the constant goes away.
    static void OnControllerModified(Object* receiver, int, MessageData&)
    {
        // The cast holds because SetUp registers this handler for TestRecorder's class id.
        auto* recorder = static_cast<TestRecorder*>(receiver);
        recorder->Record("modified");
        if (s_Controller != nullptr)
            recorder->Record(s_Controller->GetAsset() != nullptr ? "with constant" : "without constant");
        // Like an animator, a user may answer by unlinking itself.
        if (s_UnlinkOnMessage)
            for (ObjectLinkNode* node : s_Nodes)
                if (node->GetOwner() == receiver)
                    node->Clear();
    }
    void SetUp() override
    {
        SceneEvents().clear();
        EnsureControllerClassesRegistered();
        // The registry must exist before the handler is registered, and InitializeMessageHandlers
        // comes last, once the handler is in.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        AnimatorController::InitializeClass();
        RegisterMessageHandler(TestRecorder::kClassID, kDidModifyAnimatorController, &OnControllerModified, 0);
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // Statics outlive the test, and s_Nodes points at link nodes on a test's stack that are
        // gone by now. They are reset before objects are destroyed, because destroying a
        // controller can send the message whose handler reads them.
        s_Controller = nullptr;
        s_UnlinkOnMessage = false;
        s_Nodes.clear();
        // Looking up by id skips objects a test has destroyed itself, as the last test does with
        // its controller.
        for (int id : m_ObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        m_ObjectIDs.clear();
        // These are kept as raw pointers, so a test must not destroy a game object it got from
        // User().
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        m_GameObjects.clear();
        SceneTest::TearDown();
    }
    // The default empty name matters to the tests that patch stored bytes: kControllerSizeAt and
    // kLayerCountAt count on it.
    AnimatorController* MakeController(const char* name = "")
    {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        controller->SetName(name);
        m_ObjectIDs.push_back(controller->GetInstanceID());
        return controller;
    }
    AnimationClip* MakeClip(const char* name)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(name);
        m_ObjectIDs.push_back(clip->GetInstanceID());
        return clip;
    }
    // Two layers of two states, each a blend of two clips: eight leaves, eight clips.
    AnimatorController* MakeBuiltController(uint32_t clipCount = 8)
    {
        // 2 layers x 2 states x 2 clips need 8 clips. A smaller clipCount leaves the last leaves
        // without one: with 5, leaves 5 to 7 have no entry in the list.
        AnimatorController* controller = MakeController();
        RuntimeAnimatorController::AnimationClipVector clips;
        for (uint32_t i = 0; i < clipCount; ++i)
            clips.emplace_back(MakeClip(("Clip " + std::to_string(i)).c_str()));
        // The constant is built inside the controller's own allocator, so its memory belongs to
        // the controller that will hold it.
        controller->SetAsset(builder::BuildController(builder::MakeLayeredControllerDesc(2, 2, 2), controller->GetAllocator()),
                             clips);
        // Only these two names can be looked up by id; another id gives an empty string.
        controller->SetTOS({{builder::NameID("Speed"), "Speed"}, {builder::NameID("Go"), "Go"}});
        return controller;
    }
    // Gives each user its own game object and uses the name as the recorder's label, so events
    // read like "first:modified".
    TestRecorder* User(const char* name)
    {
        GameObject* gameObject = CreateGameObjectNoComponents(name);
        m_GameObjects.push_back(gameObject);
        return Recorder(*gameObject, name);
    }
    // Reads into a fresh controller and expects every byte to be consumed. Damage that changes a
    // value but not the layout passes this check; a read that stops early does not, so such a test
    // calls ReadObjectBytes itself.
    AnimatorController* Read(const dynamic_array<uint8_t>& bytes, std::string* reports = nullptr)
    {
        // Must be alive before the read starts, so that reports raised during it are collected.
        CapturedReports captured;
        AnimatorController* read = MakeController();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the controller.
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        if (reports != nullptr)
            *reports = captured.Text();
        return read;
    }

    static inline AnimatorController* s_Controller = nullptr;
    static inline bool s_UnlinkOnMessage = false;
    // Not owned: the nodes belong to the test that fills the list.
    static inline std::vector<ObjectLinkNode*> s_Nodes;
    std::vector<int> m_ObjectIDs;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace

TEST_F(AnimatorControllerTest, TheBaseIsAbstractAndANewControllerIsEmpty)
{
    // The id is known to the class registry, yet producing an object of an abstract class gives
    // null.
    EXPECT_EQ(Object::Produce(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread), nullptr);
    EXPECT_TRUE(IsDerivedFrom(AnimatorController::kClassID, RuntimeAnimatorController::kClassID));
    AnimatorController* controller = MakeController();
    EXPECT_EQ(controller->GetAsset(), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(controller->GetControllerSize(), 0u);
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    // No block is taken until something is reserved or allocated; only the block size is set.
    EXPECT_EQ(controller->GetAllocator().HeadBlock(), nullptr);
    EXPECT_EQ(controller->GetAllocator().BlockSize(), AnimatorController::kAllocatorBlockSize);
    // Without a constant, an awake builds nothing.
    controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(DescribeAnimatorController(*controller), "0 layers, 0 states, 0 parameters, 0 clips");
}

TEST_F(AnimatorControllerTest, AControllerWrittenWithoutConstantReadsBackWithDefaults)
{
    // The source has no constant at all, while the controller read back has one with zero counts.
    // Code that runs after a read therefore finds a constant to walk.
    AnimatorController* source = MakeController("Empty");
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    AnimatorController* read = Read(bytes);
    ASSERT_NE(read->GetAsset(), nullptr);
    const ControllerConstant& constant = *read->GetAsset();
    EXPECT_EQ(constant.m_LayerCount, 0u);
    EXPECT_EQ(constant.m_StateMachineCount, 0u);
    // The nested parts exist as well, each with a count of zero, so they can be followed without
    // meeting null.
    ASSERT_FALSE(constant.m_Values.IsNull());
    EXPECT_EQ(constant.m_Values->m_Count, 0u);
    ASSERT_FALSE(constant.m_DefaultValues.IsNull());
    EXPECT_EQ(constant.m_DefaultValues->m_FloatCount, 0u);
    EXPECT_EQ(read->StringFromID(builder::NameID("Speed")), "");
    EXPECT_STREQ(read->GetName(), "Empty");
}

// Writes, reads and writes again. Comparing the two byte arrays also covers fields that the single
// checks in between don't look at.
TEST_F(AnimatorControllerTest, ABuiltControllerRoundTripsByteForByte)
{
    AnimatorController* source = MakeBuiltController();
    EXPECT_GT(source->GetControllerSize(), 0u);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    std::string reports;
    AnimatorController* read = Read(bytes, &reports);
    EXPECT_EQ(reports, "");
    ASSERT_NE(read->GetAsset(), nullptr);
    EXPECT_EQ(read->GetLayerCount(), 2u);
    EXPECT_EQ(read->GetStateCount(), 4u);
    EXPECT_EQ(read->GetParameterCount(), 3u);
    EXPECT_EQ(read->GetAnimationClips(), source->GetAnimationClips());
    EXPECT_EQ(read->StringFromID(builder::NameID("Go")), "Go");
    // An id outside the table of strings gives an empty string.
    EXPECT_EQ(read->StringFromID(12345u), "");
    EXPECT_EQ(DescribeAnimatorController(*read), "2 layers, 4 states, 3 parameters, 8 clips");
    // The stored size hint was reserved as the first block.
    ASSERT_NE(read->GetAllocator().HeadBlock(), nullptr);
    EXPECT_GE(read->GetAllocator().HeadBlock()->capacity, source->GetControllerSize());
    const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
    // The sizes must agree first, because std::equal walks the second array as far as the first
    // one reaches.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin()));
}

TEST_F(AnimatorControllerTest, ALayerNamingAMissingStateMachineIsDropped)
{
    AnimatorController* source = MakeBuiltController();
    // Layer 0 now names state machine 7 of 2.
    source->GetAsset()->m_LayerArray[0]->m_StateMachineIndex = 7;
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    std::string reports;
    AnimatorController* read = Read(bytes, &reports);
    EXPECT_NE(reports.find("state machine 7"), std::string::npos) << reports;
    ASSERT_EQ(read->GetLayerCount(), 1u);
    // The kept layer moves from index 1 to 0 but still names state machine 1: dropping a layer
    // does not renumber the state machines.
    EXPECT_EQ(read->GetAsset()->GetLayer(0)->m_StateMachineIndex, 1u);
    // The kept layer's leaves are numbered from 0 again.
    const StateConstant* state = read->GetAsset()->GetStateMachine(1)->GetState(0);
    ASSERT_NE(state, nullptr);
    // Layer 0's four leaves used to come before these, so an offset left as it was would point
    // past the clips of the kept layer.
    EXPECT_EQ(state->m_LeafInfoArray[0].m_IndexOffset, 0u);
    read->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_NE(read->GetAnimationSetBindings(), nullptr);
}

TEST_F(AnimatorControllerTest, AClipListShorterThanTheLeavesIsPaddedWithMissingClips)
{
    AnimatorController* source = MakeBuiltController(5);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    std::string reports;
    AnimatorController* read = Read(bytes, &reports);
    EXPECT_NE(reports.find("play 8 clips but it lists 5"), std::string::npos) << reports;
    const auto clips = read->GetAnimationClips();
    ASSERT_EQ(clips.size(), 8u);
    // The listed clips keep their places: entry 4 is the last real one and entry 5 the first
    // filled in, with instance id 0.
    EXPECT_EQ(clips[4], source->GetAnimationClips()[4]);
    EXPECT_EQ(clips[5].GetInstanceID(), 0);
    read->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    ASSERT_NE(read->GetAnimationSetBindings(), nullptr);
    // The set counts leaves and not resolved clips, so the three missing ones are included.
    EXPECT_EQ(read->GetAnimationSetBindings()->m_AnimationSet->m_ClipCount, 8u);
}

TEST_F(AnimatorControllerTest, DamagedSizesAndCountsReadSafely)
{
    AnimatorController* source = MakeBuiltController();
    // Each case below patches its own copy, so the damages do not add up.
    const dynamic_array<uint8_t> good = WriteObjectBytes(*source);
    {
        // A size hint no stream could fill is not reserved; the constant still reads whole.
        dynamic_array<uint8_t> bytes = good;
        PatchStoredWord(bytes, kControllerSizeAt, static_cast<int32_t>(source->GetControllerSize()), 0x7FFFFFFF);
        AnimatorController* read = Read(bytes);
        ASSERT_NE(read->GetAllocator().HeadBlock(), nullptr);
        // The capacity is that of a default block, which shows that the huge hint was ignored and
        // the block came from ordinary allocation.
        EXPECT_EQ(read->GetAllocator().HeadBlock()->capacity, AnimatorController::kAllocatorBlockSize);
        EXPECT_EQ(read->GetLayerCount(), 2u);
    }
    {
        // A layer count past the stream: the read stops without reading past the bytes, and what
        // the controller keeps is still walkable.
        dynamic_array<uint8_t> bytes = good;
        PatchStoredWord(bytes, kLayerCountAt, 2, 1 << 28);
        // Read() is not used here, because it expects all bytes to be consumed and this read stops
        // early.
        CapturedReports captured;
        AnimatorController* read = MakeController();
        ReadObjectBytes(*read, bytes);
        ASSERT_NE(read->GetAsset(), nullptr);
        EXPECT_LT(read->GetLayerCount(), 1u << 28);
        // Each kept layer must name an existing state machine; otherwise walking the layers, as
        // the awake below may do, would meet null.
        for (uint32_t l = 0; l < read->GetLayerCount(); ++l)
            EXPECT_NE(read->GetAsset()->GetStateMachine(read->GetAsset()->GetLayer(l)->m_StateMachineIndex), nullptr);
        EXPECT_FALSE(captured.Text().empty());
        read->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    }
}

TEST_F(AnimatorControllerTest, TheBindingsAreBuiltOnceAndTheClipsLinked)
{
    AnimatorController* controller = MakeBuiltController();
    controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    animation::AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->m_AnimationSet->m_ClipCount, 8u);
    EXPECT_EQ(controller->GetClipLinks().GetCount(), 8u);
    // A second awake must neither replace the bindings, which others may point to, nor link the
    // clips again: the count stays 8 and does not become 16.
    controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(controller->GetAnimationSetBindings(), bindings);
    EXPECT_EQ(controller->GetClipLinks().GetCount(), 8u);
}

TEST_F(AnimatorControllerTest, UsersHearOfAChangedClipAndOfTheDestruction)
{
    AnimationClip* kept = MakeClip("Kept");
    AnimatorController* controller = MakeController("Users");
    // One clip that resolves and one that does not (skipped by the clip links).
    controller->SetAsset(builder::BuildController(builder::MakeLayeredControllerDesc(1, 1, 2), controller->GetAllocator()),
                         {PPtr<AnimationClip>(kept), PPtr<AnimationClip>(987654)});
    controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    // Two leaves but one link: id 987654 belongs to no loaded object, so there is nothing to link
    // to.
    EXPECT_EQ(controller->GetClipLinks().GetCount(), 1u);
    s_Controller = controller;
    ObjectLinkNode first(User("first"));
    ObjectLinkNode second(User("second"));
    first.LinkTo(controller->GetUsers());
    second.LinkTo(controller->GetUsers());
    SceneEvents().clear();

    // The change travels in two steps: the clip tells the controller through the clip link, and
    // the controller tells its own users.
    kept->NotifyObjectUsers();
    // The user linked last is told first, so "second" comes before "first".
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"second:modified", "second:with constant", "first:modified",
                                                       "first:with constant"}));
    SceneEvents().clear();
    // The users unlink when told: the base part finds none left to tell.
    s_Nodes = {&first, &second};
    s_UnlinkOnMessage = true;
    const int id = controller->GetInstanceID();
    Object::DestroySingleObject(Object::IDToPointer(id));
    // One message per user although destruction has two parts that notify. "with constant" shows
    // that the users hear of it while the constant can still be read.
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"second:modified", "second:with constant", "first:modified",
                                                       "first:with constant"}));
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
    // The clip no longer lists the controller.
    EXPECT_EQ(kept->GetObjectUsers().GetCount(), 0u);
}
