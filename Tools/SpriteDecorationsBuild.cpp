/*
 * Draws four small pictures in code, packs them into one atlas texture and stores a sprite, a game
 * object and a sprite renderer for each. The pictures pass as temporary textures to the packer,
 * whose rectangles then cut the sprites out of the atlas. Up to the storing of the atlas a failure
 * yields an empty result; after that a failing sprite is skipped and the others go on. Objects are
 * stored in the order atlas, sprite, game object, components, under one running local ID.
 */
#include "Tools/SpriteDecorationsBuild.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// At this density the 64-pixel star and heart are 1 unit wide, the note is 0.75 by 1 and the
// plaque 1 by 0.5.
constexpr float kDecorationPixelsPerUnit = 64.0f;
constexpr int kDecorationAtlasPadding = 2;
constexpr int kDecorationAtlasMaximum = 256;
// What the tight meshes keep of the traced outline's vertices, and the alpha above which a pixel
// counts as part of the shape (the soft edges below it stay outside the mesh).
constexpr float kDecorationMeshDetail = 0.35f;
constexpr int kDecorationAlphaTolerance = 8;

struct DecorationColour
{
    float r, g, b;
};

// Clamping comes before the cast so that a value outside 0 to 1 cannot wrap around; 0.5 gives
// 127.5, which rounds to 128.
uint8_t DecorationByte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// A picture of width × height whose pixel (x, y) covers the part of its area where inside holds
// (4 × 4 samples, so that edges are soft) in the colour of its centre.
TexturePixels DrawDecoration(int width, int height, const std::function<bool(float, float)>& inside,
                             const std::function<DecorationColour(float, float)>& colour)
{
    TexturePixels pixels;
    pixels.width = width;
    pixels.height = height;
    // Everything starts as transparent black, and pixels that no sample hits are left that way.
    pixels.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int covered = 0;
            // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    covered += inside(static_cast<float>(x) + (sx + 0.5f) / 4.0f, static_cast<float>(y) + (sy + 0.5f) / 4.0f) ? 1 : 0;
            if (covered == 0)
                continue;
            const DecorationColour c = colour(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // Rows are stored from y = 0 upwards, and the shapes treat a larger y as higher, so
            // the first row is the picture's bottom.
            uint8_t* p = &pixels.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = DecorationByte(c.r);
            p[1] = DecorationByte(c.g);
            p[2] = DecorationByte(c.b);
            // Coverage goes into alpha alone and the colour is not multiplied by it: 8 of 16
            // samples give an alpha of 128 with the full colour.
            p[3] = DecorationByte(static_cast<float>(covered) / 16.0f);
        }
    return pixels;
}

// Even-odd test of a point against a closed polygon of count (x, y) pairs.
bool InsideDecorationPolygon(const float (*polygon)[2], int count, float x, float y)
{
    // Each edge runs from the previous corner j to corner i, starting with the one that closes the
    // polygon. An edge counts when its ends lie on different sides of the height y and it crosses
    // to the right of the point. The first test also drops horizontal edges, so the division never
    // meets a zero height.
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
        if ((polygon[i][1] > y) != (polygon[j][1] > y) &&
            x < (polygon[j][0] - polygon[i][0]) * (y - polygon[i][1]) / (polygon[j][1] - polygon[i][1]) + polygon[i][0])
            inside = !inside;
    return inside;
}

TexturePixels MakeStarPicture()
{
    // Five points, one straight up, around (32, 31): outer radius 30, inner 12.
    float star[10][2];
    // Corners alternate between tip and notch in steps of 36 degrees, starting at 90: corner 0 is
    // (32, 61), and corner 1, at 126 degrees on the inner radius, is about (24.9, 40.7).
    for (int i = 0; i < 10; ++i)
    {
        const float angle = 1.5707963f + static_cast<float>(i) * 3.14159265f / 5.0f;
        const float radius = (i % 2) == 0 ? 30.0f : 12.0f;
        star[i][0] = 32.0f + radius * std::cos(angle);
        star[i][1] = 31.0f + radius * std::sin(angle);
    }
    return DrawDecoration(
        64, 64, [&star](float x, float y) { return InsideDecorationPolygon(star, 10, x, y); },
        [](float x, float y) {
            // Gold, brighter towards the top and the centre.
            const float glow = std::max(0.0f, 1.0f - std::hypot(x - 32.0f, y - 33.0f) / 14.0f);
            const float t = y / 64.0f;
            return DecorationColour{1.0f, 0.62f + 0.28f * t + 0.1f * glow, 0.12f + 0.2f * t + 0.5f * glow};
        });
}

TexturePixels MakeNotePicture()
{
    const auto inside = [](float x, float y) {
        // The head: an ellipse tilted up to the right.
        const float dx = x - 17.0f, dy = y - 13.0f;
        const float c = 0.9397f, s = 0.342f; // 20 degrees
        // The offset from the head's centre is turned into the ellipse's own axes and divided by
        // its half-lengths, 12 and 8.5, so that the ellipse becomes the unit circle.
        const float u = (dx * c + dy * s) / 12.0f, v = (-dx * s + dy * c) / 8.5f;
        if (u * u + v * v <= 1.0f)
            return true;
        // The stem up from the head's right side.
        if (x >= 25.5f && x <= 30.0f && y >= 14.0f && y <= 61.0f)
            return true;
        // The flag: a band curving down to the right from the stem's top.
        if (x >= 30.0f && x <= 45.0f)
        {
            const float t = (x - 30.0f) / 15.0f;
            // Across the flag the upper edge falls from 61 to 39 and the lower one from 52 to 34,
            // so the band narrows from 9 pixels to 5.
            const float top = 61.0f - 16.0f * t * t - 6.0f * t;
            return y <= top && y >= top - 9.0f + 4.0f * t;
        }
        return false;
    };
    return DrawDecoration(48, 64, inside, [](float, float y) {
        const float t = y / 64.0f;
        return DecorationColour{0.45f + 0.3f * t, 0.9f, 1.0f};
    });
}

TexturePixels MakeHeartPicture()
{
    const auto inside = [](float x, float y) {
        // The point is scaled so that 23 pixels make one unit, then tested against the heart curve
        // (u² + v² - 1)³ = u²v³. On the middle line u = 0 this leaves v from -1 to 1, which is y
        // from 12 to 58.
        const float u = (x - 32.0f) / 23.0f, v = (y - 35.0f) / 23.0f;
        const float a = u * u + v * v - 1.0f;
        return a * a * a - u * u * v * v * v <= 0.0f;
    };
    return DrawDecoration(64, 64, inside, [](float x, float y) {
        // Rose with a pale highlight on the upper left lobe.
        const float light = std::max(0.0f, 1.0f - std::hypot(x - 22.0f, y - 44.0f) / 9.0f);
        return DecorationColour{0.95f + 0.05f * light, 0.22f + 0.6f * light, 0.42f + 0.45f * light};
    });
}

TexturePixels MakePlaquePicture()
{
    // Every sample is inside, so the whole rectangle is opaque; that is why this picture needs no
    // traced mesh.
    const auto inside = [](float, float) { return true; };
    return DrawDecoration(64, 32, inside, [](float x, float y) {
        const DecorationColour gold{1.0f, 0.8f, 0.3f};
        // Colours are taken at pixel centres, so the limits give a frame exactly three pixels wide
        // on each side.
        if (x < 3.0f || x > 61.0f || y < 3.0f || y > 29.0f)
            return gold;
        // Three diamonds across the middle.
        for (float cx : {16.0f, 32.0f, 48.0f})
            if (std::abs(x - cx) + std::abs(y - 16.0f) < 6.5f)
                return gold;
        const float t = y / 32.0f;
        return DecorationColour{0.32f + 0.1f * t, 0.1f, 0.5f + 0.1f * t};
    });
}

// A Texture2D of the pixels that is not stored: an input of the packer.
Texture2D* MakeDecorationInput(const char* name, const TexturePixels& pixels)
{
    // The caller owns the returned texture and must destroy it. On a failure after its creation
    // the texture is destroyed here and null is returned.
    auto* texture = dynamic_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetName(name);
    if (!texture->InitTexture(pixels.width, pixels.height, kTexFormatRGBA32) ||
        !texture->SetPixels32(0, pixels.rgba.data(), static_cast<size_t>(pixels.width) * pixels.height))
    {
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    return texture;
}

// The game object takes the first ID and its components the following ones. An ID is used up even
// when its add fails, and the remaining components are still tried.
bool AddDecorationGameObject(SerializedFileWriter& writer, GameObject& gameObject, int32_t& nextLocalID)
{
    bool added = writer.AddObject(&gameObject, nextLocalID++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), nextLocalID++);
    return added;
}
} // namespace

std::vector<SpriteDecorationPicture> MakeSpriteDecorationPictures()
{
    // The third value chooses between a mesh traced around the shape and a plain quad. The
    // positions become the game objects' local positions, all at the same depth of 10.5.
    std::vector<SpriteDecorationPicture> pictures(4);
    // In an arc across the sky above the stage, between the insets, clear of the view's centre line,
    // the logo sprite and the blue lamp's flare.
    pictures[0] = {"Deco Star", MakeStarPicture(), true, Vector3f(-2.0f, 2.9f, 10.5f)};
    pictures[1] = {"Deco Note", MakeNotePicture(), true, Vector3f(2.27f, 3.28f, 10.5f)};
    pictures[2] = {"Deco Heart", MakeHeartPicture(), true, Vector3f(-1.14f, 4.04f, 10.5f)};
    pictures[3] = {"Deco Plaque", MakePlaquePicture(), false, Vector3f(1.26f, 4.55f, 10.5f)};
    return pictures;
}

// The atlas and the sprites go into madeObjects, while the game objects are returned only in the
// result's own list. The sprite material is referred to and not added to the file here, and its
// object must outlive the call.
SpriteDecorations AddSpriteDecorations(SerializedFileWriter& writer, Material& spriteMaterial, int layer, std::vector<Object*>& madeObjects)
{
    SpriteDecorations made;
    // Checked before anything is produced, so this way out has nothing to destroy.
    if (Object::ClassIDToClassRecord(Sprite::kClassID) == nullptr || Object::ClassIDToClassRecord(SpriteRenderer::kClassID) == nullptr ||
        Object::ClassIDToClassRecord(Texture2D::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the sprite or texture classes are missing; the stage has no sprite decorations");
        return made;
    }
    const std::vector<SpriteDecorationPicture> pictures = MakeSpriteDecorationPictures();
    std::vector<Texture2D*> inputs;
    for (const SpriteDecorationPicture& picture : pictures)
        inputs.push_back(MakeDecorationInput(picture.name, picture.pixels));
    // Skips null entries, because it also runs when only some of the inputs could be made.
    const auto dropInputs = [&inputs] {
        for (Texture2D* input : inputs)
            if (input != nullptr)
                Object::DestroySingleObject(input);
    };
    // One missing picture ends the whole step: the packer takes all the inputs, and rects[i] must
    // belong to pictures[i].
    if (std::find(inputs.begin(), inputs.end(), nullptr) != inputs.end())
    {
        ORVEL_ERROR("Data build: a sprite decoration's picture could not be made; the stage has no sprite decorations");
        dropInputs();
        return made;
    }

    auto* atlas = dynamic_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (atlas != nullptr)
        atlas->Reset();
    // Not uploaded here: the player uploads the stored atlas after loading it.
    std::vector<AtlasRect> rects(inputs.size());
    const bool packed = atlas != nullptr && PackTextures(atlas, kDecorationAtlasMaximum, static_cast<int>(inputs.size()), inputs.data(),
                                                         rects.data(), kDecorationAtlasPadding, false, false);
    // The inputs served the packing alone and are destroyed whether it worked or not; the
    // rectangles and the atlas are all that is used from here on.
    dropInputs();
    if (!packed)
    {
        ORVEL_ERROR("Data build: the sprite decorations could not be packed into \"%s\"", kStageDecorationsAtlasName);
        if (atlas != nullptr)
            Object::DestroySingleObject(atlas);
        return made;
    }
    atlas->SetName(kStageDecorationsAtlasName);
    atlas->GetSettings().m_WrapMode = 1; // clamp: the sprites at the atlas's edges do not wrap
    atlas->GetSettings().m_FilterMode = 1;
    // IDs continue after the objects already in the file: with 20 stored, the atlas gets 21.
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!writer.AddObject(atlas, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the atlas \"%s\" could not be added", kStageDecorationsAtlasName);
        // The atlas is not in madeObjects yet, so it has to be destroyed here.
        Object::DestroySingleObject(atlas);
        return made;
    }
    madeObjects.push_back(atlas);
    made.atlas = atlas;

    // Read after packing, when the atlas has its final size. The rectangles are fractions of it: a
    // width of 0.25 in an atlas 256 texels wide is 64 texels, and rounding removes the float error
    // from the product.
    const float atlasWidth = static_cast<float>(atlas->GetDataWidth());
    const float atlasHeight = static_cast<float>(atlas->GetDataHeight());
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const SpriteDecorationPicture& picture = pictures[i];
        auto* sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        if (sprite == nullptr)
            continue;
        sprite->Reset();
        sprite->SetName(picture.name);
        // The packer's rectangle in texels: the picture's own size, no padding.
        sprite->SetRect(Rectf(std::round(rects[i].x * atlasWidth), std::round(rects[i].y * atlasHeight),
                              std::round(rects[i].width * atlasWidth), std::round(rects[i].height * atlasHeight)));
        sprite->SetPixelsToUnits(kDecorationPixelsPerUnit);
        sprite->GetRenderData().texture = PPtr<Texture2D>(atlas);
        // Stays false both for a picture that wants no tight mesh and for a failed trace, so the
        // two cases share the quad below.
        bool meshMade = false;
        if (picture.tight)
        {
            meshMade = sprite->GenerateMesh(kSpriteMeshTight, kDecorationMeshDetail, kDecorationAlphaTolerance, 0);
            if (!meshMade)
                ORVEL_ERROR("Data build: no tight mesh could be traced for the sprite \"%s\"; it gets its rect's quad", picture.name);
        }
        // The quad is generated only if there is no tight mesh. If that fails too, the sprite is
        // destroyed and the loop goes on to the next picture.
        if (!meshMade && !sprite->GenerateMesh(kSpriteMeshFullRect))
        {
            ORVEL_ERROR("Data build: the sprite \"%s\" has an empty rect in the atlas; it is not added", picture.name);
            Object::DestroySingleObject(sprite);
            continue;
        }
        // The sprite enters madeObjects only after a successful add; before that, a failure must
        // destroy it on the spot.
        if (!writer.AddObject(sprite, nextLocalID++))
        {
            ORVEL_ERROR("Data build: the sprite \"%s\" could not be added", picture.name);
            Object::DestroySingleObject(sprite);
            continue;
        }
        madeObjects.push_back(sprite);

        GameObject* gameObject = CreateGameObjectWithComponentIDs(picture.name, {SpriteRenderer::kClassID});
        auto* renderer = gameObject != nullptr
                             ? static_cast<SpriteRenderer*>(gameObject->GetComponentExactClassID(SpriteRenderer::kClassID))
                             : nullptr;
        // Covers both a missing game object and one without the renderer. The sprite is already
        // stored by now and stays in the file, only with nothing that shows it.
        if (renderer == nullptr)
        {
            ORVEL_ERROR("Data build: the sprite renderer of \"%s\" could not be made", picture.name);
            if (gameObject != nullptr)
                DestroyObjectChecked(gameObject);
            continue;
        }
        gameObject->SetLayer(layer);
        gameObject->GetTransformPtr()->SetLocalPosition(picture.position);
        renderer->SetSprite(PPtr<Sprite>(sprite));
        // The slot must exist before material 0 can be set. All the decorations share the one
        // material, and each takes its picture from its sprite.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&spriteMaterial), 0);
        // The layer, position, sprite and material are all set before the game object and its
        // components go to the writer.
        if (!AddDecorationGameObject(writer, *gameObject, nextLocalID))
            ORVEL_ERROR("Data build: the game object \"%s\" could not be added", picture.name);
        // Listed even when the add reported an error, so the caller still gets hold of the live
        // object.
        made.gameObjects.push_back(gameObject);
    }
    return made;
}
