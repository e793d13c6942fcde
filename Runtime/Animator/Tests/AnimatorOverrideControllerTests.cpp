// Override controllers: the effective and dependent clip lists, GetClip and SetClip through the
// name look-up (equal names, clips that do not resolve), the bindings built on demand and dropped
// on every change with the users told, SetController (the current one, a chain back to itself),
// chains of overrides, the base controller's changes and destruction, and the stored form through
// all four passes with damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorOverrideController.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

using namespace tarvok;
using ClipList = RuntimeAnimatorController::AnimationClipVector;

namespace
{
// Runs the registration once per process, guarded by the static flag, because every test's SetUp
// calls it while the class records outlive a single test.
void EnsureOverrideClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // The record look-up skips a class that is already registered, for instance by another suite
    // in the same test binary, so no class is registered twice.
    for (auto [classID, registerClass] :
         {std::pair{AnimatorController::kClassID, &AnimatorController::RegisterClass},
          std::pair{AnimatorOverrideController::kClassID, &AnimatorOverrideController::RegisterClass},
          std::pair{AnimationClip::kClassID, &AnimationClip::RegisterClass}})
        if (Object::ClassIDToClassRecord(classID) == nullptr)
            RegisterClassCallbacks(classID, registerClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    // The clean-up pass directly follows initialisation. SetUp then calls InitializeClass itself
    // for each test, once the message registry has been created.
    Object::CallClassCleanupFunctions();
}

// The stored form: m_Name "Override" (12 bytes), m_Controller (file id, path id), the pair count,
// then per pair the two references.
constexpr size_t kOverrideControllerAt = 12;
// The controller reference takes two 4-byte words, so the count sits at 12 + 8 = 20 and the first
// pair at 20 + 4 = 24. Each pair is two such references, 16 bytes. These offsets hold only while
// the object's name is eight characters long.
constexpr size_t kOverrideCountAt = 20;
constexpr size_t kOverrideFirstPairAt = 24;

// The index is not checked here, so callers assert the number of children before asking for one.
const TypeTree& OverrideChild(const TypeTree& node, size_t index)
{
    return *std::next(node.m_Children.begin(), static_cast<std::ptrdiff_t>(index));
}

// Builds clips, controllers and overrides through factory helpers that note each instance ID, so
// that TearDown can destroy whatever a test leaves behind. Recorders linked by User turn the
// "controller modified" message into entries in SceneEvents, which is how the tests see who was
// told.
class AnimatorOverrideControllerTest : public SceneTest
{
protected:
    // The recorder puts its own name in front, so a user called "animator" leaves the entry
    // "animator:modified".
    static void OnOverrideUserTold(Object* receiver, int, MessageData&)
    {
        static_cast<TestRecorder*>(receiver)->Record("modified");
    }
    void SetUp() override
    {
        SceneEvents().clear();
        EnsureOverrideClassesRegistered();
        // Counted after class registration and before the test makes its first object, so it
        // covers only what was loaded beforehand.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // The registry must exist before handlers are added to it, and InitializeMessageHandlers
        // comes after the last registration, the recorder's own. A handler added later would miss
        // that step.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        AnimatorController::InitializeClass();
        AnimatorOverrideController::InitializeClass();
        RegisterMessageHandler(TestRecorder::kClassID, kDidModifyAnimatorController, &OnOverrideUserTold, 0);
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        // The link nodes go first: they sit in the controllers' user lists and point at recorders,
        // and both of those are destroyed below.
        m_Nodes.clear();
        // Overrides first: they may name the other objects.
        for (auto it = m_ObjectIDs.rbegin(); it != m_ObjectIDs.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                Object::DestroySingleObject(object);
        m_ObjectIDs.clear();
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_GameObjects.clear();
        SceneTest::TearDown();
    }
    // Names need not be unique: the name look-up tests make several clips with the same one. The
    // clip belongs to the fixture through its noted ID, so tests do not have to destroy it.
    AnimationClip* Clip(const char* name)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(name);
        m_ObjectIDs.push_back(clip->GetInstanceID());
        return clip;
    }
    // One layer, one state blending the clips given.
    AnimatorController* Controller(const ClipList& clips)
    {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ObjectIDs.push_back(controller->GetInstanceID());
        // The blend is sized from the list, so the asset has one clip slot for each entry,
        // including entries that do not resolve. The asset is built with the controller's own
        // allocator, as the controller takes it over.
        controller->SetAsset(builder::BuildController(builder::MakeLayeredControllerDesc(1, 1, uint32_t(clips.size())),
                                                      controller->GetAllocator()),
                             clips);
        // Gives the controller one known ID-to-string entry, which the tests read back through an
        // override with StringFromID.
        controller->SetTOS({{builder::NameID("Speed"), "Speed"}});
        // Loaded controllers are awake: linked to their clips.
        controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        return controller;
    }
    // Without an argument SetController is not called at all, which gives a blank object to read
    // stored bytes into.
    AnimatorOverrideController* Override(RuntimeAnimatorController* controller = nullptr)
    {
        auto* made = static_cast<AnimatorOverrideController*>(
            Object::Produce(AnimatorOverrideController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ObjectIDs.push_back(made->GetInstanceID());
        // The fixed name keeps the name field at 4 + 8 = 12 bytes, which the stored-form offsets
        // rely on.
        made->SetName("Override");
        if (controller != nullptr)
            made->SetController(PPtr<RuntimeAnimatorController>(controller));
        return made;
    }
    // A recorder linked as a user of the controller (as an animator would be).
    void User(RuntimeAnimatorController& controller, const char* name)
    {
        // The recorder lives on a game object of its own, so it is tracked in the separate list
        // that TearDown destroys with DestroyObjectChecked.
        GameObject* gameObject = CreateGameObjectNoComponents(name);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        m_Nodes.push_back(std::make_unique<ObjectLinkNode>(Recorder(*gameObject, name)));
        m_Nodes.back()->LinkTo(controller.GetUsers());
    }
    // Comparing by instance ID lets a list be checked even where an entry is null (0) or names an
    // object that is not loaded.
    static std::vector<int> IDs(const ClipList& clips)
    {
        std::vector<int> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        return ids;
    }

    // IDs rather than pointers, because tests destroy some of these objects and a kept pointer
    // would then dangle.
    std::vector<int> m_ObjectIDs;
    std::vector<int> m_GameObjects;
    // Each node is allocated separately so that growth of the vector never moves one that is
    // linked into a user list.
    std::vector<std::unique_ptr<ObjectLinkNode>> m_Nodes;
};
} // namespace

// Clearing the controller and asking for bindings have different effects on the pairs: the first
// leaves them alone, the second throws them away when there is no controller. The size check
// therefore has to come before the bindings call.
TEST_F(AnimatorOverrideControllerTest, WithoutAControllerEverythingIsEmptyAndAskingForBindingsDropsThePairs)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* sneak = Clip("Sneak");
    AnimatorController* base = Controller({walk});
    AnimatorOverrideController* override = Override(base);
    override->SetClip(walk, sneak);
    ASSERT_EQ(override->GetOverrides().size(), 1u);

    override->SetController(PPtr<RuntimeAnimatorController>());
    EXPECT_EQ(override->GetAsset(), nullptr);
    EXPECT_TRUE(override->GetOriginalClips().empty());
    EXPECT_TRUE(override->GetAnimationClips().empty());
    EXPECT_EQ(override->StringFromID(builder::NameID("Speed")), "");
    EXPECT_EQ(override->GetOverrides().size(), 1u) << "the pairs stay until the bindings are asked for";
    EXPECT_EQ(override->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(override->GetOverrides().empty());
    // Zero capacity shows that the memory was released too, not just the size set to zero.
    EXPECT_EQ(override->GetOverrides().capacity(), 0u);
}

// Sets up the three kinds of pair that differ in outcome: an override that resolves, one whose
// clip has been destroyed, and a null one. Each is then followed through the lists and through
// GetClip.
TEST_F(AnimatorOverrideControllerTest, TheEffectiveAndDependentListsAndGetClipFollowThePairs)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    AnimationClip* jump = Clip("Jump");
    AnimationClip* sneak = Clip("Sneak");
    AnimationClip* sprint = Clip("Sprint");
    AnimatorController* base = Controller({walk, run, jump});
    AnimatorOverrideController* override = Override(base);
    EXPECT_EQ(override->GetAsset(), base->GetAsset());
    EXPECT_EQ(override->StringFromID(builder::NameID("Speed")), "Speed");

    override->SetClip(walk, sneak);
    override->SetClip(run, sprint);
    override->SetClip(jump, PPtr<AnimationClip>()); // a null override keeps its pair
    // The ID is read before the destruction, since the pointer cannot be used afterwards while the
    // pair still holds the ID.
    const int sprintID = sprint->GetInstanceID();
    Object::DestroySingleObject(sprint); // an override that no longer resolves

    EXPECT_EQ(IDs(override->GetOriginalClips()), IDs({walk, run, jump}));
    // Only walk is replaced. Run and jump fall back to the originals, because a destroyed override
    // and a null one both fail to resolve.
    EXPECT_EQ(IDs(override->GetAnimationClips()), IDs({sneak, run, jump}));
    // The dependent list makes no such fallback: it gives the stored override reference as it is,
    // so the destroyed clip's ID and the null 0 both appear.
    EXPECT_EQ(IDs(override->GetDependentClips()), (std::vector<int>{sneak->GetInstanceID(), sprintID, 0}));

    struct Case
    {
        AnimationClip* asked;
        bool effective;
        int expected;
    };
    // Without the effective flag GetClip returns the stored reference, resolving or not. With it,
    // a pair whose override does not resolve yields the original, so run gives sprintID in the
    // first form and run's own ID in the second.
    const Case cases[] = {
        {walk, false, sneak->GetInstanceID()}, {walk, true, sneak->GetInstanceID()},
        {run, false, sprintID},                {run, true, run->GetInstanceID()},
        {jump, false, 0},                      {jump, true, jump->GetInstanceID()},
        {sneak, true, 0}, // not a clip of the controller
    };
    for (const Case& c : cases)
        EXPECT_EQ(override->GetClip(c.asked, c.effective).GetInstanceID(), c.expected)
            << c.asked->GetName() << " effective " << c.effective;

    // A clip of the controller without a pair has no override, also with the effective flag.
    AnimatorOverrideController* fresh = Override(base);
    EXPECT_EQ(fresh->GetClip(walk, true).GetInstanceID(), 0);
    // A null clip has no name to look up, so the answer is null here as well.
    EXPECT_EQ(fresh->GetClip(PPtr<AnimationClip>(), true).GetInstanceID(), 0);
}

// SetClip and GetClip find the original by name, while the effective list replaces by the clip
// reference kept in the pair. With two clips named "Walk" the two ways give different answers, and
// this test pins both.
TEST_F(AnimatorOverrideControllerTest, TheNameLookUpPassesOverClipsThatDoNotResolveAndTakesTheFirstEqualName)
{
    AnimationClip* firstWalk = Clip("Walk");
    AnimationClip* secondWalk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    AnimationClip* sneak = Clip("Sneak");
    // A missing clip ahead of the ones looked up.
    AnimatorController* base = Controller({PPtr<AnimationClip>(987654), firstWalk, secondWalk, run});
    AnimatorOverrideController* override = Override(base);

    // Another clip named "Walk" stands for the first "Walk" of the controller.
    AnimationClip* lookAlike = Clip("Walk");
    // The clip passed in is not one the controller plays. Its name leads to firstWalk, and that is
    // the reference the pair stores, not the look-alike.
    override->SetClip(lookAlike, sneak);
    ASSERT_EQ(override->GetOverrides().size(), 1u);
    EXPECT_EQ(override->GetOverrides()[0].m_OriginalClip.GetInstanceID(), firstWalk->GetInstanceID());
    // Only the slot holding firstWalk changes. The second "Walk" stays although its name is equal,
    // and the missing clip keeps its place so that the slots still line up with the controller's.
    EXPECT_EQ(IDs(override->GetAnimationClips()),
              (std::vector<int>{987654, sneak->GetInstanceID(), secondWalk->GetInstanceID(), run->GetInstanceID()}));
    // Asking for secondWalk goes through its name to the first "Walk" and so finds that one's
    // pair, even though the effective list leaves secondWalk in place.
    EXPECT_EQ(override->GetClip(secondWalk, false).GetInstanceID(), sneak->GetInstanceID());
    EXPECT_EQ(override->GetClip(run, true).GetInstanceID(), 0);

    // Setting again replaces the override of the same pair; unknown names and null clips do nothing.
    override->SetClip(firstWalk, run);
    // No clip of the controller is called "Swim", so no pair is added, and the size check below
    // still finds one.
    override->SetClip(Clip("Swim"), sneak);
    override->SetClip(PPtr<AnimationClip>(), sneak);
    ASSERT_EQ(override->GetOverrides().size(), 1u);
    EXPECT_EQ(override->GetOverrides()[0].m_OverrideClip.GetInstanceID(), run->GetInstanceID());
}

// Builds the bindings, then runs a table of changes, each of which must drop them and reach the
// linked recorder. It ends with a call that changes nothing and so must do neither.
TEST_F(AnimatorOverrideControllerTest, BindingsAreBuiltOnDemandAndEveryChangeDropsThemAndTellsTheUsers)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    AnimationClip* sneak = Clip("Sneak");
    AnimatorController* base = Controller({walk, run});
    AnimatorController* other = Controller({run});
    AnimatorOverrideController* override = Override(base);
    override->SetClip(walk, sneak);
    User(*override, "animator");
    // SetClip and SetController have run already, so the log is emptied to leave only what
    // follows.
    SceneEvents().clear();

    EXPECT_FALSE(override->HasAnimationSetBindings());
    animation::AnimationSetBindings* bindings = override->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    // Two clips, sneak in place of walk plus the unchanged run.
    EXPECT_EQ(bindings->m_AnimationSet->m_ClipCount, 2u);
    EXPECT_EQ(override->GetAnimationSetBindings(), bindings) << "cached";
    // The clips it depends on are linked: the override and the unchanged original.
    EXPECT_EQ(override->GetClipLinks().GetCount(), 2u);
    // The controller links only to walk and run, so the single user of sneak is the override
    // itself.
    EXPECT_EQ(sneak->GetObjectUsers().GetCount(), 1u);
    // Building the bindings is not a change, so no user hears of it.
    EXPECT_EQ(SceneEvents(), std::vector<std::string>{});

    struct Step
    {
        const char* what;
        void (*change)(AnimatorOverrideController&, AnimationClip&, AnimatorController&, AnimatorController&);
    };
    // The order of the steps matters. SetClip first nulls walk's override, so walk is played again
    // when the next step reports a change to it. SetController comes last, because after it the
    // override no longer listens to the first controller.
    const Step steps[] = {
        {"SetClip", [](AnimatorOverrideController& o, AnimationClip& clip, AnimatorController&, AnimatorController&) {
             o.SetClip(&clip, PPtr<AnimationClip>());
         }},
        {"a clip changed", [](AnimatorOverrideController&, AnimationClip& clip, AnimatorController&,
                              AnimatorController&) { clip.NotifyObjectUsers(); }},
        {"the controller changed", [](AnimatorOverrideController&, AnimationClip&, AnimatorController& b,
                                      AnimatorController&) { b.SendMessageToUsers(kDidModifyAnimatorController); }},
        {"SetController", [](AnimatorOverrideController& o, AnimationClip&, AnimatorController&, AnimatorController& c) {
             o.SetController(&c);
         }},
    };
    for (const Step& step : steps)
    {
        // Every step needs fresh bindings, or the check that they were dropped would pass on the
        // previous step's result.
        ASSERT_NE(override->GetAnimationSetBindings(), nullptr) << step.what;
        SceneEvents().clear();
        step.change(*override, *walk, *base, *other);
        EXPECT_FALSE(override->HasAnimationSetBindings()) << step.what;
        // A clip the override and its controller both depend on reaches the users along both.
        EXPECT_FALSE(SceneEvents().empty()) << step.what;
        // The number of messages depends on how many paths lead to the recorder, so only their
        // content is checked, not the count.
        for (const std::string& event : SceneEvents())
            EXPECT_EQ(event, "animator:modified") << step.what;
    }
    // Now on the other controller: linked there, not on the first.
    EXPECT_EQ(override->GetControllerLink().GetList(), &other->GetUsers());
    EXPECT_EQ(base->GetUsers().GetCount(), 0u);

    // The current controller again: nothing is dropped and nobody is told.
    ASSERT_NE(override->GetAnimationSetBindings(), nullptr);
    // Bindings are built before this call on purpose: finding them still there afterwards is what
    // shows the early way out for an unchanged controller.
    SceneEvents().clear();
    override->SetController(other);
    EXPECT_TRUE(override->HasAnimationSetBindings());
    EXPECT_EQ(SceneEvents(), std::vector<std::string>{});
}

// Destroying the controller acts like a change to it: the override drops its bindings and passes
// the message on to its own users. Its reference then resolves to nothing, so it behaves as if it
// had no controller.
TEST_F(AnimatorOverrideControllerTest, TheControllersDestructionReachesTheOverridesUsers)
{
    AnimationClip* walk = Clip("Walk");
    AnimatorController* base = Controller({walk});
    AnimatorOverrideController* override = Override(base);
    User(*override, "animator");
    ASSERT_NE(override->GetAnimationSetBindings(), nullptr);
    SceneEvents().clear();

    // The controller's ID stays in the fixture's list, and TearDown skips it because it no longer
    // resolves.
    Object::DestroySingleObject(base);
    EXPECT_FALSE(override->HasAnimationSetBindings());
    EXPECT_FALSE(SceneEvents().empty());
    EXPECT_EQ(SceneEvents().front(), "animator:modified");
    EXPECT_FALSE(override->GetControllerLink().IsLinked());
    EXPECT_EQ(override->GetAsset(), nullptr);
    EXPECT_EQ(override->GetAnimationSetBindings(), nullptr);
}

// An override can stand on another override, whose effective clips then serve as its originals.
// The chain must end at a plain controller, so SetController turns down one that would lead back
// to the caller.
TEST_F(AnimatorOverrideControllerTest, AnOverrideOfAnOverridePlaysBothReplacementsAndAChainBackIsRefused)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    AnimationClip* sneak = Clip("Sneak");
    AnimationClip* sprint = Clip("Sprint");
    AnimatorController* base = Controller({walk, run});
    AnimatorOverrideController* inner = Override(base);
    inner->SetClip(walk, sneak);
    AnimatorOverrideController* outer = Override(inner);
    // The outer one names the inner one's effective clips.
    outer->SetClip(run, sprint);
    EXPECT_EQ(IDs(outer->GetAnimationClips()), IDs({sneak, sprint}));
    EXPECT_EQ(outer->GetAsset(), base->GetAsset());
    User(*outer, "animator");
    SceneEvents().clear();
    // A change to the inner override reaches the users of the outer one.
    inner->SetClip(walk, PPtr<AnimationClip>());
    // Exactly one message, since the recorder is linked only to outer and there is one path to it,
    // from inner through outer.
    EXPECT_EQ(SceneEvents(), std::vector<std::string>{"animator:modified"});
    // With its override null, inner plays walk again. Outer's list follows at once, while its own
    // pair for run stays.
    EXPECT_EQ(IDs(outer->GetAnimationClips()), IDs({walk, sprint}));

    // Covers both lengths of loop: outer set to itself, and inner set to outer, which leads on to
    // inner again.
    for (AnimatorOverrideController* loop : {outer, inner})
    {
        CapturedReports reports;
        SceneEvents().clear();
        loop == inner ? inner->SetController(outer) : outer->SetController(outer);
        EXPECT_TRUE(reports.Contains("leads back to this one")) << reports.Text();
        EXPECT_EQ(SceneEvents(), std::vector<std::string>{});
    }
    // A refused call leaves the earlier controller in place on both objects.
    EXPECT_EQ(inner->GetController().GetInstanceID(), base->GetInstanceID());
    EXPECT_EQ(outer->GetController().GetInstanceID(), inner->GetInstanceID());
}

// Takes one override with a resolving pair and a null pair through writing, reading, remapping and
// type tree building. The write after the read must match the first byte for byte.
TEST_F(AnimatorOverrideControllerTest, TheStoredFormRoundTripsThroughEveryPass)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* run = Clip("Run");
    AnimationClip* sneak = Clip("Sneak");
    AnimatorController* base = Controller({walk, run});
    AnimatorOverrideController* source = Override(base);
    source->SetClip(walk, sneak);
    source->SetClip(run, PPtr<AnimationClip>());

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    // 24 bytes up to the first pair plus two pairs of 16 make 56.
    EXPECT_EQ(bytes.size(), kOverrideFirstPairAt + 2 * 16);
    AnimatorOverrideController* read = Override();
    // The helper has already named this object "Override", so the name is cleared first. Otherwise
    // the name check would pass even if the name were never read.
    read->SetName("");
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_STREQ(read->GetName(), "Override");
    EXPECT_EQ(read->GetController().GetInstanceID(), base->GetInstanceID());
    ASSERT_EQ(read->GetOverrides().size(), 2u);
    EXPECT_EQ(read->GetOverrides()[0].m_OverrideClip.GetInstanceID(), sneak->GetInstanceID());
    // A null override is stored and read back as a pair of its own, not left out.
    EXPECT_EQ(read->GetOverrides()[1].m_OverrideClip.GetInstanceID(), 0);
    // The awake links it to its controller and tells its users.
    User(*read, "animator");
    SceneEvents().clear();
    read->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(read->GetControllerLink().GetList(), &base->GetUsers());
    EXPECT_EQ(SceneEvents(), std::vector<std::string>{"animator:modified"});
    EXPECT_EQ(IDs(read->GetAnimationClips()), IDs({sneak, run}));
    const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);

    // The remap pass visits the controller and both references of every pair, in order.
    struct Remapper : GenerateIDFunctor
    {
        std::vector<int> seen;
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            // A fixed shift makes each rewritten reference easy to recognise. The object IDs it
            // gives need not exist.
            return instanceID + 1000;
        }
    } remapper;
    PPtrRemapTransfer remap(0, &remapper, true);
    read->RunTransfer(remap);
    EXPECT_EQ(remapper.seen, (std::vector<int>{base->GetInstanceID(), walk->GetInstanceID(), sneak->GetInstanceID(),
                                               run->GetInstanceID(), 0}));
    EXPECT_EQ(read->GetController().GetInstanceID(), base->GetInstanceID() + 1000);
    // The null reference went through the remapper like the others, so 0 became 0 + 1000.
    EXPECT_EQ(read->GetOverrides()[1].m_OverrideClip.GetInstanceID(), 1000);

    // The type tree.
    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0, source, sizeof(AnimatorOverrideController));
    source->RunTransfer(build);
    // The counts are asserted before children are picked by index, as the helper would otherwise
    // step past the end of the list.
    ASSERT_EQ(tree.m_Children.size(), 3u);
    EXPECT_STREQ(OverrideChild(tree, 1).m_FieldName.c_str(), "m_Controller");
    EXPECT_STREQ(OverrideChild(tree, 1).m_TypeName.c_str(), "PPtr<RuntimeAnimatorController>");
    const TypeTree& clips = OverrideChild(tree, 2);
    EXPECT_STREQ(clips.m_FieldName.c_str(), "m_Clips");
    EXPECT_STREQ(clips.m_TypeName.c_str(), "vector");
    ASSERT_EQ(clips.m_Children.size(), 1u);
    // The list's node holds a single Array node, and the element type is the second of that node's
    // two children.
    const TypeTree& array = OverrideChild(clips, 0);
    EXPECT_STREQ(array.m_TypeName.c_str(), "Array");
    ASSERT_EQ(array.m_Children.size(), 2u);
    const TypeTree& pair = OverrideChild(array, 1);
    EXPECT_STREQ(pair.m_TypeName.c_str(), "AnimationClipOverride");
    ASSERT_EQ(pair.m_Children.size(), 2u);
    EXPECT_STREQ(OverrideChild(pair, 0).m_FieldName.c_str(), "m_OriginalClip");
    EXPECT_STREQ(OverrideChild(pair, 1).m_FieldName.c_str(), "m_OverrideClip");
    EXPECT_STREQ(OverrideChild(pair, 1).m_TypeName.c_str(), "PPtr<AnimationClip>");
}

// Each block patches one word of a valid 40-byte record (24 + 16) and reads it into a new
// override, so that the damage in one block cannot affect the next.
TEST_F(AnimatorOverrideControllerTest, DamagedRecordsReadSafely)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* sneak = Clip("Sneak");
    AnimatorController* base = Controller({walk});
    AnimatorOverrideController* source = Override(base);
    source->SetClip(walk, sneak);
    const dynamic_array<uint8_t> good = WriteObjectBytes(*source);
    {
        // A pair count past the stream: no pairs, nothing read past the bytes.
        dynamic_array<uint8_t> bytes = good;
        // The call gives the value expected at that offset along with the new one. A count of 2^28
        // pairs at 16 bytes each would be 2^32 bytes, a size that wraps to 0 in 32-bit arithmetic.
        PatchStoredWord(bytes, kOverrideCountAt, 1, 1 << 28);
        CapturedReports reports;
        AnimatorOverrideController* read = Override();
        ReadObjectBytes(*read, bytes);
        EXPECT_TRUE(read->GetOverrides().empty());
        EXPECT_FALSE(reports.Empty());
    }
    {
        // A controller reference changed to a missing object: an override of nothing.
        dynamic_array<uint8_t> bytes = good;
        PatchStoredWord(bytes, kOverrideControllerAt, base->GetInstanceID(), 876543);
        AnimatorOverrideController* read = Override();
        ReadObjectBytes(*read, bytes);
        // The awake finds no object behind the stored ID and therefore links to nothing.
        read->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        EXPECT_FALSE(read->GetControllerLink().IsLinked());
        EXPECT_EQ(read->GetAsset(), nullptr);
        EXPECT_EQ(read->GetAnimationSetBindings(), nullptr);
    }
    {
        // A controller reference changed to the override itself: a loop is never followed.
        AnimatorOverrideController* read = Override();
        dynamic_array<uint8_t> bytes = good;
        // The target has to exist before the patch, since its own ID is written into the record.
        // Reading stores the reference without going through SetController, so the loop must also
        // be caught by the awake and by the getters.
        PatchStoredWord(bytes, kOverrideControllerAt, base->GetInstanceID(), read->GetInstanceID());
        ReadObjectBytes(*read, bytes);
        read->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        EXPECT_FALSE(read->GetControllerLink().IsLinked());
        EXPECT_TRUE(read->GetAnimationClips().empty());
        EXPECT_EQ(read->GetAsset(), nullptr);
        EXPECT_EQ(read->StringFromID(1), "");
    }
    {
        // A pair's original changed to a clip the controller does not play: kept, but it replaces nothing.
        dynamic_array<uint8_t> bytes = good;
        // The pair now maps sneak to sneak. The controller plays only walk, so the pair matches no
        // slot, and walk has no override to return.
        PatchStoredWord(bytes, kOverrideFirstPairAt, walk->GetInstanceID(), sneak->GetInstanceID());
        AnimatorOverrideController* read = Override();
        ReadObjectBytes(*read, bytes);
        EXPECT_EQ(read->GetOverrides().size(), 1u);
        // No awake is run in this block: the lists and GetClip work from the stored references
        // alone.
        EXPECT_EQ(IDs(read->GetAnimationClips()), IDs({walk}));
        EXPECT_EQ(read->GetClip(walk, false).GetInstanceID(), 0);
    }
}

// With a resource image active, the stream carries only a count and a byte offset, and the pairs
// come from the image. The cases cover a range inside the image and one that runs past its end.
TEST_F(AnimatorOverrideControllerTest, PairsKeptInAResourceImageAreCopiedFromIt)
{
    AnimationClip* walk = Clip("Walk");
    AnimationClip* sneak = Clip("Sneak");
    // The image holds two pairs of stored references (m_FileID, m_PathID); the stream the list's
    // count and byte offset.
    const int32_t stored[] = {0x55, 0, 0x66, 0, walk->GetInstanceID(), 0, sneak->GetInstanceID(), 0};
    TemporaryFolder folder;
    folder.Write("level.res", std::string(reinterpret_cast<const char*>(stored), sizeof(stored)));
    ResourceImage image(folder / "level.res", false);
    // A single slot has an image, and the others stay null.
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};
    struct Case
    {
        const char* what;
        uint32_t count, offset;
        std::vector<int> originals;
        bool reported;
    };
    // The image is 32 bytes, two pairs of 16. Offset 16 with one pair reads bytes 16 to 32,
    // skipping the filler pair in front. Three pairs from there would need bytes up to 16 + 48 =
    // 64, so that list is reported and left empty.
    const Case cases[] = {
        {"the second pair", 1, 16, {walk->GetInstanceID()}, false},
        {"a count running past the image", 3, 16, {}, true},
    };
    for (const Case& c : cases)
    {
        const int32_t words[] = {int32_t(c.count), int32_t(c.offset)};
        dynamic_array<uint8_t> stream(kMemDynamicArray);
        stream.resize_initialized(sizeof(words));
        std::memcpy(stream.data(), words, sizeof(words));
        AnimatorOverrideController::OverrideVector pairs(kMemDynamicArray);
        // Starts with an unrelated pair in the list, so the checks also show that old contents are
        // replaced on success and cleared on failure.
        pairs.push_back(AnimationClipOverride{sneak, sneak});
        CapturedReports reports;
        MemoryCacheReader cacher(stream);
        BinaryReadTransfer transfer(0);
        // The reader is started on the stream before it is given the images and the active one,
        // and all of this has to be in place before the transfer runs.
        transfer.GetCachedReader().InitRead(cacher, 0, stream.size());
        transfer.GetCachedReader().SetResourceImages(images);
        transfer.GetCachedReader().SetActiveResourceImage(kResourceImageDefault);
        TransferAnimationClipOverrides(pairs, transfer);
        // Both words, 8 bytes, have been taken from the stream and nothing more, in the failing
        // case as well.
        EXPECT_EQ(transfer.GetCachedReader().GetPosition(), stream.size()) << c.what;
        // The active image serves one list only: the transfer resets it, whether or not the range
        // was valid, so later fields are read from the stream again.
        EXPECT_EQ(transfer.GetCachedReader().GetActiveResourceImage(), nullptr) << c.what;
        transfer.GetCachedReader().End();
        std::vector<int> originals;
        for (const AnimationClipOverride& pair : pairs)
            originals.push_back(pair.m_OriginalClip.GetInstanceID());
        EXPECT_EQ(originals, c.originals) << c.what;
        // The failing case leaves no pairs, so the first one is looked at only when some are
        // expected.
        if (!c.originals.empty())
            EXPECT_EQ(pairs[0].m_OverrideClip.GetInstanceID(), sneak->GetInstanceID()) << c.what;
        EXPECT_EQ(!reports.Empty(), c.reported) << c.what << ": " << reports.Text();
    }
}
