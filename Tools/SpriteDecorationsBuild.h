#pragma once
// The stage's sprite decorations: pictures the data builder draws (a star, a music note, a heart
// and a plaque, RGBA with clear surroundings where they have a shape), packed with the engine's
// atlas packer (PackTextures) into one texture, "Stage Decorations", and cut from it as sprites:
// the shaped pictures get tight meshes traced from their opaque pixels (Sprite::GenerateMesh with
// kSpriteMeshTight), the opaque plaque the quad of its rect. Each sprite is drawn by a sprite
// renderer of its own name over the stage, with the built-in "Sprites-Default.mat".
//
//     SpriteDecorations made = AddSpriteDecorations(writer, *spriteMaterial, layer, madeObjects);
//     writer.WriteToFile(path);
//     for (GameObject* gameObject : made.gameObjects) DestroyObjectChecked(gameObject);
//     for (Object* object : madeObjects) Object::DestroySingleObject(object);

#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector3f.h"
#include "Tools/TextureBuild.h"

class GameObject;
class Material;
class Object;
class SerializedFileWriter;
class Texture2D;

inline constexpr const char* kStageDecorationsAtlasName = "Stage Decorations";

struct SpriteDecorationPicture
{
    const char* name = "";   // the sprite's and its game object's name
    TexturePixels pixels;    // RGBA32, rows bottom-up
    bool tight = false;      // a mesh traced from the opaque pixels, else the rect's quad
    Vector3f position;       // where its game object stands on the stage
};

// The four pictures in packing input order: "Deco Star" (64 x 64, gold), "Deco Note" (48 x 64, a
// pale cyan quaver), "Deco Heart" (64 x 64, rose) and "Deco Plaque" (64 x 32, opaque violet with a
// gold border and three gold diamonds).
std::vector<SpriteDecorationPicture> MakeSpriteDecorationPictures();

struct SpriteDecorations
{
    Texture2D* atlas = nullptr;              // also in madeObjects
    std::vector<GameObject*> gameObjects;    // the caller destroys them after the write
};

// Packs the pictures into the atlas (padding 2, at most 256 a side), adds it, one sprite per
// picture cut from it (64 pixels per unit) and one game object per sprite with a Transform and a
// sprite renderer on layer, under ascending local IDs after the writer's objects. The material
// must already be referable from the writer (a built-in reference). Textures and sprites go to
// madeObjects. Nothing (reported) when the classes are missing or the packing fails; a tight mesh
// that cannot be traced falls back to the quad (reported).
SpriteDecorations AddSpriteDecorations(SerializedFileWriter& writer, Material& spriteMaterial, int layer, std::vector<Object*>& madeObjects);
