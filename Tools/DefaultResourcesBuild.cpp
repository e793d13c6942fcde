/*
 * Makes the built-in objects (shaders, sprite material, font, skin pictures, meshes) in memory and
 * writes them to one serialized file under fixed local IDs. MakeDefaultResources fills a
 * DefaultResources, whose entries list is both what WriteDefaultResources stores and what
 * DestroyDefaultResources frees, so an object has to be on it to be saved and released. Shaders
 * are made first, because the dependency lists, the sprite material and the font material look
 * them up afterwards. AddScriptMapper and ReferToDefaultResource let another file's writer refer
 * to these objects by local ID instead of storing them again.
 */
#include "Tools/DefaultResourcesBuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/LightVolumeMeshes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/FontRasterizer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
struct BuiltinShaderLocalID
{
    // Compared whole and case-sensitively with the source's file name, extension included.
    const char* fileName;
    int32_t localID;
};

// The local IDs of the built-in shaders (the header's table).
constexpr BuiltinShaderLocalID kBuiltinShaderLocalIDs[] = {
    {"Internal-ErrorShader.shader", kErrorShaderLocalID},
    {"Shadow-ScreenBlur.shader", 60},
    {"Camera-DepthTexture.shader", 61},
    {"Camera-DepthNormalTexture.shader", 62},
    {"Internal-PrePassLighting.shader", 63},
    {"Internal-PrePassCollectShadows.shader", 64},
    {"Internal-CombineDepthNormals.shader", 65},
    {"Internal-BlitCopy.shader", 66},
    {"Shadow-ScreenBlurRotated.shader", 67},
    {"Internal-Clear.shader", 68},
    {"Internal-Flare.shader", 102},
    {"Internal-Halo.shader", 105},
    {"Internal-GUITextureClip.shader", 9000},
    {"Internal-GUITextureClipText.shader", 9001},
    {"Internal-GUITexture.shader", 9002},
    {"Internal-GUITextureBlit.shader", 9003},
    {"Diffuse.shader", kDiffuseShaderLocalID},
    {"VertexLit.shader", 10501},
    {"Unlit-Texture.shader", 10502},
    {"Skybox-Gradient.shader", kGradientSkyShaderLocalID},
    {"Skybox-Cubemap.shader", kCubemapSkyShaderLocalID},
    {"Projector-Multiply.shader", kProjectorMultiplyShaderLocalID},
    {"Sprites-Default.shader", kSpriteShaderLocalID},
    {"Font.shader", kFontShaderLocalID},
    {"FX-ReflectiveFloor.shader", 10760},
    {"Terrain-FirstPass.shader", 10550},
    {"Terrain-AddPass.shader", 10551},
    {"TerrainEngine-Details-WavingDoublePass.shader", 10561},
    {"TerrainEngine-Details-BillboardWavingDoublePass.shader", 10562},
    {"TerrainEngine-Details-Vertexlit.shader", 10563},
    {"TerrainEngine-BillboardTree.shader", 10564},
    {"TerrainEngine-TreeImposter.shader", 10565},
    {"Nature-TerrainTree.shader", 10566},
    {"Hidden-MaskReplacement.shader", 10770},
    {"Hidden-MaskComposite.shader", 10771},
};

// One primitive: the mesh's stored name, the ID it is found under, and the shape handed to
// MakePrimitiveMeshData.
struct PrimitiveMeshResource
{
    const char* name;
    int32_t localID;
    PrimitiveMeshShape shape;
};

constexpr PrimitiveMeshResource kPrimitiveMeshes[] = {
    {"Cube", 10202, PrimitiveMeshShape::kCube},       {"Cylinder", 10206, PrimitiveMeshShape::kCylinder},
    {"Sphere", 10207, PrimitiveMeshShape::kSphere},   {"Capsule", 10208, PrimitiveMeshShape::kCapsule},
    {"Plane", 10209, PrimitiveMeshShape::kPlane},     {"Quad", 10210, PrimitiveMeshShape::kQuad},
};

// The meshes that bound a light's reach (the deferred lighting loop's light volumes), under the
// local IDs of the built-in resource table.
struct LightVolumeMeshResource
{
    const char* name;
    int32_t localID;
    // Called once for each row by AddLightVolumeMeshes; it takes no arguments, so a maker that
    // needs one has to be wrapped.
    PrimitiveMeshData (*make)();
};

// Binds the subdivision count so that the icosphere's maker fits the table's argument-free
// function pointer.
PrimitiveMeshData MakeBuiltinIcosphere() { return MakeIcosphereMeshData(kIcosphereSubdivisions); }

constexpr LightVolumeMeshResource kLightVolumeMeshes[] = {
    {"icosphere", 10211, &MakeBuiltinIcosphere},
    {"icosahedron", 10212, &MakeIcosahedronMeshData},
    {"pyramid", 10213, &MakePyramidMeshData},
};

// Produces and resets an object of the class, or reports and returns null when the class is not
// registered. The object is on no list yet: the caller must add it to the entries or destroy it
// itself.
Object* Make(int classID, const char* what)
{
    Object* object = Object::Produce(classID, 0, kMemResource, kCreationModeMainThread);
    if (object == nullptr)
    {
        ORVEL_ERROR("Data build: the built-in resource %s could not be made (class %d is not registered)", what,
                    classID);
        return nullptr;
    }
    // Reset comes before the caller sets anything, so it cannot overwrite a name or data given
    // later.
    object->Reset();
    return object;
}

// A shader holding the source's text, named after the name the text declares. The text is read
// by the parser only (for the null renderer, so that no device is needed) to find its name and
// check it; the runtime shader is built by the player that loads the file.
Shader* MakeShader(DefaultResources& resources, const Quillan::BuiltinShaderSource& source,
                   std::unique_ptr<Quillan::ParserShader>& outTree)
{
    // Looked up before anything is parsed or made, so a source without an ID leaves no object
    // behind. Since 0 means "not found", no row of the table may use 0 as its ID.
    const int32_t localID = GetBuiltinShaderLocalID(source.fileName);
    if (localID == 0)
    {
        ORVEL_ERROR("Data build: the built-in shader source '%s' has no local ID in the built-in resource file; it is "
                    "left out",
                    source.fileName);
        return nullptr;
    }
    Quillan::ShaderErrors errors;
    std::unique_ptr<Quillan::ParserShader> tree = Quillan::ParseShader(source.text, source.length, kGfxRendererNull, errors);
    // An empty name counts as a failure too: the name is the key by which dependencies and the
    // script mapper find the shader.
    if (tree == nullptr || errors.HasErrors() || tree->name.empty())
    {
        std::string details;
        for (const Quillan::ShaderError& error : errors.GetErrors())
            details += FormatString("\n  line %d: %s", error.line, error.message.c_str());
        ORVEL_ERROR("Data build: the built-in shader source '%s' does not parse%s; it is left out", source.fileName,
                    details.empty() ? " (no shader name)" : details.c_str());
        return nullptr;
    }
    auto* shader = static_cast<Shader*>(Make(Shader::kClassID, source.fileName));
    if (shader == nullptr)
        return nullptr;
    // Both lists gain their entry here, right after the object exists, so the shader is freed with
    // the rest and MakeDefaultResources can read its ID from shaders.back().
    resources.entries.push_back({shader, localID});
    resources.shaders.push_back({shader, localID, tree->name});
    // The text is stored as it is, without the asset's build.
    shader->TextAsset::SetScript(std::string(source.text, source.length), true);
    shader->SetName(tree->name.c_str());
    outTree = std::move(tree);
    return shader;
}

// The names of the other shaders a text refers to: its fallback, its dependencies and the shaders
// of its UsePass names ("Shader/PASS").
std::vector<std::string> ReferencedShaderNames(const Quillan::ParserShader& tree)
{
    // Names are gathered in the order fallback, dependencies, UsePass, and one that occurs twice
    // is returned twice.
    std::vector<std::string> names;
    if (!tree.fallback.empty() && !tree.fallbackOff)
        names.push_back(tree.fallback);
    for (const auto& dependency : tree.dependencies)
    {
        if (!dependency.second.empty())
            names.push_back(dependency.second);
    }
    for (const auto& subShader : tree.subShaders)
    {
        for (const auto& pass : subShader->passes)
        {
            if (pass->kind != Quillan::ParserBasePass::kUse)
                continue;
            const std::string& usePass = static_cast<const Quillan::ParserUsePass&>(*pass).name;
            // Cut at the last slash, because a shader's own name may contain slashes:
            // "A/B/OUTLINE" gives "A/B". A name with no slash, or with its only slash in front,
            // gives nothing.
            const size_t slash = usePass.rfind('/');
            if (slash != std::string::npos && slash > 0)
                names.push_back(usePass.substr(0, slash));
        }
    }
    return names;
}

// The light-volume meshes, beside the primitives; false when one cannot be made or filled.
bool AddLightVolumeMeshes(DefaultResources& resources)
{
    bool made = true;
    for (const LightVolumeMeshResource& volume : kLightVolumeMeshes)
    {
        auto* mesh = static_cast<Mesh*>(Make(Mesh::kClassID, volume.name));
        if (mesh == nullptr)
        {
            made = false;
            continue;
        }
        // Listed before it is filled, so a mesh whose data cannot be assigned is still destroyed
        // with the others.
        resources.entries.push_back({mesh, volume.localID});
        mesh->SetName(volume.name);
        // The right side of &= is evaluated whatever the flag holds, so an earlier failure does
        // not keep the later meshes from being filled.
        made &= AssignPrimitiveMeshData(*mesh, volume.make());
    }
    return made;
}

// A built file's shaders are baked (the write stores the flag set whatever the object holds): each
// finds the shaders its text names only in its own dependency list, so the list is filled here
// with the built-in shaders of those names (an old name of the legacy table finds the shader of
// its current name).
bool AddBakedDependencies(DefaultResources& resources, const std::vector<std::unique_ptr<Quillan::ParserShader>>& trees)
{
    bool complete = true;
    // trees[i] must be the parse of shaders[i]. MakeDefaultResources keeps the two in step by
    // adding a tree only for a shader that was made, which also requires that the shader list was
    // empty when it began.
    for (size_t i = 0; i < resources.shaders.size(); ++i)
    {
        DefaultResources::ShaderEntry& entry = resources.shaders[i];
        for (const std::string& name : ReferencedShaderNames(*trees[i]))
        {
            // Null when the name is not an old one; then only the name itself is compared.
            const char* currentName = ScriptMapper::FindLegacyShaderName(name);
            Shader* found = nullptr;
            for (const DefaultResources::ShaderEntry& candidate : resources.shaders)
            {
                if (candidate.name == name || (currentName != nullptr && candidate.name == currentName))
                {
                    found = candidate.shader;
                    break;
                }
            }
            if (found == nullptr)
            {
                ORVEL_ERROR("Data build: the built-in shader '%s' names the shader '%s', which is not built in",
                            entry.name.c_str(), name.c_str());
                // The result is already false, but the loop goes on so that one run reports each
                // missing name.
                complete = false;
                continue;
            }
            // A shader may name itself, for instance through a UsePass of one of its own passes;
            // it is not made its own dependency.
            if (found != entry.shader)
                entry.shader->AddDependency(PPtr<Shader>(found));
        }
    }
    return complete;
}
// The sprite renderers' default material "Sprites-Default.mat" over the sprite shader.
bool AddSpriteMaterial(DefaultResources& resources)
{
    // Set by MakeDefaultResources while it makes the shaders, so this has to run after that loop.
    if (resources.spriteShader == nullptr)
    {
        ORVEL_ERROR("Data build: the built-in sprite shader is missing, so \"Sprites-Default.mat\" is not made");
        return false;
    }
    Material* material = Material::CreateWithShader(resources.spriteShader, 0);
    if (material == nullptr)
        return false;
    material->SetName("Sprites-Default");
    resources.entries.push_back({material, kSpriteMaterialLocalID});
    resources.spriteMaterial = material;
    return true;
}

// The built-in dynamic font "Arial.ttf": the bytes of Liberation Sans, its empty alpha texture and
// its material over the text shader.
bool AddBuiltinFont(DefaultResources& resources)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The file is read and its face measured before any object is made, so these two failures have
    // nothing to clean up.
    if (!ReadFileIntoArray(kBuiltinFontFile, bytes) || bytes.empty())
    {
        ORVEL_ERROR("Data build: the built-in font file '%s' could not be read (scripts/deps.sh installs fonts-liberation2), so "
                    "\"Arial.ttf\" is not made", kBuiltinFontFile);
        return false;
    }
    float lineSpacing = 0.0f;
    float ascent = 0.0f;
    // Measured at the same size that is stored in m_FontSize below; the spacing and ascent are
    // only right for that size.
    if (!MeasureFontFace(bytes.data(), bytes.size(), kBuiltinFontSize, lineSpacing, ascent))
    {
        ORVEL_ERROR("Data build: the built-in font file '%s' holds no readable face", kBuiltinFontFile);
        return false;
    }
    auto* texture = static_cast<Texture2D*>(Make(Texture2D::kClassID, "font texture"));
    auto* font = static_cast<Font*>(Make(Font::kClassID, "font"));
    if (texture == nullptr || font == nullptr)
    {
        // Neither object is on the entries list yet, so whichever of the two was made has to be
        // destroyed here or it would leak.
        for (Object* made : {static_cast<Object*>(texture), static_cast<Object*>(font)})
            if (made != nullptr)
                Object::DestroySingleObject(made);
        return false;
    }
    // From here on the entries list holds both objects, and the later early returns can leave them
    // to DestroyDefaultResources.
    resources.entries.push_back({texture, kFontTextureLocalID});
    resources.entries.push_back({font, kFontLocalID});
    texture->SetName("Font Texture");
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8))
        return false;
    // Clears the whole image, so each alpha value in the file is 0 whatever the memory held after
    // InitTexture.
    std::memset(texture->GetRawImageData(), 0, texture->GetCompleteImageSize());

    font->SetName("Arial");
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontSize = kBuiltinFontSize;
    font->m_LineSpacing = lineSpacing;
    font->m_Ascent = ascent;
    font->SetFontNames({"Arial"});
    font->m_Texture = PPtr<Texture>(texture);
    // Returning here leaves the font and its texture on the entries list, but without a material
    // and with resources.font not set.
    if (resources.fontShader == nullptr)
    {
        ORVEL_ERROR("Data build: the built-in text shader is missing, so the font material is not made");
        return false;
    }
    Material* material = Material::CreateWithShader(resources.fontShader, 0);
    if (material == nullptr)
        return false;
    material->SetName("Font Material");
    // The material samples the same texture object that the font's m_Texture refers to, so both
    // stored references lead to one entry.
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture);
    resources.entries.push_back({material, kFontMaterialLocalID});
    font->m_DefaultMaterial = PPtr<Material>(material);
    // Set last, so a caller that finds this pointer set has a font with its texture and material
    // in place.
    resources.font = font;
    return true;
}

// --- The built-in skin's pictures ---

struct SkinPicture
{
    // The ID the texture is stored under; together with the name it is passed on unchanged, while
    // the other fields only steer the drawing.
    int32_t localID;
    const char* name;
    int width, height;
    ColorRGBAf fill;    // the body's colour at its top (it darkens downwards)
    ColorRGBAf outline; // the one-pixel edge
    int shape;          // 0 rounded panel, 1 window (a title band), 2 check box, 3 check box ticked
};

// Our own pictures of the built-in skin (GameSkin), in the resource table's order.
const SkinPicture kSkinPictures[] = {
    {11001, "box", 16, 16, {0.10f, 0.11f, 0.14f, 0.78f}, {0.45f, 0.48f, 0.56f, 0.9f}, 0},
    {11002, "button active", 16, 16, {0.12f, 0.14f, 0.20f, 0.95f}, {0.70f, 0.78f, 0.95f, 1.0f}, 0},
    {11003, "button hover", 16, 16, {0.34f, 0.38f, 0.50f, 0.95f}, {0.80f, 0.85f, 1.0f, 1.0f}, 0},
    {11004, "button on hover", 16, 16, {0.22f, 0.62f, 0.66f, 0.95f}, {0.80f, 1.0f, 1.0f, 1.0f}, 0},
    {11005, "button on", 16, 16, {0.15f, 0.48f, 0.52f, 0.95f}, {0.55f, 0.90f, 0.92f, 1.0f}, 0},
    {11006, "button", 16, 16, {0.24f, 0.27f, 0.36f, 0.92f}, {0.60f, 0.65f, 0.80f, 1.0f}, 0},
    {11007, "horizontal scrollbar thumb", 16, 16, {0.50f, 0.54f, 0.64f, 0.95f}, {0.80f, 0.84f, 0.95f, 1.0f}, 0},
    {11008, "horizontal scrollbar", 16, 16, {0.06f, 0.07f, 0.09f, 0.7f}, {0.30f, 0.32f, 0.38f, 0.8f}, 0},
    {11009, "horizontalslider", 16, 8, {0.06f, 0.07f, 0.09f, 0.8f}, {0.35f, 0.38f, 0.45f, 0.9f}, 0},
    {11010, "slider thumb active", 12, 16, {0.75f, 0.80f, 0.95f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0},
    {11011, "slider thumb", 12, 16, {0.55f, 0.60f, 0.72f, 1.0f}, {0.85f, 0.88f, 0.96f, 1.0f}, 0},
    {11012, "slider thumb hover", 12, 16, {0.65f, 0.70f, 0.84f, 1.0f}, {0.95f, 0.97f, 1.0f, 1.0f}, 0},
    {11013, "toggle active", 16, 16, {0.12f, 0.14f, 0.20f, 0.95f}, {0.70f, 0.78f, 0.95f, 1.0f}, 2},
    {11014, "toggle hover", 16, 16, {0.34f, 0.38f, 0.50f, 0.95f}, {0.80f, 0.85f, 1.0f, 1.0f}, 2},
    {11015, "toggle on hover", 16, 16, {0.34f, 0.38f, 0.50f, 0.95f}, {0.80f, 1.0f, 1.0f, 1.0f}, 3},
    {11016, "toggle on", 16, 16, {0.24f, 0.27f, 0.36f, 0.95f}, {0.55f, 0.90f, 0.92f, 1.0f}, 3},
    {11017, "toggle on active", 16, 16, {0.12f, 0.14f, 0.20f, 0.95f}, {0.55f, 0.90f, 0.92f, 1.0f}, 3},
    {11018, "toggle", 16, 16, {0.24f, 0.27f, 0.36f, 0.92f}, {0.60f, 0.65f, 0.80f, 1.0f}, 2},
    {11019, "vertical scrollbar thumb", 16, 16, {0.50f, 0.54f, 0.64f, 0.95f}, {0.80f, 0.84f, 0.95f, 1.0f}, 0},
    {11020, "vertical scrollbar", 16, 16, {0.06f, 0.07f, 0.09f, 0.7f}, {0.30f, 0.32f, 0.38f, 0.8f}, 0},
    {11021, "verticalslider", 8, 16, {0.06f, 0.07f, 0.09f, 0.8f}, {0.35f, 0.38f, 0.45f, 0.9f}, 0},
    {11022, "window on", 32, 32, {0.09f, 0.10f, 0.14f, 0.88f}, {0.55f, 0.90f, 0.92f, 1.0f}, 1},
    {11023, "window", 32, 32, {0.09f, 0.10f, 0.14f, 0.85f}, {0.50f, 0.55f, 0.68f, 1.0f}, 1},
    {11024, "textfield", 16, 16, {0.03f, 0.03f, 0.05f, 0.9f}, {0.45f, 0.48f, 0.56f, 1.0f}, 0},
    {11025, "textfield on", 16, 16, {0.03f, 0.03f, 0.05f, 0.95f}, {0.55f, 0.90f, 0.92f, 1.0f}, 0},
    {11026, "textfield hover", 16, 16, {0.05f, 0.05f, 0.08f, 0.92f}, {0.70f, 0.75f, 0.90f, 1.0f}, 0},
};

// Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut
// to 255, so the cast cannot overflow.
uint8_t SkinByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// One texel of a picture (rows from the bottom, as textures store them): outside the rounded
// corners transparent, the one-pixel edge in the outline colour, the body the fill darkening
// downwards; a window has a lighter title band of 18 rows; a check box a tick when ticked.
ColorRGBAf SkinTexel(const SkinPicture& picture, int x, int yFromBottom)
{
    const int w = picture.width, h = picture.height;
    const int y = h - 1 - yFromBottom; // from the top
    // At most 3 and at most a quarter of the shorter side: a 16x16 picture gets 3, a 16x8 slider
    // gets 2.
    const int radius = std::min(3, std::min(w, h) / 4);
    // Distance from the centre of a corner's circle to the centre of a texel, with cx and cy
    // counting texels outwards from 0; the half moves from the texel's edge to its middle.
    const auto corner = [&](int cx, int cy) {
        const float dx = static_cast<float>(cx) + 0.5f, dy = static_cast<float>(cy) + 0.5f;
        return std::sqrt(dx * dx + dy * dy);
    };
    // Steps outwards into a corner's columns, or -1 between them. For width 16 and radius 3, x =
    // 0, 1, 2 give 2, 1, 0, x = 13, 14, 15 give 0, 1, 2, and the rest give -1. Only a texel with
    // both cx and cy at 0 or more lies in a corner.
    const int cx = x < radius ? radius - 1 - x : x >= w - radius ? x - (w - radius) : -1;
    const int cy = y < radius ? radius - 1 - y : y >= h - radius ? y - (h - radius) : -1;
    // With radius 3 this cuts just the outermost texel: (2, 2) lies at 3.54, beyond 3.25, while
    // (2, 1) lies at 2.92 and stays. With radius 2 the farthest texel lies at 2.12, within 2.25,
    // so those pictures keep square corners.
    if (cx >= 0 && cy >= 0 && corner(cx, cy) > static_cast<float>(radius) + 0.25f)
        return ColorRGBAf(0, 0, 0, 0);
    // The distance test carries the outline round the inside of a cut corner: with radius 3, the
    // texel at x = 1, y = 1 lies at 2.12, just past 2.1, and is drawn as edge, though it touches
    // no side.
    const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || (cx >= 0 && cy >= 0 && corner(cx, cy) > static_cast<float>(radius) - 0.9f);
    if (edge)
        return picture.outline;
    // Falls from 1 in the top row to 0.65 in the bottom one; only the colour is scaled, the alpha
    // stays as given. The max keeps a picture one row high from dividing by zero.
    const float shade = 1.0f - 0.35f * static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
    ColorRGBAf body(picture.fill.r * shade, picture.fill.g * shade, picture.fill.b * shade, picture.fill.a);
    // Replaces the shaded body, so the band is one flat colour. The edge has already returned, so
    // the band shows in rows 1 to 17.
    if (picture.shape == 1 && y < 18)
        body = ColorRGBAf(picture.outline.r * 0.45f, picture.outline.g * 0.45f, picture.outline.b * 0.45f, 0.95f);
    // The tick's coordinates are fixed and do not scale with the picture, so a ticked box needs to
    // be at least 13 texels wide to hold all of it.
    if (picture.shape == 3)
    {
        // A tick from (4, 8) down to (7, 11) and up to (12, 4).
        const bool down = x >= 4 && x <= 7 && std::abs((y - 8) - (x - 4)) <= 1;
        // Integer arithmetic, multiplied before it is divided: x = 9 gives 14 / 5 = 2, so the
        // stroke's middle is row 9, and x = 12 gives 35 / 5 = 7, row 4. Between x = 9 and 10 the
        // middle jumps two rows; the tolerance of one row either way keeps the stroke connected.
        const bool up = x >= 7 && x <= 12 && std::abs((y - 11) + (x - 7) * 7 / 5) <= 1;
        if (down || up)
            return ColorRGBAf(0.85f, 1.0f, 1.0f, 1.0f);
    }
    return body;
}

// Draws each row of the picture table into its own RGBA32 texture through SkinTexel. A picture
// that cannot be made is skipped and turns the result false, while the others are still drawn.
bool AddBuiltinSkinPictures(DefaultResources& resources)
{
    bool made = true;
    for (const SkinPicture& picture : kSkinPictures)
    {
        auto* texture = static_cast<Texture2D*>(Make(Texture2D::kClassID, picture.name));
        if (texture == nullptr)
        {
            made = false;
            continue;
        }
        // On the list before InitTexture can fail, so that a texture without an image is freed
        // too.
        resources.entries.push_back({texture, picture.localID});
        texture->SetName(picture.name);
        if (!texture->InitTexture(picture.width, picture.height, kTexFormatRGBA32))
        {
            made = false;
            continue;
        }
        uint8_t* texels = texture->GetRawImageData();
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const ColorRGBAf c = SkinTexel(picture, x, y);
                // Four bytes a texel, rows without padding: x = 3, y = 2 in a picture 16 wide
                // starts at byte (32 + 3) * 4 = 140. Here y counts from the bottom, as SkinTexel
                // expects.
                uint8_t* texel = texels + (static_cast<size_t>(y) * picture.width + x) * 4;
                texel[0] = SkinByte(c.r);
                texel[1] = SkinByte(c.g);
                texel[2] = SkinByte(c.b);
                texel[3] = SkinByte(c.a);
            }
        texture->SetFilterMode(1);
        texture->SetWrapMode(1);
    }
    return made;
}
} // namespace

// Scans the table and returns 0 for a name it does not hold, which MakeShader treats as a reason
// to leave the source out.
int32_t GetBuiltinShaderLocalID(std::string_view fileName)
{
    for (const BuiltinShaderLocalID& entry : kBuiltinShaderLocalIDs)
    {
        if (fileName == entry.fileName)
            return entry.localID;
    }
    return 0;
}

// Expects an empty DefaultResources. It goes on after a failure so that one run reports as much as
// it can, which means that on false the resources can be partly filled and the caller still has to
// pass them to DestroyDefaultResources.
bool MakeDefaultResources(DefaultResources& resources)
{
    bool made = true;
    // The parsed trees are needed only until the dependencies are filled in, so they live here and
    // not in the resources.
    std::vector<std::unique_ptr<Quillan::ParserShader>> trees;
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
    {
        std::unique_ptr<Quillan::ParserShader> tree;
        Shader* shader = MakeShader(resources, source, tree);
        made &= shader != nullptr;
        if (shader == nullptr)
            continue;
        // Reached only for a shader that was made, which keeps the trees' indices equal to those
        // of resources.shaders.
        trees.push_back(std::move(tree));
        const int32_t localID = resources.shaders.back().localID;
        if (localID == kErrorShaderLocalID)
            resources.errorShader = shader;
        else if (localID == kDiffuseShaderLocalID)
            resources.diffuseShader = shader;
        else if (localID == kGradientSkyShaderLocalID)
            resources.gradientSkyShader = shader;
        else if (localID == kCubemapSkyShaderLocalID)
            resources.cubemapSkyShader = shader;
        else if (localID == kSpriteShaderLocalID)
            resources.spriteShader = shader;
        else if (localID == kFontShaderLocalID)
            resources.fontShader = shader;
    }
    // Has to wait until the loop is done, because a shader may name one that comes later in the
    // source list.
    made &= AddBakedDependencies(resources, trees);
    made &= AddSpriteMaterial(resources);
    made &= AddBuiltinFont(resources);
    made &= AddBuiltinSkinPictures(resources);
    // Checked by pointer because a source absent from the list makes no MakeShader call fail;
    // without this test the two shaders could be missing unnoticed.
    made &= resources.errorShader != nullptr && resources.diffuseShader != nullptr;
    for (const PrimitiveMeshResource& primitive : kPrimitiveMeshes)
    {
        auto* mesh = static_cast<Mesh*>(Make(Mesh::kClassID, primitive.name));
        if (mesh == nullptr)
        {
            made = false;
            continue;
        }
        resources.entries.push_back({mesh, primitive.localID});
        mesh->SetName(primitive.name);
        made &= AssignPrimitiveMeshData(*mesh, MakePrimitiveMeshData(primitive.shape));
    }
    made &= AddLightVolumeMeshes(resources);
    return made;
}

bool WriteDefaultResources(const DefaultResources& resources, std::string_view path)
{
    const std::string folder = ParentDirectory(path);
    // A bare file name has no parent folder, and then there is nothing to create.
    if (!folder.empty() && !DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
    {
        ORVEL_ERROR("Data build: could not create the folder '%s'", folder.c_str());
        return false;
    }
    SerializedFileWriter writer;
    // An empty list counts as a failure, so a file without objects is not written.
    bool added = !resources.entries.empty();
    for (const DefaultResources::Entry& entry : resources.entries)
        added &= writer.AddObject(entry.object, entry.localID);
    // The file is written only when each object was added; otherwise the path is left as it was.
    return added && writer.WriteToFile(path);
}

void DestroyDefaultResources(DefaultResources& resources)
{
    for (const DefaultResources::Entry& entry : resources.entries)
        Object::DestroySingleObject(entry.object);
    // Drops the lists and the shortcut pointers, which would otherwise still point at destroyed
    // objects. A second call then finds nothing to destroy.
    resources = DefaultResources();
    // Making shaders started the shader runtime's globals; the builder needs them no longer (the
    // next shader made starts them afresh).
    Quillan::CleanupQuillanRuntime();
}

// Adds to another file a ScriptMapper that lists the built-in shaders by name, while the shaders
// themselves stay in the default resource file. The resources must still hold their live shaders,
// since their instance IDs are read here.
bool AddScriptMapper(SerializedFileWriter& writer, int32_t localID, const DefaultResources& resources,
                     std::vector<Object*>& madeObjects)
{
    auto* mapper = static_cast<ScriptMapper*>(Make(ScriptMapper::kClassID, "script mapper"));
    if (mapper == nullptr)
        return false;
    // Handed to the caller's list at once, so the mapper can be destroyed even when a later step
    // returns false.
    madeObjects.push_back(mapper);
    const int resourceFile = writer.AddExternal(kDefaultResourcesPath);
    // A file index of 0 is taken as failure, so an external file's index has to be nonzero.
    bool placed = resourceFile != 0;
    for (const DefaultResources::ShaderEntry& entry : resources.shaders)
    {
        // Ties the shader's instance ID to its local ID in the resource file. This is done before
        // the mapper is added, so that its references can be resolved to that file.
        placed &= writer.AddExternalObject(entry.shader->GetInstanceID(), resourceFile, entry.localID);
        mapper->AddShader(entry.shader, entry.name);
    }
    return placed && writer.AddObject(mapper, localID);
}

bool BuildDefaultResources(std::string_view path)
{
    DefaultResources resources;
    // Writing is skipped when anything could not be made, so an incomplete set never reaches the
    // path.
    const bool built = MakeDefaultResources(resources) && WriteDefaultResources(resources, path);
    // Runs on success and failure alike, as a failed build can leave objects on the entries list.
    DestroyDefaultResources(resources);
    return built;
}

Object* FindDefaultResource(const DefaultResources& resources, int32_t localID, int classID)
{
    for (const DefaultResources::Entry& entry : resources.entries)
        if (entry.localID == localID && entry.object != nullptr && entry.object->GetClassID() == classID)
            return entry.object;
    return nullptr;
}

// Makes sure the writer can resolve a reference to a built-in object; localID must be the ID the
// object has in the default resource file.
bool ReferToDefaultResource(SerializedFileWriter& writer, const Object& object, int32_t localID)
{
    int fileID = 0;
    int resolvedLocalID = 0;
    // An object the writer can already resolve keeps its present place, so asking twice for the
    // same one does not register it again.
    if (writer.ResolveReference(object.GetInstanceID(), fileID, resolvedLocalID))
        return true;
    const int resourceFile = writer.AddExternal(kDefaultResourcesPath);
    return resourceFile != 0 && writer.AddExternalObject(object.GetInstanceID(), resourceFile, localID);
}
