#include "Tools/DefaultResourcesBuild.h"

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
    {"Internal-GUITexture.shader", 9002},
    {"Diffuse.shader", kDiffuseShaderLocalID},
    {"VertexLit.shader", 10501},
    {"Unlit-Texture.shader", 10502},
    {"Skybox-Gradient.shader", kGradientSkyShaderLocalID},
    {"Skybox-Cubemap.shader", kCubemapSkyShaderLocalID},
    {"Projector-Multiply.shader", kProjectorMultiplyShaderLocalID},
    {"Sprites-Default.shader", kSpriteShaderLocalID},
    {"Font.shader", kFontShaderLocalID},
};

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
    PrimitiveMeshData (*make)();
};

PrimitiveMeshData MakeBuiltinIcosphere() { return MakeIcosphereMeshData(kIcosphereSubdivisions); }

constexpr LightVolumeMeshResource kLightVolumeMeshes[] = {
    {"icosphere", 10211, &MakeBuiltinIcosphere},
    {"icosahedron", 10212, &MakeIcosahedronMeshData},
    {"pyramid", 10213, &MakePyramidMeshData},
};

Object* Make(int classID, const char* what)
{
    Object* object = Object::Produce(classID, 0, kMemResource, kCreationModeMainThread);
    if (object == nullptr)
    {
        ORVEL_ERROR("Data build: the built-in resource %s could not be made (class %d is not registered)", what,
                    classID);
        return nullptr;
    }
    object->Reset();
    return object;
}

// A shader holding the source's text, named after the name the text declares. The text is read
// by the parser only (for the null renderer, so that no device is needed) to find its name and
// check it; the runtime shader is built by the player that loads the file.
Shader* MakeShader(DefaultResources& resources, const Quillan::BuiltinShaderSource& source,
                   std::unique_ptr<Quillan::ParserShader>& outTree)
{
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
        resources.entries.push_back({mesh, volume.localID});
        mesh->SetName(volume.name);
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
    for (size_t i = 0; i < resources.shaders.size(); ++i)
    {
        DefaultResources::ShaderEntry& entry = resources.shaders[i];
        for (const std::string& name : ReferencedShaderNames(*trees[i]))
        {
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
                complete = false;
                continue;
            }
            if (found != entry.shader)
                entry.shader->AddDependency(PPtr<Shader>(found));
        }
    }
    return complete;
}
// The sprite renderers' default material "Sprites-Default.mat" over the sprite shader.
bool AddSpriteMaterial(DefaultResources& resources)
{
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
    if (!ReadFileIntoArray(kBuiltinFontFile, bytes) || bytes.empty())
    {
        ORVEL_ERROR("Data build: the built-in font file '%s' could not be read (scripts/deps.sh installs fonts-liberation2), so "
                    "\"Arial.ttf\" is not made", kBuiltinFontFile);
        return false;
    }
    float lineSpacing = 0.0f;
    float ascent = 0.0f;
    if (!MeasureFontFace(bytes.data(), bytes.size(), kBuiltinFontSize, lineSpacing, ascent))
    {
        ORVEL_ERROR("Data build: the built-in font file '%s' holds no readable face", kBuiltinFontFile);
        return false;
    }
    auto* texture = static_cast<Texture2D*>(Make(Texture2D::kClassID, "font texture"));
    auto* font = static_cast<Font*>(Make(Font::kClassID, "font"));
    if (texture == nullptr || font == nullptr)
    {
        for (Object* made : {static_cast<Object*>(texture), static_cast<Object*>(font)})
            if (made != nullptr)
                Object::DestroySingleObject(made);
        return false;
    }
    resources.entries.push_back({texture, kFontTextureLocalID});
    resources.entries.push_back({font, kFontLocalID});
    texture->SetName("Font Texture");
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8))
        return false;
    std::memset(texture->GetRawImageData(), 0, texture->GetCompleteImageSize());

    font->SetName("Arial");
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontSize = kBuiltinFontSize;
    font->m_LineSpacing = lineSpacing;
    font->m_Ascent = ascent;
    font->SetFontNames({"Arial"});
    font->m_Texture = PPtr<Texture>(texture);
    if (resources.fontShader == nullptr)
    {
        ORVEL_ERROR("Data build: the built-in text shader is missing, so the font material is not made");
        return false;
    }
    Material* material = Material::CreateWithShader(resources.fontShader, 0);
    if (material == nullptr)
        return false;
    material->SetName("Font Material");
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture);
    resources.entries.push_back({material, kFontMaterialLocalID});
    font->m_DefaultMaterial = PPtr<Material>(material);
    resources.font = font;
    return true;
}
} // namespace

int32_t GetBuiltinShaderLocalID(std::string_view fileName)
{
    for (const BuiltinShaderLocalID& entry : kBuiltinShaderLocalIDs)
    {
        if (fileName == entry.fileName)
            return entry.localID;
    }
    return 0;
}

bool MakeDefaultResources(DefaultResources& resources)
{
    bool made = true;
    std::vector<std::unique_ptr<Quillan::ParserShader>> trees;
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
    {
        std::unique_ptr<Quillan::ParserShader> tree;
        Shader* shader = MakeShader(resources, source, tree);
        made &= shader != nullptr;
        if (shader == nullptr)
            continue;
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
    made &= AddBakedDependencies(resources, trees);
    made &= AddSpriteMaterial(resources);
    made &= AddBuiltinFont(resources);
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
    if (!folder.empty() && !DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
    {
        ORVEL_ERROR("Data build: could not create the folder '%s'", folder.c_str());
        return false;
    }
    SerializedFileWriter writer;
    bool added = !resources.entries.empty();
    for (const DefaultResources::Entry& entry : resources.entries)
        added &= writer.AddObject(entry.object, entry.localID);
    return added && writer.WriteToFile(path);
}

void DestroyDefaultResources(DefaultResources& resources)
{
    for (const DefaultResources::Entry& entry : resources.entries)
        Object::DestroySingleObject(entry.object);
    resources = DefaultResources();
    // Making shaders started the shader runtime's globals; the builder needs them no longer (the
    // next shader made starts them afresh).
    Quillan::CleanupQuillanRuntime();
}

bool AddScriptMapper(SerializedFileWriter& writer, int32_t localID, const DefaultResources& resources,
                     std::vector<Object*>& madeObjects)
{
    auto* mapper = static_cast<ScriptMapper*>(Make(ScriptMapper::kClassID, "script mapper"));
    if (mapper == nullptr)
        return false;
    madeObjects.push_back(mapper);
    const int resourceFile = writer.AddExternal(kDefaultResourcesPath);
    bool placed = resourceFile != 0;
    for (const DefaultResources::ShaderEntry& entry : resources.shaders)
    {
        placed &= writer.AddExternalObject(entry.shader->GetInstanceID(), resourceFile, entry.localID);
        mapper->AddShader(entry.shader, entry.name);
    }
    return placed && writer.AddObject(mapper, localID);
}

bool BuildDefaultResources(std::string_view path)
{
    DefaultResources resources;
    const bool built = MakeDefaultResources(resources) && WriteDefaultResources(resources, path);
    DestroyDefaultResources(resources);
    return built;
}
