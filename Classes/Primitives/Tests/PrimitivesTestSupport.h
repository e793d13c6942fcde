#pragma once
// The classes the primitives' tests need, registered once per program: the scene classes and the
// real shader, material, script-mapper, mesh, renderer and collider classes.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

inline void EnsurePrimitiveClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    Shader::RegisterClassID();
    Material::RegisterClassID();
    ScriptMapper::RegisterClassID();
    Mesh::RegisterClassID();
    MeshFilter::RegisterClassID();
    Renderer::RegisterClassID();
    MeshRenderer::RegisterClassID();
    Collider::RegisterClassID();
    BoxCollider::RegisterClassID();
    SphereCollider::RegisterClassID();
    CapsuleCollider::RegisterClassID();
    MeshCollider::RegisterClassID();
    Object::InitializeAllClasses();
    // Frees the set-up table; the fixtures run the class init steps they need themselves.
    Object::CallClassCleanupFunctions();
    ClearComponentRequirementTables();
}
