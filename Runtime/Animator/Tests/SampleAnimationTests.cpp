// Posing a game object with one clip at one time through the clip's legacy curves: the time wrapped
// by the wrap mode, curves that cannot be used skipped, rotations normalised.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Clip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/SampleAnimation.h"
#include "Runtime/Animator/Tests/AvatarTestSupport.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Poses a small hierarchy, a dancer with a child named Hips, through SampleAnimation and reads the
// local transforms back. The fixture makes the objects and an empty clip; each test adds curves to
// the clip, puts the transforms at values the curves would not give, samples, and then compares.
// The return value is checked too: 1 when an animator took the clip, 0 when the legacy curves were
// used. Objects are remembered by instance ID beside the raw pointers, so that the teardown can
// look each one up before destroying it.
class SampleAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes are registered in the start callback because the lines after it already
        // produce objects of them, by component name or by class ID.
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Motion::RegisterClassID();
            AnimationClip::RegisterClassID();
            Behaviour::RegisterClassID();
            Animator::RegisterClassID();
            RegisterClassCallbacks(Avatar::kClassID, &Avatar::RegisterClass, nullptr, nullptr, nullptr);
        }});
        GameObject* dancer = CreateGameObjectWithComponents("Dancer", {"Transform"});
        m_GameObjectIDs.push_back(dancer->GetInstanceID());
        m_Dancer = dancer;
        GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
        m_GameObjectIDs.push_back(hips->GetInstanceID());
        // The parent link is what lets the curve path "Hips" resolve from the dancer; the empty
        // path names the dancer itself.
        hips->GetTransformPtr()->SetParent(dancer->GetTransformPtr());
        m_Hips = hips->GetTransformPtr();
        m_Clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ClipID = m_Clip->GetInstanceID();
    }
    void TearDown() override
    {
        // Emptied by hand while the world still runs: as a member, the holder would otherwise be
        // destroyed only after TearDown, when StopTestWorld has already been called.
        m_Avatars.reset();
        // An ID that no longer maps to an object gives null and is passed over, so nothing is
        // destroyed twice if an object went earlier.
        for (int id : m_GameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        if (Object* clip = Object::IDToPointer(m_ClipID))
            Object::DestroySingleObject(clip);
        StopTestWorld();
    }

    // Each call appends a new record, even for a path that already has one. The record goes
    // straight into the clip's own list, so the clip has to be told of the change afterwards.
    void AddPosition(const std::string& path, std::vector<std::pair<float, Vector3f>> keys)
    {
        AnimationClip::Vector3Curve record;
        record.path = path;
        for (auto& [time, value] : keys)
            record.curve.AddKey(KeyframeTpl<Vector3f>(time, value));
        m_Clip->GetPositionCurves().push_back(record);
        m_Clip->ClipWasModified(false);
    }
    // The keys sit at 0 and 2, the same range as the position curves, so a sample at time 1 falls
    // between them. The quaternions are stored as given, which lets a test pass in ones that are
    // not of unit length.
    void AddRotation(const std::string& path, Quaternionf first, Quaternionf last)
    {
        AnimationClip::QuaternionCurve record;
        record.path = path;
        record.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, first));
        record.curve.AddKey(KeyframeTpl<Quaternionf>(2.0f, last));
        m_Clip->GetRotationCurves().push_back(record);
        m_Clip->ClipWasModified(false);
    }

    GameObject* m_Dancer = nullptr;
    Transform* m_Hips = nullptr;
    AnimationClip* m_Clip = nullptr;
    int m_ClipID = 0;
    std::vector<int> m_GameObjectIDs;
    std::unique_ptr<AvatarHolder> m_Avatars = std::make_unique<AvatarHolder>();
};
} // namespace

TEST_F(SampleAnimationTest, TheTimeIsWrappedIntoTheClipsRangeByTheWrapMode)
{
    // x goes 0 → 2 over [0, 2]; with flat tangents the middle of the segment is exactly 1.
    AddPosition("Hips", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 0, 0)}});
    struct Case
    {
        int wrapMode;
        float time;
        float x;
    };
    // Over a range of length 2 the loop repeats every 2, so 5 - 2 × 2 = 1. Ping-pong repeats every
    // 4: 3 is on the way back and reads as 4 - 3 = 1, and 5 is 1 again on the way forward. Once
    // holds the last key, x = 2.
    const Case cases[] = {
        {kAnimationWrapLoop, 5.0f, 1.0f},     // 5 repeats to 1
        {kAnimationWrapPingPong, 5.0f, 1.0f}, // 4 is a turn at the start: 5 → 1
        {kAnimationWrapPingPong, 3.0f, 1.0f}, // back from 2
        {kAnimationWrapOnce, 5.0f, 2.0f},
        {kAnimationWrapDefault, -1.0f, 0.0f}, // kept as -1, the curve clamps
    };
    for (const Case& c : cases)
    {
        // Put back before each case: several cases expect the same x = 1, so a call that wrote
        // nothing would otherwise pass on the previous case's result.
        m_Hips->SetLocalPosition(Vector3f(9, 9, 9));
        EXPECT_EQ(SampleAnimation(*m_Dancer, *m_Clip, c.time, c.wrapMode), 0);
        EXPECT_NEAR(m_Hips->GetLocalPosition().x, c.x, 1e-5f) << "mode " << c.wrapMode << " time " << c.time;
        EXPECT_EQ(m_Hips->GetLocalPosition().y, 0.0f);
    }
}

TEST_F(SampleAnimationTest, UnusableCurvesAreSkippedAndRotationsNormalised)
{
    AddPosition("", {{1.0f, Vector3f(5, 5, 5)}});                                      // one key: ignored
    AddPosition("Hips/Hand", {{0.0f, Vector3f(1, 1, 1)}, {2.0f, Vector3f(1, 1, 1)}}); // no such child
    AddRotation("Hips", Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 2));            // normalised to identity
    AddRotation("", Quaternionf(0, 0, 0, 0.000001f), Quaternionf(0, 0, 0, 0.000001f)); // near zero: identity
    // Both keys are 0, so the sampled value is 0 at whatever time and must switch the game object
    // off.
    AnimationClip::FloatCurve inactive;
    inactive.path = "Hips";
    inactive.classID = 1;
    inactive.attribute = "m_IsActive";
    inactive.curve.AddKey(Keyframe(0.0f, 0.0f));
    inactive.curve.AddKey(Keyframe(2.0f, 0.0f));
    m_Clip->GetFloatCurves().push_back(inactive);
    // This record was pushed without the helpers, so the clip is notified here.
    m_Clip->ClipWasModified(false);

    Transform& root = *m_Dancer->GetTransformPtr();
    // The starting values differ from what a write would leave: (3, 3, 3) against the curve's (5,
    // 5, 5), and half turns against the identity. An unchanged position thus proves the skip, and
    // an identity rotation proves the write.
    root.SetLocalPosition(Vector3f(3, 3, 3));
    root.SetLocalRotation(Quaternionf(0, 1, 0, 0));
    m_Hips->SetLocalRotation(Quaternionf(1, 0, 0, 0));
    // Time 1 is also the time of the lone position key, so sampling that curve would give its
    // exact value.
    EXPECT_EQ(SampleAnimation(*m_Dancer, *m_Clip, 1.0f, kAnimationWrapLoop), 0);
    EXPECT_EQ(root.GetLocalPosition(), Vector3f(3, 3, 3)) << "a single-key curve is not sampled";
    EXPECT_EQ(root.GetLocalRotation(), Quaternionf(0, 0, 0, 1)) << "a near-zero rotation writes the identity";
    EXPECT_EQ(m_Hips->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_FALSE(m_Hips->GetGameObjectPtr()->IsActive()) << "float curves are written too";
}

TEST_F(SampleAnimationTest, AnAnimatorThatTakesTheClipLeavesTheLegacyCurvesUnwritten)
{
    // The avatar's bones below the dancer: Hips, and Head and both arms below it.
    for (const char* bone : {"Head", "Left Arm", "Right Arm"})
    {
        GameObject* child = CreateGameObjectWithComponents(bone, {"Transform"});
        m_GameObjectIDs.push_back(child->GetInstanceID());
        child->GetTransformPtr()->SetParent(m_Hips);
    }
    Avatar& avatar = *m_Avatars->Make("Dancer");
    ASSERT_TRUE(tarvok::animation::BuildAvatar(avatar, SmallGenericHierarchy(), false));
    auto* animator = static_cast<Animator*>(AddComponent(*m_Dancer, Animator::kClassID));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(&avatar);

    // The animator's data holds the hips' position; the legacy curve says (1, 1, 1).
    AddPosition("Hips", {{0.0f, Vector3f(1, 1, 1)}, {2.0f, Vector3f(1, 1, 1)}});
    // The three floats are the x, y and z of the single position binding added below, so the hips
    // should land at (7, 0, 0).
    const float constants[] = {7.0f, 0.0f, 0.0f};
    tarvok::animation::ClipParts parts;
    parts.constantValues = constants;
    parts.constantCount = 3;
    m_Clip->SetMuscleClip(tarvok::animation::CreateClipMuscleConstant(tarvok::animation::CreateClip(parts, m_Clip->GetClipAllocator()),
                                                                      m_Clip->GetClipAllocator()),
                          1024);
    GenericBinding hips;
    // The binding names its transform by the CRC32 of the path, not by the text, so the string
    // must match the hips' path below the dancer exactly.
    hips.path = tarvok::CRC32(std::string_view("Hips"));
    hips.attribute = 1; // position
    hips.classID = 4;
    m_Clip->GetClipBindingConstant().genericBindings.push_back(hips);
    // The type decides who takes the clip: the same clip, object and time go to the animator as
    // generic and to the curves as legacy.
    m_Clip->SetAnimationType(AnimationClip::kGeneric);

    EXPECT_EQ(SampleAnimation(*m_Dancer, *m_Clip, 1.0f, kAnimationWrapLoop), 1);
    EXPECT_EQ(m_Hips->GetLocalPosition(), Vector3f(7, 0, 0)) << "the animator wrote its constant, not the legacy curve";

    // A legacy clip is not the animator's: the curves are written.
    m_Clip->SetAnimationType(AnimationClip::kLegacy);
    // The hips still stand at (7, 0, 0) from the animator's write, so reading (1, 1, 1) shows that
    // the curves were really applied.
    EXPECT_EQ(SampleAnimation(*m_Dancer, *m_Clip, 1.0f, kAnimationWrapLoop), 0);
    EXPECT_EQ(m_Hips->GetLocalPosition(), Vector3f(1, 1, 1));
}
