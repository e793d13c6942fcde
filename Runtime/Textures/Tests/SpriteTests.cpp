// Sprites: bounds from rect, offset and pixels per unit; texture coordinates made once after
// loading from the stored rule (the padded device size for a non-power-of-two texture the device
// cannot take, a missing texture retried later); the stored form and its type tree; damaged
// stored meshes refused; users told of deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"

namespace
{
// Owns the sprites and textures of each test in one list of their common base, and destroys them
// in the order they were made. Sprites are filled directly through their render data, then
// awakened, stored or read back, so each stage can be tested without tracing an outline. One test
// changes the global graphics caps, so these are saved and restored around every test.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedCaps = gGraphicsCaps; }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        gGraphicsCaps = m_SavedCaps;
    }

    Sprite* MakeSprite()
    {
        // Registration lasts for the whole process, so whichever test first needs a sprite does it
        // and the others find the record.
        if (Object::ClassIDToClassRecord(Sprite::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Sprite::kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
        auto* sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Tests that destroy a sprite themselves must also take it out of this list, or TearDown
        // would destroy it a second time.
        m_Objects.push_back(sprite);
        return sprite;
    }
    Texture2D* MakeTexture(int width, int height, int flags = 0)
    {
        Texture2D* texture = ProduceTexture2D();
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, flags));
        return texture;
    }
    // A quad of two triangles over (-1, -0.5) .. (1, 0.5).
    static void FillQuad(SpriteRenderData& rd)
    {
        // Only positions are given; the texture coordinates start at zero. Four vertices make 0 to
        // 3 the valid indices, which the damaged-mesh test relies on.
        rd.vertices = {{{-1.0f, -0.5f, 0.0f}}, {{1.0f, -0.5f, 0.0f}}, {{1.0f, 0.5f, 0.0f}}, {{-1.0f, 0.5f, 0.0f}}};
        rd.indices = {0, 1, 2, 0, 2, 3};
    }

    GraphicsCaps m_SavedCaps;
    std::vector<Object*> m_Objects;
};

// Looks at direct children only and returns null if the name is missing. Nested fields are reached
// by calling it again on the result.
const TypeTree* FindChild(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
        if (std::strcmp(child.m_FieldName.c_str(), name) == 0)
            return &child;
    return nullptr;
}

} // namespace

// The centre is origin - offset / pixels per unit and the extent is half the rect's size / pixels
// per unit. The rect's position does not enter, and the depth extent is a constant 0.1.
TEST_F(SpriteTest, BoundsComeFromRectOffsetAndPixelsPerUnit)
{
    Sprite* fresh = MakeSprite();
    EXPECT_EQ(fresh->GetPixelsToUnits(), 100.0f);
    EXPECT_EQ(fresh->GetRenderData().uvTransform, (SpriteVector4{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(fresh->GetRenderData().vertices.empty());
    EXPECT_TRUE(fresh->GetRenderData().indices.empty());

    struct Case
    {
        Rectf rect;
        Vector2f offset;
        float pixelsToUnits;
        Vector2f origin;
        Vector3f center, extent;
    };
    // The third case moves the pivot by 50 pixels: 0 - 50 / 100 = -0.5, with extents 200 / 2 / 100
    // = 1 and 0.5. The fourth halves the pixels per unit, which doubles the extents to 2 and 1 but
    // leaves the origin (3, -1) unscaled.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0}, 100.0f, {0, 0}, {0, 0, 0}, {0, 0, 0.1f}},
        {{0, 0, 200, 100}, {0, 0}, 100.0f, {0, 0}, {0, 0, 0}, {1.0f, 0.5f, 0.1f}},
        {{0, 0, 200, 100}, {50, 0}, 100.0f, {0, 0}, {-0.5f, 0, 0}, {1.0f, 0.5f, 0.1f}},
        {{0, 0, 200, 100}, {0, 0}, 50.0f, {3, -1}, {3, -1, 0}, {2.0f, 1.0f, 0.1f}},
        // A negative size still gives non-negative extents.
        {{10, 10, -200, -100}, {0, 0}, 100.0f, {0, 0}, {0, 0, 0}, {1.0f, 0.5f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        Sprite* sprite = MakeSprite();
        sprite->SetRect(c.rect);
        sprite->SetOffset(c.offset);
        sprite->SetPixelsToUnits(c.pixelsToUnits);
        const AABB bounds = sprite->GetBounds(c.origin.x, c.origin.y);
        SCOPED_TRACE(c.rect.width);
        EXPECT_FLOAT_EQ(bounds.m_Center.x, c.center.x);
        EXPECT_FLOAT_EQ(bounds.m_Center.y, c.center.y);
        EXPECT_FLOAT_EQ(bounds.m_Center.z, c.center.z);
        EXPECT_FLOAT_EQ(bounds.m_Extent.x, c.extent.x);
        EXPECT_FLOAT_EQ(bounds.m_Extent.y, c.extent.y);
        EXPECT_FLOAT_EQ(bounds.m_Extent.z, c.extent.z);
    }
}

// The rect ends at 56 + 200 = 256 and 28 + 100 = 128, the far edges of the texture, so its right
// and top coordinates are exactly 1. The left and bottom ones are 56 / 256 and 28 / 128, both
// 0.21875.
TEST_F(SpriteTest, AFullRectMeshIsTheBoundsQuadWithTheRectsTextureCoordinates)
{
    // The right 200 x 100 of a 256 x 128 texture, the origin 50 texels right of the rect's centre.
    Texture2D* texture = MakeTexture(256, 128);
    Sprite* sprite = MakeSprite();
    sprite->SetRect(Rectf(56, 28, 200, 100));
    sprite->SetOffset(Vector2f(50, 0));
    sprite->GetRenderData().texture = PPtr<Texture2D>(texture);
    // The texture and the rect must be set before this call, because the coordinates are made at
    // once.
    ASSERT_TRUE(sprite->GenerateMesh(kSpriteMeshFullRect));
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_EQ(rd.vertices.size(), 4u);
    ASSERT_EQ(rd.indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_NE(rd.settingsRaw & SpriteRenderData::kGenerateTexCoordsBit, 0u);
    EXPECT_EQ(rd.textureRect, Rectf(56, 28, 200, 100));
    // With the offset of 50 the centre is at -0.5 and the extent 1, so the quad spans x from -1.5
    // to 0.5.
    const AABB bounds = sprite->GetBounds();
    for (const SpriteVertex& vertex : rd.vertices)
    {
        // A distance equal to the extent on both axes puts the vertex on a corner of the bounds,
        // whichever corner it is.
        EXPECT_FLOAT_EQ(std::abs(vertex.pos.x - bounds.m_Center.x), bounds.m_Extent.x);
        EXPECT_FLOAT_EQ(std::abs(vertex.pos.y - bounds.m_Center.y), bounds.m_Extent.y);
        // The corners at the rect's corners in the texture.
        EXPECT_FLOAT_EQ(vertex.u, vertex.pos.x < bounds.m_Center.x ? 56.0f / 256.0f : 1.0f);
        EXPECT_FLOAT_EQ(vertex.v, vertex.pos.y < bounds.m_Center.y ? 28.0f / 128.0f : 1.0f);
    }
    // The rule is stored and made again after loading, as a stored sprite's is.
    std::vector<SpriteVertex> made = rd.vertices;
    // Puts the sprite into the state it has just after loading: positions and rule present,
    // coordinates still to be made. They are set to zero below so that an awake that did nothing
    // would fail.
    sprite->GetRenderData().texCoordsPending = true;
    for (SpriteVertex& vertex : sprite->GetRenderData().vertices)
        vertex.u = vertex.v = 0.0f;
    sprite->AwakeAfterLoad(kAwakeReadOnMainThread);
    for (size_t i = 0; i < made.size(); ++i)
    {
        // Compared exactly: the stored rule must give the same floats after loading as
        // GenerateMesh gave.
        EXPECT_EQ(rd.vertices[i].u, made[i].u);
        EXPECT_EQ(rd.vertices[i].v, made[i].v);
    }
    EXPECT_FALSE(MakeSprite()->GenerateMesh(kSpriteMeshFullRect)) << "an empty rect has no quad";
}

// Coordinates are made on awake if the settings ask for them, the texture is found and they are
// still pending. The three conditions are taken in turn, with a second sprite because the first
// one's pending state is used up.
TEST_F(SpriteTest, TextureCoordinatesFollowTheStoredRuleOnceAfterLoading)
{
    Texture2D* texture = MakeTexture(256, 256);
    Sprite* sprite = MakeSprite();
    SpriteRenderData& rd = sprite->GetRenderData();
    rd.texture = texture;
    rd.vertices = {{{0.5f, -0.5f, 0.0f}}, {{0.0f, 0.0f, 0.0f}}, {{1.0f, 1.0f, 0.0f}}};
    rd.indices = {0, 1, 2};
    // Scale and shift for x, then for y. The first vertex gives 0.5 * 100 + 64 = 114 and -0.5 *
    // 100 + 64 = 14 texels.
    rd.uvTransform = {100.0f, 64.0f, 100.0f, 64.0f};

    // Without bit 7 nothing is made, and the rule is never applied later either.
    rd.settingsRaw = 0x7F;
    sprite->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(rd.vertices[0].u, 0.0f);
    EXPECT_EQ(rd.vertices[0].v, 0.0f);
    // Not pending although nothing was made: the decision is taken once, at the first awake.
    EXPECT_FALSE(rd.texCoordsPending);

    Sprite* generated = MakeSprite();
    SpriteRenderData& made = generated->GetRenderData();
    made.vertices = rd.vertices;
    made.indices = rd.indices;
    made.uvTransform = rd.uvTransform;
    made.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
    // A missing texture leaves the coordinates pending; a later awake that finds it makes them.
    generated->AwakeAfterLoad(kAwakeReadOnMainThread);
    // Had the failed attempt cleared this, a texture that arrives later would never get its
    // coordinates.
    EXPECT_TRUE(made.texCoordsPending);
    EXPECT_EQ(made.vertices[0].u, 0.0f);
    made.texture = texture;
    generated->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_FALSE(made.texCoordsPending);
    // 114 / 256 = 0.4453125, and for v 14 / 256 = 0.0546875.
    EXPECT_FLOAT_EQ(made.vertices[0].u, 0.4453125f);
    EXPECT_FLOAT_EQ(made.vertices[0].v, 0.0546875f);
    EXPECT_FLOAT_EQ(made.vertices[2].u, 164.0f / 256.0f);
    // Made once: another awake keeps them even when the rule changes.
    made.uvTransform = {1.0f, 0.0f, 1.0f, 0.0f};
    generated->AwakeAfterLoad(kAwakeReadOnMainThread);
    // Under the changed rule this would be 0.5 / 256, so the old value proves that the coordinates
    // were not made again.
    EXPECT_FLOAT_EQ(made.vertices[0].u, 0.4453125f);
}

TEST_F(SpriteTest, ANonPowerOfTwoTextureTheDeviceCannotTakeDividesByItsPaddedSize)
{
    for (const int npot : {0, 2})
    {
        // Set before the texture is made, so creating it and awakening the sprite see the same
        // caps.
        gGraphicsCaps.npotTextures = npot;
        Texture2D* texture = MakeTexture(200, 100);
        Sprite* sprite = MakeSprite();
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = texture;
        rd.vertices = {{{1.0f, 1.0f, 0.0f}}};
        // No shift and a scale of 100, so the vertex at (1, 1) lies at texel (100, 100) and only
        // the divisor is left to test. Dividing by 200 x 100 gives 0.5 and 1.
        rd.uvTransform = {100.0f, 0.0f, 100.0f, 0.0f};
        rd.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
        sprite->AwakeAfterLoad(kAwakeReadOnMainThread);
        SCOPED_TRACE(npot);
        const float width = static_cast<float>(npot == 0 ? texture->GetGLWidth() : 200);
        const float height = static_cast<float>(npot == 0 ? texture->GetGLHeight() : 100);
        if (npot == 0)
        {
            // Makes sure the padded width really differs from 200; if it did not, the two cases
            // could not be told apart.
            EXPECT_NE(texture->GetGLWidth(), 200);
        }
        EXPECT_FLOAT_EQ(rd.vertices[0].u, 100.0f / width);
        EXPECT_FLOAT_EQ(rd.vertices[0].v, 100.0f / height);
    }
}

// Every field gets a value of its own, so two fields swapped or skipped in the stream show up
// after reading. The type tree is then checked, because the names, types and versions in it
// describe the stored layout.
TEST_F(SpriteTest, TheStoredFormKeepsEveryFieldButTheTextureCoordinates)
{
    Sprite* sprite = MakeSprite();
    sprite->SetName("star");
    sprite->SetRect({3, 4, 200, 100});
    sprite->SetOffset({5, -6});
    sprite->SetBorder({1, 2, 3, 4});
    sprite->SetPixelsToUnits(32.0f);
    sprite->SetExtrude(7);
    SpriteRenderData& rd = sprite->GetRenderData();
    // An ID with no object behind it: storing must carry the reference through without needing the
    // texture.
    rd.texture = PPtr<Texture2D>(4321);
    FillQuad(rd);
    rd.indices.push_back(1); // an odd count of 16-bit entries: the alignment after them matters
    rd.indices.push_back(2);
    rd.indices.push_back(3);
    // Set so that its loss can be seen: the vertex read back must have u = 0, since coordinates
    // are made from the rule and not stored.
    rd.vertices[2].u = 0.75f;
    rd.textureRect = {8, 9, 10, 11};
    rd.textureRectOffset = {12, 13};
    rd.settingsRaw = 0xFFFFFFFFu;
    rd.uvTransform = {100, 64, 100, 64};

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*sprite);
    // name (4 + 4 rounded "star"), ten floats, two words, the reference (8), 4 + 48 vertex bytes,
    // 4 + 18 index bytes aligned to 20, then 4 + 2 + 1 + 4 words.
    EXPECT_EQ(bytes.size(), 8u + 40 + 8 + 8 + 52 + 24 + 44);
    Sprite* read = MakeSprite();
    // Reading must use up exactly the bytes written. A size that matches while the fields do not
    // would point to an order error.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_STREQ(read->GetName(), "star");
    EXPECT_EQ(read->GetRect(), (Rectf{3, 4, 200, 100}));
    EXPECT_EQ(read->GetOffset(), (Vector2f{5, -6}));
    EXPECT_EQ(read->GetBorder(), (SpriteVector4{1, 2, 3, 4}));
    EXPECT_EQ(read->GetPixelsToUnits(), 32.0f);
    EXPECT_EQ(read->GetExtrude(), 7u);
    const SpriteRenderData& back = read->GetRenderData();
    EXPECT_EQ(back.texture.GetInstanceID(), 4321);
    ASSERT_EQ(back.vertices.size(), 4u);
    EXPECT_EQ(back.vertices[2].pos, (Vector3f{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(back.vertices[2].u, 0.0f);
    EXPECT_EQ(back.indices, rd.indices);
    EXPECT_EQ(back.textureRect, (Rectf{8, 9, 10, 11}));
    EXPECT_EQ(back.textureRectOffset, (Vector2f{12, 13}));
    EXPECT_EQ(back.settingsRaw, 0xFFFFFFFFu);
    EXPECT_EQ(back.uvTransform, (SpriteVector4{100, 64, 100, 64}));

    TypeTree tree;
    BuildTypeTree(*sprite, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Sprite");
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.emplace_back(child.m_FieldName.c_str());
    // The comparison includes the order, which is the order of the fields in the stream.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_Rect", "m_Offset", "m_Border", "m_PixelsToUnits", "m_Extrude", "m_RD"}));
    EXPECT_EQ(FindChild(tree, "m_Rect")->m_Version, 2);
    EXPECT_NE(FindChild(tree, "m_Offset")->m_MetaFlags & 0x200000u, 0u);
    EXPECT_STREQ(FindChild(tree, "m_Border")->m_TypeName.c_str(), "Vector4f");
    EXPECT_NE(FindChild(tree, "m_Border")->m_MetaFlags & 0x200000u, 0u);
    const TypeTree* renderData = FindChild(tree, "m_RD");
    ASSERT_NE(renderData, nullptr);
    EXPECT_STREQ(renderData->m_TypeName.c_str(), "SpriteRenderData");
    const TypeTree* vertices = FindChild(*renderData, "vertices");
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->m_Children.size(), 1u);
    // An array sits one level deeper than its field: the vector's single child holds the size and
    // the element description named "data".
    const TypeTree& vertexArray = vertices->m_Children.front();
    const TypeTree* vertex = FindChild(vertexArray, "data");
    ASSERT_NE(vertex, nullptr);
    EXPECT_STREQ(vertex->m_TypeName.c_str(), "SpriteVertex");
    EXPECT_EQ(vertex->m_Version, 2);
    // Position is the only stored member, which agrees with the 12 bytes per vertex in the size
    // worked out above.
    ASSERT_EQ(vertex->m_Children.size(), 1u);
    EXPECT_STREQ(vertex->m_Children.front().m_FieldName.c_str(), "pos");
    const TypeTree* index = FindChild(FindChild(*renderData, "indices")->m_Children.front(), "data");
    ASSERT_NE(index, nullptr);
    EXPECT_STREQ(index->m_TypeName.c_str(), "UInt16");
    EXPECT_EQ(index->m_ByteSize, 2);
    EXPECT_STREQ(FindChild(*renderData, "uvTransform")->m_TypeName.c_str(), "Vector4f");
}

// Stored bytes are damaged one place at a time. Reading must report the sprite by name and clear
// both vertices and indices, so that later code never follows an index past the vertices.
TEST_F(SpriteTest, AStoredMeshThatDoesNotFormTrianglesOfItsVerticesLeavesTheSpriteEmpty)
{
    Sprite* sprite = MakeSprite();
    sprite->SetName("quad");
    FillQuad(sprite->GetRenderData());
    const dynamic_array<uint8_t> good = WriteObjectBytes(*sprite);
    // The six indices lie after the vertex bytes and the index count.
    const size_t vertexBytesEnd = 8 + 40 + 8 + 8 + 4 + 4 * 12;
    // The sum above is 116, the place of the index count; the first index follows its four bytes
    // at 120.
    const size_t firstIndex = vertexBytesEnd + 4;
    uint16_t stored = 0;
    // The fifth of the indices 0, 1, 2, 0, 2, 3 is 2. Reading it back guards the offsets: if the
    // layout changed, the damage would hit some other field and the cases would prove nothing.
    std::memcpy(&stored, good.data() + firstIndex + 2 * 4, 2);
    ASSERT_EQ(stored, 2u); // the layout the damage below assumes

    struct Case
    {
        const char* what;
        size_t at;
        uint16_t value;
    };
    // Four is the smallest index out of range for four vertices. In the last case the same number
    // overwrites the low half of the count, turning 6 indices into 4, which is not a whole number
    // of triangles.
    const Case cases[] = {
        {"an index equal to the vertex count", firstIndex + 2 * 4, 4},
        {"an index far past the vertices", firstIndex, 0xFFFF},
        {"an index count that is not a multiple of 3", vertexBytesEnd, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so one damage does not carry over into the next.
        dynamic_array<uint8_t> bytes(good);
        std::memcpy(bytes.data() + c.at, &c.value, 2);
        CapturedReports reports;
        Sprite* read = MakeSprite();
        ReadObjectBytes(*read, bytes);
        EXPECT_NE(reports.Text().find("Sprite 'quad' has damaged mesh data"), std::string::npos) << reports.Text();
        EXPECT_TRUE(read->GetRenderData().vertices.empty());
        EXPECT_TRUE(read->GetRenderData().indices.empty());
    }

    // More vertices than 16-bit indices can reach.
    Sprite* huge = MakeSprite();
    huge->GetRenderData().vertices.resize(SpriteRenderData::kMaxVertices + 1);
    // All three indices are valid, so the vertex count alone is the reason for refusal.
    huge->GetRenderData().indices = {0, 1, 2};
    const dynamic_array<uint8_t> hugeBytes = WriteObjectBytes(*huge);
    CapturedReports reports;
    Sprite* read = MakeSprite();
    // The refused mesh is still read to its end, so whatever follows it in a stream would be found
    // at the right place.
    EXPECT_EQ(ReadObjectBytes(*read, hugeBytes), hugeBytes.size());
    EXPECT_NE(reports.Text().find("damaged mesh data (65536 vertices, 3 indices)"), std::string::npos) << reports.Text();
    EXPECT_TRUE(read->GetRenderData().vertices.empty());

    // The undamaged form reads back whole and silently.
    CapturedReports quiet;
    Sprite* whole = MakeSprite();
    EXPECT_EQ(ReadObjectBytes(*whole, good), good.size());
    // Proves that the checks accept the very bytes the damaged copies were made from.
    EXPECT_EQ(whole->GetRenderData().indices.size(), 6u);
    EXPECT_EQ(quiet.Text(), "");
}

// Deleting an object walks its list of users in the order they were added, tells each one, and
// leaves their nodes unlinked so that none of them points into freed memory.
TEST_F(SpriteTest, UsersAreToldOfDeletionInOrderAndUnlinked)
{
    struct Log
    {
        std::vector<int> order;
    } log;
    // Records its number when told. The node holds a pointer back to its user, which is how the
    // sprite's list reaches the callback.
    struct User : ObjectUser
    {
        User(int inID, std::vector<int>* inOrder) : id(inID), order(inOrder) {}
        void OnUsedObjectDeleted() override { order->push_back(id); }
        void OnUsedObjectChanged() override {}
        int id;
        std::vector<int>* order;
        ObjectUserListNode node{this};
    };
    // The users live on the stack and outlast the sprite, so their nodes can still be looked at
    // after it is gone.
    User first(1, &log.order);
    User second(2, &log.order);
    Sprite* sprite = MakeSprite();
    sprite->AddUser(first.node);
    sprite->AddUser(second.node);
    EXPECT_EQ(sprite->GetUserCount(), 2);
    Object::DestroySingleObject(sprite);
    // The pointer is only compared here, not followed. Taking it out keeps TearDown from
    // destroying the sprite again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), sprite));
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    // The nodes were unlinked by the deletion itself; the users did nothing for it.
    EXPECT_FALSE(first.node.IsLinked());
    EXPECT_FALSE(second.node.IsLinked());
}
