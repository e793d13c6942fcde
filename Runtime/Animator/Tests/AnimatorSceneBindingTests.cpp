/*
 * Builds small transform hierarchies with hand-made avatars, animation sets and controllers, binds
 * them, and checks what the bindings hold and what the writers put back into the scene.
 * SceneTestAvatar and SceneTestSet own the arrays that the runtime constants point into; the
 * fixture supplies the test world, the binding cache and the character. A typical test creates a
 * binding, fills a pose or value array, calls a writer and reads the transforms. Bindings and
 * value arrays are destroyed by hand before the fixture stops the world. Some tests destroy a
 * bound object midway, since the bindings must drop their records of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/AnimatorWriteBack.h"
#include "Runtime/Animator/AvatarRootSearch.h"
#include "Runtime/Animator/Tests/ZlibCrc.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
// An avatar over arrays the test owns: node i's parent, path below the animator and own name.
struct SceneTestAvatar
{
    // The constants below are given the addresses of these vectors' elements and of sibling
    // members, so the vectors must not grow after construction and an instance has to stay where
    // it was built.
    std::vector<skeleton::Node> nodes;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> nameIDs;
    std::vector<xform> poseValues;
    // Skeleton node index per human bone, with -1 for a bone the avatar lacks. Left empty, the
    // avatar gets no human at all.
    std::vector<int32_t> humanIndices;
    skeleton::Skeleton skeleton;
    skeleton::SkeletonPose pose;
    human::Human human;
    AvatarConstant avatar;

    // parents and paths run in parallel and parents sets the node count, so paths needs at least
    // as many entries. A parent of -1 marks the root, whose path is empty.
    SceneTestAvatar(std::vector<int> parents, std::vector<std::string> paths, std::vector<int32_t> human = {})
        : humanIndices(std::move(human))
    {
        for (size_t i = 0; i < parents.size(); ++i)
        {
            skeleton::Node node;
            node.m_ParentId = parents[i];
            nodes.push_back(node);
            // The root gets id 0, the same hash the transform walk gives the transform it starts
            // from.
            ids.push_back(paths[i].empty() ? 0u : ZlibCrc32(paths[i]));
            // The name id hashes only the last path element: in "Hips/Spine" the slash is at 4, so
            // "Spine" is hashed; "Hips" has no slash and is hashed whole.
            const size_t slash = paths[i].rfind('/');
            nameIDs.push_back(ZlibCrc32(slash == std::string::npos ? paths[i] : paths[i].substr(slash + 1)));
            poseValues.push_back(xform());
        }
        // Pointers are taken only after the loop, because each push_back above may move a vector's
        // storage.
        skeleton.m_Count = uint32_t(nodes.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        pose.m_Count = uint32_t(poseValues.size());
        pose.m_X.Set(poseValues.data());
        avatar.m_AvatarSkeleton.Set(&skeleton);
        avatar.m_AvatarSkeletonPose.Set(&pose);
        avatar.m_SkeletonNameIDCount = uint32_t(nameIDs.size());
        avatar.m_SkeletonNameIDArray.Set(nameIDs.data());
        // Tests the member, since the parameter of the constructor has already been moved from.
        if (!humanIndices.empty())
        {
            // The constructor parameter named human hides the member, hence the explicit this.
            avatar.m_Human.Set(&this->human);
            avatar.m_HumanSkeletonIndexCount = uint32_t(humanIndices.size());
            avatar.m_HumanSkeletonIndexArray.Set(humanIndices.data());
        }
    }
};

// Animation-set bindings over arrays the test owns, laid out as the set builds them: floats,
// object references, then transforms (animated first, constant after with their values).
struct SceneTestSet
{
    // As in SceneTestAvatar, the bindings hold pointers into these vectors, which therefore must
    // not change size once the constructor has run.
    std::vector<TransformBinding> transforms;
    std::vector<GenericBinding> floats;
    std::vector<GenericBinding> references;
    // Plain components of the constant transforms, one after another: a single constant position
    // takes three floats, such as {1, 2, 3}.
    std::vector<float> constants;
    AnimationSet set;
    AnimationSetBindings bindings;
    // Used by the destructor body, which runs before the members are destroyed, so the allocator
    // is still alive when the value constant is freed.
    memory::TarvokAllocator allocator{kMemAnimation};

    // The first `animated` entries of transformList count as animated and the rest as constant, so
    // the caller has to list them in that order and give values for the constant ones.
    SceneTestSet(std::vector<TransformBinding> transformList, uint32_t animated, std::vector<float> constantValues,
                 std::vector<GenericBinding> floatList = {}, std::vector<GenericBinding> referenceList = {})
        : transforms(std::move(transformList)), floats(std::move(floatList)), references(std::move(referenceList)),
          constants(std::move(constantValues))
    {
        // One type code per binding, in the binding order. Two floats followed by a position and a
        // rotation give float, float, position, quaternion; another order would pair values with
        // the wrong bindings.
        std::vector<uint32_t> codes;
        codes.insert(codes.end(), floats.size(), kFloatType);
        codes.insert(codes.end(), references.size(), kIntType);
        // Whatever is neither a position nor a rotation is coded as a scale.
        for (const TransformBinding& t : transforms)
            codes.push_back(t.m_Attribute == kTransformPosition   ? kPositionType
                            : t.m_Attribute == kTransformRotation ? kQuaternionType
                                                                  : kScaleType);
        set.m_ValueConstant = CreateValueArrayConstant(codes.data(), uint32_t(codes.size()), allocator);
        bindings.m_AnimationSet = &set;
        bindings.m_TransformBindingCount = uint32_t(transforms.size());
        bindings.m_TransformBindings = transforms.data();
        bindings.m_AnimatedTransformCount = animated;
        bindings.m_ConstantValueCount = uint32_t(constants.size());
        // Empty lists are passed as null with a count of 0, here and for the two lists below.
        bindings.m_ConstantValues = constants.empty() ? nullptr : constants.data();
        bindings.m_FloatBindingCount = uint32_t(floats.size());
        bindings.m_FloatBindings = floats.empty() ? nullptr : floats.data();
        bindings.m_ObjectReferenceBindingCount = uint32_t(references.size());
        bindings.m_ObjectReferenceBindings = references.empty() ? nullptr : references.data();
    }
    // Frees the value constant, the one thing the vectors do not own. A copied instance would free
    // it a second time, so sets are built in place and not copied.
    ~SceneTestSet() { DestroyValueArrayConstant(set.m_ValueConstant, allocator); }
};

// Path and attribute are matched by hash, and an empty path becomes 0, the animator's own object.
// The class id is narrowed to 16 bits, so larger ids do not fit.
GenericBinding SceneFloatBinding(const std::string& path, int classID, const std::string& attribute)
{
    GenericBinding binding;
    binding.path = path.empty() ? 0u : ZlibCrc32(path);
    binding.classID = uint16_t(classID);
    binding.attribute = ZlibCrc32(attribute);
    return binding;
}

// Each test gets a fresh world. Objects are tracked by instance id, not by pointer, so a test may
// destroy some of them itself.
class AnimatorSceneBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
        }});
        // The binding cache is global and may exist already; only a cache made here is cleaned up
        // in TearDown.
        if (GetAnimationBindingCache() == nullptr)
        {
            InitAnimationBindingCache();
            m_OwnsCache = true;
        }
    }
    void TearDown() override
    {
        // Ids of objects that a test has already destroyed resolve to null and are skipped.
        // Objects go first, then the cache, then the world they live in.
        for (int id : m_IDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        if (m_OwnsCache)
            CleanupAnimationBindingCache();
        StopTestWorld();
    }

    // Records the id before returning, so TearDown finds the object however the test ends. With a
    // parent, the new transform joins that parent's children.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        m_IDs.push_back(gameObject->GetInstanceID());
        Transform& transform = *gameObject->GetTransformPtr();
        if (parent != nullptr)
            transform.SetParent(parent);
        return transform;
    }

    // animator/Hips/Spine/Chest.
    void MakeCharacter()
    {
        // A repeated call overwrites the four pointers, as the constant-clip test does once per
        // case; the earlier objects can then be found only through m_IDs.
        m_Animator = &Make("Animator");
        m_Hips = &Make("Hips", m_Animator);
        m_Spine = &Make("Spine", m_Hips);
        m_Chest = &Make("Chest", m_Spine);
    }

    std::vector<int> m_IDs;
    bool m_OwnsCache = false;
    // Every binding or value array made with this allocator has to be given back to it within the
    // test.
    memory::TarvokAllocator m_Allocator{kMemAnimation};
    Transform* m_Animator = nullptr;
    Transform* m_Hips = nullptr;
    Transform* m_Spine = nullptr;
    Transform* m_Chest = nullptr;
};
} // namespace

TEST_F(AnimatorSceneBindingTest, WalkGivesPreorderPathHashesOfTheCrc)
{
    MakeCharacter();
    // Added after Spine, so a preorder walk reaches it once Spine's subtree is done: animator,
    // Hips, Spine, Chest, twin, at indices 0 to 4.
    Transform& twin = Make("Spine", m_Hips); // a sibling of the same name
    TransformWalkList walk(kMemTempAlloc);
    CollectTransforms(*m_Animator, kEmptyPathState, walk, nullptr, true);
    ASSERT_EQ(walk.size(), 5u);
    EXPECT_EQ(walk[0].m_PathHash, 0u);
    // The literal values pin the hash itself; the comparisons with ZlibCrc32 further down would
    // still pass if both sides changed together.
    EXPECT_EQ(walk[1].m_PathHash, 0xDED10611u);
    EXPECT_EQ(walk[2].m_PathHash, 0x8C21C2CEu);
    EXPECT_EQ(walk[1].m_PathHash, ZlibCrc32("Hips"));
    EXPECT_EQ(walk[2].m_PathHash, ZlibCrc32("Hips/Spine"));
    EXPECT_EQ(walk[3].m_PathHash, ZlibCrc32("Hips/Spine/Chest"));
    EXPECT_EQ(walk[3].m_Transform, m_Chest);
    EXPECT_EQ(walk[4].m_Transform, &twin);
    // Siblings of the same name share a path and so a hash. The lookup then returns the earlier
    // entry, 2 and not 4.
    EXPECT_EQ(walk[4].m_PathHash, walk[2].m_PathHash);
    EXPECT_EQ(FindWalkEntryByPath(walk, ZlibCrc32("Hips/Spine")), 2);
    // No avatar was passed to the walk, so no entry has a skeleton node.
    for (const TransformWalkEntry& entry : walk)
        EXPECT_EQ(entry.m_NodeIndex, -1);
}

TEST_F(AnimatorSceneBindingTest, AvatarBindingTakesHipsAncestorsAndHumanBonesOnly)
{
    MakeCharacter();
    Transform& rig = Make("Rig", m_Animator);
    // Moves the whole chain under Rig, so scene paths now start with "Rig/Hips" as the avatar's
    // do.
    m_Hips->SetParent(&rig);
    // Nodes: root, Rig (not human, above the hips), Hips, Spine, Mid (not human), Chest, Tail (absent).
    SceneTestAvatar avatar({-1, 0, 1, 2, 3, 4, 2},
                           {"", "Rig", "Rig/Hips", "Rig/Hips/Spine", "Rig/Hips/Spine/Mid", "Rig/Hips/Spine/Mid/Chest",
                            "Rig/Hips/Tail"},
                           {2, 3, 5, 6, -1});
    // Mid really exists in the scene and sits between Spine and Chest. Node 4 staying null below
    // therefore comes from the choice of bones, not from a missing transform.
    Transform& mid = Make("Mid", m_Spine);
    m_Chest->SetParent(&mid);
    AvatarBinding* binding = CreateAvatarBinding(*m_Animator, &avatar.avatar, m_Allocator);
    ASSERT_NE(binding, nullptr);
    ASSERT_EQ(binding->m_NodeCount, 7u);
    // The root and Rig are not in the human list, yet both are bound because they lie above the
    // hips, node 2.
    EXPECT_EQ(binding->m_NodeTransforms[0], m_Animator);
    EXPECT_EQ(binding->m_NodeTransforms[1], &rig);
    EXPECT_EQ(binding->m_NodeTransforms[2], m_Hips);
    EXPECT_EQ(binding->m_NodeTransforms[3], m_Spine);
    EXPECT_EQ(binding->m_NodeTransforms[4], nullptr); // between two human bones, not one itself
    EXPECT_EQ(binding->m_NodeTransforms[5], m_Chest);
    EXPECT_EQ(binding->m_NodeTransforms[6], nullptr); // no such transform
    // 3 is bits 1 and 2. Bit 8, part of the 11 that a scene binding reports, is not set.
    EXPECT_EQ(binding->m_TransformChangedMask, 3);

    // Destroying a bone clears its node; the writers then pass over it.
    DestroyObjectChecked(m_Chest->GetGameObjectPtr());
    // Only the binding's record is cleared; m_Chest still holds the old address and must not be
    // used from here on.
    EXPECT_EQ(binding->m_NodeTransforms[5], nullptr);
    DestroyAvatarBinding(binding, m_Allocator);

    // Without a human nothing binds.
    SceneTestAvatar generic({-1, 0}, {"", "Rig"});
    // A transform named Rig does exist under the animator, so node 1 stays null for want of a
    // human and not for want of a match.
    AvatarBinding* none = CreateAvatarBinding(*m_Animator, &generic.avatar, m_Allocator);
    EXPECT_EQ(none->m_TransformChangedMask, 0);
    EXPECT_EQ(none->m_NodeTransforms[1], nullptr);
    DestroyAvatarBinding(none, m_Allocator);
    // Destroying a null binding is accepted and does nothing, so callers need no check.
    DestroyAvatarBinding(nullptr, m_Allocator);
}

TEST_F(AnimatorSceneBindingTest, SceneBindingResolvesPathsRootIndicesAndActiveStates)
{
    MakeCharacter();
    // A scale other than 1 lets the default-value check below tell a value read from the scene
    // from a plain identity.
    m_Spine->SetLocalScale(Vector3f(2, 2, 2));
    const uint32_t hips = ZlibCrc32("Hips");
    const uint32_t spine = ZlibCrc32("Hips/Spine");
    const uint32_t nowhere = ZlibCrc32("Hips/Nowhere");
    // By property this gives positions Hips and root, rotations nowhere and root, and one scale.
    // The root therefore comes second among the positions and second among the rotations.
    SceneTestSet set({{hips, kTransformPosition},
                      {0, kTransformPosition},
                      {nowhere, kTransformRotation},
                      {0, kTransformRotation},
                      {spine, kTransformScale}},
                     5, {},
                     {SceneFloatBinding("", kGameObjectClassID, "m_IsActive"),
                      SceneFloatBinding("Hips", kGameObjectClassID, "m_IsActive"),
                      SceneFloatBinding("Hips/Nowhere", kGameObjectClassID, "m_IsActive")});
    // The two nulls stand for the avatar and the controller; the flag before the allocator
    // switches the constant-clip optimisation, off here.
    SceneBinding* binding = CreateSceneBinding(set.bindings, *m_Animator, nullptr, nullptr, false, m_Allocator);
    ASSERT_NE(binding, nullptr);
    ASSERT_EQ(binding->m_TransformValueCount, 5u);
    EXPECT_EQ(binding->m_TransformValues[0].target, m_Hips);
    EXPECT_EQ(binding->m_TransformValues[1].target, m_Animator);
    EXPECT_EQ(binding->m_TransformValues[2].target, nullptr);
    // An unresolved path loses its target but keeps its kind, 2 for a rotation, so that the root
    // rotation after it is still counted as index 1.
    EXPECT_EQ(binding->m_TransformValues[2].kind, 2);
    EXPECT_EQ(binding->m_TransformValues[4].target, m_Spine);
    // Indices count every binding of the property, found or not.
    EXPECT_EQ(binding->m_RootPositionIndex, 1);
    EXPECT_EQ(binding->m_RootRotationIndex, 1);
    // -1 means that the set has no scale for the root.
    EXPECT_EQ(binding->m_RootScaleIndex, -1);
    EXPECT_EQ(binding->m_TransformChangedMask, 11);
    EXPECT_FALSE(binding->m_ConstantsMatch);

    // "m_IsActive" with path 0 does not bind the animator's own game object; a path that names
    // no transform binds nothing.
    EXPECT_EQ(binding->m_FloatValues[0].kind, kBoundKindUnbound);
    EXPECT_EQ(binding->m_FloatValues[1].kind, kBoundKindGameObjectActive);
    EXPECT_EQ(binding->m_FloatValues[1].target, m_Hips->GetGameObjectPtr());
    EXPECT_EQ(binding->m_FloatValues[2].kind, kBoundKindUnbound);

    // Defaults come from the scene.
    const ValueArray& defaults = *binding->m_ValueBinding->m_DefaultValues;
    // One scale is bound, so Spine's 2 lands at index 0 although its binding is the fifth. Values
    // are indexed within their own type.
    ASSERT_EQ(defaults.m_ScaleCount, 1u);
    EXPECT_EQ(defaults.m_ScaleValues[0].x, 2.0f);
    // Hips is active in the scene, which is stored as 1.
    EXPECT_EQ(defaults.m_FloatValues[1], 1.0f);

    // Destroying a bound object clears every record of it.
    DestroyObjectChecked(m_Hips->GetGameObjectPtr());
    EXPECT_EQ(binding->m_TransformValues[0].target, nullptr);
    EXPECT_EQ(binding->m_TransformValues[0].kind, 1); // kept: later positions are counted past it
    // A float record becomes unbound entirely. That shifts nothing, because float records and
    // float values are paired by their own index.
    EXPECT_EQ(binding->m_FloatValues[1].kind, kBoundKindUnbound);
    EXPECT_EQ(binding->m_FloatValues[1].target, nullptr);
    EXPECT_EQ(binding->m_TransformValues[1].target, m_Animator);
    DestroySceneBinding(binding, m_Allocator);
    DestroySceneBinding(nullptr, m_Allocator);
}

TEST_F(AnimatorSceneBindingTest, ConstantClipOptimisationDropsOnlyWhatTheSceneHolds)
{
    // sceneX is the local x of Hips; y and z equal the constant, so x alone decides whether the
    // binding may be dropped.
    struct Case
    {
        float sceneX;
        uint32_t expectedCount;
        bool expectedMatch;
    };
    const Case cases[] = {
        {1.0f, 1u, true},            // equal to the constant: dropped
        {1.0f + 5e-6f, 1u, true},    // within 1e-5
        {1.001f, 2u, false},         // moved by 0.001: stays bound
    };
    for (const Case& c : cases)
    {
        // Each case gets a character of its own, destroyed again at the end of the round.
        MakeCharacter();
        m_Hips->SetLocalPosition(Vector3f(c.sceneX, 2, 3));
        // With one animated transform, the root position is animated and the Hips position is
        // constant at (1, 2, 3). Only the latter is a candidate for dropping.
        SceneTestSet set({{0, kTransformPosition}, {ZlibCrc32("Hips"), kTransformPosition}}, 1, {1, 2, 3});
        SceneBinding* binding = CreateSceneBinding(set.bindings, *m_Animator, nullptr, nullptr, true, m_Allocator);
        // The count is the animated binding plus the constant one if it survives: 1 when x is 1 or
        // 1.000005, 2 when x is 1.001.
        EXPECT_EQ(binding->m_TransformValueCount, c.expectedCount) << c.sceneX;
        EXPECT_EQ(binding->m_ConstantsMatch, c.expectedMatch) << c.sceneX;
        // The value constant and the defaults have to shrink along with the records, or the later
        // value indices would no longer agree.
        EXPECT_EQ(binding->m_ValueBinding->m_ValueConstant->m_Count, c.expectedCount) << c.sceneX;
        EXPECT_EQ(binding->m_ValueBinding->m_DefaultValues->m_PositionCount, c.expectedCount);
        DestroySceneBinding(binding, m_Allocator);

        // Off: every binding stays.
        SceneBinding* all = CreateSceneBinding(set.bindings, *m_Animator, nullptr, nullptr, false, m_Allocator);
        EXPECT_EQ(all->m_TransformValueCount, 2u);
        EXPECT_FALSE(all->m_ConstantsMatch);
        DestroySceneBinding(all, m_Allocator);
        // Both bindings are gone by now, so the character can be destroyed without clearing
        // records in them.
        for (int id : m_IDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_IDs.clear();
    }
}

TEST_F(AnimatorSceneBindingTest, NodeValueMapAndFlattenedBindings)
{
    MakeCharacter();
    Make("Prop", m_Animator); // neither a bone nor skinned: not exposed
    SceneTestAvatar avatar({-1, 0, 1}, {"", "Hips", "Hips/Spine"});
    // The scene's Hips is not moved, so a default of y = 1 can only come from this pose.
    avatar.poseValues[1].t = math::float4(0, 1, 0, 0);
    // Neither transform is constant, so the constants list is empty. "NoBone" names no node of the
    // avatar and no transform in the scene.
    SceneTestSet set({{ZlibCrc32("Hips"), kTransformPosition}, {ZlibCrc32("Hips/Spine"), kTransformRotation}}, 2, {},
                     {SceneFloatBinding("Hips", kGameObjectClassID, "m_IsActive"),
                      SceneFloatBinding("NoBone", kGameObjectClassID, "m_IsActive")});

    SceneBinding* full = CreateSceneBinding(set.bindings, *m_Animator, &avatar.avatar, nullptr, false, m_Allocator);
    // Refers into the binding and is not valid once the binding has been destroyed.
    const AnimatorValueBinding& vb = *full->m_ValueBinding;
    ASSERT_NE(vb.m_NodeValueMap, nullptr);
    // The map has three slots per node, position at +0 and rotation at +1, each holding an index
    // among the values of that type, or -1. Spine's rotation is slot 2 * 3 + 1 = 7 and holds 0,
    // the first quaternion.
    EXPECT_EQ(vb.m_NodeValueMap[1 * 3 + 0], 0);
    EXPECT_EQ(vb.m_NodeValueMap[1 * 3 + 1], -1);
    EXPECT_EQ(vb.m_NodeValueMap[2 * 3 + 1], 0);
    EXPECT_EQ(vb.m_NodeValueMap[0 * 3 + 0], -1);
    DestroySceneBinding(full, m_Allocator);

    SceneBinding* flat =
        CreateFlattenedSceneBinding(set.bindings, *m_Animator, &avatar.avatar, nullptr, false, m_Allocator);
    // Both transform bindings are left out of the records here, while the float records stay and
    // still resolve to game objects.
    EXPECT_EQ(flat->m_TransformValueCount, 0u);
    EXPECT_EQ(flat->m_FloatValues[0].kind, kBoundKindGameObjectActive);
    EXPECT_EQ(flat->m_FloatValues[0].target, m_Hips->GetGameObjectPtr());
    // A path that names no skeleton node stays unbound instead of landing on a transform without node.
    EXPECT_EQ(flat->m_FloatValues[1].kind, kBoundKindUnbound);
    EXPECT_EQ(flat->m_FloatValues[1].target, nullptr);
    // Flattened defaults come from the avatar's pose.
    EXPECT_EQ(flat->m_ValueBinding->m_DefaultValues->m_PositionValues[0].y, 1.0f);
    DestroySceneBinding(flat, m_Allocator);

    AvatarBinding* exposed = CreateFlattenedAvatarBinding(*m_Animator, &avatar.avatar, m_Allocator);
    // Hips is the single entry. Spine is not listed, although it has a skeleton node as well.
    ASSERT_EQ(exposed->m_ExposedCount, 1u);
    EXPECT_EQ(exposed->m_ExposedTransforms[0].m_Transform, m_Hips);
    EXPECT_EQ(exposed->m_ExposedTransforms[0].m_PoseIndex, 1);
    // A flattened avatar binding works through its exposed list and leaves the node array empty.
    EXPECT_EQ(exposed->m_NodeCount, 0u);
    // The exposed transform takes its pose node as world position and rotation.
    m_Animator->SetPosition(Vector3f(10, 0, 0));
    // Indexed by skeleton node; the exposed entry's pose index 1 selects the Hips element set
    // below.
    std::vector<xform> poseValues(3);
    poseValues[1].t = math::float4(0, 3, 0, 0);
    // Length 2 on purpose: the rotation read back has y = 1, so the writer normalises.
    poseValues[1].q = math::float4(0, 2, 0, 0);
    skeleton::SkeletonPose pose;
    pose.m_Count = 3;
    pose.m_X.Set(poseValues.data());
    WriteExposedTransforms(*exposed, pose);
    // The animator stands at x = 10. Had the pose been taken as a local position, Hips would end
    // at 10 and not at 0.
    EXPECT_NEAR(m_Hips->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(m_Hips->GetPosition().y, 3.0f, 1e-5f);
    EXPECT_NEAR(m_Hips->GetRotation().y, 1.0f, 1e-5f);
    DestroyAvatarBinding(exposed, m_Allocator);
}

// ---------------------------------------------------------------------------------------------
// Writing back

namespace
{
// Global because the notification callback receives the object and no user data. Clear it before
// each write whose notifications are to be counted.
std::vector<Object*> g_SceneNotified;
void RecordSceneNotification(Object& object) { g_SceneNotified.push_back(&object); }
} // namespace

TEST_F(AnimatorSceneBindingTest, WritersSkipNodeZeroTheRootAndClearedRecords)
{
    MakeCharacter();
    // Both Hips and Spine are human here, so nodes 1 and 2 are bound as well as the root.
    SceneTestAvatar avatar({-1, 0, 1}, {"", "Hips", "Hips/Spine"}, {1, 2});
    AvatarBinding* bones = CreateAvatarBinding(*m_Animator, &avatar.avatar, m_Allocator);
    ASSERT_EQ(bones->m_NodeTransforms[0], m_Animator);
    std::vector<xform> poseValues(3);
    // A value for node 0 that must not arrive: the animator's local x is still 0 after the write.
    poseValues[0].t = math::float4(9, 9, 9, 0);
    poseValues[1].t = math::float4(1, 2, 3, 0);
    poseValues[2].q = math::float4(0, 0, 2, 0); // not normalised
    skeleton::SkeletonPose pose;
    pose.m_Count = 3;
    pose.m_X.Set(poseValues.data());
    WriteSkeletonPose(*bones, pose);
    EXPECT_EQ(m_Animator->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(m_Hips->GetLocalPosition().y, 2.0f);
    // The stored (0, 0, 2, 0) is normalised on its way, which gives z = 1.
    EXPECT_NEAR(m_Spine->GetLocalRotation().z, 1.0f, 1e-6f);

    // The positions are Hips at index 0 and the root at index 1; the root also has the only scale.
    SceneTestSet set({{ZlibCrc32("Hips"), kTransformPosition}, {0, kTransformPosition}, {0, kTransformScale}}, 3, {});
    SceneBinding* binding = CreateSceneBinding(set.bindings, *m_Animator, nullptr, nullptr, false, m_Allocator);
    // Laid out by the binding's own value constant, so value indices and records agree.
    ValueArray* values = CreateValueArray(binding->m_ValueBinding->m_ValueConstant, m_Allocator);
    values->m_PositionValues[0] = math::float4(5, 0, 0, 0);
    values->m_PositionValues[1] = math::float4(7, 0, 0, 0);
    values->m_ScaleValues[0] = math::float4(2, 1, 1, 0);
    // The transform given last is left out: Hips takes 5, but the animator's own 7 waits for the
    // separate root write.
    WriteTransformValues(*binding, *values, m_Animator);
    EXPECT_EQ(m_Hips->GetLocalPosition().x, 5.0f);
    EXPECT_EQ(m_Animator->GetLocalPosition().x, 0.0f);
    ASSERT_TRUE(HasRootTransformValues(*binding));
    WriteRootTransformValues(*binding, *values, *m_Animator);
    EXPECT_EQ(m_Animator->GetLocalPosition().x, 7.0f);
    EXPECT_EQ(m_Animator->GetLocalScale().x, 2.0f);
    // An uneven scale of (2, 1, 1) must also update the kind that the transform keeps for its
    // scale.
    EXPECT_NE(m_Animator->GetScaleKind(), ScaleUniform);

    // A destroyed target's record is cleared and passed over, and the values after it still reach
    // their own transforms.
    DestroyObjectChecked(m_Hips->GetGameObjectPtr());
    m_Hips = nullptr;
    // If the cleared Hips record were not counted, the animator would receive this 6 and not the 8
    // at index 1.
    values->m_PositionValues[0] = math::float4(6, 0, 0, 0);
    values->m_PositionValues[1] = math::float4(8, 0, 0, 0);
    // With null as the excluded transform, the root's record is written like the others.
    WriteTransformValues(*binding, *values, nullptr);
    EXPECT_EQ(m_Animator->GetLocalPosition().x, 8.0f);
    // The array was created from the binding's value constant, so it goes before the binding does.
    DestroyValueArray(values, m_Allocator);
    DestroySceneBinding(binding, m_Allocator);
    DestroyAvatarBinding(bones, m_Allocator);
}

// The transform write marks each written Transform and everything below it (the cached matrices
// dropped, the changed flag set) and nothing else, whatever the order of the records: a child's
// record before its parent's, two records of one Transform, a Transform beneath them left alone.
TEST_F(AnimatorSceneBindingTest, TransformWriteMarksWrittenHierarchiesOnly)
{
    MakeCharacter();
    // Hand has no record and must be marked through Chest above it; Prop lies outside the written
    // branch and must stay unmarked.
    Transform& hand = Make("Hand", m_Chest);
    Transform& prop = Make("Prop", m_Animator);
    SceneTestSet set({{ZlibCrc32("Hips/Spine/Chest"), kTransformPosition},
                      {ZlibCrc32("Hips/Spine"), kTransformRotation},
                      {ZlibCrc32("Hips/Spine"), kTransformPosition}},
                     3, {});
    SceneBinding* binding = CreateSceneBinding(set.bindings, *m_Animator, nullptr, nullptr, false, m_Allocator);
    ValueArray* values = CreateValueArray(binding->m_ValueBinding->m_ValueConstant, m_Allocator);
    // Spine turned half round z: the chest, 1 up along the spine's y, ends 1 down.
    values->m_QuaternionValues[0] = math::float4(0, 0, 1, 0);
    // Positions are counted apart from rotations: index 0 is Chest's and index 1 is Spine's, which
    // is written as zero.
    values->m_PositionValues[0] = math::float4(0, 1, 0, 0);
    values->m_PositionValues[1] = math::float4(0, 0, 0, 0);
    Transform* all[] = {m_Animator, m_Hips, m_Spine, m_Chest, &hand, &prop};
    for (Transform* transform : all)
    {
        // Fills the matrix cache first, because a cache that was never filled could not be seen to
        // be dropped.
        transform->GetLocalToWorldMatrix();
        transform->SetHasChanged(false);
    }
    WriteTransformValues(*binding, *values, m_Animator);
    for (Transform* transform : all)
    {
        // Spine is the topmost written transform, so Spine, Chest and Hand change while the
        // animator, Hips and Prop keep both flag and cache.
        const bool below = transform == m_Spine || transform == m_Chest || transform == &hand;
        EXPECT_EQ(transform->GetHasChanged(), below) << transform->GetName();
        EXPECT_EQ(transform->HasCachedMatrix(), !below) << transform->GetName();
    }
    // Comes after the loop, because reading the matrix computes and caches it again. The half turn
    // about z takes (0, 1, 0) to (0, -1, 0).
    EXPECT_NEAR(m_Chest->GetLocalToWorldMatrix().GetPosition().y, -1.0f, 1e-5f);
    DestroyValueArray(values, m_Allocator);
    DestroySceneBinding(binding, m_Allocator);
}

TEST_F(AnimatorSceneBindingTest, FloatWritesGroupAfterLoadNotificationsAndThresholdBools)
{
    MakeCharacter();
    // In-place records over bytes the test owns: two on the hips' game object, one on the spine's,
    // with an active-state record in between that does not break the group.
    float first = 0, second = 0;
    uint8_t flag = 0;
    Object* a = m_Hips->GetGameObjectPtr();
    Object* b = m_Spine->GetGameObjectPtr();
    // Assembled by hand over stack records, so it is not passed to DestroySceneBinding.
    SceneBinding binding;
    BoundValue records[4];
    records[0] = BoundValue{&first, kBoundKindFloatField, nullptr, a};
    // The game object's active state is set through the object itself, so this record carries no
    // field address.
    records[1] = BoundValue{nullptr, kBoundKindGameObjectActive, nullptr, m_Chest->GetGameObjectPtr()};
    records[2] = BoundValue{&second, kBoundKindFloatField, nullptr, a};
    records[3] = BoundValue{&flag, kBoundKindBoolField, nullptr, b};
    binding.m_FloatValueCount = 4;
    binding.m_FloatValues = records;

    // One float per record, with the record's index as the value's index.
    ValueArrayConstant* constant = CreateUniformValueArrayConstant(kFloatType, 4, m_Allocator);
    ValueArray* values = CreateValueArray(constant, m_Allocator);
    struct Case
    {
        float boolValue;
        uint8_t stored;
        float activeValue;
        bool active;
    };
    // The magnitude counts, not the sign: 0.0005 reads as false and -0.002 as true. The last case
    // sets the bool to true and the active state to false, showing that each is judged by its own
    // value.
    const Case cases[] = {{0.0005f, 0, 0.0005f, false}, {-0.002f, 1, -0.002f, true}, {0.01f, 1, 0.0f, false}};
    for (const Case& c : cases)
    {
        // Without this, the notifications of earlier cases would add to the count of two expected
        // below.
        g_SceneNotified.clear();
        values->m_FloatValues[0] = 0.25f;
        values->m_FloatValues[1] = c.activeValue;
        values->m_FloatValues[2] = 0.5f;
        values->m_FloatValues[3] = c.boolValue;
        WriteFloatValues(binding, *values, &RecordSceneNotification);
        EXPECT_EQ(first, 0.25f);
        EXPECT_EQ(second, 0.5f);
        EXPECT_EQ(flag, c.stored) << c.boolValue;
        EXPECT_EQ(m_Chest->GetGameObjectPtr()->IsActive(), c.active) << c.activeValue;
        // Records 0 and 2 share one notification for the Hips object and record 3 adds the Spine
        // object. Splitting the group at the active-state record would give three.
        ASSERT_EQ(g_SceneNotified.size(), 2u);
        EXPECT_EQ(g_SceneNotified[0], a);
        EXPECT_EQ(g_SceneNotified[1], b);
    }
    // The array goes before the constant that it was laid out by.
    DestroyValueArray(values, m_Allocator);
    DestroyValueArrayConstant(constant, m_Allocator);
}

TEST_F(AnimatorSceneBindingTest, NotificationsCarryTheCombinedMasks)
{
    MakeCharacter();
    SceneTestSet set({{ZlibCrc32("Hips"), kTransformScale}}, 1, {});
    SceneBinding* binding = CreateSceneBinding(set.bindings, *m_Animator, nullptr, nullptr, false, m_Allocator);
    // A scale alone already gives the full mask, 1 + 2 + 8.
    EXPECT_EQ(binding->m_TransformChangedMask, 11);
    m_Animator->SetHasChanged(false);
    m_Hips->SetHasChanged(false);
    m_Chest->SetHasChanged(false);
    NotifyBoundTransforms(*m_Animator, binding, nullptr, true);
    EXPECT_FALSE(m_Animator->GetHasChanged()); // children only
    EXPECT_TRUE(m_Hips->GetHasChanged());
    // Chest has no binding; the notification reaches it through Hips above it.
    EXPECT_TRUE(m_Chest->GetHasChanged());

    // With nothing bound nothing is sent; the root write still notifies with flags 0.
    SceneTestSet empty({}, 0, {});
    // Built from an empty set, this binding has no records for the notification to announce.
    SceneBinding* none = CreateSceneBinding(empty.bindings, *m_Animator, nullptr, nullptr, false, m_Allocator);
    m_Hips->SetHasChanged(false);
    NotifyBoundTransforms(*m_Animator, none, nullptr, true);
    EXPECT_FALSE(m_Hips->GetHasChanged());
    // Callers ask this first to skip the root write. The call below is made regardless, to show
    // that it notifies even without a root value.
    EXPECT_FALSE(HasRootTransformValues(*none));
    ValueArray* values = CreateValueArray(none->m_ValueBinding->m_ValueConstant, m_Allocator);
    WriteRootTransformValues(*none, *values, *m_Animator);
    EXPECT_TRUE(m_Hips->GetHasChanged());
    DestroyValueArray(values, m_Allocator);
    DestroySceneBinding(none, m_Allocator);
    DestroySceneBinding(binding, m_Allocator);
}

TEST_F(AnimatorSceneBindingTest, ControllerDefaultsAndRootMotionLayers)
{
    MakeCharacter();
    // Two parameters, the second animated by the set's float curve 0; layers: the root weighed,
    // the root at weight 0, no skeleton mask.
    ValueArrayConstant* parameters = CreateUniformValueArrayConstant(kFloatType, 2, m_Allocator);
    ValueArray* parameterDefaults = CreateValueArray(parameters, m_Allocator);
    // The two defaults differ, so the check below can tell which parameter was copied.
    parameterDefaults->m_FloatValues[0] = 0.25f;
    parameterDefaults->m_FloatValues[1] = 0.75f;
    // Each element pairs a path hash with a weight, and hash 0 is the root. The root comes second
    // here, so the search has to go past Hips.
    SkeletonMaskElement weighed[] = {{ZlibCrc32("Hips"), 0.0f}, {0u, 1.0f}};
    SkeletonMaskElement unweighed[] = {{0u, 0.0f}, {0u, 1.0f}};
    SkeletonMask masks[2];
    masks[0].m_Count = 2;
    masks[0].m_Data.Set(weighed);
    masks[1].m_Count = 2;
    masks[1].m_Data.Set(unweighed);
    LayerConstant layers[3];
    layers[0].m_SkeletonMask.Set(&masks[0]);
    layers[1].m_SkeletonMask.Set(&masks[1]);
    OffsetPtr<LayerConstant> layerLinks[3];
    for (int i = 0; i < 3; ++i)
        layerLinks[i].Set(&layers[i]);
    // Lives on the stack, while the binding keeps its address, so it has to outlast the binding.
    ControllerConstant controller;
    controller.m_LayerCount = 3;
    controller.m_LayerArray.Set(layerLinks);
    controller.m_Values.Set(parameters);
    controller.m_DefaultValues.Set(parameterDefaults);

    SceneTestSet set({}, 0, {}, {SceneFloatBinding("", kAnimatorClassID, "Speed")});
    // One entry per parameter: -1 means no curve, and 0 links the second parameter to float curve
    // 0. That curve's default is thus the second parameter's 0.75.
    int32_t links[2] = {-1, 0};
    set.set.m_ParameterCount = 2;
    set.set.m_ParameterLinks = links;
    SceneBinding* binding = CreateSceneBinding(set.bindings, *m_Animator, nullptr, &controller, false, m_Allocator);
    const AnimatorValueBinding& vb = *binding->m_ValueBinding;
    EXPECT_EQ(vb.m_DefaultValues->m_FloatValues[0], 0.75f);
    ASSERT_EQ(vb.m_LayerCount, 3u);
    EXPECT_EQ(vb.m_RootMotionLayers[0], 1);
    EXPECT_EQ(vb.m_RootMotionLayers[1], 0); // the first matching element decides
    // A layer without a skeleton mask gets no root motion.
    EXPECT_EQ(vb.m_RootMotionLayers[2], 0);
    EXPECT_EQ(vb.m_Controller, &controller);
    EXPECT_EQ(binding->m_FloatValues[0].kind, kBoundKindUnbound); // the animator's own parameter
    DestroySceneBinding(binding, m_Allocator);
    // links is declared after set and so ends before it; clearing the pointer keeps the set from
    // holding the address of an ended array.
    set.set.m_ParameterLinks = nullptr;
    DestroyValueArray(parameterDefaults, m_Allocator);
    DestroyValueArrayConstant(parameters, m_Allocator);
}
