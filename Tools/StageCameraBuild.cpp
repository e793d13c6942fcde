#include "Tools/StageCameraBuild.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DefaultResourcesBuild.h"
#include "Tools/DemoControllerBuild.h"
#include "Tools/DemoDancesBuild.h"
#include "Tools/DemoMeshesBuild.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// The dancer's place on the stage (the lobby's capsule) and the lobby camera's own pose.
constexpr Vector3f kDancerPlace(0.0f, 0.0f, 7.0f);
constexpr int32_t kPlayModeOnce = 0;
constexpr int32_t kPlayModeEaseInOut = 3;
constexpr int kPlayModeCount = 7;

void TransferBool(BinaryWriteTransfer& transfer, bool value, const char* name)
{
    transfer.Transfer(value, name);
    transfer.Align();
}

// A path's base fields: every play mode offered, no reference object, its speed and mode.
void TransferPathBase(BinaryWriteTransfer& transfer, float baseSpeed, int32_t playMode)
{
    int32_t count = kPlayModeCount;
    transfer.Transfer(count, "size");
    for (int i = 0; i < kPlayModeCount; ++i)
    {
        bool offered = true;
        transfer.Transfer(offered, "data");
    }
    transfer.Align();
    PPtr<Object> reference;
    transfer.Transfer(reference, "reference");
    transfer.Transfer(baseSpeed, "baseSpeed");
    transfer.Transfer(playMode, "playMode");
}

struct LinePathFields
{
    float baseSpeed;
    int32_t playMode;
    Vector3f from, to;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        TransferPathBase(transfer, baseSpeed, playMode);
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

struct CirclePathFields
{
    float baseSpeed;
    int32_t playMode;
    float radius, startAngle, endAngle;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        TransferPathBase(transfer, baseSpeed, playMode);
        transfer.Transfer(radius, "radius");
        transfer.Transfer(startAngle, "startAngle");
        transfer.Transfer(endAngle, "endAngle");
    }
};

struct RailFields
{
    std::string positionPath, lookPath, camera = kStageRailCameraName;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        transfer.Transfer(positionPath, "positionPathName");
        transfer.Transfer(lookPath, "lookPathName");
        transfer.Transfer(camera, "cameraName");
        for (int mask = 0; mask < 2; ++mask) // positionLocks, rotationLocks: no axis kept
        {
            for (const char* axis : {"x", "y", "z"})
                TransferBool(transfer, false, axis);
        }
        TransferBool(transfer, false, "paused");
        TransferBool(transfer, false, "hold");
    }
};

struct RigFields
{
    std::vector<Object*> rails;
    void Transfer(BinaryWriteTransfer& transfer)
    {
        int32_t count = static_cast<int32_t>(rails.size());
        transfer.Transfer(count, "size");
        for (Object* rail : rails)
        {
            PPtr<Object> reference(rail);
            transfer.Transfer(reference, "rail");
            int32_t combineRule = 0, endRule = 0, loopThreshold = 1; // the position path ended
            transfer.Transfer(combineRule, "combineRule");
            transfer.Transfer(endRule, "endRule");
            transfer.Transfer(loopThreshold, "loopThreshold");
            TransferBool(transfer, false, "skip");
            int32_t chance = 100;
            transfer.Transfer(chance, "chance");
        }
        TransferBool(transfer, false, "useGyroscope");
        TransferBool(transfer, true, "loopPresets"); // the camera work goes round the rails
        float distance = 3.5f, minimumFieldOfView = 10.0f, maximumFieldOfView = 80.0f, panMargin = 1.0f;
        transfer.Transfer(distance, "distance");
        transfer.Transfer(minimumFieldOfView, "minimumFieldOfView");
        transfer.Transfer(maximumFieldOfView, "maximumFieldOfView");
        transfer.Transfer(panMargin, "panMargin");
        TransferBool(transfer, false, "lockPitch");
        TransferBool(transfer, false, "applyPanOffset");
    }
};

struct BootstrapFields
{
    void Transfer(BinaryWriteTransfer& transfer)
    {
        // The lobby holds the persistent bridge and manager: the scene makes none of its own.
        PPtr<Object> bridgePrefab, managerPrefab;
        transfer.Transfer(bridgePrefab, "bridgePrefab");
        transfer.Transfer(managerPrefab, "managerPrefab");
    }
};

struct NoFields
{
    void Transfer(BinaryWriteTransfer&) {}
};

// The marker's stored fields: its animator and camera, which it finds itself at start, and no
// pulse running.
struct MarkerFields
{
    void Transfer(BinaryWriteTransfer& transfer)
    {
        PPtr<Object> animator, viewCamera;
        transfer.Transfer(animator, "animator");
        transfer.Transfer(viewCamera, "viewCamera");
        TransferBool(transfer, false, "pulse");
        int32_t pulseFrames = 0;
        transfer.Transfer(pulseFrames, "pulseFrames");
    }
};

// A one-second looping clip that holds the marker's picture (the child at path) at a scale, for
// its animator.
AnimationClip* MakeMarkerClip(const char* name, const char* path, float scale)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    clip->SetSampleRate(30.0f);
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, scale, 0.0f, 0.0f));
    curve.AddKey(Keyframe(1.0f, scale, 0.0f, 0.0f));
    for (const char* component : {"m_LocalScale.x", "m_LocalScale.y", "m_LocalScale.z"})
        clip->SetCurve(path, kTransformClassID, 0, component, &curve);
    if (!AttachTransformAnimatorData(*clip))
    {
        Object::DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

// The marker's controller: "Hidden" (the picture at scale 0) until the bool is set, "Shown" (at
// its size) until it is cleared, each change at once.
AnimatorController* MakeMarkerController(AnimationClip& hidden, AnimationClip& shown)
{
    using namespace tarvok::builder;
    AnimatorController::TOSMap tos;
    const auto named = [&tos](const std::string& text) {
        tos.emplace(NameID(text), text);
        return text;
    };
    ControllerDesc desc;
    ParameterDesc marker;
    marker.name = named(kStageMarkerShownBool);
    marker.type = tarvok::kBoolType;
    desc.parameters.push_back(marker);
    StateMachineDesc machine;
    named(machine.name);
    const char* states[2] = {"Hidden", "Shown"};
    AnimationClip* clips[2] = {&hidden, &shown};
    for (uint32_t s = 0; s < 2; ++s)
    {
        StateDesc state;
        state.name = named(states[s]);
        named(machine.name + "." + state.name);
        state.loop = true;
        named(clips[s]->GetName());
        state.motions.push_back(MotionDesc::Clip(NameID(clips[s]->GetName())));
        TransitionDesc change;
        change.destination = 1 - s;
        change.duration = 0.0f;
        ConditionDesc condition;
        condition.mode = s == 0 ? tarvok::kConditionModeIf : tarvok::kConditionModeIfNot;
        condition.parameter = marker.name;
        change.conditions.push_back(condition);
        state.transitions.push_back(change);
        machine.states.push_back(state);
    }
    desc.stateMachines.push_back(machine);
    desc.layers.push_back(LayerDesc());
    return MakeAnimatorController(kStageMarkerName, desc, {PPtr<AnimationClip>(&hidden), PPtr<AnimationClip>(&shown)}, tos);
}

class StageCameraBuilder
{
public:
    StageCameraBuilder(SerializedFileWriter& writer, const std::map<std::string, int32_t>& scripts, std::vector<GameObject*>& roots,
                       std::vector<Object*>& assets)
        : m_Writer(writer), m_Scripts(scripts), m_Roots(roots), m_Assets(assets)
    {
    }

    GameObject* Make(const std::string& name, const Vector3f& position, std::initializer_list<int> classIDs = {})
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name.c_str(), classIDs);
        if (gameObject == nullptr)
        {
            ORVEL_ERROR("Data build: the stage's \"%s\" could not be made", name.c_str());
            m_Built = false;
            return nullptr;
        }
        m_Roots.push_back(gameObject);
        gameObject->GetTransformPtr()->SetLocalPosition(position);
        return gameObject;
    }

    // A child of parent with those components, at its local position; kept for the write.
    GameObject* MakeChild(const char* name, GameObject* parent, const Vector3f& localPosition, std::initializer_list<int> classIDs)
    {
        GameObject* child = parent != nullptr ? CreateChildGameObject(name, parent) : nullptr;
        for (int classID : classIDs)
            if (child != nullptr && AddComponent(*child, classID) == nullptr)
                child = nullptr;
        if (child == nullptr)
        {
            ORVEL_ERROR("Data build: the stage's \"%s\" could not be made", name);
            m_Built = false;
            return nullptr;
        }
        child->GetTransformPtr()->SetLocalPosition(localPosition);
        Keep(child);
        return child;
    }

    // An asset of the level (a mesh, material, clip or controller), written at once and destroyed
    // by the caller after the write; false (reported) for none.
    bool AddAsset(Object* asset, const char* what, int32_t& nextLocalID)
    {
        if (asset == nullptr || !m_Writer.AddObject(asset, nextLocalID++))
        {
            ORVEL_ERROR("Data build: the stage's %s could not be made", what);
            m_Built = false;
            return false;
        }
        m_Assets.push_back(asset);
        return true;
    }

    void Fail() { m_Built = false; }

    template <class Fields>
    Object* AddBehaviour(GameObject* gameObject, const char* className, Fields fields)
    {
        MonoScript* script = gameObject != nullptr ? ScriptPlace(className) : nullptr;
        BuiltScriptBehaviour* behaviour = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
        if (behaviour == nullptr)
        {
            m_Built = false;
            return nullptr;
        }
        behaviour->SetScriptReference(PPtr<MonoScript>(script));
        behaviour->SetFieldWriter([fields](BinaryWriteTransfer& transfer) mutable { fields.Transfer(transfer); });
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }

    // Writes the made objects with their components, in the order made.
    void WriteAll(int32_t& nextLocalID)
    {
        for (GameObject* gameObject : m_Made)
        {
            m_Built &= m_Writer.AddObject(gameObject, nextLocalID++);
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                m_Built &= m_Writer.AddObject(gameObject->GetComponentAtIndex(i), nextLocalID++);
        }
    }

    void Keep(GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_Made.push_back(gameObject);
    }

    bool Built() const { return m_Built; }

private:
    MonoScript* ScriptPlace(const char* className)
    {
        if (auto made = m_Places.find(className); made != m_Places.end())
            return made->second;
        auto found = m_Scripts.find(className);
        const int mainData = found != m_Scripts.end() ? m_Writer.AddExternal("mainData") : 0;
        Object* place = mainData != 0 ? Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread) : nullptr;
        if (place == nullptr)
        {
            ORVEL_ERROR("Data build: no script asset of %s in \"mainData\" for the stage's camera work", className);
            return nullptr;
        }
        m_Assets.push_back(place);
        if (!m_Writer.AddExternalObject(place->GetInstanceID(), mainData, found->second))
            return nullptr;
        auto* script = static_cast<MonoScript*>(place);
        m_Places.emplace(className, script);
        return script;
    }

    SerializedFileWriter& m_Writer;
    const std::map<std::string, int32_t>& m_Scripts;
    std::vector<GameObject*>& m_Roots;
    std::vector<Object*>& m_Assets;
    std::vector<GameObject*> m_Made;
    std::map<std::string, MonoScript*> m_Places;
    bool m_Built = true;
};
} // namespace

namespace
{
// A rail's position path, a line from `from` to `to` (or, when arcRadius is above 0, an arc round
// the centre `from` from arcStart to arcEnd degrees), and its look line; speeds in metres (or arc
// metres) per second.
struct RailDesc
{
    float speed;
    int32_t playMode;
    Vector3f from, to;
    float arcRadius, arcStart, arcEnd;
    float lookSpeed;
    int32_t lookMode;
    Vector3f lookFrom, lookTo;
};

const Vector3f kDancerHead = kDancerPlace + Vector3f(0.0f, 0.6f, 0.0f);

// The lobby's stage: a short push in and up from the camera's place (0.4 s) at the dancer's head,
// a slow drift across the front of the stage (about 30 s) still on the dancer, and a sixth of a
// circle round the dancer at the camera's distance, in front of the stage.
const RailDesc kLobbyRails[kStageRailCount] = {
    {2.0f, kPlayModeEaseInOut, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.3f, 0.6f, 0.5f), 0.0f, 0.0f, 0.0f, 2.0f, kPlayModeEaseInOut,
     kDancerPlace, kDancerHead},
    {0.05f, kPlayModeOnce, Vector3f(0.3f, 0.6f, 0.5f), Vector3f(-1.2f, 0.8f, 0.8f), 0.0f, 0.0f, 0.0f, 0.05f, kPlayModeOnce, kDancerHead,
     kDancerHead},
    {1.0f, kPlayModeEaseInOut, kDancerHead, kDancerHead, 6.5f, 240.0f, 300.0f, 0.5f, kPlayModeOnce, kDancerHead, kDancerPlace},
};

// The mirror hall: a glide down from the camera's place towards the mirror floor (about 2 s) as
// the look sinks from the dancer's head to its feet, a slow dolly low along the floor (about 30 s)
// on the dancer and its reflection, and an arc round the dancer at the lantern's height (about
// 7 s) looking down to its feet.
constexpr Vector3f kHallLow(0.8f, -0.45f, 2.0f);
const Vector3f kHallDancerLow = kDancerPlace + Vector3f(0.0f, -0.2f, 0.0f);
const RailDesc kHallRails[kStageRailCount] = {
    {1.0f, kPlayModeEaseInOut, Vector3f(0.0f, 0.0f, 0.0f), kHallLow, 0.0f, 0.0f, 0.0f, 0.55f, kPlayModeEaseInOut, kDancerHead,
     kHallDancerLow},
    {0.08f, kPlayModeOnce, kHallLow, Vector3f(-1.6f, -0.3f, 2.6f), 0.0f, 0.0f, 0.0f, 0.08f, kPlayModeOnce, kHallDancerLow, kHallDancerLow},
    {0.5f, kPlayModeEaseInOut, kDancerPlace + Vector3f(0.0f, 0.9f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 5.0f, 250.0f, 290.0f, 0.15f, kPlayModeOnce,
     kDancerPlace + Vector3f(0.0f, 0.9f, 0.0f), kDancerPlace},
};
} // namespace

bool AddStageCameraWork(SerializedFileWriter& writer, int32_t& nextLocalID, const std::map<std::string, int32_t>& scripts,
                        std::vector<GameObject*>& roots, std::vector<Object*>& assets, StageCameraRails rails)
{
    StageCameraBuilder build(writer, scripts, roots, assets);
    GameObject* bootstrap = build.Make(kStageBootstrapName, Vector3f(0.0f, 0.0f, 0.0f));
    build.AddBehaviour(bootstrap, "SceneBootstrap", BootstrapFields());
    build.Keep(bootstrap);

    // The paths, named for the rails' look-up (the hall's under names of their own, so that its
    // rails find them when both stages' scenes are in).
    const bool hall = rails == StageCameraRails::kHall;
    const std::string prefix = hall ? kHallRailPrefix : "";
    const RailDesc* descs = hall ? kHallRails : kLobbyRails;
    RigFields rig;
    for (int r = 1; r <= kStageRailCount; ++r)
    {
        const RailDesc& desc = descs[r - 1];
        RailFields rail;
        rail.positionPath = prefix + FormatString("Rail %d Position", r);
        rail.lookPath = prefix + FormatString("Rail %d Look", r);
        if (desc.arcRadius > 0.0f)
        {
            GameObject* arc = build.Make(rail.positionPath, desc.from);
            build.AddBehaviour(arc, "CirclePath", CirclePathFields {desc.speed, desc.playMode, desc.arcRadius, desc.arcStart, desc.arcEnd});
            build.Keep(arc);
        }
        else
        {
            GameObject* line = build.Make(rail.positionPath, Vector3f(0.0f, 0.0f, 0.0f));
            build.AddBehaviour(line, "LinePath", LinePathFields {desc.speed, desc.playMode, desc.from, desc.to});
            build.Keep(line);
        }
        GameObject* look = build.Make(rail.lookPath, Vector3f(0.0f, 0.0f, 0.0f));
        build.AddBehaviour(look, "LinePath", LinePathFields {desc.lookSpeed, desc.lookMode, desc.lookFrom, desc.lookTo});
        build.Keep(look);
        GameObject* railObject = build.Make(prefix + FormatString("Camera Rail %d", r), Vector3f(0.0f, 0.0f, 0.0f));
        if (Object* made = build.AddBehaviour(railObject, "CameraRail", rail))
            rig.rails.push_back(made);
        build.Keep(railObject);
    }
    GameObject* rigObject = build.Make(kStageCameraRigName, Vector3f(0.0f, 0.0f, 0.0f));
    build.AddBehaviour(rigObject, "CameraRig", rig);
    build.Keep(rigObject);
    build.WriteAll(nextLocalID);
    return build.Built();
}

namespace
{
constexpr int32_t kSphereMeshLocalID = 10207;
// The marker's layer ("UI"), which only its own camera draws; the prop stands on the props' layer.
constexpr int kMarkerLayer = 5;
constexpr int kPropsLayer = 10;
// The marker camera's place: far above the stage, beyond every stage camera's far plane (1,000),
// so that no other camera sees the marker; it looks along +Z, as the marker's picture sits in
// front of the marker (the picture's size is in the camera's units: its view is 2 high).
constexpr Vector3f kMarkerCameraPlace(0.0f, 2000.0f, 0.0f);
constexpr float kMarkerPictureSize = 0.16f;
// The speaker box on the floor (y -1) at the dancer's left, as far back as the dancer, its front to
// the audience: at the depth of the point the rails look at, it keeps its place on the screen while
// the camera drifts.
constexpr Vector3f kSpeakerBoxPlace(-1.2f, -1.0f, 7.0f);
constexpr float kSpeakerBoxScale = 1.0f;
} // namespace

bool AddStageTouchWork(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                       const std::map<std::string, int32_t>& scripts, std::vector<GameObject*>& roots, std::vector<Object*>& assets)
{
    // A program without the classes these objects are made of (the data builder's own tests
    // register a few) gets neither the marker nor the prop.
    for (int classID : {MonoBehaviour::kClassID, MonoScript::kClassID, Camera::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID,
                        Material::kClassID, BoxCollider::kClassID, Animator::kClassID, AnimatorController::kClassID,
                        AnimationClip::kClassID, Mesh::kClassID})
        if (Object::ClassIDToString(classID)[0] == '\0')
            return true;
    auto* sphere = static_cast<Mesh*>(FindDefaultResource(resources, kSphereMeshLocalID, Mesh::kClassID));
    const int32_t unlitLocalID = GetBuiltinShaderLocalID("Unlit-Texture.shader");
    auto* unlit = static_cast<Shader*>(FindDefaultResource(resources, unlitLocalID, Shader::kClassID));
    if (sphere == nullptr || unlit == nullptr || resources.diffuseShader == nullptr || !ReferToDefaultResource(writer, *sphere, kSphereMeshLocalID) ||
        !ReferToDefaultResource(writer, *unlit, unlitLocalID) ||
        !ReferToDefaultResource(writer, *resources.diffuseShader, kDiffuseShaderLocalID))
    {
        ORVEL_ERROR("Data build: the built-in sphere or shaders are missing; the stage has no marker and no touchable prop");
        return false;
    }
    StageCameraBuilder build(writer, scripts, roots, assets);
    const auto material = [&](const char* name, Shader* shader, const ColorRGBAf& colour) {
        Material* made = Material::CreateWithShader(shader, 0);
        if (made != nullptr)
        {
            made->SetName(name);
            made->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = colour;
        }
        return build.AddAsset(made, name, nextLocalID) ? made : nullptr;
    };
    const auto draw = [](GameObject* gameObject, Mesh* mesh, std::initializer_list<Material*> materials, int layer) {
        if (gameObject == nullptr)
            return;
        gameObject->SetLayer(layer);
        if (auto* filter = static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID)))
            filter->SetSharedMesh(PPtr<Mesh>(mesh));
        if (auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID)))
        {
            renderer->SetMaterialCount(static_cast<int>(materials.size()));
            int index = 0;
            for (Material* made : materials)
                renderer->SetMaterial(PPtr<Material>(made), index++);
        }
    };

    // The marker's camera: orthographic, drawn over the stage's cameras, clearing only the depth.
    GameObject* cameraObject = build.Make(kStageMarkerCameraName, kMarkerCameraPlace, {Camera::kClassID});
    if (auto* camera = cameraObject != nullptr ? static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID)) : nullptr)
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0f);
        camera->SetNear(0.3f);
        camera->SetFar(10.0f);
        camera->SetDepth(10.0f);
        camera->SetClearFlags(kCameraClearDepth);
        camera->SetCullingMask(1u << kMarkerLayer);
    }
    build.Keep(cameraObject);

    // The marker: its animator shows and hides the picture, a white dot a metre in front of the
    // marker's own place (which the marker puts on the camera's view plane).
    AnimationClip* hidden = MakeMarkerClip("Marker Hidden", kStageMarkerPictureName, 0.0f);
    AnimationClip* shown = MakeMarkerClip("Marker Shown", kStageMarkerPictureName, kMarkerPictureSize);
    build.AddAsset(hidden, "marker's hidden clip", nextLocalID);
    build.AddAsset(shown, "marker's shown clip", nextLocalID);
    AnimatorController* controller = hidden != nullptr && shown != nullptr ? MakeMarkerController(*hidden, *shown) : nullptr;
    build.AddAsset(controller, "marker's controller", nextLocalID);
    GameObject* marker = build.Make(kStageMarkerName, kMarkerCameraPlace);
    if (marker != nullptr)
        marker->SetLayer(kMarkerLayer);
    build.Keep(marker);
    GameObject* picture = build.MakeChild(kStageMarkerPictureName, marker, Vector3f(0.0f, 0.0f, 1.0f), {MeshFilter::kClassID, MeshRenderer::kClassID});
    draw(picture, sphere, {material("Touch Marker", unlit, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f))}, kMarkerLayer);
    if (picture != nullptr)
        picture->GetTransformPtr()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    if (marker != nullptr && controller != nullptr)
    {
        auto* animator = static_cast<Animator*>(Object::Produce(Animator::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        if (animator != nullptr)
        {
            animator->Reset();
            animator->SetCullingMode(Animator::kCullAlwaysAnimate);
            animator->SetHasTransformHierarchy(true);
            marker->AddComponentInternal(animator);
            animator->SetRuntimeAnimatorController(controller);
        }
        else
            build.Fail();
    }
    build.AddBehaviour(marker, "ViewportMarker", MarkerFields());

    // The touchable prop: a speaker box of our own mesh with a box collider round its cabinet; it
    // joins the touch controller's set when the scene comes in.
    Mesh* speaker = MakeSpeakerBox();
    build.AddAsset(speaker, "speaker box's mesh", nextLocalID);
    Material* cabinet = material("Speaker Cabinet", resources.diffuseShader, ColorRGBAf(0.22f, 0.2f, 0.25f, 1.0f));
    Material* drivers = material("Speaker Drivers", resources.diffuseShader, ColorRGBAf(0.85f, 0.75f, 0.35f, 1.0f));
    GameObject* prop = build.Make(kStageTouchPropName, kSpeakerBoxPlace, {MeshFilter::kClassID, MeshRenderer::kClassID, BoxCollider::kClassID});
    draw(prop, speaker, {cabinet, drivers}, kPropsLayer);
    if (prop != nullptr)
        prop->GetTransformPtr()->SetLocalScale(Vector3f(kSpeakerBoxScale, kSpeakerBoxScale, kSpeakerBoxScale));
    if (auto* box = prop != nullptr ? static_cast<BoxCollider*>(prop->GetComponentExactClassID(BoxCollider::kClassID)) : nullptr)
    {
        box->SetSize(Vector3f(0.5f, 0.8f, 0.4f));
        box->SetCenter(Vector3f(0.0f, 0.4f, 0.0f));
    }
    build.AddBehaviour(prop, "TouchableProp", NoFields());
    build.Keep(prop);
    build.WriteAll(nextLocalID);
    return build.Built();
}
