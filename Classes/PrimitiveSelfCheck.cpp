/*
 * Makes each primitive in turn through CreatePrimitive, inspects the returned game object, prints
 * or reports the result and destroys the object before the next one is made. CheckPrimitive gives
 * its verdict as text, and RunPrimitiveSelfCheck counts the non-empty ones together with the kinds
 * that were not created at all. A failure does not end the run, so one call covers the whole range
 * of kinds.
 */
#include "Classes/PrimitiveSelfCheck.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Classes/Primitives/Primitives.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// "Transform, MeshFilter, BoxCollider, MeshRenderer" for a game object's components in order.
std::string ListComponents(GameObject& gameObject)
{
    std::string list;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (i > 0)
            list += ", ";
        list += Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i));
    }
    return list;
}

// Checks one primitive: four components with a mesh filter showing a built-in mesh and a renderer
// with a material in its first slot. Returns the reason it failed, or an empty text.
std::string CheckPrimitive(GameObject& primitive, int& vertexCount)
{
    if (primitive.GetComponentCount() != 4)
        return FormatString("%d components, not 4", primitive.GetComponentCount());
    // The renderer is asked for by its base class, which the MeshRenderer satisfies. Both results
    // are tested before either is used.
    MeshFilter* filter = static_cast<MeshFilter*>(primitive.GetComponentDerivedFrom(MeshFilter::kClassID));
    Renderer* renderer = static_cast<Renderer*>(primitive.GetComponentDerivedFrom(Renderer::kClassID));
    if (filter == nullptr || renderer == nullptr)
        return "no mesh filter or renderer";
    Mesh* mesh = filter->GetSharedMesh();
    if (mesh == nullptr)
        return "the mesh filter shows no built-in mesh";
    // Written only once a mesh was found; on an earlier return the caller's value stays as it was.
    vertexCount = static_cast<int>(mesh->GetVertexCount());
    // The count is tested first, so slot 0 is read only when it exists.
    if (renderer->GetMaterialCount() < 1 || renderer->GetMaterial(0).Get() == nullptr)
        return "the renderer has no default material";
    return std::string();
}
} // namespace

int RunPrimitiveSelfCheck()
{
    int failures = 0;
    // Relies on the enum's values being consecutive, 0 to 5. A kind added after the quad needs
    // this bound and the 6 in the summary changed too.
    for (int kind = kPrimitiveSphere; kind <= kPrimitiveQuad; ++kind)
    {
        GameObject* primitive = CreatePrimitive(kind);
        if (primitive == nullptr)
        {
            ORVEL_ERROR("Primitive self-check: kind %d was not created", kind);
            ++failures;
            continue;
        }
        int vertexCount = 0;
        const std::string failure = CheckPrimitive(*primitive, vertexCount);
        if (failure.empty())
            PrintToConsole("Primitive \"%s\": %s; mesh of %d vertices\n", primitive->GetName(),
                           ListComponents(*primitive).c_str(), vertexCount);
        else
        {
            ORVEL_ERROR("Primitive self-check: \"%s\": %s", primitive->GetName(), failure.c_str());
            ++failures;
        }
        // Reached after a pass and after a failed check alike; both messages above still read the
        // object's name, so this has to come last.
        DestroyObjectChecked(primitive);
    }
    PrintToConsole("Primitives: %d of 6 made with their mesh, collider and default material\n", 6 - failures);
    return failures == 0 ? 0 : 1;
}
