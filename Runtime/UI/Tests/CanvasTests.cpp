// Canvas batching over hand-made records (depths, merging, tint and alpha, the 16-bit split) and
// canvases with UI renderers in a hierarchy (records, alpha, fitting, world submission).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ScreenManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransform.h"
#include "Runtime/UI/UIRegistration.h"

namespace
{
using namespace UI;

// A quad of side 10 at (x, y).
std::vector<CanvasVertex> Quad(float x, float y, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
{
    // The corners run from the minimum corner up, across and down, so vertices 1 and 2 hold the
    // larger y and vertices 2 and 3 the larger x. Tests that stretch a quad rely on this order.
    // The UVs are the corner offsets, 0 to 10.
    std::vector<CanvasVertex> q(4);
    const Vector2f corners[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (int i = 0; i < 4; ++i)
        q[i] = CanvasVertex{Vector3f(x + corners[i].x, y + corners[i].y, 0.0f), color, corners[i]};
    return q;
}

// The record points into the caller's vector, which must outlive it and keep its storage. The
// matrix stays the identity, so the canvas rectangle equals the local box of the vertices.
CanvasDrawRecord Record(const std::vector<CanvasVertex>& vertices, int material, int texture = 0)
{
    CanvasDrawRecord r;
    r.material = material;
    r.texture = texture;
    r.vertices = vertices.data();
    r.vertexCount = static_cast<int>(vertices.size());
    ComputeRecordBounds(r);
    return r;
}

// Sums over the sub-meshes of all meshes, so the total does not depend on how the batches were
// split. Each whole quad adds six.
size_t IndexCount(const CanvasBatches& b)
{
    size_t n = 0;
    for (const CanvasMeshData& m : b.meshes)
        for (const std::vector<uint16_t>& s : m.subMeshes)
            n += s.size();
    return n;
}

TEST(CanvasBatchingTest, DepthSortAndMerging)
{
    // a covers 0 to 10 on both axes and b covers 5 to 15, so these two overlap; c and d lie far to
    // the right of both and of each other.
    const auto a = Quad(0, 0), b = Quad(5, 5), c = Quad(100, 0), d = Quad(200, 0);
    // Three apart with one material: depth 0 each, one batch of 12 vertices and 18 indices.
    {
        const CanvasDrawRecord records[] = {Record(a, 7), Record(c, 7), Record(d, 7)};
        CanvasBatches out;
        BuildCanvasBatches(records, 3, 1.0f, false, false, out);
        EXPECT_EQ(out.depths, (std::vector<int>{0, 0, 0}));
        ASSERT_EQ(out.batches.size(), 1u);
        EXPECT_EQ(out.batches[0].vertexCount, 12);
        EXPECT_EQ(IndexCount(out), 18u);
        // Each quad is the two triangles 0, 1, 2 and 2, 3, 0, moved up by four for every quad
        // before it in the mesh.
        EXPECT_EQ(out.meshes[0].subMeshes[0], (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));
    }
    // A, then B over A (material X), C apart (material Y): depths 0, 1, 0. X below Y: A, C, B in
    // three batches; X above Y: C, A, B, and A and B merge.
    struct Case
    {
        int x, y;
        size_t batches;
        int firstMaterial;
    };
    // Merging looks at neighbours in the sorted order and not at their depth. With X = 5 and Y =
    // 2, C sorts first within depth 0, so A at depth 0 and B at depth 1 become neighbours and
    // share a batch. With X = 1, C stands between them.
    for (const Case& k : {Case{1, 2, 3, 1}, Case{5, 2, 2, 2}})
    {
        const CanvasDrawRecord records[] = {Record(a, k.x), Record(b, k.x), Record(c, k.y)};
        CanvasBatches out;
        BuildCanvasBatches(records, 3, 1.0f, false, false, out);
        EXPECT_EQ(out.depths, (std::vector<int>{0, 1, 0}));
        EXPECT_EQ(out.batches.size(), k.batches) << k.x;
        EXPECT_EQ(out.batches[0].material, k.firstMaterial) << k.x;
    }
    // One material, two textures: two batches.
    const CanvasDrawRecord records[] = {Record(a, 1, 10), Record(c, 1, 11)};
    CanvasBatches out;
    BuildCanvasBatches(records, 2, 1.0f, false, false, out);
    // Both records have depth 0 and material 1, so the texture decides the order, 10 before 11,
    // and also prevents the merge.
    ASSERT_EQ(out.batches.size(), 2u);
    EXPECT_EQ(out.batches[1].texture, 11);
}

TEST(CanvasBatchingTest, TintAlphaAndTheSixteenBitLimit)
{
    // 0.5 x 255 + 0.5 is 128, plus 1 gives 129. For 1.0 the sum 255.5 is cut to 255, which gives
    // 256, so a shift right by 8 after the multiplication leaves a full alpha unchanged.
    EXPECT_EQ(CanvasAlphaMultiplier(0.5f), 129);
    EXPECT_EQ(CanvasAlphaMultiplier(1.0f), 256);
    const auto q = Quad(0, 0, ColorRGBA32(255, 128, 0, 255));
    CanvasDrawRecord r = Record(q, 1);
    r.color = ColorRGBA32(255, 255, 255, 255);
    CanvasBatches out;
    BuildCanvasBatches(&r, 1, 0.5f, false, false, out);
    const ColorRGBA32 c = out.meshes[0].colors[0];
    // (255 x 129) >> 8 is 128. Red and green keep their values, which shows that the canvas alpha
    // scales the alpha channel and is not multiplied into the colour.
    EXPECT_EQ(c.a, 128);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);

    // 70,000 vertices (17,500 quads) of one record go into two meshes; a stray vertex count (6)
    // indexes only its one whole quad; no index leaves its mesh.
    std::vector<CanvasVertex> many(70000);
    // Every group of four vertices shares one y, so the quads have no area; the checks below are
    // about counts and index ranges, not shape.
    for (size_t i = 0; i < many.size(); ++i)
        many[i].position = Vector3f(static_cast<float>(i % 4), static_cast<float>(i / 4), 0.0f);
    std::vector<CanvasVertex> six(6);
    const CanvasDrawRecord records[] = {Record(many, 1), Record(six, 2)};
    // The result of the earlier build is still in out, so the mesh count below also requires a
    // build to replace what it finds there. Both flags are on to fill the normals and the second
    // UV set.
    BuildCanvasBatches(records, 2, 1.0f, true, true, out);
    // The first mesh takes 65,532 vertices, or 16,383 quads. The remaining 4,468 vertices, or
    // 1,117 quads, go into the second, which has room for the small record too.
    ASSERT_EQ(out.meshes.size(), 2u);
    size_t indices = 0;
    for (const CanvasMeshData& m : out.meshes)
    {
        // The optional arrays must match the positions in length, because one index addresses all
        // of them.
        EXPECT_LE(m.positions.size(), static_cast<size_t>(kCanvasMeshVertexLimit));
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.uv1.size(), m.positions.size());
        for (const std::vector<uint16_t>& s : m.subMeshes)
            for (uint16_t i : s)
                EXPECT_LT(i, m.positions.size());
        for (const std::vector<uint16_t>& s : m.subMeshes)
            indices += s.size();
    }
    EXPECT_EQ(indices, (17500u + 1u) * 6u);
}

TEST(CanvasBatchingTest, ManyRecordsGetTheDepthsOfTestingEveryEarlierOne)
{
    // 400 records: small quads scattered so that many overlap, a few across the whole canvas, one
    // with a NaN corner and one without vertices (an inverted box); the depths are those of the
    // plain test of every earlier record.
    std::vector<std::vector<CanvasVertex>> quads;
    // A fixed seed and unsigned arithmetic, which wraps by definition, repeat the same number
    // sequence on every run. The shift keeps the upper 24 bits, which a float holds exactly, and
    // dividing by 2^24 scales them to the range from 0 up to 1.
    uint32_t state = 99;
    auto next = [&state](float range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * range;
    };
    for (int i = 0; i < 400; ++i)
    {
        std::vector<CanvasVertex> q = Quad(next(300.0f), next(200.0f));
        // True for records 5, 102, 199, 296 and 393. Moving the right corners by 280 and the upper
        // ones by 190 makes each of them 290 by 200.
        if (i % 97 == 5)
        {
            // Across the whole canvas: more cells than a record is binned in.
            for (int k : {2, 3})
                q[static_cast<size_t>(k)].position.x += 280.0f;
            for (int k : {1, 2})
                q[static_cast<size_t>(k)].position.y += 190.0f;
        }
        // Neither this index nor 321 is one of the stretched records, so each special case is
        // tested by itself.
        if (i == 123)
            q[1].position.y = std::numeric_limits<float>::quiet_NaN();
        if (i == 321)
            q.clear();
        quads.push_back(q);
    }
    // Records are made after the last quad is stored, since they point into these vectors. The
    // materials cycle through 1, 2 and 3, so the sort has work to do while the depths stay in list
    // order.
    std::vector<CanvasDrawRecord> records;
    for (const std::vector<CanvasVertex>& q : quads)
        records.push_back(Record(q, 1 + static_cast<int>(records.size() % 3)));
    CanvasBatches out;
    BuildCanvasBatches(records.data(), static_cast<int>(records.size()), 1.0f, false, false, out);
    // Two rectangles overlap unless one lies strictly beyond the other, so touching edges count: 0
    // to 10 and 10 to 20 overlap. A comparison with NaN is false, so a NaN bound cannot separate
    // two rectangles.
    auto overlap = [](const Rectf& a, const Rectf& b) {
        return !(a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y);
    };
    // The plain definition of depth, tested over every earlier pair. expected[j] is final when it
    // is read because j is below i. It uses the records' own rectangles, so no positions or depths
    // have to be written out by hand.
    std::vector<int> expected(records.size(), 0);
    int deepest = 0;
    for (size_t i = 0; i < records.size(); ++i)
    {
        for (size_t j = 0; j < i; ++j)
            if (overlap(records[i].canvasRect, records[j].canvasRect))
                expected[i] = std::max(expected[i], expected[j] + 1);
        deepest = std::max(deepest, expected[i]);
    }
    ASSERT_EQ(out.depths.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(out.depths[i], expected[i]) << "record " << i;
    // Keeps the comparison meaningful: with few overlaps nearly all depths would be 0 and a wrong
    // search could still pass.
    EXPECT_GT(deepest, 3) << "the fixture overlaps";
}

// Runs canvases in a real object hierarchy. Classes are registered once per process, while message
// handlers, UI services and the renderer scene are made anew for each test. Tests build their
// scene with MakeCanvas and AddElement. m_Made holds the root objects, and whatever is parented
// below them is destroyed along with them.
class CanvasTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Class registration is global to the process, and the test framework may run this
        // function again when tests are repeated, so the flag lets it through once.
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Transform::RegisterClassID();
        Behaviour::RegisterClassID();
        Mesh::RegisterClassID();
        Shader::RegisterClassID();
        Material::RegisterClassID();
        RegisterUIModule();
        // Comes after all the registrations above, since it works on the classes registered so
        // far.
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
        ClearComponentRequirementTables();
    }
    void SetUp() override
    {
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Behaviour::InitializeClass();
        UIRenderer::InitializeClass();
        Canvas::InitializeClass();
        RegisterUIServices();
        InitializeMessageHandlers();
        CreateRendererScene();
    }
    void TearDown() override
    {
        // The objects go first, while the scene, the UI services and the class state they were
        // made with still exist.
        for (GameObject* g : m_Made)
            DestroyGameObjectHierarchy(*g);
        DestroyRendererScene();
        UnregisterUIServices();
        Canvas::CleanupClass();
        Behaviour::CleanupClass();
        GameObject::CleanupClass();
    }
    Canvas& MakeCanvas(int mode)
    {
        // The rect transform is there before the Canvas component is added. The object is listed
        // in m_Made at once, so TearDown removes it even if the test stops early.
        GameObject* g = CreateGameObjectWithComponents("Canvas", {"Transform", "RectTransform"});
        m_Made.push_back(g);
        auto* canvas = static_cast<Canvas*>(AddComponentByName(*g, "Canvas"));
        canvas->SetRenderMode(mode);
        return *canvas;
    }
    // Adds a 10 by 10 quad at (x, 0) as a direct child of the canvas, so elements less than 10
    // apart overlap. The material is a bare id and need not belong to an existing Material. A test
    // that re-parents the element afterwards marks the canvas dirty again.
    UIRenderer& AddElement(Canvas& canvas, float x, int material)
    {
        GameObject* g = CreateGameObjectWithComponents("Element", {"Transform", "UIRenderer"});
        g->GetTransformPtr()->SetParent(canvas.GetGameObjectPtr()->GetTransformPtr());
        auto& r = *static_cast<UIRenderer*>(g->GetComponentDerivedFrom(kUIRendererClassID));
        const auto q = Quad(x, 0);
        r.SetVertices(q.data(), 4);
        r.SetMaterial(material, 0);
        canvas.SetDirty(true, true);
        return r;
    }
    std::vector<GameObject*> m_Made;
};

TEST_F(CanvasTest, AMaskDrawsItsDescendantsBetweenItsTwoStencilCopies)
{
    Canvas& canvas = MakeCanvas(Canvas::kWorldSpace);
    // The source material's stored stencil values, which its copies take over and change.
    const char* const stencilOp = "_StencilOp";
    const char* const colorMask = "_ColorMask";
    // A real Material is needed here because the mask's stencil copies are made from it; the other
    // elements get by with plain ids.
    auto* material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    material->GetSavedProperties().m_Floats[FastPropertyName("_StencilOp")] = 0.0f;
    material->GetSavedProperties().m_Floats[FastPropertyName("_ColorMask")] = 15.0f;
    auto stored = [](Material& m, const char* name) { return m.GetSavedProperties().m_Floats[FastPropertyName(name)]; };
    UIRenderer& mask = AddElement(canvas, 0, material->GetInstanceID());
    mask.SetIsMask(true);
    // A child inside the mask, a grandchild inside it too, then a sibling of the mask outside it.
    UIRenderer& inside = AddElement(canvas, 2, 202);
    // AddElement puts each element directly under the canvas, so the nesting is made afterwards:
    // mask, then inside, then deeper.
    inside.GetGameObjectPtr()->GetTransformPtr()->SetParent(mask.GetGameObjectPtr()->GetTransformPtr());
    UIRenderer& deeper = AddElement(canvas, 3, 203);
    deeper.GetGameObjectPtr()->GetTransformPtr()->SetParent(inside.GetGameObjectPtr()->GetTransformPtr());
    AddElement(canvas, 40, 204);
    canvas.SetDirty(true, true);
    ASSERT_TRUE(canvas.Prepare());

    // Zero would mean that no copy was made, so the test stops there before it looks the ids up.
    const int push = mask.GetStencilPushMaterial(), pop = mask.GetStencilPopMaterial();
    ASSERT_NE(push, 0);
    ASSERT_NE(pop, 0);
    EXPECT_NE(push, pop);
    auto* pushMaterial = static_cast<Material*>(Object::IDToPointer(push));
    auto* popMaterial = static_cast<Material*>(Object::IDToPointer(pop));
    // The opening copy gets its own stencil operation and keeps the source's colour mask of 15.
    // The closing copy changes both values.
    EXPECT_EQ(stored(*pushMaterial, stencilOp), 3.0f);
    EXPECT_EQ(stored(*pushMaterial, colorMask), 15.0f);
    EXPECT_EQ(stored(*popMaterial, stencilOp), 4.0f);
    EXPECT_EQ(stored(*popMaterial, colorMask), 0.0f);
    EXPECT_EQ(stored(*material, stencilOp), 0.0f) << "the source stays as it was";
    const std::vector<CanvasDrawRecord>& records = canvas.GetRecordList().records;
    // Four renderers give five records, as the mask owns two. Its closing record must follow the
    // deepest descendant, 203, and precede the sibling, 204.
    ASSERT_EQ(records.size(), 5u);
    const int modes[] = {1, 0, 0, 2, 0};
    const int materials[] = {push, 202, 203, pop, 204};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(records[i].mode, modes[i]) << i;
        EXPECT_EQ(records[i].material, materials[i]) << i;
    }
    // A new material gives new copies and frees the old ones; destroying the mask frees its own.
    auto* other = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mask.SetMaterial(other->GetInstanceID(), 0);
    // The copies are replaced within SetMaterial itself: there is no Prepare between the call and
    // these checks.
    EXPECT_EQ(Object::IDToPointer(push), nullptr);
    EXPECT_EQ(Object::IDToPointer(pop), nullptr);
    const int newPush = mask.GetStencilPushMaterial();
    EXPECT_NE(Object::IDToPointer(newPush), nullptr);
    // Takes the two descendants with it, so mask, inside and deeper must not be used after this
    // line.
    DestroyGameObjectHierarchy(*mask.GetGameObjectPtr());
    EXPECT_EQ(Object::IDToPointer(newPush), nullptr);
    // The mask frees its copies but not the sources, which belong to the test.
    Object::DestroySingleObject(material);
    Object::DestroySingleObject(other);
}

TEST_F(CanvasTest, NestedCanvasesMultiplyTheirAlphaAndDrawInTheirPlaceholder)
{
    Canvas& root = MakeCanvas(Canvas::kWorldSpace);
    AddElement(root, 0, 101);
    // Built by hand instead of with MakeCanvas, which would list it in m_Made. It is destroyed
    // with the root, and a second entry would destroy it twice.
    GameObject* childObject = CreateGameObjectWithComponents("Child Canvas", {"Transform", "RectTransform"});
    childObject->GetTransformPtr()->SetParent(root.GetGameObjectPtr()->GetTransformPtr());
    auto& child = *static_cast<Canvas*>(AddComponentByName(*childObject, "Canvas"));
    AddElement(child, 20, 102);
    root.SetAlpha(0.5f);
    child.SetAlpha(0.5f);
    root.SetDirty(true, true);
    child.SetDirty(true, true);
    EXPECT_EQ(child.GetParentCanvas(), &root);
    EXPECT_FLOAT_EQ(child.GetEffectiveAlpha(), 0.25f);
    ASSERT_TRUE(root.Prepare());
    ASSERT_TRUE(child.Prepare());
    // The root's own element and a placeholder where the child canvas draws.
    ASSERT_EQ(root.GetBatchCount(), 2);
    int placeholders = 0;
    for (const CanvasBatch& b : root.GetBatches().batches)
        placeholders += b.placeholder ? 1 : 0;
    EXPECT_EQ(placeholders, 1);
    // Tints: the root's vertices at alpha 0.5 (multiplier 129), the child's at 0.25 (65).
    const ColorRGBA32 rootColour = root.GetBatches().meshes[0].colors[0];
    const ColorRGBA32 childColour = child.GetBatches().meshes[0].colors[0];
    // Worked out, 255 x 129 >> 8 is 128 for the root and 255 x 65 >> 8 is 64 for the child. The
    // child's 65 comes from 0.25 x 255 + 0.5, cut to 64, plus 1.
    EXPECT_EQ(rootColour.a, (255 * 129) >> 8);
    EXPECT_EQ(childColour.a, (255 * 65) >> 8);
    // Alpha 0 anywhere above leaves the child undrawn.
    root.SetAlpha(0.0f);
    // The child's own alpha is still 0.5, but the product with the root's 0 is 0.
    EXPECT_FALSE(child.Prepare());
}

TEST_F(CanvasTest, AWorldCanvasSubmitsOneSortedRendererPerBatch)
{
    Canvas& canvas = MakeCanvas(Canvas::kWorldSpace);
    // Three overlapping elements of three materials: three batches.
    AddElement(canvas, 0, 101);
    AddElement(canvas, 2, 102);
    AddElement(canvas, 4, 103);
    // No Prepare is called here: submitting has to build the batches of a changed canvas itself.
    Canvas::SubmitWorldCanvases();
    ASSERT_EQ(canvas.GetBatchCount(), 3);
    ASSERT_NE(canvas.GetBatchedMesh(0), nullptr);
    EXPECT_EQ(canvas.GetBatchedMesh(0)->GetName(), std::string("BatchedMesh"));
    IntermediateRenderers& list = GetRendererScene()->GetIntermediateRenderers();
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetSceneNodes()[i].renderer->GetSortingKey(), 65536u * i);
    // An unchanged canvas is not rebuilt the next frame.
    const int rebuilds = Canvas::GetStatistics().rebuilds;
    // Nothing was marked dirty since the first submission, so the rebuild count must stay the
    // same.
    Canvas::SubmitWorldCanvases();
    EXPECT_EQ(Canvas::GetStatistics().rebuilds, rebuilds);
}

TEST_F(CanvasTest, BadSettingsAreClampedAndOtherModesAreNotDrawn)
{
    Canvas& canvas = MakeCanvas(Canvas::kWorldSpace);
    AddElement(canvas, 0, 101);
    // Alpha is limited to 1 at the top, and a scale factor of 0 is raised to 0.001, so it never
    // becomes zero.
    canvas.SetAlpha(2.0f);
    EXPECT_EQ(canvas.GetAlpha(), 1.0f);
    canvas.SetScaleFactor(0.0f);
    EXPECT_EQ(canvas.GetScaleFactor(), 0.001f);
    canvas.SetAlpha(0.0f);
    EXPECT_FALSE(canvas.Prepare());
    // Alpha goes back to 1 first, so that the empty renderer list below is due to the mode and not
    // to an invisible canvas.
    canvas.SetAlpha(1.0f);
    canvas.SetRenderMode(7);
    Canvas::SubmitWorldCanvases();
    Canvas::DrawOverlayCanvases();
    EXPECT_EQ(GetRendererScene()->GetIntermediateRenderers().size(), 0u);
}
} // namespace
