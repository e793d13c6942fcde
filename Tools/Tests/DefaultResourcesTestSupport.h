#pragma once
// The classes of the built-in resources and of the primitives' components (shaders, materials,
// the built-in font and its texture, the script mapper, meshes, mesh filters and renderers, colliders), entered where the shell has
// not entered them yet. The caller runs Object::InitializeAllClasses afterwards.

#include "Runtime/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

inline void RegisterDefaultResourceClasses()
{
    auto enter = [](int classID, void (*registerClass)(), void (*initClass)()) {
        if (Object::ClassIDToClassRecord(classID) == nullptr)
            RegisterClassCallbacks(classID, registerClass, initClass, nullptr, nullptr);
    };
    enter(TextAsset::kClassID, &TextAsset::RegisterClass, nullptr);
    enter(Shader::kClassID, &Shader::RegisterClass, nullptr);
    enter(Material::kClassID, &Material::RegisterClass, nullptr);
    enter(ScriptMapper::kClassID, &ScriptMapper::RegisterClass, nullptr);
    enter(Mesh::kClassID, &Mesh::RegisterClass, nullptr);
    enter(MeshFilter::kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass);
    enter(Renderer::kClassID, &Renderer::RegisterClass, nullptr);
    enter(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, nullptr);
    enter(Collider::kClassID, &Collider::RegisterClass, nullptr);
    enter(BoxCollider::kClassID, &BoxCollider::RegisterClass, nullptr);
    enter(SphereCollider::kClassID, &SphereCollider::RegisterClass, nullptr);
    enter(CapsuleCollider::kClassID, &CapsuleCollider::RegisterClass, nullptr);
    enter(MeshCollider::kClassID, &MeshCollider::RegisterClass, nullptr);
    enter(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr);
    enter(Font::kClassID, &Font::RegisterClass, nullptr);
}
