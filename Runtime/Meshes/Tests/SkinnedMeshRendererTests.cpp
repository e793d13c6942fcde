// Skinned mesh renderers: two-bone skinning of a vertex, the frames and weights blend shapes apply
// (with damaged full weights and vertex indices), the vector kernels against the generic path,
// BakeMesh against the per-frame batch's buffer, the skinned-renderer list, the stored form, the
// faults the renderer reports (bad bone indices, bones without bind poses, a mesh with neither
// skin nor blend shapes, a stream holding colours, blend-shape weight indices), and the renderers'
// animation bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Tests/CpuSkinningTestDevice.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <zlib.h>

namespace
{
// As a bind pose this carries a mesh point into the space of a bone: Translation(0, -1, 0) belongs
// to a bone bound at (0, 1, 0), and the mesh origin becomes (0, -1, 0) there.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Adds a channel of one frame (the next shape, empty: it moves nothing) at full weight 100.
void AddEmptyBlendShapeChannel(BlendShapeData& data, const std::string& name = {}, uint32_t nameHash = 0)
{
    MeshBlendShapeChannel channel;
    channel.name = name;
    channel.nameHash = nameHash;
    // Read before the push of the shape below, so it is the index that shape is about to get: 0
    // for the first channel of empty data, 1 for the next.
    channel.frameIndex = static_cast<int32_t>(data.shapes.size());
    channel.frameCount = 1;
    data.channels.push_back(channel);
    data.shapes.push_back(MeshBlendShape{});
    // Full weights run parallel to the shapes, one entry per frame. A shape pushed without its
    // weight would shift the weights of the frames added after it.
    data.fullWeights.push_back(100.0f);
}

// Fills the first two of the influence's four slots. The other two keep what BoneInfluence starts
// with, and the expected positions in the tests count on them adding nothing.
BoneInfluence Influence(int b0, float w0, int b1 = 0, float w1 = 0.0f)
{
    BoneInfluence influence;
    influence.boneIndex[0] = b0;
    influence.weight[0] = w0;
    influence.boneIndex[1] = b1;
    influence.weight[1] = w1;
    return influence;
}

// Runs each test on a CPU skinning device of its own. The New... helpers note what they create, so
// that TearDown can destroy it and compare the number of loaded objects with the one taken at the
// start. A test that destroys a noted game object itself has to take it out of m_GameObjects
// first.
class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        // Taken before anything is created, so that an object the class setup or the test leaves
        // behind shows up in TearDown's comparison.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // Null when no device was set. TearDown hands the same value back, so the state without a
        // device is restored too.
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        InitializeRendererTestClasses({&SkinnedMeshRenderer::InitializeClass});
    }

    void TearDown() override
    {
        // By id: a parent's destruction takes the game objects under it along.
        std::vector<int> gameObjectIDs;
        // The ids are gathered in a pass of their own, while the pointers are still good. Where a
        // bone has been parented under the renderer's object, destroying the parent takes the bone
        // along, and asking the bone's pointer for its id afterwards would read freed memory. By
        // id the lookup gives null and the bone is skipped.
        for (GameObject* gameObject : m_GameObjects)
            gameObjectIDs.push_back(gameObject->GetInstanceID());
        for (int instanceID : gameObjectIDs)
            if (Object* gameObject = Object::IDToPointer(instanceID))
                DestroyObjectChecked(gameObject);
        // Meshes go after the game objects, so no renderer is left that still points at one.
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
        // Class cleanup runs from the derived renderer to its base and then to GameObject, after
        // the last instances are gone. The device is swapped back only after that, and the object
        // count is compared last.
        SkinnedMeshRenderer::CleanupClass();
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        SetGfxDevice(m_Previous);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // The mesh belongs to the fixture, which destroys it in TearDown. The vector holds pointers,
    // so a reference returned earlier stays good when more meshes are added.
    Mesh& NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Meshes.push_back(mesh);
        return *mesh;
    }

    // A triangle with normals and tangents; vertex 0 at the origin, skinned by two bones.
    Mesh& TwoBoneMesh(std::vector<BoneInfluence> skin = {})
    {
        Mesh& mesh = NewMesh();
        mesh.SetVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
        mesh.SetNormals({Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)});
        // The third tangent has w = -1 where the others have 1, so a test can tell that the sign
        // is carried over with its own vertex.
        mesh.SetTangents({MeshTangent{1, 0, 0, 1}, MeshTangent{1, 0, 0, 1}, MeshTangent{1, 0, 0, -1}});
        mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles);
        // Without a skin from the caller, vertex 0 is shared 0.25 to 0.75 between the bones,
        // vertex 1 follows bone 0 alone and vertex 2 bone 1 alone.
        if (skin.empty())
            skin = {Influence(0, 0.25f, 1, 0.75f), Influence(0, 1.0f), Influence(1, 1.0f)};
        mesh.SetBoneWeights(skin);
        // With identity bind poses a bone's own placement is its whole effect: a bone at (4, 0, 0)
        // shifts a vertex that follows it alone by 4 along x. A test that gives the renderer
        // another number of bones has to replace these two.
        mesh.SetBindposes({Matrix4x4f::identity(), Matrix4x4f::identity()});
        return mesh;
    }

    // The position is set while the object has no parent. A test that re-parents it has to set the
    // local values again afterwards.
    GameObject& NewGameObject(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }

    // A renderer at the origin with bones at (4, 0, 0) and (0, 4, 0).
    SkinnedMeshRenderer& NewRenderer(Mesh& mesh)
    {
        GameObject& owner = NewGameObject("Skinned", {"Transform", "SkinnedMeshRenderer"}, Vector3f(0, 0, 0));
        auto& renderer = *static_cast<SkinnedMeshRenderer*>(owner.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
        GameObject& a = NewGameObject("BoneA", {"Transform"}, Vector3f(4, 0, 0));
        GameObject& b = NewGameObject("BoneB", {"Transform"}, Vector3f(0, 4, 0));
        // Quality 4 lets all four influence slots count. Tests of the narrower skinning paths
        // lower it after this call.
        renderer.SetQuality(4);
        // The order gives the indices the mesh's influences use: BoneA is 0 and BoneB is 1.
        renderer.SetBones({PPtr<Transform>(a.GetTransformPtr()), PPtr<Transform>(b.GetTransformPtr())});
        renderer.SetMesh(&mesh);
        return renderer;
    }

    // Stream 0 of the renderer's buffer, as floats.
    static std::vector<float> MappedStream(SkinnedMeshRenderer& renderer)
    {
        // Needs a buffer that skinning has already filled, so callers run UpdateAllSkinning first.
        // When there is no buffer or it cannot be mapped the result is empty, and the callers'
        // check of the size stops them before they index into it.
        VertexStreamData mapped;
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a vector. The condition is therefore tested again below to leave
        // early.
        EXPECT_NE(renderer.GetVBO(), nullptr);
        if (renderer.GetVBO() == nullptr || !renderer.GetVBO()->MapVertexStream(mapped, 0))
            return {};
        // The stride is in bytes, and dividing by 4 gives floats: 3 vertices of 40 bytes make 30
        // values.
        std::vector<float> values(mapped.stride * mapped.vertexCount / 4);
        // Copied out before the unmap, because the mapped pointer is not to be used after it.
        std::memcpy(values.data(), mapped.buffer, values.size() * 4);
        renderer.GetVBO()->UnmapVertexStream(0);
        return values;
    }

    // A member, so it outlives the test body. TearDown puts the previous device back before the
    // fixture and this device are destroyed.
    CpuSkinningTestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
    int m_ObjectCountAtStart = 0;
};
} // namespace

// Skins the same renderer in two ways, into a mesh through BakeMesh and into its own vertex buffer
// through the batch. The results are compared with EXPECT_EQ, without a tolerance, so a change to
// the arithmetic of one path has to reach the other as well.
TEST_F(SkinnedMeshRendererTest, TwoBonesMoveTheOriginAndBakeMeshEqualsTheBatchBuffer)
{
    Mesh& mesh = TwoBoneMesh();
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    Mesh& baked = NewMesh();
    renderer.BakeMesh(baked);
    const std::vector<Vector3f> positions = baked.GetVertices();
    ASSERT_EQ(positions.size(), 3u);
    // Vertex 0 starts at the origin: 0.25 * (4, 0, 0) + 0.75 * (0, 4, 0) = (1, 3, 0).
    EXPECT_FLOAT_EQ(positions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(positions[0].y, 3.0f);
    EXPECT_FLOAT_EQ(positions[0].z, 0.0f);
    // Vertex 2 starts at (0, 1, 0) and follows only the bone at (0, 4, 0), so y = 1 + 4.
    EXPECT_FLOAT_EQ(positions[2].y, 5.0f);
    EXPECT_EQ(baked.GetIndices(), mesh.GetIndices());
    EXPECT_EQ(baked.GetTangents()[2].w, -1.0f);

    // Seen by a camera: the per-frame batch writes the same vertices into the renderer's buffer.
    EXPECT_FALSE(renderer.IsInSkinnedRendererList());
    // Becoming visible is what enters the renderer in the list the batch works from. Without it
    // UpdateAllSkinning would have nothing to do for this renderer, which is why the next line
    // asserts instead of merely expecting.
    renderer.RendererBecameVisible();
    ASSERT_TRUE(renderer.IsInSkinnedRendererList());
    SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
    const std::vector<float> stream = MappedStream(renderer);
    // Counted in floats, to index the mapped stream.
    const uint32_t stride = mesh.GetVertexData().GetStream(0).stride / 4;
    ASSERT_EQ(stream.size(), 3u * stride);
    const std::vector<Vector3f> normals = baked.GetNormals();
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ(stream[v * stride + 0], positions[v].x) << "vertex " << v;
        EXPECT_EQ(stream[v * stride + 1], positions[v].y) << "vertex " << v;
        EXPECT_EQ(stream[v * stride + 2], positions[v].z) << "vertex " << v;
        // Floats 0 to 2 of a vertex are the position and 3 to 5 the normal, so offset 5 is the
        // normal's z.
        EXPECT_EQ(stream[v * stride + 5], normals[v].z) << "vertex " << v;
    }
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(renderer.IsInSkinnedRendererList());
}

// Covers the two ways a mesh and its bones can fail to match: an influence that names a missing
// bone, and bind poses that differ in number from the bone names. In both the mesh given to
// BakeMesh stays empty instead of holding partly skinned vertices.
TEST_F(SkinnedMeshRendererTest, BadBoneIndicesAndBonesWithoutBindPosesAreReportedAndNotSkinned)
{
    // A negative index passes a check of the highest index alone; both are refused.
    for (int bad : {-1, 2})
    {
        // With two bones the valid indices are 0 and 1, so 2 is the first one past the end. The
        // bad index sits on the middle vertex with good ones on either side, so checking just the
        // first or the last vertex would miss it.
        Mesh& mesh = TwoBoneMesh({Influence(0, 1.0f), Influence(bad, 1.0f), Influence(1, 1.0f)});
        SkinnedMeshRenderer& renderer = NewRenderer(mesh);
        // A fresh capture for each index, so the message from the first round cannot satisfy the
        // check in the second.
        CapturedReports reports;
        SkinningWorkItem item;
        EXPECT_FALSE(renderer.PrepareSkinning(0, SkinnedMeshRenderer::kSkinLeaveVBO, item, nullptr)) << bad;
        EXPECT_TRUE(reports.Contains("Bone influences do not match bones.")) << bad;
        Mesh& baked = NewMesh();
        renderer.BakeMesh(baked);
        EXPECT_EQ(baked.GetVertexCount(), 0u) << bad;
    }

    // No bone transforms: the bones come from an animator, which a mesh whose bind poses and bone
    // names differ in count cannot bind.
    Mesh& mesh = TwoBoneMesh();
    // One bone name against the two bind poses of TwoBoneMesh makes the counts differ.
    mesh.SetBoneNameHashes({7}, 0);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    // An empty bone list sends the renderer down the animator path. With the two transforms from
    // NewRenderer still set, the name hashes would not come into play.
    renderer.SetBones({});
    CapturedReports reports;
    Mesh& baked = NewMesh();
    renderer.BakeMesh(baked);
    EXPECT_TRUE(reports.Contains("Bones do not match bindpose."));
    EXPECT_EQ(baked.GetVertexCount(), 0u);
}

// The renderer does have bones, from NewRenderer. It is the mesh that has neither weights nor
// shapes, and that alone has to stop the drawing.
TEST_F(SkinnedMeshRendererTest, MeshWithoutSkinOrBlendShapesIsReportedOnceAndNotDrawn)
{
    Mesh& mesh = NewMesh();
    mesh.SetVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    CapturedReports reports;
    VertexChannelBindings channels;
    renderer.Render(0, channels);
    // The second call meets the same condition again and has to stay silent, or a renderer like
    // this would repeat its message with each draw.
    renderer.Render(0, channels);
    const std::string text = reports.Text();
    const std::string message = "SkinnedMeshRenderer requires a mesh with skinning or blendshape information.";
    ASSERT_NE(text.find(message), std::string::npos);
    // The search starts one character after the first hit, so finding nothing means the message
    // occurs exactly once.
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "said once";
    EXPECT_EQ(renderer.GetVBO(), nullptr);
}

TEST_F(SkinnedMeshRendererTest, StreamHoldingColoursIsReportedAndItsOtherBytesAreKept)
{
    Mesh& mesh = TwoBoneMesh();
    // Twelve different byte values, so colours that were shifted or partly overwritten would not
    // compare equal.
    mesh.SetColors32({ColorRGBA32(10, 20, 30, 40), ColorRGBA32(50, 60, 70, 80), ColorRGBA32(90, 100, 110, 120)});
    // Stream 0 takes the colours too: position, normal, colour, tangent (mask 0x27).
    VertexStreamsLayout layout = {{kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTangent, 0, 0, 0}};
    // The layout is applied after the colours exist, since it moves the channels the mesh already
    // has. The assertion on the mask below confirms that all four ended up in stream 0.
    ASSERT_TRUE(mesh.ResizeVerticesWithLayout(3, mesh.GetAvailableChannels(), layout, mesh.GetVertexData().GetChannelsLayout()));
    ASSERT_EQ(mesh.GetVertexData().GetStream(0).channelMask, 0x27u);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    CapturedReports reports;
    Mesh& baked = NewMesh();
    renderer.BakeMesh(baked);
    // The mask is printed in hexadecimal without a prefix, so 0x27 appears as 27.
    EXPECT_TRUE(reports.Contains("Skinned mesh stream should contain only positions, normals and tangents. channelMask was 27"));
    ASSERT_EQ(baked.GetVertexCount(), 3u);
    EXPECT_FLOAT_EQ(baked.GetVertices()[0].y, 3.0f) << "skinning proceeds";
    EXPECT_EQ(baked.GetColors32(), mesh.GetColors32()) << "the colour bytes are not written over";
    // Packed skinning would put the tangent at byte 24, straight after two vectors of 12 bytes.
    // Here the 4-byte colour lies there and the tangent starts at byte 28, so a tangent written to
    // the packed place would run over the colour.
    EXPECT_EQ(baked.GetTangents(), mesh.GetTangents()) << "a tangent away from its packed place is kept";
}

// Five channels make 0 to 4 the valid indices. Anything else has to be reported, store nothing and
// read back as 0.
TEST_F(SkinnedMeshRendererTest, BlendShapeWeightIndicesOutsideTheChannelsStoreNothing)
{
    Mesh& mesh = TwoBoneMesh();
    BlendShapeData shapes;
    for (int c = 0; c < 5; ++c)
    {
        const std::string name = "Shape" + std::to_string(c);
        AddEmptyBlendShapeChannel(shapes, name, ComputeBlendShapeNameHash(name));
    }
    mesh.SetBlendShapes(shapes);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    ASSERT_EQ(renderer.GetBlendShapeChannelCount(), 5u);
    renderer.SetBlendShapeWeight(3, 50.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeights(), (std::vector<float> {0, 0, 0, 50, 0}));

    struct Case
    {
        int index;
        const char* message;
    };
    // The cases are the first index past the end, the first below zero, and the lowest int. The
    // last is written as a subtraction because 2147483648 on its own does not fit an int.
    for (const Case& c : {Case {5, "Array index (5) is out of bounds (size=5)"}, Case {-1, "Array index (-1) is out of bounds (size=5)"},
                          Case {-2147483647 - 1, "Array index (-2147483648) is out of bounds (size=5)"}})
    {
        CapturedReports reports;
        renderer.SetBlendShapeWeight(c.index, 9.0f);
        EXPECT_TRUE(reports.Contains(c.message)) << c.index;
        EXPECT_EQ(renderer.GetBlendShapeWeight(c.index), 0.0f) << c.index;
    }
    // Still just the 50 at index 3: none of the refused 9s was clamped or wrapped onto a valid
    // channel.
    EXPECT_EQ(renderer.GetBlendShapeWeights(), (std::vector<float> {0, 0, 0, 50, 0}));
}

TEST_F(SkinnedMeshRendererTest, StoredFormKeepsTheSkinnedFields)
{
    Mesh& mesh = TwoBoneMesh();
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    // Differs from the 4 that NewRenderer sets, and offscreen updating, bounds and root bone are
    // given values of their own as well, so that each field checked on the copy was set on
    // purpose.
    renderer.SetQuality(2);
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    renderer.SetRootBone(renderer.GetBones()[1]);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(renderer);

    GameObject& other = NewGameObject("Copy", {"Transform", "SkinnedMeshRenderer"}, Vector3f(0, 0, 0));
    auto& copy = *static_cast<SkinnedMeshRenderer*>(other.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    // The read has to use up exactly the bytes that were written. A field written but not read, or
    // read at another width, would change this count or misplace the fields after it.
    EXPECT_EQ(ReadObjectBytes(copy, bytes), bytes.size());
    EXPECT_EQ(copy.GetQuality(), 2);
    EXPECT_TRUE(copy.GetUpdateWhenOffscreen());
    EXPECT_EQ(copy.GetMeshPPtr(), renderer.GetMeshPPtr());
    EXPECT_EQ(copy.GetBones(), renderer.GetBones());
    EXPECT_EQ(copy.GetRootBone(), renderer.GetRootBone());
    EXPECT_EQ(copy.GetStoredAABB().m_Extent, Vector3f(4, 5, 6));
    // The copy took the written renderer's game object link from its bytes; it gets its own
    // game object's back, so that each game object's destruction takes its own components.
    copy.SetGameObjectInternal(&other);
}

// ---- Blend shapes ---------------------------------------------------------------------------

namespace
{
// One vertex at the origin; each channel's frames move its x by their delta.
struct BlendFixture
{
    // Flat arrays shared by the channels. A channel owns frameCount entries of shapes and
    // fullWeights from frameIndex on, and a shape owns vertexCount entries of vertices from
    // firstVertex on.
    BlendShapeData data;

    // Adds two vertex entries per frame, one that moves the vertex and one that must be ignored. A
    // channel of two frames added after a channel of one gets frameIndex 1, and its frames start
    // at vertex entries 2 and 4.
    void AddChannel(std::initializer_list<std::pair<float, float>> frames) // (full weight, x delta)
    {
        MeshBlendShapeChannel channel;
        // Taken before the loop adds this channel's shapes, so it points at the first of them.
        channel.frameIndex = static_cast<int32_t>(data.shapes.size());
        channel.frameCount = static_cast<int32_t>(frames.size());
        for (const auto& [fullWeight, delta] : frames)
        {
            MeshBlendShape shape;
            shape.firstVertex = static_cast<uint32_t>(data.vertices.size());
            shape.vertexCount = 2;
            // Keeps its default index, which has to name vertex 0, the one vertex ApplyX has.
            BlendShapeVertex moved;
            moved.vertex = Vector3f(delta, 0, 0);
            data.vertices.push_back(moved);
            BlendShapeVertex outside; // names a vertex the mesh does not have: skipped
            // ApplyX passes a single vertex of 12 bytes. If this entry were applied it would write
            // 84 bytes in, far outside that buffer, so the index check must come before the write.
            outside.index = 7;
            outside.vertex = Vector3f(1000, 0, 0);
            data.vertices.push_back(outside);
            data.shapes.push_back(shape);
            data.fullWeights.push_back(fullWeight);
        }
        data.channels.push_back(channel);
    }

    // Deforms one vertex at the origin with one channel weighted and returns its new x, which is
    // the total delta applied. Weights and buffers are local, so no call affects another.
    float ApplyX(int channel, float weight) const
    {
        std::vector<float> weights(data.channels.size(), 0.0f);
        weights[channel] = weight;
        // The output starts at -1, so a result that was never written cannot pass for an expected
        // 0.
        float source[3] = {0, 0, 0}, out[3] = {-1, -1, -1};
        SkinningWorkItem item;
        item.vertexCount = 1;
        item.sourceVertices = source;
        item.destinationVertices = out;
        // Three floats, position only: normals and tangents take no part here.
        item.sourceStride = item.destinationStride = 12;
        // The item views the weights without owning them, so the vector has to live until
        // DeformSkinnedMesh returns.
        item.blendShapeWeights = weights;
        item.blendShapes = &data;
        item.applyBlendShapes = &ApplyBlendShapes;
        EXPECT_TRUE(DeformSkinnedMesh(item)); // no bones: the blend-shaped copy
        return out[0];
    }
};
} // namespace

TEST(BlendShapes, FramesAndWeightsAsATable)
{
    // The numbers in the comments below are the channel indices the rows use, so a new channel
    // belongs at the end.
    BlendFixture f;
    f.AddChannel({{100.0f, 2.0f}});                  // 0: one frame, full weight 100
    f.AddChannel({{50.0f, 10.0f}, {100.0f, 100.0f}}); // 1: two frames, 50 and 100
    f.AddChannel({{0.0f, 4.0f}});                    // 2: a full weight of 0 (damaged)
    f.AddChannel({{50.0f, 10.0f}, {50.0f, 100.0f}});  // 3: two equal full weights (damaged)
    f.AddChannel({{-20.0f, 8.0f}});                  // 4: a negative full weight (damaged)
    struct Row
    {
        int channel;
        float weight;
        float x;
    };
    // Between two frames the share is t = (weight - lower) / (upper - lower). For channel 1 at 75
    // that is (75 - 50) / (100 - 50) = 0.5, and 0.5 * 10 + 0.5 * 100 = 55. Below the first full
    // weight the frame is scaled, so 25 gives 25 / 50 * 10 = 5. The weight of 0.00005 on channel 0
    // would give 0.000001 if it were not skipped, which EXPECT_FLOAT_EQ does not take for 0.
    const Row rows[] = {
        {0, 50.0f, 1.0f},      // half of the delta
        {0, 150.0f, 2.0f},     // clamped to the full delta
        {0, 0.00005f, 0.0f},   // below the threshold: skipped
        {0, -10.0f, 0.0f},     // negative: skipped
        {1, 25.0f, 5.0f},      // below the first full weight: frame 0 scaled
        {1, 75.0f, 55.0f},     // half of frame 0 and half of frame 1
        {1, 120.0f, 100.0f},   // frame 1 fully, nothing of frame 0
        {2, 30.0f, 4.0f},      // frame 0 whole rather than a division by zero
        {3, 50.0f, 100.0f},    // t = 1: the later frame
        {3, 80.0f, 100.0f},
        {4, 5.0f, 8.0f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(f.ApplyX(row.channel, row.weight), row.x) << "channel " << row.channel << " weight " << row.weight;
}

// Two vertices of ten floats each, position, normal and tangent with its w. The single delta names
// vertex 1, so vertex 0 has to come out as a plain copy.
TEST(BlendShapes, NormalsAndTangentsFollowTheFrameAndTheItem)
{
    BlendShapeData data;
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    data.channels.push_back(channel);
    MeshBlendShape shape;
    shape.vertexCount = 1;
    // The flags say what the shape carries, while skinNormals and skinTangents on the item say
    // what is to be deformed. Both are set here, so all three deltas apply.
    shape.hasNormals = shape.hasTangents = true;
    data.shapes.push_back(shape);
    data.fullWeights.push_back(100.0f);
    BlendShapeVertex delta;
    delta.index = 1;
    delta.vertex = Vector3f(2, 0, 0);
    delta.normal = Vector3f(0, 4, 0);
    delta.tangent = Vector3f(0, 0, 6);
    data.vertices.push_back(delta);
    std::vector<float> source(20, 1.0f), out(20, 0.0f);
    // Half of the full weight 100. The item refers to this variable through a span, so it has to
    // outlive the deform call.
    const float weight = 50.0f;
    SkinningWorkItem item;
    item.vertexCount = 2;
    item.sourceVertices = source.data();
    item.destinationVertices = out.data();
    item.sourceStride = item.destinationStride = 40;
    item.skinNormals = item.skinTangents = true;
    item.blendShapeWeights = std::span<const float>(&weight, 1);
    item.blendShapes = &data;
    item.applyBlendShapes = &ApplyBlendShapes;
    ASSERT_TRUE(DeformSkinnedMesh(item));
    // Each delta is added at half strength: x = 1 + 2 / 2 = 2, normal y = 1 + 4 / 2 = 3, tangent z
    // = 1 + 6 / 2 = 4. The tangent's w stays 1, and the normal (1, 3, 1) is not brought back to
    // unit length.
    const std::vector<float> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 4, 1};
    EXPECT_EQ(out, expected);
}

// ---- Kernels --------------------------------------------------------------------------------

namespace
{
// Counts the steps between two floats through their bit patterns, which for floats of one sign
// rise and fall in step with their size. 1.0f is 0x3F800000 and the next float above it
// 0x3F800001, so their distance is 1.
int UlpDistance(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Across zero the bit patterns do not run on from each other, and subtracting them could
    // overflow. Here 0.0f and -0.0f count as equal, and other pairs get a distance so large that a
    // comparison against 1 fails.
    if ((ia < 0) != (ib < 0))
        return a == b ? 0 : 1 << 30;
    return std::abs(ia - ib);
}
} // namespace

TEST(SkinningKernels, VectorPathMatchesTheGenericPathWithinOneUlp)
{
    // The packed stream (40 bytes) goes through the core's vector kernels; the same vertices with a
    // 4-byte gap after each (44 bytes) go through the generic code.
    std::mt19937 random(7);
    // Drawn from a generator with a fixed seed, so a failure can be repeated with the same input.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // 257 is one more than a multiple of 4, 8 and 16, so a loop that takes vertices in such groups
    // has one left over to handle.
    constexpr int kVertices = 257, kBones = 9;
    std::vector<Matrix4x4f> bones(kBones);
    for (Matrix4x4f& bone : bones)
        for (float& value : bone.m_Data)
            value = unit(random) * 3.0f;
    // The same ten floats per vertex in both. The eleventh in padded is the gap that makes its
    // stride 44.
    std::vector<float> packed(kVertices * 10), padded(kVertices * 11, 0.0f);
    std::vector<BoneInfluence> four(kVertices);
    std::vector<BoneInfluence2> two(kVertices);
    std::vector<int32_t> one(kVertices);
    for (int v = 0; v < kVertices; ++v)
    {
        for (int k = 0; k < 10; ++k)
            packed[v * 10 + k] = padded[v * 11 + k] = unit(random) * 5.0f;
        for (int k = 0; k < 4; ++k)
        {
            four[v].boneIndex[k] = static_cast<int>(random() % kBones);
            // Weights lie between 0.15 and 0.35 and need not add up to 1. That does not matter
            // here, as both paths get the same ones.
            four[v].weight[k] = 0.25f + 0.1f * unit(random);
        }
        two[v].weight[0] = 0.3f;
        two[v].weight[1] = 0.7f;
        two[v].boneIndex[0] = four[v].boneIndex[0];
        two[v].boneIndex[1] = four[v].boneIndex[1];
        // With one bone per vertex the influence is a bare index without a weight.
        one[v] = four[v].boneIndex[2];
    }
    // The item takes influences as an untyped pointer and bonesPerVertex tells how to read it: 1
    // for int32_t, 2 for BoneInfluence2, 4 for BoneInfluence. The two arrays must stay in the same
    // order, or the data would be read at the wrong size.
    const void* influences[3] = {one.data(), two.data(), four.data()};
    const int bonesPerVertex[3] = {1, 2, 4};
    for (int variant = 0; variant < 3; ++variant)
    {
        std::vector<float> fast(kVertices * 10), plain(kVertices * 11);
        // Used for both runs. Only the buffers and strides change between them, so a difference in
        // the results comes from the path taken.
        SkinningWorkItem item;
        item.bonesPerVertex = bonesPerVertex[variant];
        item.influences = influences[variant];
        item.boneMatrices = std::span<const Matrix4x4f>(bones.data(), static_cast<size_t>(kBones));
        item.vertexCount = kVertices;
        item.skinNormals = item.skinTangents = true;
        item.sourceVertices = packed.data();
        item.destinationVertices = fast.data();
        item.sourceStride = item.destinationStride = 40;
        ASSERT_TRUE(DeformSkinnedMesh(item));
        item.sourceVertices = padded.data();
        item.destinationVertices = plain.data();
        item.sourceStride = item.destinationStride = 44;
        ASSERT_TRUE(DeformSkinnedMesh(item));
        int worst = 0;
        // Compares the ten real floats of each vertex; the gap float is left out.
        for (int v = 0; v < kVertices; ++v)
            for (int k = 0; k < 10; ++k)
                worst = std::max(worst, UlpDistance(fast[v * 10 + k], plain[v * 11 + k]));
        EXPECT_LE(worst, 1) << bonesPerVertex[variant] << " bones per vertex";
    }
}

TEST(SkinningKernels, ALargeMeshSkinnedInSlicesMatchesOneItemAndReportsBadIndicesOnce)
{
    // A scheduler that already exists is used and left alone. Only one created here is destroyed
    // at the end.
    const bool ownScheduler = !HasJobScheduler();
    if (ownScheduler)
        CreateJobScheduler();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The 37 extra vertices keep the count from being five slices of the minimum size exactly, so
    // the division into slices has a remainder to deal with.
    constexpr int kVertices = 5 * CpuSkinningPass::kMinSliceVertices + 37, kBones = 12;
    std::vector<Matrix4x4f> bones(kBones);
    for (Matrix4x4f& bone : bones)
        for (float& value : bone.m_Data)
            value = unit(random) * 2.0f;
    std::vector<float> source(kVertices * 10);
    for (float& value : source)
        value = unit(random) * 4.0f;
    std::vector<BoneInfluence> good(kVertices);
    for (BoneInfluence& influence : good)
        for (int k = 0; k < 4; ++k)
        {
            influence.boneIndex[k] = static_cast<int>(random() % kBones);
            influence.weight[k] = 0.25f + 0.1f * unit(random);
        }
    // The second mesh: three vertices far apart name a bone that is not there (one past the last,
    // a negative one, one far beyond).
    std::vector<BoneInfluence> bad = good;
    // Near the start, in the middle and at the very end, so that the count in the report has to be
    // gathered across the mesh.
    const int badVertices[3] = {5, kVertices / 2, kVertices - 1};
    bad[badVertices[0]].boneIndex[1] = kBones;
    bad[badVertices[1]].boneIndex[3] = -1;
    bad[badVertices[2]].boneIndex[0] = kBones + 300;

    // The item keeps raw pointers into the vectors passed in and into bones and source, so they
    // have to stay alive and unresized until the pass has ended.
    const auto makeItem = [&](const std::vector<BoneInfluence>& influences, std::vector<float>& destination) {
        SkinningWorkItem item;
        item.bonesPerVertex = 4;
        item.influences = influences.data();
        item.boneMatrices = std::span<const Matrix4x4f>(bones.data(), static_cast<size_t>(kBones));
        item.vertexCount = kVertices;
        item.skinNormals = item.skinTangents = true;
        item.sourceVertices = source.data();
        item.destinationVertices = destination.data();
        item.sourceStride = item.destinationStride = 40;
        return item;
    };
    // The sliced outputs start at -7, so a vertex that falls between two slices is left visibly
    // unwritten instead of looking like a result.
    std::vector<float> whole(kVertices * 10), sliced(kVertices * 10, -7.0f), slicedBad(kVertices * 10, -7.0f);
    // Skinned in one piece on the calling thread's own call, this is the reference for both sliced
    // meshes.
    ASSERT_TRUE(DeformSkinnedMesh(makeItem(good, whole)));
    {
        CapturedReports reports;
        CpuSkinningPass pass;
        pass.Begin(2);
        ASSERT_TRUE(pass.SkinMesh(makeItem(good, sliced), nullptr));
        ASSERT_TRUE(pass.SkinMesh(makeItem(bad, slicedBad), nullptr));
        // Reports and output buffers are looked at only after End, since the slices handed to the
        // pass need not be finished before it.
        pass.End();
        const std::string text = reports.Text();
        // One message with the total of 3, not one for each vertex or slice.
        EXPECT_TRUE(reports.Contains("3 vertices have bone indices outside the 12 bones")) << text;
        // The first and the last occurrence are at the same place, so there is only one. The check
        // above has already shown that there is at least one.
        EXPECT_EQ(text.find("bone indices outside"), text.rfind("bone indices outside")) << text;
    }
    // Compared byte for byte: cutting a mesh with good indices into slices may not change a single
    // bit.
    EXPECT_EQ(std::memcmp(whole.data(), sliced.data(), whole.size() * sizeof(float)), 0);
    int worst = 0;
    for (int v = 0; v < kVertices; ++v)
    {
        // A vertex with a bad index comes through as its source values, even though its other
        // three influences are good. The remaining vertices of that mesh must still be skinned,
        // here to within one ULP.
        const bool isBad = std::find(std::begin(badVertices), std::end(badVertices), v) != std::end(badVertices);
        for (int k = 0; k < 10; ++k)
        {
            if (isBad)
                EXPECT_EQ(slicedBad[v * 10 + k], source[v * 10 + k]) << "vertex " << v;
            else
                worst = std::max(worst, UlpDistance(slicedBad[v * 10 + k], whole[v * 10 + k]));
        }
    }
    EXPECT_LE(worst, 1);
    if (ownScheduler)
        DestroyJobScheduler();
}

// ---- Animation bindings ---------------------------------------------------------------------

TEST_F(SkinnedMeshRendererTest, BlendShapeAndMaterialSlotBindings)
{
    Mesh& mesh = TwoBoneMesh();
    BlendShapeData shapes;
    // Hashes are computed with zlib's crc32 directly, so the attribute checked below is compared
    // with a value made independently of the binding code.
    for (const char* name : {"Smile", "Blink"})
        AddEmptyBlendShapeChannel(shapes, name, static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(name), std::strlen(name))));
    mesh.SetBlendShapes(shapes);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    renderer.SetMaterialCount(2);

    const BlendshapePropertyBinding& blend = *GetBlendshapePropertyBinding();
    GenericBinding binding;
    // The part after "blendShape." is hashed into the attribute. No renderer is involved yet, so a
    // name that no mesh has is accepted here as well, and it is BindValue that fails to find it,
    // as with Frown below.
    ASSERT_TRUE(blend.GenerateBinding("blendShape.Blink", false, binding));
    EXPECT_EQ(binding.attribute, static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>("Blink"), 5)));
    BoundValue bound;
    ASSERT_EQ(blend.BindValue(renderer, binding, bound), kBoundValueTypeFloat);
    blend.SetFloatValue(bound, 40.0f);
    // Blink was added second, so the hash has to lead to channel 1.
    EXPECT_EQ(renderer.GetBlendShapeWeight(1), 40.0f);
    EXPECT_EQ(blend.GetFloatValue(bound), 40.0f);
    ASSERT_TRUE(blend.GenerateBinding("blendShape.Frown", false, binding));
    EXPECT_EQ(blend.BindValue(renderer, binding, bound), kBoundValueUnbound);
    // The flag is false for float values and true for object references. Weights are floats, so
    // the same path is refused with true; the material slots further down are the other way round.
    EXPECT_FALSE(blend.GenerateBinding("blendShape.Blink", true, binding));
    EXPECT_EQ(blend.PathToAttribute(renderer, "m_BlendShapeWeights.Array.data[1]"), "blendShape.Blink");
    // Turning a path into a name needs the channel to exist, so indices outside the two channels
    // give an empty string. AttributeToPath below has no renderer to ask and just formats the 7.
    EXPECT_EQ(blend.PathToAttribute(renderer, "m_BlendShapeWeights.Array.data[7]"), "");
    EXPECT_EQ(blend.PathToAttribute(renderer, "m_BlendShapeWeights.Array.data[-1]"), "");
    EXPECT_EQ(blend.AttributeToPath(7), "m_BlendShapeWeights.Array.data[7]");

    const RendererAnimationBinding& slots = *GetRendererAnimationBinding();
    ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[1]", true, binding));
    // For material slots the attribute is the slot index itself, not a hash.
    EXPECT_EQ(binding.attribute, 1u);
    ASSERT_EQ(slots.BindValue(renderer, binding, bound), kBoundValueTypeMaterial);
    slots.SetPPtrValue(bound, 1234);
    EXPECT_EQ(slots.GetPPtrValue(bound), 1234);
    // Slot 2 is well formed but one past the two slots of this renderer. GenerateBinding cannot
    // know that, so setter and getter have to check the range themselves.
    ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[2]", true, binding));
    slots.BindValue(renderer, binding, bound);
    slots.SetPPtrValue(bound, 99); // no third slot: nothing changes
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(slots.GetPPtrValue(bound), 0);
    // A negative index, one that is not a number and a missing closing bracket are turned down
    // while the path is parsed, before a renderer is involved.
    for (const char* refused : {"m_Materials.Array.data[-1]", "m_Materials.Array.data[-5]", "m_Materials.Array.data[x]",
                                "m_Materials.Array.data[3"})
        EXPECT_FALSE(slots.GenerateBinding(refused, true, binding)) << refused;
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[1]", false, binding));
}

TEST_F(SkinnedMeshRendererTest, MaterialPropertyBindingWritesTheRenderersOwnBlock)
{
    const RendererMaterialAnimationBinding& properties = *GetRendererMaterialAnimationBinding();
    GenericBinding binding;
    ASSERT_TRUE(properties.GenerateBinding("material._Glossiness", false, binding));
    // The attribute packs three things: the kind in the top two bits, the component in the next
    // two, and the name's hash in the low 28.
    EXPECT_EQ(binding.attribute >> 30, static_cast<uint32_t>(RendererMaterialAnimationBinding::kFloat));
    EXPECT_EQ(binding.attribute & 0x0FFFFFFFu, ComputePropertyNameHash("_Glossiness"));
    ASSERT_TRUE(properties.GenerateBinding("material._Offset.y", false, binding));
    // Kind 0 and component 1 give 0 * 4 + 1 = 1.
    EXPECT_EQ(binding.attribute >> 28, 1u); // vector kind, component 1
    // An unknown component letter, two letters, none after the dot, and a wrong prefix.
    for (const char* refused : {"material._Color.q", "material._Color.rg", "material._Color.", "materials._Color"})
        EXPECT_FALSE(properties.GenerateBinding(refused, false, binding)) << refused;

    FastPropertyName colour("_TintColor");
    ASSERT_TRUE(properties.GenerateBinding("material._TintColor.a", false, binding));
    // Kind 1 and component 3 give 1 * 4 + 3 = 7.
    EXPECT_EQ(binding.attribute >> 28, 7u); // colour kind, component 3
    Mesh& mesh = TwoBoneMesh();
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    BoundValue bound;
    ASSERT_EQ(properties.BindValue(renderer, binding, bound), kBoundValueTypeFloat);
    // Taken before the write, so the check at the end can show that changing a property also
    // changes the hash.
    const uint32_t hashBefore = renderer.GetCustomPropertiesHash();
    properties.SetFloatValue(bound, 0.5f);
    const MaterialPropertyBlockView* block = renderer.GetCustomProperties();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->recordCount, 1);
    EXPECT_EQ(block->records[0].nameId, colour.index);
    // Although only alpha is bound, the record holds the whole colour of four floats. Alpha lands
    // at index 3 and red reads 0.
    EXPECT_EQ(block->records[0].columns, 4);
    const float* values = block->values + block->records[0].offset;
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[3], 0.5f);
    EXPECT_NE(renderer.GetCustomPropertiesHash(), hashBefore);
    EXPECT_FLOAT_EQ(properties.GetFloatValue(bound), 0.5f);
}

TEST_F(SkinnedMeshRendererTest, BonesUnderAScaledRootCarryTheScaleIntoTheVertices)
{
    // The renderer's game object scaled by 4 with a bone under it at (0, 1, 0) and that bone as the
    // root: the drawing frame has no scale, so the skinned vertices hold it.
    Mesh& mesh = TwoBoneMesh({Influence(0, 1.0f), Influence(0, 1.0f), Influence(0, 1.0f)});
    // Replaces the two poses of TwoBoneMesh, so that there is one per bone. It takes vertex 1 from
    // (1, 0, 0) to (1, -1, 0) as seen from the hips.
    mesh.SetBindposes({Translation(0, -1, 0)});
    GameObject& owner = NewGameObject("Scaled", {"Transform", "SkinnedMeshRenderer"}, Vector3f(0, 0, 0));
    owner.GetTransformPtr()->SetLocalScale(Vector3f(4, 4, 4));
    GameObject& hips = NewGameObject("Hips", {"Transform"}, Vector3f(0, 0, 0));
    hips.GetTransformPtr()->SetParent(owner.GetTransformPtr());
    // Set after the parenting, so it is relative to the scaled owner: local (0, 1, 0) is (0, 4, 0)
    // in the world.
    hips.GetTransformPtr()->SetLocalPosition(Vector3f(0, 1, 0));
    hips.GetTransformPtr()->SetLocalScale(Vector3f(1, 1, 1)); // the re-parenting kept the world scale
    auto& renderer = *static_cast<SkinnedMeshRenderer*>(owner.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    renderer.SetQuality(4);
    renderer.SetBones({PPtr<Transform>(hips.GetTransformPtr())});
    renderer.SetRootBone(PPtr<Transform>(hips.GetTransformPtr()));
    renderer.SetMesh(&mesh);
    renderer.RendererBecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
    const std::vector<float> stream = MappedStream(renderer);
    const uint32_t stride = mesh.GetVertexData().GetStream(0).stride / 4;
    ASSERT_EQ(stream.size(), 3u * stride);
    // Vertex 1 at (1, 0, 0): 4 units right of the hips, 4 below them.
    EXPECT_FLOAT_EQ(stream[stride + 0], 4.0f);
    // The vertex is (1, -1, 0) in the hips' space, and the scale of 4 makes it (4, -4, 0). Adding
    // the world matrix's offset of (0, 4, 0) gives (4, 0, 0), just where the scaled owner would
    // put (1, 0, 0). Scale in the matrix as well would apply it twice.
    EXPECT_FLOAT_EQ(stream[stride + 1], -4.0f);
    EXPECT_EQ(renderer.GetTransformInfo().worldMatrix.Get(1, 3), 4.0f) << "drawn from the hips";
    EXPECT_EQ(renderer.GetTransformInfo().worldMatrix.Get(0, 0), 1.0f) << "without scale";
}

TEST_F(SkinnedMeshRendererTest, TangentsWithoutNormalsAreLeftAsStored)
{
    // Positions and tangents, no normals: only the positions are skinned.
    Mesh& mesh = TwoBoneMesh();
    // A null array with a count of 0 removes the channel, which the assertion below confirms.
    mesh.SetNormals(nullptr, 0);
    ASSERT_FALSE(mesh.GetVertexData().HasChannel(kVertexChannelNormal));
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    Mesh& baked = NewMesh();
    renderer.BakeMesh(baked);
    ASSERT_EQ(baked.GetVertexCount(), 3u);
    EXPECT_FLOAT_EQ(baked.GetVertices()[0].y, 3.0f);
    EXPECT_EQ(baked.GetTangents(), mesh.GetTangents());
}

TEST_F(SkinnedMeshRendererTest, StoredRendererWithALostBoneAndSurplusWeightsLoadsSafely)
{
    // A stored renderer whose weights outnumber its mesh's channels (the mesh lost three since) and
    // whose second bone no longer exists.
    Mesh& mesh = TwoBoneMesh({Influence(0, 1.0f), Influence(1, 1.0f), Influence(1, 1.0f)});
    BlendShapeData five;
    for (int c = 0; c < 5; ++c)
        AddEmptyBlendShapeChannel(five, "Shape" + std::to_string(c));
    mesh.SetBlendShapes(five);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    // Setting the last channel makes sure the stored weights reach index 4, beyond the two
    // channels that remain later.
    renderer.SetBlendShapeWeight(4, 70.0f);
    // Written while the mesh has five channels and both bones exist. The changes below happen to
    // the mesh and the scene only, so the bytes are out of date when they are read.
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(renderer);

    BlendShapeData two = five;
    // Each channel here has exactly one frame, so the three arrays are cut to the same length.
    two.channels.resize(2);
    two.shapes.resize_initialized(2);
    two.fullWeights.resize_initialized(2);
    mesh.SetBlendShapes(two);
    // The bone and its game object are looked up before the destruction, after which the reference
    // no longer leads to them.
    Transform* lostBone = renderer.GetBones()[1].Get();
    GameObject* lostBoneObject = lostBone->GetGameObjectPtr();
    // Taken out of the list first, as TearDown asks each listed pointer for its id.
    m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), lostBoneObject), m_GameObjects.end());
    DestroyObjectChecked(lostBoneObject);

    GameObject& other = NewGameObject("Loaded", {"Transform", "SkinnedMeshRenderer"}, Vector3f(0, 0, 0));
    auto& loaded = *static_cast<SkinnedMeshRenderer*>(other.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    ASSERT_EQ(ReadObjectBytes(loaded, bytes), bytes.size());
    // Reading only fills in the fields. The weights are checked after this call, when the renderer
    // has been able to compare them with its mesh.
    loaded.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    EXPECT_EQ(loaded.GetBlendShapeChannelCount(), 2u);
    EXPECT_EQ(loaded.GetBlendShapeWeights().size(), 2u) << "the surplus weights are dropped";
    EXPECT_EQ(loaded.GetBlendShapeWeight(4), 0.0f);
    // The lost bone counts as the identity: the vertices it moved stay where they are.
    Mesh& baked = NewMesh();
    loaded.BakeMesh(baked);
    ASSERT_EQ(baked.GetVertexCount(), 3u);
    EXPECT_FLOAT_EQ(baked.GetVertices()[0].x, 4.0f) << "bone A still moves its vertex";
    EXPECT_FLOAT_EQ(baked.GetVertices()[1].x, 1.0f) << "the lost bone leaves its vertex in place";
    // The read took the written renderer's game object link: it gets its own back.
    loaded.SetGameObjectInternal(&other);
}

TEST_F(SkinnedMeshRendererTest, ActiveBlendShapesAndBonesPerVertexOfThePreparedItem)
{
    Mesh& mesh = TwoBoneMesh();
    BlendShapeData four;
    for (int c = 0; c < 4; ++c)
        AddEmptyBlendShapeChannel(four);
    mesh.SetBlendShapes(four);
    SkinnedMeshRenderer& renderer = NewRenderer(mesh);
    // A weight on channel 1 with channel 0 left at 0. The item's count runs up to the last active
    // channel, so it is 1 + 1 = 2 and includes the idle channel 0.
    renderer.SetBlendShapeWeight(1, 0.5f);
    renderer.SetQuality(2);
    SkinningWorkItem item;
    ASSERT_TRUE(renderer.PrepareSkinning(0, SkinnedMeshRenderer::kSkinLeaveVBO, item, nullptr));
    EXPECT_EQ(item.BlendShapeCount(), 2) << "up to the last weight above the threshold";
    EXPECT_EQ(item.BoneCount(), 2);
    // Comes from the quality of 2, although the influences have four slots. BoneCount above is the
    // number of bones the renderer has.
    EXPECT_EQ(item.bonesPerVertex, 2);
    EXPECT_NE(renderer.GetTransformInfo().transformType & 2, 0) << "two bones a vertex: normals renormalised";

    renderer.SetBlendShapeWeight(1, 0.0f);
    renderer.SetQuality(1);
    ASSERT_TRUE(renderer.PrepareSkinning(0, SkinnedMeshRenderer::kSkinLeaveVBO, item, nullptr));
    EXPECT_EQ(item.BlendShapeCount(), 0) << "all weights 0: no blend work";
    // The transform info was already asked for at quality 2. It is marked dirty so that the next
    // read works it out for quality 1.
    renderer.SetTransformDirty();
    EXPECT_EQ(renderer.GetTransformInfo().transformType & 2, 0);

    // A blend-shape-only mesh with all weights 0 is still prepared: a plain copy.
    Mesh& shapesOnly = NewMesh();
    shapesOnly.SetVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    shapesOnly.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles);
    shapesOnly.SetBlendShapes(four);
    renderer.SetMesh(&shapesOnly);
    ASSERT_TRUE(renderer.PrepareSkinning(0, SkinnedMeshRenderer::kSkinLeaveVBO, item, nullptr));
    // The renderer still has its two bones, but the new mesh has no bone weights, so none are
    // passed on. The item is the one used before, so both counts also show that preparing it again
    // replaces the earlier values.
    EXPECT_EQ(item.BoneCount(), 0);
    EXPECT_EQ(item.BlendShapeCount(), 0);
}
