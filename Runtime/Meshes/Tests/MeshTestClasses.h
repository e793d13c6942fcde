#pragma once
// The classes the mesh tests need, registered once per program: the scene classes, the mesh, the
// mesh filter, the renderers, the LOD group and the build settings (they gate dynamic batching).

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Rendering/LODGroup.h"

inline void EnsureMeshTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    Mesh::RegisterClassID();
    MeshFilter::RegisterClassID();
    Renderer::RegisterClassID();
    MeshRenderer::RegisterClassID();
    SkinnedMeshRenderer::RegisterClassID();
    LODGroup::RegisterClassID();
    BuildSettings::RegisterClassID();
    Object::InitializeAllClasses();
    // Frees the set-up table; the fixtures run the class init steps they need themselves.
    Object::CallClassCleanupFunctions();
    ClearComponentRequirementTables();
}
