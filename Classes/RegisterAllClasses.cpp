/*
 * Enters the engine's classes for start-up by calling the RegisterClassID stub of one class after
 * another, while four groups of classes come in through a single function each. The run has no
 * branches, arguments or checked results, so the order of the lines is the order of the calls, and
 * the inner order of a group function falls at the point where it is called. Nothing here
 * remembers that the run took place, so a second call would go through every stub again. A new
 * class needs both its header among the includes and a line at the place its callbacks should
 * take.
 */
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
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/RaycastCollider.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Classes/MasterServer/MasterServerInterface.h"
#include "Runtime/Physics2D/Physics2DManager.h"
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
#include "Runtime/Fonts/Font.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/SceneSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioSource.h"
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
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/WebCamTexture.h"
#include "Runtime/UI/Canvas.h"

// The classes in the fixed order of the start-up list (the registry runs their callbacks in this
// order; class ids are fixed by each class): the list's classes this build has, then the
// project's own. The list's classes not built yet (the legacy particles, joints, audio,
// the particle system, 2D colliders and joints, the master server, the webcam
// texture) are left out; each class registers its bases first.
void RegisterAllClasses()
{
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    // LevelGameManager stands ahead of GameManager, and further down MeshRenderer stands ahead of
    // Renderer and AnimationClip ahead of Motion. Such pairs should not be sorted by kind: the
    // position of a line sets the callback order, while entering the bases is left to the stubs
    // themselves.
    LevelGameManager::RegisterClassID();
    Transform::RegisterClassID();
    Behaviour::RegisterClassID();
    GameManager::RegisterClassID();
    EditorExtension::RegisterClassID();
    Camera::RegisterClassID();
    Material::RegisterClassID();
    MeshRenderer::RegisterClassID();
    Renderer::RegisterClassID();
    Texture::RegisterClassID();
    Texture2D::RegisterClassID();
    SceneSettings::RegisterClassID();
    MeshFilter::RegisterClassID();
    Mesh::RegisterClassID();
    Shader::RegisterClassID();
    // No header is included under the name TextAsset, so its declaration comes in through another
    // one. The same holds for LensFlare, FlareLayer, PreloadData and DelayedCallManager below, so
    // dropping an include that looks unused can break these lines.
    TextAsset::RegisterClassID();
    Rigidbody::RegisterClassID();
    PhysicsManager::RegisterClassID();
    // The colliders are not kept together: box follows here, sphere and capsule come further down,
    // then mesh, and the ray, wheel and terrain colliders come after the 2D physics call. A new
    // one gets its place by callback order, not by kind.
    Collider::RegisterClassID();
    BoxCollider::RegisterClassID();
    AnimationClip::RegisterClassID();
    // Of the particle classes this is the one with a place in the first part of the run; the mesh
    // and ellipsoid emitters, the animator, the renderers and the particle system follow in the
    // project's own part.
    ParticleEmitter::RegisterClassID();
    Avatar::RegisterClassID();
    AnimatorController::RegisterClassID();
    GUILayer::RegisterClassID();
    RuntimeAnimatorController::RegisterClassID();
    Animator::RegisterClassID();
    RenderSettings::RegisterClassID();
    Light::RegisterClassID();
    MonoBehaviour::RegisterClassID();
    MonoScript::RegisterClassID();
    Projector::RegisterClassID();
    Flare::RegisterClassID();
    LensFlare::RegisterClassID();
    FlareLayer::RegisterClassID();
    HaloManager::RegisterClassID();
    NamedObject::RegisterClassID();
    SphereCollider::RegisterClassID();
    CapsuleCollider::RegisterClassID();
    PhysicMaterial::RegisterClassID();
    SkinnedMeshRenderer::RegisterClassID();
    LightmapSettings::RegisterClassID();
    Motion::RegisterClassID();
    SpriteRenderer::RegisterClassID();
    Sprite::RegisterClassID();
    AnimatorOverrideController::RegisterClassID();
    PreloadData::RegisterClassID();
    Cubemap::RegisterClassID();
    Texture3D::RegisterClassID();
    BaseVideoTexture::RegisterClassID();
    WebCamTexture::RegisterClassID();
    LODGroup::RegisterClassID();
    Animation::RegisterClassID();
    RenderTexture::RegisterClassID();
    MeshCollider::RegisterClassID();
    // From here to ResourceManager the lines are managers and settings, but this is not the full
    // set of them: PhysicsManager, RenderSettings, HaloManager and LightmapSettings have already
    // had their calls above. Gathering them in one block would change the order in which their
    // callbacks run.
    TimeManager::RegisterClassID();
    InputManager::RegisterClassID();
    GraphicsSettings::RegisterClassID();
    QualitySettings::RegisterClassID();
    TagManager::RegisterClassID();
    ScriptMapper::RegisterClassID();
    DelayedCallManager::RegisterClassID();
    MonoManager::RegisterClassID();
    PlayerSettings::RegisterClassID();
    BuildSettings::RegisterClassID();
    ResourceManager::RegisterClassID();
    AssetBundle::RegisterClassID();
    GUITexture::RegisterClassID();
    Skybox::RegisterClassID();
    AudioClip::RegisterClassID();
    // AudioBehaviour comes before AudioSource and AudioListener, and AudioFilter before the single
    // filters. AudioReverbZone sits in the middle of those filters, so a filter added at the end
    // of the group also lands after the zone.
    AudioBehaviour::RegisterClassID();
    AudioSource::RegisterClassID();
    AudioListener::RegisterClassID();
    AudioFilter::RegisterClassID();
    AudioReverbFilter::RegisterClassID();
    AudioHighPassFilter::RegisterClassID();
    AudioChorusFilter::RegisterClassID();
    AudioReverbZone::RegisterClassID();
    AudioEchoFilter::RegisterClassID();
    AudioLowPassFilter::RegisterClassID();
    AudioDistortionFilter::RegisterClassID();
    // The 2D physics module's classes.
    RegisterPhysics2DClasses();
    MasterServerInterface::RegisterClassID();
    // The project's classes outside the list.
    MeshParticleEmitter::RegisterClassID();
    EllipsoidParticleEmitter::RegisterClassID();
    ParticleAnimator::RegisterClassID();
    ParticleRenderer::RegisterClassID();
    ParticleSystem::RegisterClassID();
    ParticleSystemRenderer::RegisterClassID();
    TrailRenderer::RegisterClassID();
    // The UI module: UI renderers, rect transforms and canvases, in that order.
    UI::RegisterUIModule();
    // A group call such as the UI module's just above places several classes at once, so moving a
    // line across it changes that line's order against all of them.
    CharacterController::RegisterClassID();
    // The 3D joints, the ray and wheel colliders and the constant force.
    RegisterJointClasses();
    RaycastCollider::RegisterClassID();
    WheelCollider::RegisterClassID();
    ConstantForce::RegisterClassID();
    // Cloth: the base, the free cloth and its renderer, the skinned cloth.
    Orvel::Cloth::RegisterClassID();
    // Three of the cloth classes are named through Orvel:: and ClothRenderer between them is not.
    // The prefix is part of how the type is found, so it has to stay with its line when the lines
    // are moved.
    Orvel::InteractiveCloth::RegisterClassID();
    ClothRenderer::RegisterClassID();
    Orvel::SkinnedCloth::RegisterClassID();
    SubstanceArchive::RegisterClassID();
    // Material, Texture and Texture2D have had their calls long before this point, so the
    // procedural classes follow the plain ones.
    ProceduralMaterial::RegisterClassID();
    ProceduralTexture::RegisterClassID();
    Font::RegisterClassID();
    // The navigation module's six classes.
    RegisterNavigationClasses();
    // The terrain module: the asset and the component; the terrain collider of the 3D physics.
    TerrainData::RegisterClassID();
    Terrain::RegisterClassID();
    // The header of this class sits with the 3D physics, yet its call comes after TerrainData and
    // Terrain, far from the line of Collider.
    TerrainCollider::RegisterClassID();
    // The terrain's scene-object trees, which take the wind.
    Tree::RegisterClassID();
}
