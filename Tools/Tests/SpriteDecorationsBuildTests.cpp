// The stage's sprite decorations: every picture lands in the atlas at its sprite's rect pixel for
// pixel, the shaped ones get tight meshes that cover their opaque pixels with less than the rect,
// the plaque the rect's quad, and the sprites come back from the written file with the same
// texture coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/SpriteDecorationsBuild.h"
#include "Tools/Tests/TextureBuildTestSupport.h"

namespace
{
// Runs the decorations through their whole life: AddSpriteDecorations builds game objects, sprites
// and one atlas into a writer, the test checks each against its source picture, then writes the
// file, destroys everything and loads the sprites again by local ID. Pictures, game objects, kept
// vertices and local IDs share one index. The two fixture lists hold what is still alive, so
// TearDown can destroy it even when a fatal assertion ends the test early.
class SpriteDecorationsBuildTest : public TextureBuildTestBase
{
protected:
    // Hides the base's static function of the same name, so it has to call it itself. The class
    // records outlive a single suite, hence a class is registered only when its record is not
    // there yet, and the initialization follows the registrations.
    static void SetUpTestSuite()
    {
        TextureBuildTestBase::SetUpTestSuite();
        if (Object::ClassIDToClassRecord(Sprite::kClassID) == nullptr)
            Sprite::RegisterClassID();
        if (Object::ClassIDToClassRecord(SpriteRenderer::kClassID) == nullptr)
            SpriteRenderer::RegisterClassID();
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
    }
    void TearDown() override
    {
        // Game objects go first, as their renderers refer to the material and sprites; the other
        // objects follow in list order.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Made)
            Object::DestroySingleObject(object);
        TextureBuildTestBase::TearDown();
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Made;
    TemporaryFolder m_Folder;
};

// Half the absolute cross product of two edges, so the winding does not matter: (0,0), (4,0),
// (0,3) gives 0.5 * |4 * 3 - 0 * 0| = 6.
float TriangleArea(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return 0.5f * std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// A point inside splits the triangle into three whose areas add up to the whole; outside, the sum
// is larger. In the triangle (0,0), (4,0), (0,3) of area 6, the point (1,1) gives 2.5 + 1.5 + 2 =
// 6, while (4,3) gives 6 + 6 + 6 = 18. Points on an edge count as inside, and the tolerance
// absorbs float rounding.
bool InTriangle(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& p)
{
    const float whole = TriangleArea(a, b, c);
    return std::abs(TriangleArea(p, b, c) + TriangleArea(a, p, c) + TriangleArea(a, b, p) - whole) <= whole * 1e-4f + 1e-4f;
}

TEST_F(SpriteDecorationsBuildTest, ThePicturesArePackedCutAndStoredWithTheirMeshes)
{
    SerializedFileWriter writer;
    auto* material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Made.push_back(material);
    ASSERT_TRUE(writer.AddObject(material, 1));
    CapturedReports reports;
    const SpriteDecorations made = AddSpriteDecorations(writer, *material, 8, m_Made);
    EXPECT_EQ(reports.Text(), "");
    // Handed to the fixture before the first fatal assertion on the result, so a failure below
    // still gets them destroyed.
    m_GameObjects = made.gameObjects;
    ASSERT_NE(made.atlas, nullptr);
    EXPECT_STREQ(made.atlas->GetName(), "Stage Decorations");
    const int width = made.atlas->GetDataWidth();
    const int height = made.atlas->GetDataHeight();
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 192 & 191 is
    // 128.
    EXPECT_EQ(width & (width - 1), 0);
    EXPECT_EQ(height & (height - 1), 0);
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(made.atlas->GetPixels32(0, atlas));

    const std::vector<SpriteDecorationPicture> pictures = MakeSpriteDecorationPictures();
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(made.gameObjects.size(), pictures.size());
    std::vector<std::vector<SpriteVertex>> madeVertices;
    std::vector<int32_t> spriteLocalIDs;
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const SpriteDecorationPicture& picture = pictures[i];
        SCOPED_TRACE(picture.name);
        GameObject& gameObject = *made.gameObjects[i];
        EXPECT_STREQ(gameObject.GetName(), picture.name);
        EXPECT_EQ(gameObject.GetLayer(), 8);
        auto* renderer = static_cast<SpriteRenderer*>(gameObject.GetComponentExactClassID(SpriteRenderer::kClassID));
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), material->GetInstanceID());
        Sprite* sprite = renderer->GetSprite();
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->GetRenderData().texture.GetInstanceID(), made.atlas->GetInstanceID());

        // The rect holds the picture, pixel for pixel.
        const Rectf& rect = sprite->GetRect();
        // The sizes must match before the comparison below, which walks the picture's size from
        // the rect's corner in the atlas.
        ASSERT_EQ(rect.width, picture.pixels.width);
        ASSERT_EQ(rect.height, picture.pixels.height);
        int differing = 0;
        // Here x counts bytes, four to a pixel, so alpha is compared too. In an atlas 256 wide, a
        // rect at (10, 20) starts at byte (20 * 256 + 10) * 4 = 20520. Differences are counted, so
        // a misplaced picture gives one failure instead of thousands.
        for (int y = 0; y < picture.pixels.height; ++y)
            for (int x = 0; x < picture.pixels.width * 4; ++x)
                differing += atlas[((static_cast<size_t>(rect.y) + y) * width + static_cast<size_t>(rect.x)) * 4 + x] !=
                                     picture.pixels.rgba[static_cast<size_t>(y) * picture.pixels.width * 4 + x]
                                 ? 1
                                 : 0;
        EXPECT_EQ(differing, 0);

        // The mesh in texels of the atlas, through the texture coordinates.
        const SpriteRenderData& rd = sprite->GetRenderData();
        ASSERT_TRUE(rd.IsMeshValid());
        std::vector<Vector2f> texels;
        // Scales a coordinate to atlas texels and moves it to the rect's corner: u = 0.125 in an
        // atlas 256 wide is texel 32, or 22 within a rect at x = 10. The vertices then share the
        // picture's pixel coordinates, with v growing along with the row number.
        for (const SpriteVertex& vertex : rd.vertices)
            texels.emplace_back(vertex.u * width - rect.x, vertex.v * height - rect.y);
        // Sums the triangles one by one, so overlapping triangles would count twice.
        float area = 0.0f;
        for (size_t t = 0; t < rd.indices.size(); t += 3)
            area += TriangleArea(texels[rd.indices[t]], texels[rd.indices[t + 1]], texels[rd.indices[t + 2]]);
        const float rectArea = rect.width * rect.height;
        if (!picture.tight)
        {
            EXPECT_EQ(rd.vertices.size(), 4u);
            EXPECT_FLOAT_EQ(area, rectArea);
        }
        else
        {
            EXPECT_LT(area, rectArea * 0.9f) << "a tight mesh leaves out clear corners";
            int uncovered = 0;
            for (int y = 0; y < picture.pixels.height; ++y)
                for (int x = 0; x < picture.pixels.width; ++x)
                {
                    // Only pixels with alpha of at least 128 must be covered; fainter edge pixels
                    // may fall outside the mesh.
                    if (picture.pixels.rgba[(static_cast<size_t>(y) * picture.pixels.width + x) * 4 + 3] < 128)
                        continue;
                    bool covered = false;
                    // Tests the pixel's centre, hence the added 0.5, and stops at the first
                    // triangle that holds it.
                    for (size_t t = 0; t < rd.indices.size() && !covered; t += 3)
                        covered = InTriangle(texels[rd.indices[t]], texels[rd.indices[t + 1]], texels[rd.indices[t + 2]],
                                             Vector2f(x + 0.5f, y + 0.5f));
                    uncovered += covered ? 0 : 1;
                }
            EXPECT_EQ(uncovered, 0);
        }
        // Vertices and local ID are kept by value, since the sprite is destroyed before the file
        // is read back.
        madeVertices.push_back(rd.vertices);
        int fileID = 0, localID = 0;
        ASSERT_TRUE(writer.ResolveReference(sprite->GetInstanceID(), fileID, localID));
        spriteLocalIDs.push_back(localID);
    }

    // Read back, the sprites make the same texture coordinates from their stored rule.
    const std::string path = m_Folder / "decorations.assets";
    ASSERT_TRUE(writer.WriteToFile(path));
    // Destroyed in the same order as in TearDown, so the sprites below have to come from the file.
    // Clearing both lists keeps TearDown from destroying the same objects twice.
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectChecked(gameObject);
    m_GameObjects.clear();
    for (Object* object : m_Made)
        Object::DestroySingleObject(object);
    m_Made.clear();
    for (size_t i = 0; i < spriteLocalIDs.size(); ++i)
    {
        SCOPED_TRACE(pictures[i].name);
        auto* sprite = dynamic_cast<Sprite*>(PPtr<Object>(GetPersistentManager()->GetInstanceIDFromPathAndFileID(path, spriteLocalIDs[i])).Get());
        ASSERT_NE(sprite, nullptr);
        // Sprites go to the front and their texture to the back, so TearDown destroys each sprite
        // before the atlas it refers to. The search adds a shared atlas only once: after three
        // sprites the list is sprite 2, sprite 1, sprite 0, atlas.
        m_Made.insert(m_Made.begin(), sprite);
        if (Texture2D* texture = sprite->GetRenderData().texture; texture != nullptr &&
                                                                   std::find(m_Made.begin(), m_Made.end(), texture) == m_Made.end())
            m_Made.push_back(texture);
        const std::vector<SpriteVertex>& vertices = sprite->GetRenderData().vertices;
        // Fatal, since the loop indexes both vertex lists; the coordinates must also come back in
        // the same vertex order.
        ASSERT_EQ(vertices.size(), madeVertices[i].size());
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            EXPECT_FLOAT_EQ(vertices[v].u, madeVertices[i][v].u);
            EXPECT_FLOAT_EQ(vertices[v].v, madeVertices[i][v].v);
        }
    }
}
} // namespace
