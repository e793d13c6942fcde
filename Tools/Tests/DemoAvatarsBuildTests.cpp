// The demo avatars: a generic one over the skinned dancer's skeleton, to which the dancer's mesh
// binds its bones, and a humanoid one; both read back from their stored form as they were made.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Tools/DemoAvatarsBuild.h"
#include "Tools/DemoMeshesBuild.h"
#include "Tools/SkinnedDancerBuild.h"
#include "Tools/Tests/DataBuildTestSupport.h"

namespace
{
void EnsureDemoAvatarClasses()
{
    EnsureDataBuildClassesRegistered();
    if (Object::ClassIDToClassRecord(Avatar::kClassID) != nullptr)
        return;
    RegisterClassCallbacks(Avatar::kClassID, &Avatar::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}
} // namespace

TEST(DemoAvatarsBuildTest, TheDancersMeshBindsToTheGenericAvatarAndBothReadBack)
{
    EnsureDemoAvatarClasses();
    std::vector<Avatar*> avatars = MakeDemoAvatars();
    ASSERT_EQ(avatars.size(), 2u);
    EXPECT_STREQ(avatars[0]->GetName(), "Dancer Generic");
    EXPECT_STREQ(avatars[1]->GetName(), "Dancer Humanoid");
    EXPECT_EQ(tarvok::animation::DescribeAvatar(*avatars[0]), "4 bones, generic");
    EXPECT_EQ(tarvok::animation::DescribeAvatar(*avatars[1]),
              "34 bones, human with 54 bone slots (33 bound, hands: left, right), 92 muscles");

    // The skinned dancer's bone-name hashes (path hashes) find the generic avatar's bones, in bone
    // order.
    Mesh* mesh = MakeSkinnedDancerStandIn();
    ASSERT_NE(mesh, nullptr);
    const auto& hashes = mesh->GetBoneNameHashes();
    ASSERT_EQ(hashes.size(), 4u);
    const tarvok::skeleton::Skeleton& skeleton = *avatars[0]->GetAsset()->m_AvatarSkeleton;
    for (int bone = 0; bone < 4; ++bone)
        EXPECT_EQ(tarvok::skeleton::FindSkeletonNodeByID(skeleton, hashes[bone]), bone + 1) << "node 0 is the avatar's root";
    // Its one material draws it in one call: the stand-in's four parts as one sub-mesh, in order.
    Mesh* standIn = MakeDancerStandIn(0);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->GetSubMeshCount(), 4u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetIndices(), standIn->GetIndices());
    EXPECT_EQ(mesh->GetVertices(), standIn->GetVertices());
    Object::DestroySingleObject(standIn);
    Object::DestroySingleObject(mesh);

    for (Avatar* avatar : avatars)
    {
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(*avatar);
        auto* read = static_cast<Avatar*>(Object::Produce(Avatar::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        EXPECT_STREQ(read->GetName(), avatar->GetName());
        EXPECT_EQ(tarvok::animation::DescribeAvatar(*read), tarvok::animation::DescribeAvatar(*avatar));
        EXPECT_EQ(read->GetTOS(), avatar->GetTOS());
        Object::DestroySingleObject(read);
    }
    DestroyDemoAvatars(avatars);
    EXPECT_TRUE(avatars.empty());
}
