#pragma once
// The classes the mesh tests need, registered once per program: the scene classes, the mesh, the
// mesh filter, the renderers, the LOD group and the build settings (they gate dynamic batching);
// and the class init steps a renderer fixture runs before each test.

#include <initializer_list>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Textures/Texture2D.h"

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
    SpriteRenderer::RegisterClassID();
    Sprite::RegisterClassID();
    Texture2D::RegisterClassID();
    LODGroup::RegisterClassID();
    BuildSettings::RegisterClassID();
    TagManager::RegisterClassID();
    Shader::RegisterClassID();
    Material::RegisterClassID();
    Object::InitializeAllClasses();
    // Frees the set-up table; the fixtures run the class init steps they need themselves.
    Object::CallClassCleanupFunctions();
    ClearComponentRequirementTables();
}

// A fresh message handler registry, the init steps of the game object, the mesh filter, the
// renderer base and of each renderer class given (in order), then the handlers built from them.
inline void InitializeRendererTestClasses(std::initializer_list<void (*)()> rendererClasses)
{
    CreateMessageHandlerRegistry();
    GameObject::InitializeClass();
    MeshFilter::InitializeClass();
    Renderer::InitializeClass();
    RegisterMeshServices();
    for (void (*initializeClass)() : rendererClasses)
        initializeClass();
    InitializeMessageHandlers();
}
