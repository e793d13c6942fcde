// The batch renderer: which draws are queued, when the queue is flushed, and how a flushed group
// reaches its kind's multi-draw or is drawn one by one.
#include "Runtime/Rendering/BatchRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Rendering/BaseRenderer.h"

namespace
{
// Every draw: which renderer, which subset, with which bindings and the device's world x offset.
struct Drawn
{
    std::string renderer;
    int subset;
    const VertexChannelBindings* channels;
    float worldX;
};
std::vector<Drawn> s_Drawn;
std::vector<std::vector<std::string>> s_MultiDraws;

class NamedRenderer : public BaseRenderer
{
public:
    NamedRenderer(const char* name, RendererKind kind) : BaseRenderer(kind), m_Name(name) {}
    void Render(int subsetIndex, const VertexChannelBindings& channels) override
    {
        s_Drawn.push_back({m_Name, subsetIndex, &channels, GetGfxDevice().GetWorldMatrix()[12]});
    }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }

    std::string m_Name;
};

void RecordMultiDraw(const BatchItem* items, int count, const VertexChannelBindings&)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(static_cast<NamedRenderer*>(items[i].renderer)->m_Name);
    s_MultiDraws.push_back(names);
}

Matrix4x4f At(float x)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m.m_Data[12] = x;
    return m;
}

class BatchRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        m_PreviousMesh = GetBatchMultiDraw(kRendererMesh);
        SetBatchMultiDraw(kRendererMesh, &RecordMultiDraw);
        m_Positions.Bind(kShaderChannelVertex, kVertexInputVertex);
        m_OtherPositions.Bind(kShaderChannelVertex, kVertexInputVertex);
        m_OtherPositions.Bind(kShaderChannelNormal, kVertexInputNormal);
        m_NormalsOnly.Bind(kShaderChannelNormal, kVertexInputNormal);
        s_Drawn.clear();
        s_MultiDraws.clear();
    }
    void TearDown() override
    {
        SetBatchMultiDraw(kRendererMesh, m_PreviousMesh);
        SetGfxDevice(m_Previous);
    }

    GfxNullDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    BatchMultiDrawFunction m_PreviousMesh = nullptr;
    VertexChannelBindings m_Positions, m_OtherPositions, m_NormalsOnly;
};

TEST_F(BatchRendererTest, DrawsWithOtherBindingsOrKindFlushTheQueueAndASingleItemIsDrawnWithItsOwnMatrix)
{
    NamedRenderer a("a", kRendererMesh), b("b", kRendererMesh), c("c", kRendererMesh), sprite("sprite", kRendererSprite);
    BatchRenderer batch;
    batch.Add(&a, 2, &m_Positions, At(1), 0);
    EXPECT_EQ(batch.GetPendingCount(), 1);
    EXPECT_TRUE(s_Drawn.empty());

    // Other bindings: the first is flushed, alone, with its own matrix and bindings.
    batch.Add(&b, 0, &m_OtherPositions, At(2), 0);
    ASSERT_EQ(s_Drawn.size(), 1u);
    EXPECT_EQ(s_Drawn[0].renderer, "a");
    EXPECT_EQ(s_Drawn[0].subset, 2);
    EXPECT_EQ(s_Drawn[0].channels, &m_Positions);
    EXPECT_EQ(s_Drawn[0].worldX, 1.0f);
    EXPECT_EQ(batch.GetPendingCount(), 1);

    // Same bindings and kind: queued together and handed to the kind's multi-draw as one group.
    batch.Add(&c, 0, &m_OtherPositions, At(3), 0);
    EXPECT_EQ(batch.GetPendingCount(), 2);
    // Another kind flushes too; sprites have no multi-draw registered here, so theirs go one by one.
    batch.Add(&sprite, 0, &m_OtherPositions, At(4), 0);
    EXPECT_EQ(s_MultiDraws, (std::vector<std::vector<std::string>> {{"b", "c"}}));
    batch.Add(&sprite, 1, &m_OtherPositions, At(5), 0);
    batch.Flush();
    ASSERT_EQ(s_Drawn.size(), 3u);
    EXPECT_EQ(s_Drawn[1].worldX, 4.0f);
    EXPECT_EQ(s_Drawn[2].worldX, 5.0f);
    EXPECT_EQ(s_Drawn[2].subset, 1);
    EXPECT_EQ(batch.GetPendingCount(), 0);

    // A flushed renderer starts a new group afterwards.
    s_Drawn.clear();
    batch.Add(&a, 0, &m_Positions, At(6), 0);
    batch.Flush();
    ASSERT_EQ(s_Drawn.size(), 1u);
    EXPECT_EQ(s_Drawn[0].worldX, 6.0f);
}

// Batch renderers reuse the queues of ended ones: a queue dropped unflushed never reaches the next
// renderer, and renderers alive at once (a shadow map's inside a loop's) keep queues of their own.
TEST_F(BatchRendererTest, ARendererStartsWithAnEmptyQueueOfItsOwn)
{
    NamedRenderer a("a", kRendererMesh), b("b", kRendererMesh);
    {
        BatchRenderer dropped;
        dropped.Add(&a, 0, &m_Positions, At(1), 0);
        dropped.Add(&b, 0, &m_Positions, At(2), 0);
        ASSERT_EQ(dropped.GetPendingCount(), 2);
    }
    EXPECT_TRUE(s_Drawn.empty() && s_MultiDraws.empty()) << "an ended renderer draws nothing";

    BatchRenderer outer;
    EXPECT_EQ(outer.GetPendingCount(), 0);
    outer.Add(&a, 0, &m_Positions, At(3), 0);
    {
        BatchRenderer inner;
        EXPECT_EQ(inner.GetPendingCount(), 0);
        inner.Add(&b, 0, &m_Positions, At(4), 0);
        inner.Add(&b, 1, &m_Positions, At(5), 0);
        inner.Flush();
    }
    EXPECT_EQ(s_MultiDraws, (std::vector<std::vector<std::string>> {{"b", "b"}}));
    EXPECT_EQ(outer.GetPendingCount(), 1) << "the inner renderer left the outer queue alone";
    outer.Flush();
    ASSERT_EQ(s_Drawn.size(), 1u);
    EXPECT_EQ(s_Drawn[0].renderer, "a");
    EXPECT_EQ(s_Drawn[0].worldX, 3.0f);
}

TEST_F(BatchRendererTest, DrawsThatCannotBatchAreDrawnAtOnce)
{
    // Particle system renderers queue like meshes; their multi-draw draws mesh-mode ones alone
    // (Runtime/Particles/Tests).
    NamedRenderer mesh("mesh", kRendererMesh), intermediate("intermediate", kRendererIntermediate);
    const struct
    {
        const char* what;
        NamedRenderer* renderer;
        const VertexChannelBindings* channels;
        bool disableOnDevice;
    } cases[] = {
        {"no position input", &mesh, &m_NormalsOnly, false},
        {"device refuses dynamic batching", &mesh, &m_Positions, true},
        {"one-frame renderers", &intermediate, &m_Positions, false},
    };
    for (const auto& c : cases)
    {
        s_Drawn.clear();
        m_Device.SetDynamicBatchingDisabled(c.disableOnDevice);
        BatchRenderer batch;
        batch.Add(c.renderer, 3, c.channels, At(7), 0);
        EXPECT_EQ(batch.GetPendingCount(), 0) << c.what;
        ASSERT_EQ(s_Drawn.size(), 1u) << c.what;
        EXPECT_EQ(s_Drawn[0].worldX, 7.0f) << c.what;
        EXPECT_EQ(s_Drawn[0].subset, 3) << c.what;
        batch.Flush();
        EXPECT_EQ(s_Drawn.size(), 1u) << c.what;
    }
    m_Device.SetDynamicBatchingDisabled(false);

    // A pass that binds no channels draws nothing.
    s_Drawn.clear();
    BatchRenderer batch;
    batch.Add(&mesh, 0, nullptr, At(1), 0);
    batch.Flush();
    EXPECT_TRUE(s_Drawn.empty());
}
} // namespace
