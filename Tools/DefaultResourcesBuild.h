#pragma once
// The data builder's part for the engine's built-in resource file, "Library/orvel default
// resources" (beside "mainData" in the data folder, where the player remaps it): the shaders the
// default material needs and the meshes of the script API's primitives, each under its fixed local
// ID of the built-in resource table.
//
//   17     "Internal-ErrorShader.shader"  the error shader (fallback of every material)
//   10500  the shader "Diffuse"           not in the table: found by name through the script mapper
//   10202  "Cube.fbx"          10206 "New-Cylinder.fbx"   10207 "New-Sphere.fbx"
//   10208  "New-Capsule.fbx"   10209 "New-Plane.fbx"      10210 "Quad.fbx"
//
// The meshes are generated (Runtime/Meshes/PrimitiveMeshes.h). "mainData" carries the script
// mapper that names both shaders, with references into this file (AddScriptMapper).

#include <cstdint>
#include <string_view>
#include <vector>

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
    // Every made object with its local ID in the resource file; destroyed by
    // DestroyDefaultResources.
    std::vector<Entry> entries;
    Shader* errorShader = nullptr;
    Shader* diffuseShader = nullptr;
};

inline constexpr int32_t kErrorShaderLocalID = 17;
inline constexpr int32_t kDiffuseShaderLocalID = 10500;

// Makes the shaders and meshes. False (reported) when a class is not registered or a mesh cannot
// be filled; what was made stays in resources either way, for DestroyDefaultResources.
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
