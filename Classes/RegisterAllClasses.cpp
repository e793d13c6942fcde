#include "Classes/RegisterAllClasses.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorOverrideController.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/SceneSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

// The order is fixed so that every run enters the callbacks identically; the register callbacks
// themselves run by ascending class id, each registering its bases first.
void RegisterAllClasses()
{
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    LevelGameManager::RegisterClassID();
    Transform::RegisterClassID();
    GameManager::RegisterClassID();
    EditorExtension::RegisterClassID();
    TagManager::RegisterClassID();
    TimeManager::RegisterClassID();
    InputManager::RegisterClassID();
    DelayedCallManager::RegisterClassID();
    NamedObject::RegisterClassID();
    ResourceManager::RegisterClassID();
    BuildSettings::RegisterClassID();
    PlayerSettings::RegisterClassID();
    QualitySettings::RegisterClassID();
    Behaviour::RegisterClassID();
    AssetBundle::RegisterClassID();
    PreloadData::RegisterClassID();
    Material::RegisterClassID();
    MeshRenderer::RegisterClassID();
    Renderer::RegisterClassID();
    MeshFilter::RegisterClassID();
    SkinnedMeshRenderer::RegisterClassID();
    SpriteRenderer::RegisterClassID();
    ParticleEmitter::RegisterClassID();
    MeshParticleEmitter::RegisterClassID();
    Mesh::RegisterClassID();
    Shader::RegisterClassID();
    TextAsset::RegisterClassID();
    Collider::RegisterClassID();
    BoxCollider::RegisterClassID();
    SphereCollider::RegisterClassID();
    CapsuleCollider::RegisterClassID();
    MeshCollider::RegisterClassID();
    CharacterController::RegisterClassID();
    Rigidbody::RegisterClassID();
    Rigidbody2D::RegisterClassID();
    ScriptMapper::RegisterClassID();
    MonoManager::RegisterClassID();
    MonoScript::RegisterClassID();
    MonoBehaviour::RegisterClassID();
    Camera::RegisterClassID();
    GraphicsSettings::RegisterClassID();
    SceneSettings::RegisterClassID();
    LODGroup::RegisterClassID();
    RenderSettings::RegisterClassID();
    Light::RegisterClassID();
    LightmapSettings::RegisterClassID();
    Skybox::RegisterClassID();
    Texture::RegisterClassID();
    RenderTexture::RegisterClassID();
    Texture2D::RegisterClassID();
    Cubemap::RegisterClassID();
    Texture3D::RegisterClassID();
    Sprite::RegisterClassID();
    Avatar::RegisterClassID();
    SubstanceArchive::RegisterClassID();
    ProceduralMaterial::RegisterClassID();
    ProceduralTexture::RegisterClassID();
    HaloManager::RegisterClassID();
    Projector::RegisterClassID();
    Flare::RegisterClassID();
    LensFlare::RegisterClassID();
    FlareLayer::RegisterClassID();
    GUILayer::RegisterClassID();
    GUITexture::RegisterClassID();
    Animation::RegisterClassID();
    Motion::RegisterClassID();
    AnimationClip::RegisterClassID();
    RuntimeAnimatorController::RegisterClassID();
    AnimatorController::RegisterClassID();
    Animator::RegisterClassID();
    AnimatorOverrideController::RegisterClassID();
}
