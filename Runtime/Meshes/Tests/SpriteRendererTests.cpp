// The sprite renderer: a new renderer's state, the tint packed in gamma and linear space, the
// texture properties and bounds that follow its sprite, one sprite streamed through the dynamic
// buffer, runs of sprites split into batches by index and vertex totals (through the real device
// batching), the stored form and the animation binding of "m_Sprite"; and one-frame sprite draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/TestSupport/BatchingTestDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/SpriteIntermediateRenderer.h"
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
// A pure translation along x: element 12 of the column-major array is the x of the fourth column.
Matrix4x4f At(float x)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m.m_Data[12] = x;
    return m;
}

// A global because the colour space source is a plain function pointer and can't carry fixture
// state. Here 0 means gamma and 1 linear; SetUp puts it back to 0 so that a test that switches it
// doesn't affect the next.
int32_t s_ColorSpace = 0;
bool TestColorSpace(int32_t& out)
{
    out = s_ColorSpace;
    return true;
}
bool TestSRGB() { return true; }

// Brings up the class registrations, a memory-backed device and a controllable colour space for
// each test, and takes them down again. Whatever a test makes through MakeSprite or AddRenderer is
// recorded in the two lists; an object made by hand must be added to m_Assets, or the object count
// in TearDown no longer matches.
class SpriteRendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        // Taken before the test makes anything, so that TearDown can compare like with like.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Renderer::InitializeClass();
        RegisterMeshServices();
        SpriteRenderer::InitializeClass();
        InitializeMessageHandlers();
        // There may be no device at all, hence the null. The pointer is put back in TearDown
        // because m_Device dies with the fixture and the global must not outlive it.
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        ColorSpaceSources sources;
        sources.getPlayerSettingsColorSpace = &TestColorSpace;
        sources.deviceHasSRGBReadWrite = &TestSRGB;
        SetColorSpaceSources(&sources);
        s_ColorSpace = 0;
    }

    void TearDown() override
    {
        SetColorSpaceSources(nullptr);
        SetGfxDevice(m_Previous);
        // Game objects go first, and their renderers with them, while the sprites and textures
        // they refer to still exist. Both lists are emptied before the classes are cleaned up,
        // which happens in the reverse order of SetUp.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Assets)
            Object::DestroySingleObject(object);
        SpriteRenderer::CleanupClass();
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A sprite of vertexCount vertices along x whose indices repeat the triangle (0, 1, last).
    Sprite& MakeSprite(uint32_t vertexCount, uint32_t indexCount)
    {
        // Recorded in m_Assets straight away, so the fixture owns the sprite and callers only
        // borrow the reference.
        auto* sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(sprite);
        SpriteRenderData& rd = sprite->GetRenderData();
        // Vertex v lies at (v, v % 2, 0), so a test can tell from a streamed x which vertex it is
        // looking at. The texture coordinate is the same for all.
        for (uint32_t v = 0; v < vertexCount; ++v)
            rd.vertices.push_back({{float(v), float(v % 2), 0.0f}, 0.25f, 0.75f});
        // With 4 vertices and 6 indices this gives 0, 1, 3, 0, 1, 3. Using the last vertex makes
        // the largest index grow with the vertex count. The count must not be 0, as the
        // subtraction would wrap around.
        for (uint32_t i = 0; i < indexCount; ++i)
            rd.indices.push_back(static_cast<uint16_t>(i % 3 == 2 ? vertexCount - 1 : i % 3));
        // The size of the bounds comes from this rectangle, not from the vertices: 200 by 100
        // gives the half extents 1 and 0.5 that the bounds test expects, whatever the vertex
        // count.
        sprite->SetRect({0, 0, 200, 100});
        return *sprite;
    }

    // The fixture keeps the game object, which owns the renderer. A null sprite is allowed and
    // gives a renderer with an empty reference.
    SpriteRenderer& AddRenderer(Sprite* sprite)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Sprite", {"Transform", "SpriteRenderer"});
        m_GameObjects.push_back(gameObject);
        auto* renderer = static_cast<SpriteRenderer*>(gameObject->GetComponentExactClassID(SpriteRenderer::kClassID));
        renderer->SetSprite(PPtr<Sprite>(sprite));
        return *renderer;
    }

    // The channels decide the vertex layout: 24 bytes for position, colour and texture coordinate,
    // and 12 more with the normal.
    static VertexChannelBindings Bindings(bool withNormal)
    {
        VertexChannelBindings bindings;
        bindings.Bind(kShaderChannelVertex, kVertexInputVertex);
        bindings.Bind(kShaderChannelColor, kVertexInputColor);
        bindings.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
        if (withNormal)
            bindings.Bind(kShaderChannelNormal, kVertexInputNormal);
        return bindings;
    }

    // One entry for each chunk the device drew, in order, so the length is the number of draws and
    // each value the size of a batch.
    std::vector<uint32_t> DrawnIndexCounts() const
    {
        std::vector<uint32_t> counts;
        for (const auto& drawn : m_Device.dynamicVBO.drawn)
            counts.push_back(drawn.indexCount);
        return counts;
    }

    size_t m_ObjectCountAtStart = 0;
    // A new fixture is built for each test, so the record of draws starts empty.
    BatchingTestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(SpriteRendererTest, ANewRendererCastsNoShadowsAndKeepsOneSlotForTheDefaultMaterial)
{
    SpriteRenderer& renderer = AddRenderer(nullptr);
    EXPECT_FALSE(renderer.GetCastShadows());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetColor(), (ColorRGBAf{1, 1, 1, 1}));
    EXPECT_EQ(renderer.GetRendererKind(), kRendererSprite);
    renderer.ResetFittedToObject();
    // Without the built-in resource the slot stays empty.
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterial(0), SpriteRenderer::GetDefaultMaterial());
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), 0);
}

TEST_F(SpriteRendererTest, TheTintIsPackedInTheActiveColorSpace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        ColorRGBAf color;
        bool linear;
        uint32_t packed;
    };
    // Red is the lowest byte and alpha the highest. In gamma space 0.5 * 255 = 127.5 rounds to
    // 0x80; in linear space 0.5 first becomes about 0.214, which gives 55 or 0x37, while alpha is
    // never converted. Out-of-range values are clamped and NaN becomes 0. 0.02 gives 5 in gamma
    // space, but about 0.0015 in linear space, which rounds to 0.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, false, 0x80808080u},
        {{0.5f, 0.5f, 0.5f, 0.5f}, true, 0x80373737u},
        {{1.0f, 0.0f, 0.0f, 1.0f}, false, 0xFF0000FFu},
        {{0.02f, 2.0f, -1.0f, nan}, true, 0x0000FF00u},
        {{0.02f, 0.0f, 0.0f, 1.0f}, false, 0xFF000005u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpriteRenderer::PackTintColor(c.color, c.linear), c.packed) << c.color.r << " " << c.linear;

    SpriteRenderer& renderer = AddRenderer(nullptr);
    renderer.SetColor({0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(renderer.GetPackedColor(), 0x80808080u);
    // The colour isn't set again: the packed value has to follow the colour space at the time it
    // is asked for, so it can't be fixed when the colour is set.
    s_ColorSpace = 1;
    EXPECT_EQ(renderer.GetPackedColor(), 0x80373737u);
}

TEST_F(SpriteRendererTest, TheSpriteGivesTheBoundsAndTheTextureProperties)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Assets.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32));
    Sprite& sprite = MakeSprite(4, 6);
    sprite.GetRenderData().texture = texture;

    // Without a sprite there is nothing to bound and no property block, so callers of
    // GetCustomProperties must expect null.
    SpriteRenderer& renderer = AddRenderer(nullptr);
    renderer.UpdateLocalAABB();
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);

    renderer.SetSprite(PPtr<Sprite>(&sprite));
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    ShaderPropertyBlock block;
    renderer.GetPropertyBlock(block);
    // The vector holds 1/width, 1/height, width and height. The texture is deliberately not
    // square, so swapped axes would show.
    const float* texelSize = block.GetVector(FastPropertyName("_MainTex_TexelSize").index);
    ASSERT_NE(texelSize, nullptr);
    EXPECT_FLOAT_EQ(texelSize[0], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(texelSize[1], 1.0f / 32.0f);
    EXPECT_EQ(texelSize[2], 64.0f);
    EXPECT_EQ(texelSize[3], 32.0f);
    const uint32_t hash = renderer.GetCustomPropertiesHash();
    EXPECT_NE(hash, 0u);

    // The vertices are flat, yet the box keeps a half depth of 0.1, so it never collapses to a
    // plane.
    const AABB& world = renderer.GetWorldAABB();
    EXPECT_FLOAT_EQ(world.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(world.m_Extent.y, 0.5f);
    EXPECT_FLOAT_EQ(world.m_Extent.z, 0.1f);
    // Only the two lowest bits are compared. The type is non-uniform scale even though nothing
    // here scales the transform.
    EXPECT_EQ(renderer.GetTransformInfo().transformType & 3, kNonUniformScaleTransform);

    // The same sprite again changes nothing; a missing one leaves the texture in the block.
    renderer.GetTransformInfo();
    // The bounds are up to date at this point, so a dirty flag afterwards could only come from
    // this call.
    renderer.SetSprite(PPtr<Sprite>(&sprite));
    EXPECT_FALSE(renderer.IsBoundsDirty());
    renderer.SetSprite(PPtr<Sprite>());
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), hash);
}

// The shader runtime cleans its name map up when it stops; started again, the names get new ids.
// A renderer given its sprite afterwards names the texture by the id "_MainTex" has now.
TEST_F(SpriteRendererTest, TheTextureGoesUnderTheIdItsNameHasNowAfterTheNameMapIsMadeAgain)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Assets.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32));
    Sprite& sprite = MakeSprite(4, 6);
    sprite.GetRenderData().texture = texture;
    // This renderer takes its sprite while the old ids are in force. If an id were remembered from
    // that first use, the second renderer's block would still carry it.
    AddRenderer(&sprite);
    const int before = FastPropertyName("_MainTex").index;

    FastPropertyName::CleanupNameMap();
    const int now = FastPropertyName("_MainTex").index;
    // If the name got the same id again, the checks below would pass without proving anything.
    ASSERT_NE(now, before);
    ShaderPropertyBlock block;
    AddRenderer(&sprite).GetPropertyBlock(block);
    // The texture is recorded first and its texel size second, which is why record 0 is the one
    // checked for the texture's id.
    ASSERT_EQ(block.GetRecords().size(), 2u);
    EXPECT_EQ(block.GetRecords()[0].nameId, now);
    EXPECT_EQ(block.GetRecords()[0].texDimension, kTexDim2D);
    EXPECT_NE(block.GetVector(FastPropertyName("_MainTex_TexelSize").index), nullptr);
}

TEST_F(SpriteRendererTest, OneSpriteIsStreamedThroughTheDynamicBuffer)
{
    Sprite& sprite = MakeSprite(4, 6);
    SpriteRenderer& renderer = AddRenderer(&sprite);
    renderer.SetColor({1, 0, 0, 1});
    const VertexChannelBindings channels = Bindings(true);
    renderer.Render(0, channels);
    ASSERT_EQ(DrawnIndexCounts(), (std::vector<uint32_t>{6}));
    const MemoryDynamicVBO& vbo = m_Device.dynamicVBO;
    // Position, normal, colour and texture coordinate: 36 bytes a vertex.
    ASSERT_EQ(vbo.stride, 36u);
    // Vertex 2 starts at byte 72. Its position takes bytes 0 to 11, the normal 12 to 23, the
    // colour 24 to 27 and the texture coordinate 28 to 35.
    const uint8_t* third = vbo.vertices.data() + 2 * vbo.stride;
    float floats[9];
    // Copied out rather than read through a cast pointer, since the buffer is plain bytes. The six
    // floats are the position and then the normal; sprite vertices store no normal, so the
    // renderer supplies (0, 0, -1).
    std::memcpy(floats, third, 24);
    EXPECT_EQ(floats[0], 2.0f);
    EXPECT_EQ(floats[3], 0.0f);
    EXPECT_EQ(floats[5], -1.0f);
    uint32_t color = 0;
    std::memcpy(&color, third + 24, 4);
    EXPECT_EQ(color, 0xFF0000FFu);
    std::memcpy(floats, third + 28, 8);
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[1], 0.75f);
    // Index 5 is the last corner of the second triangle, which MakeSprite points at the last
    // vertex, 3.
    EXPECT_EQ(vbo.indices[5], 3u);

    // An empty sprite and a refused chunk draw nothing.
    Sprite& empty = MakeSprite(3, 0);
    AddRenderer(&empty).Render(0, channels);
    // From here the device refuses chunks, and Render has to cope with that without drawing. The
    // count of 1 below is still the first draw.
    m_Device.dynamicVBO.failChunks = true;
    renderer.Render(0, channels);
    EXPECT_EQ(DrawnIndexCounts().size(), 1u);
}

TEST_F(SpriteRendererTest, RunsOfSpritesSplitIntoBatchesByIndexAndVertexTotals)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> sprites; // vertices, indices
        std::vector<uint32_t> batches;                       // indices drawn per batch
    };
    // A batch is closed before a sprite that would take it past 2048 indices or past 65,535
    // vertices, the range of 16-bit indices. So 6 + 2040 = 2046 fits, but another 6 would make
    // 2052 and starts a new batch. 40000 + 30000 vertices is too many, while 30000 + 20000 fits,
    // giving 3 and 6 indices. A sprite over the index limit on its own closes the open batch, is
    // drawn, and leaves the next sprites to start afresh.
    const Case cases[] = {
        {"6 / 2040 / 6 indices", {{4, 6}, {100, 2040}, {4, 6}}, {2046, 6}},
        {"a sprite above the index limit is drawn alone", {{4, 6}, {200, 3000}, {4, 6}, {4, 6}}, {6, 3000, 12}},
        {"empty sprites are passed over", {{4, 6}, {4, 0}, {4, 6}}, {12}},
        {"the vertex total stays below 65,536", {{40000, 3}, {30000, 3}, {20000, 3}}, {3, 6}},
        {"exactly 2048 indices make one batch", {{4, 6}, {100, 2042}, {4, 6}}, {2048, 6}},
        {"2049 indices make two", {{4, 6}, {100, 2043}}, {6, 2043}},
        {"one sprite of exactly 2048 indices is a batch of its own size", {{100, 2048}, {4, 6}}, {2048, 6}},
        {"exactly 65,535 vertices make one batch", {{40000, 3}, {25535, 3}}, {6}},
        {"65,536 make two", {{40000, 3}, {25536, 3}}, {3, 3}},
    };
    const VertexChannelBindings channels = Bindings(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The device is shared by all cases, so each one starts with an empty record.
        m_Device.dynamicVBO.drawn.clear();
        std::vector<BatchItem> items;
        for (size_t i = 0; i < c.sprites.size(); ++i)
        {
            Sprite& sprite = MakeSprite(c.sprites[i].first, c.sprites[i].second);
            BatchItem item;
            item.renderer = &AddRenderer(&sprite);
            item.worldMatrix = At(float(i));
            items.push_back(item);
        }
        // Splitting is normal operation and an oversized sprite is legal input, so none of the
        // cases may report anything.
        CapturedReports reports;
        SpriteRenderer::RenderBatch(items.data(), static_cast<int>(items.size()), channels);
        EXPECT_EQ(DrawnIndexCounts(), c.batches);
        EXPECT_EQ(reports.Text(), "");
    }

    // In world space, the indices of the second sprite offset by the first one's vertices.
    m_Device.dynamicVBO.drawn.clear();
    // Both renderers share this one sprite, so only the matrices can tell their vertices apart in
    // the merged buffer.
    Sprite& quad = MakeSprite(4, 6);
    BatchItem items[2];
    items[0].renderer = &AddRenderer(&quad);
    items[0].worldMatrix = At(10);
    items[1].renderer = &AddRenderer(&quad);
    items[1].worldMatrix = At(20);
    BatchRenderer batch;
    // Goes through the real batch renderer instead of calling RenderBatch directly. Both entries
    // have the same channels, transform type and subset, so they can be merged, and the draw is
    // checked once Flush has sent out what is pending.
    batch.Add(items[0].renderer, 0, &channels, items[0].worldMatrix, kNonUniformScaleTransform);
    batch.Add(items[1].renderer, 0, &channels, items[1].worldMatrix, kNonUniformScaleTransform);
    batch.Flush();
    ASSERT_EQ(DrawnIndexCounts(), (std::vector<uint32_t>{12}));
    // Vertices 0 to 3 belong to the first sprite, so vertex 4 is the second one's vertex 0, moved
    // from x = 0 to 20. The last index is 3 in the sprite and 3 + 4 = 7 in the batch.
    EXPECT_EQ(m_Device.dynamicVBO.Position(4)[0], 20.0f);
    EXPECT_EQ(m_Device.dynamicVBO.indices[11], 7u);
    EXPECT_EQ(m_Device.endedTypes.back(), 0);
}

TEST_F(SpriteRendererTest, TheStoredFormKeepsTheSpriteAndTheColor)
{
    SpriteRenderer& renderer = AddRenderer(nullptr);
    // A bare instance id is enough, because the check after reading compares ids and never needs
    // the sprite itself.
    renderer.SetSprite(PPtr<Sprite>(9876));
    // These components are exact in binary, so they can be compared for equality after the round
    // trip.
    renderer.SetColor({0.25f, 0.5f, 0.75f, 1.0f});
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(renderer);
    SpriteRenderer& read = AddRenderer(nullptr);
    // Must be fetched before the read, which overwrites the link.
    GameObject* readGameObject = read.GetGameObjectPtr();
    // Reading has to use up exactly the bytes that were written; a difference means the reading
    // and writing layouts disagree.
    EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
    EXPECT_EQ(read.GetSprite().GetInstanceID(), 9876);
    EXPECT_EQ(read.GetColor(), (ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f}));
    // The read took the written renderer's game object link from its bytes: it gets its own back,
    // so that each game object's destruction takes its own components.
    read.SetGameObjectInternal(readGameObject);
}

TEST_F(SpriteRendererTest, AnimationSwitchesTheSpriteThroughObjectReferenceCurves)
{
    SpriteRendererAnimationBinding* binding = GetSpriteRendererAnimationBinding();
    ASSERT_NE(binding, nullptr);
    ASSERT_NE(GetAnimationBindingCache(), nullptr);
    EXPECT_EQ(GetAnimationBindingCache()->GetCustomBinding(kSpriteRendererBindingType), binding);
    GenericBinding generic;
    // A marker value: a refused binding must leave the caller's struct untouched. The sprite is
    // refused as a float curve and the colour as an object reference curve, so both the name and
    // the kind of curve have to match.
    generic.attribute = 77;
    EXPECT_FALSE(binding->GenerateBinding("m_Sprite", false, generic));
    EXPECT_FALSE(binding->GenerateBinding("m_Color", true, generic));
    EXPECT_EQ(generic.attribute, 77u);
    EXPECT_TRUE(binding->GenerateBinding("m_Sprite", true, generic));
    EXPECT_EQ(generic.attribute, 0u);

    Sprite& first = MakeSprite(4, 6);
    Sprite& second = MakeSprite(4, 6);
    SpriteRenderer& renderer = AddRenderer(&first);
    BoundValue bound;
    // The result is the class of object the curve refers to, and the bound value keeps what the
    // later reads and writes need to reach this renderer.
    EXPECT_EQ(binding->BindValue(renderer, generic, bound), Sprite::kClassID);
    EXPECT_EQ(binding->GetPPtrValue(bound), first.GetInstanceID());
    // Writing takes an instance id, and the renderer's own sprite changes at once.
    binding->SetPPtrValue(bound, second.GetInstanceID());
    EXPECT_EQ(renderer.GetSprite().GetInstanceID(), second.GetInstanceID());
    // A float read of an object reference binding gives 0 instead of failing.
    EXPECT_EQ(binding->GetFloatValue(bound), 0.0f);
}

// A one-frame sprite draw: pooled, in the list it was given (the renderer scene's without one), with
// the sprite's bounds and texture and its own tint, drawn as a sprite renderer draws; a sprite
// destroyed within the frame makes it draw nothing.
TEST_F(SpriteRendererTest, ASpriteDrawRequestDrawsItsSpriteWithItsTintForOneFrame)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Assets.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32));
    Sprite& sprite = MakeSprite(4, 6);
    sprite.GetRenderData().texture = texture;

    // A list of the test's own, as a camera would have. It owns the requests added to it, so the
    // renderer pointer below is good only until Clear.
    IntermediateRenderers cameraList;
    SpriteIntermediateRenderer* renderer =
        AddSpriteIntermediateRenderer(At(3.0f), &sprite, PPtr<Material>(), 40, {1, 0, 0, 1}, &cameraList);
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(SpriteIntermediateRenderer::GetPoolBlocksPerBubble(), 0) << "from its own pool";
    ASSERT_EQ(cameraList.size(), 1u);
    EXPECT_EQ(cameraList.GetSceneNodes()[0].renderer, renderer);
    EXPECT_EQ(renderer->GetLayer(), 0) << "a layer beyond 31 is 0";
    EXPECT_EQ(renderer->GetRendererKind(), kRendererIntermediate);
    EXPECT_FALSE(renderer->GetCastShadows());
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_TRUE(renderer->IsVisibleInScene());
    // The list's box is the sprite's box moved by the matrix: the centre shifts by 3 along x and
    // the extent stays the same.
    const AABB expected = sprite.GetBounds(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(cameraList.GetBoundingBoxes()[0].m_Center.x, expected.m_Center.x + 3.0f);
    EXPECT_FLOAT_EQ(cameraList.GetBoundingBoxes()[0].m_Extent.x, expected.m_Extent.x);
    EXPECT_EQ(renderer->GetTransformInfo().transformType & 3, kNonUniformScaleTransform);

    // The texture reaches the shader through the renderer's own block.
    const MaterialPropertyBlockView* block = renderer->GetCustomProperties();
    ASSERT_NE(block, nullptr);
    const float* texelSize = nullptr;
    // The view is raw: each record gives a name id and an offset into one shared array of values,
    // so a vector is found by walking the records.
    for (int i = 0; i < block->recordCount; ++i)
        if (block->records[i].nameId == FastPropertyName("_MainTex_TexelSize").index)
            texelSize = block->values + block->records[i].offset;
    ASSERT_NE(texelSize, nullptr);
    EXPECT_FLOAT_EQ(texelSize[0], 1.0f / 64.0f);
    EXPECT_EQ(texelSize[3], 32.0f);

    // Streamed with its tint.
    const VertexChannelBindings channels = Bindings(false);
    renderer->Render(0, channels);
    ASSERT_EQ(DrawnIndexCounts(), (std::vector<uint32_t>{6}));
    const MemoryDynamicVBO& vbo = m_Device.dynamicVBO;
    ASSERT_EQ(vbo.stride, 24u) << "position, colour and texture coordinate";
    uint32_t color = 0;
    // The colour of vertex 1, which follows its 12 bytes of position.
    std::memcpy(&color, vbo.vertices.data() + vbo.stride + 12, 4);
    EXPECT_EQ(color, 0xFF0000FFu);

    // Without a list the request joins the renderer scene's; clearing a list destroys its requests.
    RendererScene& scene = *GetRendererScene();
    // The scene's list may already hold requests, so the new one is found at the old count rather
    // than at 0.
    const size_t sceneCount = scene.GetIntermediateRenderers().size();
    // A request without a sprite is still accepted and listed, with empty bounds.
    ASSERT_NE(AddSpriteIntermediateRenderer(At(0.0f), nullptr, PPtr<Material>(), 2, {1, 1, 1, 1}), nullptr);
    EXPECT_EQ(scene.GetIntermediateRenderers().size(), sceneCount + 1);
    EXPECT_EQ(scene.GetIntermediateRenderers().GetBoundingBoxes()[sceneCount].m_Extent, Vector3f(0, 0, 0));
    scene.ClearIntermediateRenderers();

    // A sprite destroyed within the frame is forgotten.
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), &sprite));
    Object::DestroySingleObject(&sprite);
    EXPECT_EQ(renderer->GetSprite(), nullptr);
    renderer->Render(0, channels);
    // Still only the draw from before the sprite was destroyed.
    EXPECT_EQ(DrawnIndexCounts().size(), 1u);
    // Destroys the request before TearDown counts the objects left; the renderer pointer is dead
    // from here on.
    cameraList.Clear();
    EXPECT_EQ(cameraList.size(), 0u);
}
