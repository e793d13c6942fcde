#include "Tools/DefaultResourcesBuild.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// The error shader draws everything in one loud colour, so that a missing shader is seen.
constexpr const char* kErrorShaderSource = R"source(Shader "Hidden/InternalErrorShader" {
    SubShader {
        Pass {
            Color (1, 0, 1, 1)
        }
    }
}
)source";

constexpr const char* kDiffuseShaderSource = R"source(Shader "Diffuse" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Lighting On
            Material { Diffuse [_Color] }
            SetTexture [_MainTex] { Combine texture * primary DOUBLE }
        }
    }
    Fallback "VertexLit"
}
)source";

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

Shader* MakeShader(DefaultResources& resources, const char* source, int32_t localID)
{
    auto* shader = static_cast<Shader*>(Make(Shader::kClassID, "shader"));
    if (shader == nullptr)
        return nullptr;
    resources.entries.push_back({shader, localID});
    shader->SetScript(source, false);
    shader->SetName(shader->GetName());
    if (!shader->IsSupported())
        ORVEL_ERROR("Data build: the built-in shader '%s' does not build", shader->GetName());
    return shader;
}
} // namespace

bool MakeDefaultResources(DefaultResources& resources)
{
    resources.errorShader = MakeShader(resources, kErrorShaderSource, kErrorShaderLocalID);
    resources.diffuseShader = MakeShader(resources, kDiffuseShaderSource, kDiffuseShaderLocalID);
    bool made = resources.errorShader != nullptr && resources.diffuseShader != nullptr && resources.errorShader->IsSupported() &&
                resources.diffuseShader->IsSupported();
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
    for (Shader* shader : {resources.errorShader, resources.diffuseShader})
    {
        if (shader == nullptr)
            continue;
        const int32_t shaderLocalID = shader == resources.errorShader ? kErrorShaderLocalID : kDiffuseShaderLocalID;
        placed &= writer.AddExternalObject(shader->GetInstanceID(), resourceFile, shaderLocalID);
        mapper->AddShader(shader, shader->GetName());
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
