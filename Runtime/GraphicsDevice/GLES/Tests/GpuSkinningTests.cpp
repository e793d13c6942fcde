// Transform-feedback skinning on the real Mesa ES 3.0 device: the generated shader text, the
// result against the CPU skinning of the same mesh for 1, 2 and 4 bones per vertex and each way
// of passing the bone matrices, the switch of method when the bone count grows, the job queue.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GpuSkinningGLES30.h"
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Both the shader text test and the all-channel skinning runs use this mask. It goes with kStride:
// 3 position floats, 3 normal floats and 4 tangent floats make 10 floats, or 40 bytes.
constexpr uint32_t kAllChannels = GPUSkinningInfo::kChannelPosition | GPUSkinningInfo::kChannelNormal | GPUSkinningInfo::kChannelTangent;
constexpr int kStride = 40; // position, normal, tangent
constexpr int kVertexCount = 57;
// Mesh indices therefore run from 0 to 11. The skinning info rounds 12 up to 16, which the tests
// check through GetBoneCount.
constexpr int kBoneCount = 12;

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Rigid bone matrices (a rotation about a random axis, a translation in [-5, 5]).
std::vector<Matrix4x4f> MakeBones(std::mt19937& engine, int count)
{
    // One distribution feeds the axis, the angle and the translation, so the order of the draws
    // decides the matrices a given seed yields. Adding or moving a draw changes the data of
    // everything that later uses the same engine.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Matrix4x4f> bones(count);
    for (Matrix4x4f& m : bones)
    {
        // The 1.5 keeps z at 0.5 or more, so the length can't be zero and the division below is
        // always defined.
        float axis[3] = {unit(engine), unit(engine), unit(engine) + 1.5f};
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (float& a : axis)
            a /= length;
        // The angle lies within 3 radians either way. The nine terms below are the usual
        // axis-angle rotation with t = 1 - cos; Get takes row, then column, and the translation
        // goes into column 3. Row 3 keeps its identity values.
        const float angle = unit(engine) * 3.0f, c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
        const float x = axis[0], y = axis[1], z = axis[2];
        m = Matrix4x4f::identity();
        m.Get(0, 0) = t * x * x + c;
        m.Get(0, 1) = t * x * y - s * z;
        m.Get(0, 2) = t * x * z + s * y;
        m.Get(1, 0) = t * x * y + s * z;
        m.Get(1, 1) = t * y * y + c;
        m.Get(1, 2) = t * y * z - s * x;
        m.Get(2, 0) = t * x * z - s * y;
        m.Get(2, 1) = t * y * z + s * x;
        m.Get(2, 2) = t * z * z + c;
        for (int r = 0; r < 3; ++r)
            m.Get(r, 3) = unit(engine) * 5.0f;
    }
    return bones;
}

struct SkinnedMesh
{
    std::vector<float> vertices;       // kVertexCount × 10 floats
    std::vector<uint8_t> influences;   // per vertex: int32 / BoneInfluence2 / BoneInfluence4
};

// Builds random vertices along with their skin records. The record's size depends on the bone
// count: 4 bytes for one bone (an index alone), 16 for two (two float weights, then two indices)
// and 32 for four. The same bytes go to both the CPU and the GPU path, so a change of layout here
// must suit both.
SkinnedMesh MakeMesh(std::mt19937& engine, int bonesPerVertex)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
    SkinnedMesh mesh;
    for (int i = 0; i < kVertexCount; ++i)
    {
        for (int k = 0; k < 3; ++k)
            mesh.vertices.push_back(unit(engine) * 2.0f);
        // Adding 2 to one component keeps it at 1 or more, so the normal can be normalised without
        // a zero length. The tangent below does the same with x.
        float n[3] = {unit(engine), unit(engine), unit(engine) + 2.0f};
        const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float v : n)
            mesh.vertices.push_back(v / nl);
        float t[3] = {unit(engine) + 2.0f, unit(engine), unit(engine)};
        const float tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (float v : t)
            mesh.vertices.push_back(v / tl);
        // The tangent's fourth component alternates between 1 and -1, so a skinning path that
        // drops it or writes a constant fails on every other vertex.
        mesh.vertices.push_back(i % 2 == 0 ? 1.0f : -1.0f);

        float weights[4] = {};
        float sum = 0.0f;
        // Each weight is at least 0.1, so every bone in use affects the vertex and the sum can't
        // be zero when the weights are divided by it below.
        for (int k = 0; k < bonesPerVertex; ++k)
            sum += weights[k] = 0.1f + (unit(engine) + 1.0f);
        int32_t indices[4] = {bone(engine), bone(engine), bone(engine), bone(engine)};
        // A single bone needs no weight, so the record is the first index alone and the rest of
        // the loop body is skipped.
        if (bonesPerVertex == 1)
        {
            mesh.influences.insert(mesh.influences.end(), reinterpret_cast<uint8_t*>(indices), reinterpret_cast<uint8_t*>(indices) + 4);
            continue;
        }
        for (int k = 0; k < bonesPerVertex; ++k)
            weights[k] /= sum;
        mesh.influences.insert(mesh.influences.end(), reinterpret_cast<uint8_t*>(weights),
                               reinterpret_cast<uint8_t*>(weights) + 4 * bonesPerVertex);
        mesh.influences.insert(mesh.influences.end(), reinterpret_cast<uint8_t*>(indices),
                               reinterpret_cast<uint8_t*>(indices) + 4 * bonesPerVertex);
    }
    return mesh;
}

// Produces the reference result. Source and destination share the 40-byte stride, so the output
// has the same 10 floats per vertex as the stream read back from the GPU. The work item only
// points into the mesh and the output, and both outlive the call.
std::vector<float> SkinOnCpu(const SkinnedMesh& mesh, int bonesPerVertex, const std::vector<Matrix4x4f>& bones)
{
    std::vector<float> out(mesh.vertices.size());
    SkinningWorkItem item;
    item.bonesPerVertex = bonesPerVertex;
    item.influences = mesh.influences.data();
    item.boneMatrices = bones;
    item.sourceVertices = mesh.vertices.data();
    item.destinationVertices = out.data();
    item.vertexCount = kVertexCount;
    item.sourceStride = item.destinationStride = kStride;
    item.skinNormals = item.skinTangents = true;
    EXPECT_TRUE(DeformSkinnedMesh(item));
    return out;
}

void Normalize(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k)
        v[k] /= length;
}

// The GPU normalises the skinned normal and tangent; the CPU does not.
void ExpectMatchesCpu(const std::vector<float>& gpu, std::vector<float> cpu, const std::string& what)
{
    ASSERT_EQ(gpu.size(), cpu.size());
    int mismatches = 0;
    // The limit is tested between vertices, not components, so a bad run stops soon but may report
    // more than five lines: four mismatches followed by a wholly wrong vertex give fourteen.
    for (int i = 0; i < kVertexCount && mismatches < 5; ++i)
    {
        float* c = cpu.data() + i * 10;
        const float* g = gpu.data() + i * 10;
        Normalize(c + 3);
        Normalize(c + 6);
        for (int k = 0; k < 10; ++k)
        {
            // Written as a negated "less or equal" so that a NaN from either side counts as a
            // mismatch; a plain "greater than" would let it pass.
            if (!(std::fabs(g[k] - c[k]) <= 1e-5f))
            {
                ADD_FAILURE() << what << ": vertex " << i << " component " << k << ": GPU " << g[k] << ", CPU " << c[k];
                ++mismatches;
            }
        }
    }
}
} // namespace

class GpuSkinningTest : public GLES30DeviceTest
{
protected:
    void SetUp() override
    {
        GLES30DeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(gGraphicsCaps.transformFeedbackSkinning);
    }
    // The info goes first because it was given the destination buffer, and both go before the base
    // teardown because they are deleted through the device. A test that deletes either one itself
    // must set the pointer to null, or it would be deleted twice here.
    void TearDown() override
    {
        if (m_Info != nullptr)
            Device().DeleteGPUSkinningInfo(m_Info);
        if (m_Destination != nullptr)
            Device().DeleteVBO(m_Destination);
        GLES30DeviceTest::TearDown();
    }

    // A destination buffer of kVertexCount vertices (stream 0: position, normal, tangent) and an
    // info that skins into it.
    TransformFeedbackSkinningInfo& MakeInfo(int bonesPerVertex)
    {
        // Overwrites both members, so a test that calls this more than once must first delete the
        // previous pair, as the method loop does.
        m_Destination = Device().CreateVBO();
        m_Destination->SetVertexStreamMode(0, kStreamModeDynamic);
        m_Destination->MarkForGpuSkinning();
        VertexBufferData layout;
        BuildVertexLayout(layout, kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTangent, kVertexCount);
        // The zero fill gives the destination known contents, which the queue test uses to show
        // that no skinning has run yet.
        std::vector<uint8_t> zeros(layout.dataSize, 0);
        layout.data = zeros.data();
        m_Destination->UpdateVertexData(layout);

        m_Info = Device().CreateGPUSkinningInfo();
        EXPECT_NE(m_Info, nullptr);
        m_Info->SetVertexCount(kVertexCount);
        m_Info->SetChannelMask(kAllChannels);
        m_Info->SetSourceStride(kStride);
        m_Info->SetDestination(m_Destination);
        m_Info->SetBonesPerVertex(bonesPerVertex);
        return static_cast<TransformFeedbackSkinningInfo&>(*m_Info);
    }

    // Runs one whole skinning pass: source data, then bone poses, then the skinning itself, then
    // the read back. The tests pass sourceDirty as true for a mesh's first pass and false
    // afterwards, so later passes have to work from the source data already given. The bones must
    // not be empty, as the first matrix's address is taken to reach the whole contiguous array.
    std::vector<float> SkinOnGpu(const SkinnedMesh& mesh, const std::vector<Matrix4x4f>& bones, bool sourceDirty)
    {
        Device().UpdateSkinSourceData(m_Info, mesh.vertices.data(), mesh.influences.data(), sourceDirty);
        Device().UpdateSkinBonePoses(m_Info, static_cast<int>(bones.size()), bones[0].GetPtr());
        Device().SkinOnGPU(m_Info, true);
        return ReadDestination();
    }

    // Reads 57 × 40 = 2280 bytes of stream 0. Failures are recorded with ADD_FAILURE, since the
    // fatal assertions can't be used in a function that returns a value; the caller then gets
    // zeros.
    std::vector<float> ReadDestination()
    {
        DataBufferGLES30* buffer = static_cast<GLES3VBO*>(m_Destination)->GetStreamBuffer(0);
        std::vector<float> out(static_cast<size_t>(kVertexCount) * 10);
        if (buffer == nullptr)
        {
            ADD_FAILURE() << "no stream 0 buffer";
            return out;
        }
        // The copy-read target is used so that the read back leaves the array buffer and transform
        // feedback bindings as they were. Mapping for reading without the unsynchronized flag
        // makes GL finish pending writes to the buffer first, so no explicit wait is needed.
        glBindBuffer(GL_COPY_READ_BUFFER, buffer->GetBuffer());
        const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * 4), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(out.data(), mapped, out.size() * 4);
        else
            ADD_FAILURE() << "the destination could not be mapped";
        glUnmapBuffer(GL_COPY_READ_BUFFER);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return out;
    }

    // Both objects belong to the fixture while non-null, so a test that stops at a fatal assertion
    // still has them deleted in TearDown.
    GPUSkinningInfo* m_Info = nullptr;
    VBO* m_Destination = nullptr;
};

// Works on generated text alone, so it needs no device fixture. The pieces are matched character
// for character, spaces and tabs included, so even a change of formatting in the generator has to
// be made here too.
TEST(GpuSkinningText, ShaderAndVaryingsFollowTheLayout)
{
    EXPECT_EQ(GetTransformFeedbackVaryings(GPUSkinningInfo::kChannelPosition), std::vector<std::string>{"out_pos"});
    // Capture writes the varyings in the order listed, so this order must be that of the
    // destination vertex: position, normal, tangent.
    EXPECT_EQ(GetTransformFeedbackVaryings(kAllChannels), (std::vector<std::string>{"out_pos", "out_normal", "out_tangent"}));

    const std::string one = GetTransformFeedbackVertexShaderText(GPUSkinningInfo::kChannelPosition, 1, kTFMethodUniformArray, 8);
    // With one bone the index is a scalar and its matrix is used directly, so no weight input may
    // appear.
    EXPECT_TRUE(Contains(one, " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"));
    EXPECT_TRUE(Contains(one, "in int in_boneIndices;\n"));
    EXPECT_FALSE(Contains(one, "in_boneWeights"));
    EXPECT_FALSE(Contains(one, "in_normal"));

    const std::string four = GetTransformFeedbackVertexShaderText(kAllChannels, 4, kTFMethodTexture, 32);
    EXPECT_TRUE(Contains(four, "const int max_bone_count = 32;\n"));
    EXPECT_TRUE(Contains(four, "in ivec4 in_boneIndices;\nin vec4  in_boneWeights;\n"));
    EXPECT_TRUE(Contains(four, "uniform highp sampler2D bones;\n"));
    // The last of the four blended terms: the w index must go with weight 3.
    EXPECT_TRUE(Contains(four, "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n "));
    EXPECT_TRUE(Contains(four, "out_tangent = vec4( normalize("));
    // Each bone takes three vec4 in the block, so a limit of 16 bones gives an array of 48.
    EXPECT_TRUE(Contains(GetTransformFeedbackVertexShaderText(kAllChannels, 2, kTFMethodUniformBuffer, 16),
                         "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"));
}

TEST_F(GpuSkinningTest, MatchesTheCpuSkinForEveryBoneCountAndMethod)
{
    struct Method
    {
        const char* name;
        int kind;
        int maxVertexUniformComponents; // 52 leaves the uniform array room for no bones
        bool uniformBufferSkinning;
    };
    // The first row copies the device's real limits before the loop starts to overwrite them. In
    // the other rows 52 components are too few for 16 bones, which rules out the uniform array;
    // the flag then decides between the uniform buffer and the texture.
    const Method methods[] = {
        {"uniform array", kTFMethodUniformArray, gGraphicsCaps.maxVertexUniformComponents, gGraphicsCaps.uniformBufferSkinning},
        {"uniform buffer", kTFMethodUniformBuffer, 52, true},
        {"texture", kTFMethodTexture, 52, false},
    };
    // The fixed seed makes a failure repeatable, while sharing the engine across the loops gives
    // each combination its own mesh and poses.
    std::mt19937 engine(7);
    for (const Method& method : methods)
    {
        for (int bonesPerVertex : {1, 2, 4})
        {
            const std::string what = std::string(method.name) + ", " + std::to_string(bonesPerVertex) + " bones per vertex";
            // The limits are set before the info is made and used, because they steer which method
            // it picks.
            gGraphicsCaps.maxVertexUniformComponents = method.maxVertexUniformComponents;
            gGraphicsCaps.uniformBufferSkinning = method.uniformBufferSkinning;
            TransformFeedbackSkinningInfo& info = MakeInfo(bonesPerVertex);
            const SkinnedMesh mesh = MakeMesh(engine, bonesPerVertex);

            // Two frames with different poses: the second must not read the first's matrices.
            for (int frame = 0; frame < 2; ++frame)
            {
                const std::vector<Matrix4x4f> bones = MakeBones(engine, kBoneCount);
                const std::vector<float> gpu = SkinOnGpu(mesh, bones, frame == 0);
                // Fatal, as the pointer is used on the next line.
                ASSERT_NE(info.GetMethod(), nullptr) << what;
                EXPECT_EQ(info.GetMethod()->GetKind(), method.kind) << what;
                // The 12 bones given are rounded up to 16, the size the method has to hold.
                EXPECT_EQ(info.GetBoneCount(), 16) << what;
                ExpectMatchesCpu(gpu, SkinOnCpu(mesh, bonesPerVertex, bones), what + ", frame " + std::to_string(frame));
                GetDataBufferPool().EndFrame();
            }
            // The next round's MakeInfo overwrites both pointers, so the pair is released here,
            // info before destination as in TearDown.
            Device().DeleteGPUSkinningInfo(m_Info);
            m_Info = nullptr;
            Device().DeleteVBO(m_Destination);
            m_Destination = nullptr;
        }
    }
    // GL keeps an error until it is read, so one check at the end covers the 3 × 3 × 2 = 18 passes
    // above, as long as nothing else has read it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuSkinningTest, PositionsOnlyCaptureOneVaryingIntoAPackedStream)
{
    // Source vertices of 12 bytes, skin records right after each; the destination's stream 0 is
    // positions only.
    std::mt19937 engine(11);
    // The full mesh serves twice: its positions and skin records feed the GPU, and the whole of it
    // feeds the CPU reference, which works on 40-byte vertices.
    const SkinnedMesh full = MakeMesh(engine, 2);
    std::vector<float> positions;
    for (int i = 0; i < kVertexCount; ++i)
        positions.insert(positions.end(), full.vertices.begin() + i * 10, full.vertices.begin() + i * 10 + 3);

    // MakeInfo is fixed to all three channels and a 40-byte stride, so the pair is built by hand
    // here. It is still stored in the members, which leaves the deletion to TearDown.
    m_Destination = Device().CreateVBO();
    m_Destination->SetVertexStreamMode(0, kStreamModeDynamic);
    m_Destination->MarkForGpuSkinning();
    VertexBufferData layout;
    BuildVertexLayout(layout, kVertexMaskPosition, kVertexCount);
    std::vector<uint8_t> zeros(layout.dataSize, 0);
    layout.data = zeros.data();
    m_Destination->UpdateVertexData(layout);
    m_Info = Device().CreateGPUSkinningInfo();
    m_Info->SetVertexCount(kVertexCount);
    m_Info->SetChannelMask(GPUSkinningInfo::kChannelPosition);
    m_Info->SetSourceStride(12);
    m_Info->SetDestination(m_Destination);
    m_Info->SetBonesPerVertex(2);
    // Counted in 4-byte words: three for the position, then two weights and two indices.
    EXPECT_EQ(static_cast<TransformFeedbackSkinningInfo*>(m_Info)->GetWordsPerVertex(), 3 + 4);

    const std::vector<Matrix4x4f> bones = MakeBones(engine, kBoneCount);
    Device().UpdateSkinSourceData(m_Info, positions.data(), full.influences.data(), true);
    Device().UpdateSkinBonePoses(m_Info, kBoneCount, bones[0].GetPtr());
    Device().SkinOnGPU(m_Info, true);

    DataBufferGLES30* buffer = static_cast<GLES3VBO*>(m_Destination)->GetStreamBuffer(0);
    ASSERT_NE(buffer, nullptr);
    std::vector<float> gpu(positions.size());
    glBindBuffer(GL_COPY_READ_BUFFER, buffer->GetBuffer());
    const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(gpu.size() * 4), GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(gpu.data(), mapped, gpu.size() * 4);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    const std::vector<float> cpu = SkinOnCpu(full, 2, bones);
    // The same vertex sits at different offsets in the two results: vertex 2 starts at float 6 in
    // the packed GPU stream and at float 20 in the CPU one.
    for (int i = 0; i < kVertexCount; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(gpu[i * 3 + k], cpu[i * 10 + k], 1e-5f) << "vertex " << i;
}

TEST_F(GpuSkinningTest, GrowingTheBoneCountSwitchesMethodAndRebuildsTheVertexArray)
{
    // (148 / 4 - 10) / 3 = 9: the uniform array holds 8 bones, not 16.
    gGraphicsCaps.maxVertexUniformComponents = 148;
    std::mt19937 engine(3);
    TransformFeedbackSkinningInfo& info = MakeInfo(4);
    const SkinnedMesh mesh = MakeMesh(engine, 4);
    std::vector<Matrix4x4f> eight = MakeBones(engine, 8);
    for (Matrix4x4f& bone : eight)
        bone = Matrix4x4f::identity(); // indices up to 11 must stay inside the 8 bones given
    // This pass only sets up the first method, program and vertex array; its output isn't
    // compared.
    SkinOnGpu(mesh, eight, true);
    EXPECT_EQ(info.GetMethod()->GetKind(), kTFMethodUniformArray);
    const unsigned firstProgram = info.GetProgram();
    EXPECT_NE(info.GetVertexArray(), 0u);

    const std::vector<Matrix4x4f> bones = MakeBones(engine, kBoneCount);
    // The source isn't marked dirty, so the result is right only if the mesh data given for the
    // first method still serves the new program and vertex array.
    const std::vector<float> gpu = SkinOnGpu(mesh, bones, false);
    // Twelve bones round up to 16, which need 10 + 16 × 3 = 58 vectors where 148 components give
    // 37. Eight bones needed only 34, so the uniform array did for the first pass.
    EXPECT_EQ(info.GetMethod()->GetKind(), kTFMethodUniformBuffer);
    EXPECT_NE(info.GetProgram(), firstProgram);
    EXPECT_NE(info.GetVertexArray(), 0u);
    ExpectMatchesCpu(gpu, SkinOnCpu(mesh, 4, bones), "after the switch");

    // 25 bones round up to 32.
    SkinOnGpu(mesh, MakeBones(engine, 25), false);
    EXPECT_EQ(info.GetBoneCount(), 32);
}

TEST_F(GpuSkinningTest, ForgottenProgramsAreMadeAgainWithoutDeletingTheirNames)
{
    std::mt19937 engine(5);
    TransformFeedbackSkinningInfo& info = MakeInfo(2);
    const SkinnedMesh mesh = MakeMesh(engine, 2);
    SkinOnGpu(mesh, MakeBones(engine, kBoneCount), true);
    const unsigned program = info.GetProgram();
    ASSERT_NE(program, 0u);

    // After a lost context the old name may belong to something new: it is dropped, not deleted.
    ForgetTransformFeedbackPrograms();
    EXPECT_EQ(GetTransformFeedbackProgramCount(), 0u);
    // The program still exists in GL, which shows that forgetting cleared only the bookkeeping.
    EXPECT_EQ(glIsProgram(program), GL_TRUE);

    const std::vector<Matrix4x4f> bones = MakeBones(engine, kBoneCount);
    ExpectMatchesCpu(SkinOnGpu(mesh, bones, false), SkinOnCpu(mesh, 2, bones), "after forgetting");
    // The old program is still alive, so GL can't hand out its name again and a different name
    // proves a new program was made.
    EXPECT_NE(info.GetProgram(), program);
    EXPECT_EQ(GetTransformFeedbackProgramCount(), 1u);
    // Nothing else tracks the old program after the forgetting, so the test deletes it, and only
    // after the comparison above that relies on its name being taken.
    g_GL.DeleteProgram(program);
}

TEST_F(GpuSkinningTest, JobsWaitForTheFlushAndLeaveWithTheirInfo)
{
    std::mt19937 engine(5);
    TransformFeedbackSkinningInfo& info = MakeInfo(2);
    const SkinnedMesh mesh = MakeMesh(engine, 2);
    const std::vector<Matrix4x4f> bones = MakeBones(engine, kBoneCount);
    Device().UpdateSkinSourceData(m_Info, mesh.vertices.data(), mesh.influences.data(), true);
    Device().UpdateSkinBonePoses(m_Info, kBoneCount, bones[0].GetPtr());
    // Passing false queues the job instead of running it at once. The second call returns 1 again
    // rather than 2, so queuing the same info twice adds nothing.
    EXPECT_EQ(info.SkinOnGPU(false), 1);
    EXPECT_EQ(info.SkinOnGPU(false), 1) << "the same info is queued once";
    // Exact comparison is right here: the zeros written by MakeInfo must be untouched, not merely
    // close.
    EXPECT_EQ(ReadDestination(), std::vector<float>(kVertexCount * 10, 0.0f)) << "nothing runs before the flush";

    // An info destroyed with a queued job takes the job with it.
    Device().DeleteGPUSkinningInfo(m_Info);
    m_Info = nullptr;
    EXPECT_EQ(GetQueuedTransformFeedbackJobCount(), 0);
    // Running the emptied queue must do nothing; a job left behind would refer to the info just
    // deleted.
    RunQueuedTransformFeedback();
}

TEST_F(GpuSkinningTest, OfferedOnlyWhenTheDeviceCanSkinOnTheGpu)
{
    // SetUp has already required this capability, so it is turned off only now. No info is
    // created, so TearDown finds both pointers null.
    gGraphicsCaps.transformFeedbackSkinning = false;
    EXPECT_EQ(Device().CreateGPUSkinningInfo(), nullptr);
}

TEST_F(GLES20DeviceTest, OffersNoGpuSkinning)
{
    EXPECT_EQ(Device().CreateGPUSkinningInfo(), nullptr);
    // Without skinning support the calls must accept a null info and simply return; reaching the
    // end of the test is the check.
    Device().SkinOnGPU(nullptr, true);
    Device().UpdateSkinBonePoses(nullptr, 0, nullptr);
}
