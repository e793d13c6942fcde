// The lobby's animation data: every binding of the demo dances names a bone of the skinned dancer
// by its path below the dancer (or the dancer's own renderer, for the face, or a motion slot of
// the animator, for its root motion), so that the dancer's animator binds them all; the legacy stage clips are legacy, loop, and end where they start.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Tools/DemoDancesBuild.h"
#include "Tools/DemoStageAnimationsBuild.h"
#include "Tools/SkinnedDancerBuild.h"
#include "Tools/Tests/DataBuildTestSupport.h"

namespace
{
// Can run before each test: once AnimationClip has a class record the function returns early, so
// the class is registered and initialized here at most once per process.
void EnsureDemoAnimationClasses()
{
    EnsureDataBuildClassesRegistered();
    if (Object::ClassIDToClassRecord(AnimationClip::kClassID) != nullptr)
        return;
    // Registration comes before InitializeAllClasses, which works on the classes entered so far;
    // swapped, the clip class would miss that pass.
    AnimationClip::RegisterClassID();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// Class IDs used only in the expectations below: the renderer's for bindings on the dancer itself,
// the material's for the floor glow curves.
constexpr int kDemoTestSkinnedRendererClassID = 137;
constexpr int kDemoTestMaterialClassID = 21;
} // namespace

TEST(DemoAnimationBuildTest, TheDancesBindTheSkinnedDancersBonesAndTheStageClipsLoopWithoutASeam)
{
    EnsureDemoAnimationClasses();
    // The bones' paths: their names joined by "/" from the dancer down, as the scene binding walks.
    std::set<uint32_t> bonePaths;
    const auto bones = SkinnedDancerBones();
    for (const DancerBone& bone : bones)
    {
        // The path grows from the bone upwards until a negative parent index ends the walk. A bone
        // "B" under a top bone "A" starts as "B" and becomes "A/B"; the dancer's own name is never
        // part of it.
        std::string path = bone.name;
        for (int parent = bone.parent; parent >= 0; parent = bones[parent].parent)
            path = std::string(bones[parent].name) + "/" + path;
        bonePaths.insert(tarvok::CRC32(path.data(), path.size()));
    }
    // Equal sizes mean that no two bones share a path hash, so a hash found in the set stands for
    // exactly one bone.
    ASSERT_EQ(bonePaths.size(), bones.size());

    std::vector<AnimationClip*> dances = MakeDemoDances();
    ASSERT_EQ(dances.size(), 3u);
    for (AnimationClip* clip : dances)
    {
        const auto& bindings = clip->GetClipBindingConstant().genericBindings;
        EXPECT_FALSE(bindings.empty()) << clip->GetName();
        int motionBindings = 0;
        for (const GenericBinding& binding : bindings)
        {
            // Three kinds of binding are accepted: a transform whose path hash is a known bone, an
            // animator motion curve, or the skinned renderer at path hash 0, which is the dancer
            // itself. Any other class fails in the last branch.
            if (binding.classID == kTransformClassID)
                EXPECT_EQ(bonePaths.count(binding.path), 1u) << clip->GetName() << ": path hash " << binding.path;
            else if (binding.classID == kAnimatorClassID)
            {
                // The body's motion: a built-in motion slot's curve, which the clip's slot table names.
                ++motionBindings;
                EXPECT_EQ(binding.customType, tarvok::animation::kMuscleCurveCustomType);
                EXPECT_TRUE(binding.attribute == tarvok::CRC32("MotionT.x") || binding.attribute == tarvok::CRC32("MotionT.z"))
                    << clip->GetName() << ": attribute " << binding.attribute;
            }
            else
                EXPECT_TRUE(binding.classID == kDemoTestSkinnedRendererClassID && binding.path == 0)
                    << clip->GetName() << ": class " << binding.classID << " at path hash " << binding.path;
        }
        const tarvok::animation::ClipMuscleConstant* muscle = clip->GetMuscleClip();
        ASSERT_NE(muscle, nullptr) << clip->GetName();
        // A negative entry in the slot table means that the slot has no curve. Entries 0 and 2 are
        // counted against the x and z motion bindings: with both filled the clip needs 1 + 1 = 2
        // bindings, with one filled just one.
        EXPECT_EQ(motionBindings, (muscle->m_IndexArray[0] >= 0 ? 1 : 0) + (muscle->m_IndexArray[2] >= 0 ? 1 : 0))
            << clip->GetName() << ": one slot per motion curve";
        EXPECT_GT(motionBindings, 0) << clip->GetName() << " moves the dancer";
    }
    DestroyDemoDances(dances);

    StageAnimationClips stage = MakeStageAnimationClips();
    ASSERT_NE(stage.lampPulse, nullptr);
    ASSERT_NE(stage.floorGlow, nullptr);
    ASSERT_NE(stage.lampFlicker, nullptr);
    const struct
    {
        AnimationClip* clip;
        int classID;
        std::vector<std::string> attributes;
        float length;
    } expected[] = {{stage.lampPulse, kLightClassID, {"m_Color.g"}, 2.0f},
                    {stage.floorGlow, kDemoTestMaterialClassID, {"_Color.g", "_Color.b"}, 4.0f},
                    {stage.lampFlicker, kLightClassID, {"m_Color.g"}, 2.0f}};
    for (const auto& entry : expected)
    {
        SCOPED_TRACE(entry.clip->GetName());
        EXPECT_EQ(entry.clip->GetAnimationType(), AnimationClip::kLegacy);
        EXPECT_FALSE(entry.clip->IsAnimatorClip());
        EXPECT_EQ(entry.clip->GetWrapMode(), 2) << "loop";
        EXPECT_FLOAT_EQ(entry.clip->GetRange().second, entry.length);
        const AnimationClip::FloatCurves& curves = entry.clip->GetFloatCurves();
        // Fatal on a mismatch, because the loop below indexes both lists with the same c.
        ASSERT_EQ(curves.size(), entry.attributes.size());
        for (size_t c = 0; c < curves.size(); ++c)
        {
            EXPECT_EQ(curves[c].path, "") << "on the animated object itself";
            EXPECT_EQ(curves[c].classID, entry.classID);
            EXPECT_EQ(curves[c].attribute, entry.attributes[c]);
            // A looping clip jumps from its end back to time 0, so differing values there would
            // show as a visible step on every round.
            EXPECT_NEAR(curves[c].curve.Evaluate(0.0f), curves[c].curve.Evaluate(entry.length), 1e-5f) << curves[c].attribute;
        }
    }
    EXPECT_FLOAT_EQ(stage.lampPulse->GetFloatCurves()[0].curve.Evaluate(0.0f), 0.1f) << "the lamp's stored green";
    EXPECT_NEAR(stage.lampFlicker->GetFloatCurves()[0].curve.Evaluate(0.0f), 0.1f, 1e-6f) << "the flicker starts there too";
    // An eighth of the way through the two-second clip, the green has risen from 0.1 to 0.3. The
    // tolerance is wider here than at the start.
    EXPECT_NEAR(stage.lampFlicker->GetFloatCurves()[0].curve.Evaluate(0.25f), 0.3f, 1e-3f) << "its first peak";
    DestroyStageAnimationClips(stage);
    // The destroy call also clears the pointers in the caller's struct, so no dangling clip is
    // left behind in it.
    EXPECT_EQ(stage.lampPulse, nullptr);
    EXPECT_EQ(stage.lampFlicker, nullptr);
}
