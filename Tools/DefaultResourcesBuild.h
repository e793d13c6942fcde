#pragma once
// The data builder's part for the engine's built-in resource file, "Library/orvel default
// resources" (beside "mainData" in the data folder, where the player remaps it): the engine's own
// shaders (Resources/Shaders, embedded as Quillan::GetBuiltinShaderSources) and the meshes of the
// script API's primitives, each under its fixed local ID. Where the built-in resource table names
// a resource, the local ID is the table's; the others are found by name through the script mapper.
//
//   shaders (source file, the name its text declares):
//   17     "Internal-ErrorShader.shader"           "Hidden/InternalErrorShader" (every failed shader)
//   60     "Shadow-ScreenBlur.shader"              "Hidden/Shadow-ScreenBlur"
//   61     "Camera-DepthTexture.shader"            "Hidden/Camera-DepthTexture"
//   62     "Camera-DepthNormalTexture.shader"      "Hidden/Camera-DepthNormalTexture"
//   63     "Internal-PrePassLighting.shader"       "Hidden/Internal-PrePassLighting"
//   64     "Internal-PrePassCollectShadows.shader" "Hidden/Internal-PrePassCollectShadows"
//   65     "Internal-CombineDepthNormals.shader"   "Hidden/Internal-CombineDepthNormals"
//   66     "Internal-BlitCopy.shader"              "Hidden/BlitCopy"
//   68     "Internal-Clear.shader"                 "Hidden/Internal-Clear"
//   102    "Internal-Flare.shader"                 "Hidden/Internal-Flare"
//   105    "Internal-Halo.shader"                  "Hidden/Internal-Halo"
//   9000   "Internal-GUITextureClip.shader"        "Hidden/Internal-GUITextureClip"
//   9001   "Internal-GUITextureClipText.shader"    "Hidden/Internal-GUITextureClipText"
//   9002   "Internal-GUITexture.shader"            "Hidden/Internal-GUITexture"
//   9003   "Internal-GUITextureBlit.shader"        "Hidden/Internal-GUITextureBlit"
//   10500  "Diffuse.shader"                        "Diffuse"        (not in the table)
//   10501  "VertexLit.shader"                      "VertexLit"      (not in the table)
//   10502  "Unlit-Texture.shader"                  "Unlit/Texture"  (not in the table)
//   10530  "Skybox-Gradient.shader"                "Skybox/Gradient" (not in the table)
//   10531  "Skybox-Cubemap.shader"                 "Skybox/Cubemap" (not in the table)
//   10540  "Projector-Multiply.shader"             "Projector/Multiply" (not in the table)
//   10753  "Sprites-Default.shader"                "Sprites/Default"
//   10101  "Font.shader"                           "GUI/Text Shader"
//   10760  "FX-ReflectiveFloor.shader"             "FX/Reflective Floor" (not in the table)
//   10550  "Terrain-FirstPass.shader"              "Nature/Terrain/Diffuse" (not in the table)
//   10551  "Terrain-AddPass.shader"                "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass" (not in the table)
//   10561  "TerrainEngine-Details-WavingDoublePass.shader"          "Hidden/TerrainEngine/Details/WavingDoublePass"
//   10562  "TerrainEngine-Details-BillboardWavingDoublePass.shader" "Hidden/TerrainEngine/Details/BillboardWavingDoublePass"
//   10563  "TerrainEngine-Details-Vertexlit.shader"                 "Hidden/TerrainEngine/Details/Vertexlit"
//   10564  "TerrainEngine-BillboardTree.shader"                     "Hidden/TerrainEngine/BillboardTree"
//   10565  "TerrainEngine-TreeImposter.shader"                      "Hidden/TerrainEngine/Tree Imposter"
//   10566  "Nature-TerrainTree.shader"                              "Nature/Terrain Tree" (the terrain trees' prefabs)
//   (none of them in the table)
//   material:
//   10754  "Sprites-Default.mat" over "Sprites/Default" (the sprite renderers' default)
//   the built-in skin's pictures (our own, drawn here): 11001-11026, "GameSkin/box.png" ... "GameSkin/textfield
//   hover.png" as the built-in resource table names them (Texture2D, RGBA32, 8 x 16 to 32 x 32)
//   the built-in dynamic font "Arial.ttf" (Liberation Sans, its bytes copied from the installed
//   fonts-liberation2 file kBuiltinFontFile), its material over "GUI/Text Shader" and its texture:
//   10102  Font   10100 Material   10103 Texture2D (256 x 256, alpha, empty)
//   meshes:
//   10202  "Cube.fbx"          10206 "New-Cylinder.fbx"   10207 "New-Sphere.fbx"
//   10208  "New-Capsule.fbx"   10209 "New-Plane.fbx"      10210 "Quad.fbx"
//   the light volumes (Runtime/Meshes/LightVolumeMeshes.h):
//   10211  "icosphere.fbx"     10212 "icosahedron.fbx"    10213 "pyramid.fbx"
//
// A shader object here holds only its text: the builder reads each text's name and checks that it
// parses (the Quillan front end, no graphics device), but builds no runtime shader; the player
// builds it for its own device when the file is loaded. The meshes are generated
// (Runtime/Meshes/PrimitiveMeshes.h, LightVolumeMeshes.h). "mainData" carries the script mapper that names every shader,
// with references into this file (AddScriptMapper).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Font;
class Material;
class Object;
class Shader;
class SerializedFileWriter;

struct DefaultResources
{
    struct Entry
    {
        Object* object;
        int32_t localID;
    };
    struct ShaderEntry
    {
        Shader* shader;
        int32_t localID;
        std::string name; // the name the text declares
    };
    // Every made object with its local ID in the resource file; destroyed by
    // DestroyDefaultResources.
    std::vector<Entry> entries;
    // The shaders among them, in source file order.
    std::vector<ShaderEntry> shaders;
    Shader* errorShader = nullptr;
    Shader* diffuseShader = nullptr;
    Shader* gradientSkyShader = nullptr;
    Shader* cubemapSkyShader = nullptr;
    Shader* spriteShader = nullptr;
    Material* spriteMaterial = nullptr;
    Shader* fontShader = nullptr;
    Font* font = nullptr;
};

inline constexpr int32_t kErrorShaderLocalID = 17;
inline constexpr int32_t kDiffuseShaderLocalID = 10500;
inline constexpr int32_t kGradientSkyShaderLocalID = 10530;
inline constexpr int32_t kCubemapSkyShaderLocalID = 10531;
inline constexpr int32_t kProjectorMultiplyShaderLocalID = 10540;
inline constexpr int32_t kSpriteShaderLocalID = 10753;
inline constexpr int32_t kSpriteMaterialLocalID = 10754;
inline constexpr int32_t kFontShaderLocalID = 10101;
inline constexpr int32_t kFontMaterialLocalID = 10100;
inline constexpr int32_t kFontLocalID = 10102;
inline constexpr int32_t kFontTextureLocalID = 10103;
// The file whose bytes become the built-in "Arial.ttf" (scripts/deps.sh installs it).
inline constexpr const char* kBuiltinFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// The built-in font's own size in pixels.
inline constexpr int kBuiltinFontSize = 16;

// The local ID of a built-in shader source by its file name ("Diffuse.shader"), or 0 when the
// source has none (the builder then refuses it).
int32_t GetBuiltinShaderLocalID(std::string_view fileName);

// Makes the shaders, meshes and the built-in font. False (reported) when a class is not registered,
// a shader source has no local ID or does not parse, a mesh cannot be filled or the font file
// cannot be read; what was made stays in resources
// either way, for DestroyDefaultResources.
bool MakeDefaultResources(DefaultResources& resources);
// Writes the made objects under their local IDs to path (its folder is created when missing).
bool WriteDefaultResources(const DefaultResources& resources, std::string_view path);
void DestroyDefaultResources(DefaultResources& resources);
// Makes the script mapper naming the resources' shaders by their source names and adds it under
// localID, its references pointing into the built-in resource file (an external of the writer).
// The mapper is appended to madeObjects; false (reported) when it cannot be made.
bool AddScriptMapper(SerializedFileWriter& writer, int32_t localID, const DefaultResources& resources,
                     std::vector<Object*>& madeObjects);
// Make, write and destroy in one.
bool BuildDefaultResources(std::string_view path);

inline constexpr int32_t kBuiltinSphereMeshLocalID = 10207;
inline constexpr int32_t kBuiltinQuadMeshLocalID = 10210;
// The made resource of that local ID and class, or null.
Object* FindDefaultResource(const DefaultResources& resources, int32_t localID, int classID);
// Declares the resource in the writer's externals (the built-in resource file) unless the file
// refers to it already; false when it cannot.
bool ReferToDefaultResource(SerializedFileWriter& writer, const Object& object, int32_t localID);
