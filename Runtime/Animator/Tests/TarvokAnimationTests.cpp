// The animator's skinning interface: bone matrices of a small global pose (with a rotation off unit
// length and a missing node) through the skin-matrices job against a hand computation, the
// default-pose fallback of an animator that has not evaluated, the mapping of mesh bone hashes
// onto the avatar skeleton (a missing hash, a full hierarchy, no avatar), and a skinned renderer
// without bones of its own driven by an animator: from the default pose, from a pose written in
// place and from a real evaluation through the per-frame job, and a mismatching mesh reported
// once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorRegistration.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/TarvokAnimation.h"
#include "Runtime/Animator/Tests/AnimatorDancerFixture.h"
#include "Runtime/Animator/Tests/AvatarTestSupport.h"
#include "Runtime/Animator/Tests/ZlibCrc.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Tests/CpuSkinningTestDevice.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
using tarvok::math::float4;
using tarvok::math::xform;

constexpr const char* kBoneMismatch =
    "The input bones do not match the skeleton of the Avatar(Flat Dancer).\nPlease check if the Avatar is generated in "
    "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";

size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", element " << i;
}

xform Xform(float4 t, float4 q = {0, 0, 0, 1}, float4 s = {1, 1, 1, 1})
{
    xform x;
    x.t = t;
    x.q = q;
    x.s = s;
    return x;
}
} // namespace

TEST(TarvokSkinMatrices, JobBuildsRootBoneAndBindPoseProductsFromTheGlobalPose)
{
    // Node 1: a quarter turn about z stored at twice unit length, scale 2: the normalised rotation
    // leaves exactly the scale 2 on every axis.
    const float h = std::sqrt(0.5f);
    alignas(16) xform nodes[3] = {Xform({1, 2, 3, 0}), Xform({0, 1, 0, 0}, {0, 0, 2 * h, 2 * h}, {2, 2, 2, 1}),
                                  Xform({5, 0, 0, 0})};
    tarvok::skeleton::SkeletonPose pose;
    pose.m_Count = 3;
    pose.m_X = nodes;
    const uint16_t indices[] = {1, 0, 0xFFFF};
    const Matrix4x4f bindPoses[] = {Translation(0, -1, 0), Matrix4x4f::identity(), Matrix4x4f::identity()};
    Matrix4x4f output[3];

    SkinMatricesJobData data;
    data.pose = &pose;
    data.indices = indices;
    data.root = Translation(10, 0, 0);
    data.boneCount = 3;
    data.bindPoses = bindPoses;
    data.output = output;
    TarvokAnimation animation;
    EXPECT_EQ(animation.GetSkinMatricesJobFunction(), &CalculateSkinMatricesJob);
    EXPECT_EQ(animation.GetSkinMatricesJobFunction()(&data), nullptr);

    // By hand: node 1's axes x → (0, 2, 0), y → (−2, 0, 0), z → (0, 0, 2); the bind pose moves the
    // origin by (0, −1, 0), which the bone turns into (2, 0, 0), then (0, 1, 0) and the root's 10.
    Matrix4x4f turned = Matrix4x4f::identity();
    const float columns[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 12, 1, 0, 1};
    std::memcpy(turned.m_Data, columns, sizeof(columns));
    ExpectMatrixNear(output[0], turned, "turned, scaled bone");
    ExpectMatrixNear(output[1], Translation(11, 2, 3), "node 0");
    ExpectMatrixNear(output[2], Translation(10, 0, 0), "a node outside the pose gives the identity");
}

namespace
{
// Animators over avatars without transforms below them (a flattened hierarchy), with the animator
// class set up as the engine does (which registers the skinning interface).
class TarvokAnimationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureAvatarClassRegistered();
        if (Object::ClassIDToClassRecord(Animator::kClassID) == nullptr)
            RegisterClassCallbacks(Animator::kClassID, &Animator::RegisterClass, nullptr, nullptr, nullptr);
        if (Object::ClassIDToClassRecord(AnimatorController::kClassID) == nullptr)
            RegisterClassCallbacks(AnimatorController::kClassID, &AnimatorController::RegisterClass, nullptr, nullptr, nullptr);
        if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
            RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, nullptr, nullptr, nullptr);
        EnsureMeshTestClassesRegistered();
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
    }

    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        ASSERT_EQ(GetTarvokAnimation(), nullptr);
        InitializeRendererTestClasses(
            {&SkinnedMeshRenderer::InitializeClass, &AnimatorController::InitializeClass, &Animator::InitializeClass});
        RegisterAnimatorServices();
        m_Animation = GetTarvokAnimation();
        ASSERT_NE(m_Animation, nullptr) << "the animator's registration registers the interface";
    }

    void TearDown() override
    {
        std::vector<int> ids;
        for (GameObject* gameObject : m_GameObjects)
            ids.push_back(gameObject->GetInstanceID());
        for (int id : ids)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectChecked(gameObject);
        for (int id : m_MeshIDs)
            if (Object* mesh = Object::IDToPointer(id))
                Object::DestroySingleObject(mesh);
        m_Avatars.reset();
        m_Dancer.Destroy();
        Animator::CleanupClass();
        UnregisterAnimatorServices();
        EXPECT_EQ(GetTarvokAnimation(), nullptr) << "the registration's undoing unregisters the interface";
        SkinnedMeshRenderer::CleanupClass();
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        SetGfxDevice(m_Previous);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // "Hips" at (0, 0.22, 0) under the root, then Head, Left Arm and Right Arm under the hips.
    Avatar& FlatDancerAvatar(std::vector<tarvok::animation::BoneDescription> bones = SmallGenericHierarchy())
    {
        Avatar& avatar = *m_Avatars->Make("Flat Dancer");
        EXPECT_TRUE(tarvok::animation::BuildAvatar(avatar, bones, false));
        return avatar;
    }

    GameObject& NewGameObject(const char* name, std::initializer_list<const char*> components)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }

    // An animator over a flattened hierarchy at the given world placement.
    Animator& NewAnimator(Avatar* avatar, const Vector3f& position = Vector3f(0, 0, 0),
                          const Quaternionf& rotation = Quaternionf(0, 0, 0, 1), float scale = 1.0f)
    {
        GameObject& owner = NewGameObject("Dancer", {"Transform", "Animator"});
        Transform& transform = *owner.GetTransformPtr();
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        transform.SetLocalScale(Vector3f(scale, scale, scale));
        auto& animator = *static_cast<Animator*>(owner.GetComponentExactClassID(kAnimatorClassID));
        animator.SetHasTransformHierarchy(false);
        animator.SetAvatar(avatar);
        animator.Rebind();
        return animator;
    }

    // A triangle skinned by two bones of the animator's avatar (identity bind poses): vertex 0 a
    // quarter bone 0 and three quarters bone 1, vertex 1 bone 0, vertex 2 bone 1.
    SkinnedMeshRenderer& NewBonelessRenderer(Animator& animator, const std::vector<uint32_t>& boneHashes)
    {
        GameObject& body = NewGameObject("Body", {"Transform", "SkinnedMeshRenderer"});
        Transform& animatorTransform = *animator.GetGameObjectPtr()->GetTransformPtr();
        body.GetTransformPtr()->SetParent(&animatorTransform);
        body.GetTransformPtr()->SetPosition(animatorTransform.GetPosition());
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_MeshIDs.push_back(mesh->GetInstanceID());
        mesh->SetVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
        mesh->SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles);
        BoneInfluence blended;
        blended.boneIndex[0] = 0;
        blended.weight[0] = 0.25f;
        blended.boneIndex[1] = 1;
        blended.weight[1] = 0.75f;
        BoneInfluence first;
        first.weight[0] = 1.0f;
        BoneInfluence second;
        second.boneIndex[0] = 1;
        second.weight[0] = 1.0f;
        mesh->SetBoneWeights({blended, first, second});
        mesh->SetBindposes({Matrix4x4f::identity(), Matrix4x4f::identity()});
        mesh->SetBoneNameHashes(boneHashes, boneHashes[0]);
        auto& renderer = *static_cast<SkinnedMeshRenderer*>(body.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
        renderer.SetQuality(4);
        renderer.SetMesh(mesh);
        return renderer;
    }

    // The positions of the renderer's skinned buffer after the per-frame batch.
    static std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
    {
        renderer.RendererBecameVisible();
        EXPECT_TRUE(renderer.IsInSkinnedRendererList());
        SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
        renderer.RendererBecameInvisible();
        VertexStreamData mapped;
        if (renderer.GetVBO() == nullptr || !renderer.GetVBO()->MapVertexStream(mapped, 0))
            return {};
        std::vector<float> stream(mapped.stride * mapped.vertexCount / 4);
        std::memcpy(stream.data(), mapped.buffer, stream.size() * 4);
        renderer.GetVBO()->UnmapVertexStream(0);
        const size_t stride = mapped.stride / 4;
        std::vector<Vector3f> positions;
        for (size_t v = 0; v < mapped.vertexCount; ++v)
            positions.emplace_back(stream[v * stride], stream[v * stride + 1], stream[v * stride + 2]);
        return positions;
    }

    std::vector<uint32_t> PathHashes(std::initializer_list<const char*> paths)
    {
        std::vector<uint32_t> hashes;
        for (const char* path : paths)
            hashes.push_back(ZlibCrc32(path));
        return hashes;
    }

    CpuSkinningTestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    IAnimation* m_Animation = nullptr;
    std::unique_ptr<AvatarHolder> m_Avatars = std::make_unique<AvatarHolder>();
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_MeshIDs;
    dancerfixture::DancerAssets m_Dancer;
    int m_ObjectCountAtStart = 0;
};
} // namespace

TEST_F(TarvokAnimationTest, AnimatorThatHasNotEvaluatedGivesItsDefaultPoseAtItsWorldTransform)
{
    // A quarter turn about y: x → −z, z → x; scale 2.
    const float h = std::sqrt(0.5f);
    Animator& animator = NewAnimator(&FlatDancerAvatar(), Vector3f(1, 2, 3), Quaternionf(0, h, 0, h), 2.0f);
    EXPECT_EQ(m_Animation->GetGlobalSpaceSkeletonPose(animator), nullptr);

    // Head: hips 0.22 plus 0.25 up, twice that; Left Arm: (−0.13, 0.46, 0) twice, turned to z 0.26.
    const uint16_t indices[] = {3, 2};
    Matrix4x4f output[2];
    ASSERT_TRUE(m_Animation->CalculateSkinMatrices(animator, indices, 2, output));
    const Vector3f expected[] = {Vector3f(1, 2.92f, 3.26f), Vector3f(1, 2.94f, 3)};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(output[i][12], expected[i].x, 1e-5f) << "bone " << i;
        EXPECT_NEAR(output[i][13], expected[i].y, 1e-5f) << "bone " << i;
        EXPECT_NEAR(output[i][14], expected[i].z, 1e-5f) << "bone " << i;
        EXPECT_NEAR(output[i][2], -2.0f, 1e-5f) << "the x axis turned to −z and scaled, bone " << i;
        EXPECT_NEAR(output[i][8], 2.0f, 1e-5f) << "the z axis turned to x and scaled, bone " << i;
    }
}

TEST_F(TarvokAnimationTest, EvaluatedPoseIsUsedOnceReady)
{
    Animator& animator = NewAnimator(&FlatDancerAvatar());
    AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    ASSERT_NE(set.m_AvatarOutput, nullptr);
    ASSERT_NE(set.m_AvatarMemory, nullptr);
    tarvok::skeleton::SkeletonPose* pose = set.m_AvatarOutput->m_SkeletonPoseOutput;
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->m_Count, 5u);
    pose->m_X[2] = Xform({7, 8, 9, 0});
    EXPECT_EQ(m_Animation->GetGlobalSpaceSkeletonPose(animator), nullptr) << "not ready yet";

    set.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
    EXPECT_EQ(m_Animation->GetGlobalSpaceSkeletonPose(animator), pose);
    const uint16_t head = 2;
    Matrix4x4f output;
    ASSERT_TRUE(m_Animation->CalculateSkinMatrices(animator, &head, 1, &output));
    ExpectMatrixNear(output, Translation(7, 8, 9), "the evaluated pose's node, not the default");
}

TEST_F(TarvokAnimationTest, AnimatorWithoutAvatarHasNoSkinMatricesOrBoneIndices)
{
    Animator& animator = NewAnimator(nullptr);
    const uint16_t indices[] = {0};
    Matrix4x4f output = Translation(4, 4, 4);
    EXPECT_FALSE(m_Animation->CalculateSkinMatrices(animator, indices, 1, &output));
    ExpectMatrixNear(output, Translation(4, 4, 4), "nothing written");
    const uint32_t hash = ZlibCrc32("Hips");
    uint16_t index = 0x1234;
    CapturedReports reports;
    EXPECT_FALSE(m_Animation->BuildSkinBoneIndices(animator, &hash, 1, &index));
    EXPECT_EQ(index, 0x1234);
    EXPECT_TRUE(reports.Empty());
}

TEST_F(TarvokAnimationTest, BoneIndicesStopAtTheFirstUnknownHashWhichIsReportedOnce)
{
    // Ten bones straight under the root: node i + 1 has the path "B<i>".
    std::vector<tarvok::animation::BoneDescription> bones;
    for (int i = 0; i < 10; ++i)
        bones.push_back({"B" + std::to_string(i), -1, xform()});
    Animator& animator = NewAnimator(&FlatDancerAvatar(bones));
    std::vector<uint32_t> hashes;
    for (int i = 0; i < 10; ++i)
        hashes.push_back(ZlibCrc32("B" + std::to_string(i)));
    hashes[6] = ZlibCrc32("B6/Lost");

    uint16_t indices[10];
    std::fill(std::begin(indices), std::end(indices), uint16_t(0x1234));
    {
        CapturedReports reports;
        EXPECT_FALSE(m_Animation->BuildSkinBoneIndices(animator, hashes.data(), 10, indices));
        EXPECT_EQ(CountOf(reports.Text(), kBoneMismatch), 1u) << reports.Text();
    }
    const std::vector<uint16_t> expected = {1, 2, 3, 4, 5, 6, 0xFFFF, 0x1234, 0x1234, 0x1234};
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 10), expected);

    // Every hash known: one node each; no bones at all is a success too.
    hashes[6] = ZlibCrc32("B6");
    CapturedReports reports;
    EXPECT_TRUE(m_Animation->BuildSkinBoneIndices(animator, hashes.data(), 10, indices));
    EXPECT_EQ(indices[6], 7);
    EXPECT_EQ(indices[9], 10);
    EXPECT_TRUE(m_Animation->BuildSkinBoneIndices(animator, nullptr, 0, nullptr));

    // An animator over its full hierarchy leaves the renderer to its own bones, silently.
    animator.SetHasTransformHierarchy(true);
    animator.Rebind();
    EXPECT_FALSE(m_Animation->BuildSkinBoneIndices(animator, hashes.data(), 10, indices));
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(TarvokAnimationTest, SkinnedRendererWithoutBonesFollowsItsAnimator)
{
    struct SchedulerForTheTest
    {
        SchedulerForTheTest() { CreateJobScheduler(); }
        ~SchedulerForTheTest() { DestroyJobScheduler(); }
    } scheduler;
    Animator& animator = NewAnimator(&FlatDancerAvatar(), Vector3f(1, 2, 3));
    const std::vector<uint32_t> hashes = PathHashes({"Hips", "Hips/Head"});
    SkinnedMeshRenderer& renderer = NewBonelessRenderer(animator, hashes);
    Mesh* mesh = renderer.GetMesh();

    // Not evaluated: the default pose, relative to the renderer at (1, 2, 3).
    auto* baked = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_MeshIDs.push_back(baked->GetInstanceID());
    renderer.BakeMesh(*baked);
    std::vector<Vector3f> positions = baked->GetVertices();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_NEAR(positions[0].y, 0.25f * 0.22f + 0.75f * 0.47f, 1e-5f);
    EXPECT_NEAR(positions[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(positions[1].y, 0.22f, 1e-5f);
    EXPECT_NEAR(positions[2].y, 1.47f, 1e-5f);

    // Evaluated: the per-frame batch hands the pose to the skin-matrices job.
    AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    ASSERT_NE(set.m_AvatarOutput, nullptr);
    tarvok::skeleton::SkeletonPose& pose = *set.m_AvatarOutput->m_SkeletonPoseOutput;
    pose.m_X[1] = Xform({1, 3, 3, 0});
    pose.m_X[2] = Xform({1, 4, 3, 0});
    set.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
    positions = SkinnedPositions(renderer);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_NEAR(positions[0].y, 0.25f * 1.0f + 0.75f * 2.0f, 1e-5f);
    EXPECT_NEAR(positions[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(positions[1].y, 1.0f, 1e-5f);
    EXPECT_NEAR(positions[2].y, 3.0f, 1e-5f);

    // A mesh whose bones the skeleton lacks: reported once, however often the renderer asks.
    const std::vector<uint32_t> lost = PathHashes({"Hips", "Hips/Tail"});
    mesh->SetBoneNameHashes(lost, lost[0]);
    renderer.SetMesh(mesh);
    renderer.OnMeshChanged();
    {
        CapturedReports reports;
        Matrix4x4f matrices[2];
        EXPECT_FALSE(renderer.CalculateSkinMatrices(Matrix4x4f::identity(), matrices, 2));
        EXPECT_FALSE(renderer.CalculateSkinMatrices(Matrix4x4f::identity(), matrices, 2));
        EXPECT_EQ(CountOf(reports.Text(), kBoneMismatch), 1u) << reports.Text();
    }
    // The animator dropping its bindings lets the renderer map its bones anew.
    mesh->SetBoneNameHashes(hashes, hashes[0]);
    animator.ClearBindings();
    Matrix4x4f matrices[2];
    EXPECT_TRUE(renderer.CalculateSkinMatrices(Matrix4x4f::identity(), matrices, 2));
}

TEST_F(TarvokAnimationTest, EvaluatedAnimatorDrivesTheBonelessRendererThroughItsPose)
{
    struct SchedulerForTheTest
    {
        SchedulerForTheTest() { CreateJobScheduler(); }
        ~SchedulerForTheTest() { DestroyJobScheduler(); }
    } scheduler;
    // Three bones, "Hips" and its child "Hips/B1" 0.1 above it; one clip that turns every bone by up
    // to 0.2 rad about z (at half time), walking forward along z.
    m_Dancer.Build(3, 1, 1);
    GameObject& owner = NewGameObject("Dancer", {"Transform", "Animator"});
    auto& animator = *static_cast<Animator*>(owner.GetComponentExactClassID(kAnimatorClassID));
    animator.SetHasTransformHierarchy(false);
    animator.SetAvatar(m_Dancer.avatar);
    animator.SetRuntimeAnimatorController(m_Dancer.controller);
    SkinnedMeshRenderer& renderer = NewBonelessRenderer(animator, PathHashes({"Hips", "Hips/B1"}));
    ASSERT_EQ(m_Animation->GetGlobalSpaceSkeletonPose(animator), nullptr);

    animator.EvaluateNow(0.5f, 0.5f, true, true);
    ASSERT_NE(m_Animation->GetGlobalSpaceSkeletonPose(animator), nullptr) << "the pose pass made the pose global";
    const std::vector<Vector3f> positions = SkinnedPositions(renderer);
    ASSERT_EQ(positions.size(), 3u);
    // At half time the hips are turned by a = 0.2 rad about z and B1 (0.1 above them) by a more:
    // vertex 1, (1, 0, 0) on the hips, is hips + (cos a, sin a, 0); vertex 2, (0, 1, 0) on B1, is
    // hips + 0.1 (−sin a, cos a, 0) + (−sin 2a, cos 2a, 0). The default pose would give (−1, 1.1, 0).
    const float a = 0.2f;
    const Vector3f between = positions[2] - positions[1];
    EXPECT_NEAR(between.x, -0.1f * std::sin(a) - std::sin(2 * a) - std::cos(a), 1e-4f);
    EXPECT_NEAR(between.y, 0.1f * std::cos(a) + std::cos(2 * a) - std::sin(a), 1e-4f);
    EXPECT_NEAR(between.z, 0.0f, 1e-4f);
}
