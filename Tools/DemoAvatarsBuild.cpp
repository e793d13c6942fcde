/*
 * Builds the generic and the humanoid avatar from bone lists and hands them out as a pair or not
 * at all. The generic list is derived from the skinned dancer's bones, the humanoid one comes from
 * the avatar builder. Both go through the same helper, and the caller owns the result until it
 * passes it to DestroyDemoAvatars.
 */
#include "Tools/DemoAvatarsBuild.h"

#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Tools/SkinnedDancerBuild.h"

namespace
{
std::vector<tarvok::animation::BoneDescription> DancerGenericHierarchy()
{
    std::vector<tarvok::animation::BoneDescription> bones;
    const std::span<const DancerBone> dancer = SkinnedDancerBones();
    for (const DancerBone& bone : dancer)
    {
        // Each bone placed relative to its parent, as the dancer's bone game objects are.
        const Vector3f parent = bone.parent < 0 ? Vector3f(0, 0, 0) : dancer[bone.parent].position;
        tarvok::animation::BoneDescription description;
        description.name = bone.name;
        description.parent = bone.parent;
        // Both positions share one space, so the difference is the local offset: a parent at
        // height 1.0 and a bone at 1.5 give 0.5. A bone with a negative parent index subtracts
        // zero and keeps its own position.
        description.local.t = {bone.position.x - parent.x, bone.position.y - parent.y, bone.position.z - parent.z, 0.0f};
        bones.push_back(description);
    }
    return bones;
}

// Returns an avatar the caller must destroy, or null; one whose build fails is destroyed here
// first.
Avatar* MakeDemoAvatar(const char* name, const std::vector<tarvok::animation::BoneDescription>& bones, bool humanoid)
{
    auto* avatar = static_cast<Avatar*>(Object::Produce(Avatar::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (avatar == nullptr)
        return nullptr;
    avatar->SetName(name);
    if (!tarvok::animation::BuildAvatar(*avatar, bones, humanoid))
    {
        Object::DestroySingleObject(avatar);
        return nullptr;
    }
    return avatar;
}
} // namespace

std::vector<Avatar*> MakeDemoAvatars()
{
    std::vector<Avatar*> avatars;
    if (Object::ClassIDToClassRecord(Avatar::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the Avatar class is not registered; no demo avatar is made");
        return avatars;
    }
    Avatar* generic = MakeDemoAvatar("Dancer Generic", DancerGenericHierarchy(), false);
    // The hips (node 1) are the generic avatar's root-motion bone: the dances' motion curves move
    // the dancer over the floor.
    if (generic != nullptr && generic->GetAsset() != nullptr)
        generic->GetAsset()->m_RootMotionBoneIndex = 1;
    Avatar* humanoid = MakeDemoAvatar("Dancer Humanoid", tarvok::animation::DemoHumanoidHierarchy(), true);
    for (Avatar* avatar : {generic, humanoid})
        if (avatar != nullptr)
            avatars.push_back(avatar);
    // A single failure discards the other avatar too, so callers see either two entries, generic
    // first, or an empty vector.
    if (avatars.size() != 2)
    {
        ORVEL_ERROR("Data build: the demo avatars could not be built");
        DestroyDemoAvatars(avatars);
    }
    return avatars;
}

void DestroyDemoAvatars(std::vector<Avatar*>& avatars)
{
    for (Avatar* avatar : avatars)
        Object::DestroySingleObject(avatar);
    // Clearing drops the dangling pointers, so a second call does nothing.
    avatars.clear();
}
