#include "Tools/MirrorHallBuild.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/HallScriptFields.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DefaultResourcesBuild.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
constexpr int32_t kQuadLocalID = 10210;
constexpr int32_t kSphereLocalID = 10207;
// The lobby's layers that the insets leave out: the terrain round the stage (12) and the two
// reflecting floors (14, 15), so that no inset renders a reflection of its own. The backdrop
// stands on the hall floor's layer, which only the main camera draws.
constexpr int kHallFloorLayer = 15;
constexpr uint32_t kInsetCullingMask = ~((1u << 12) | (1u << 14) | (1u << kHallFloorLayer));
// The dancer's place on the stage (the lobby's capsule, x 0, z 7, from the floor at y -1 to 1).
constexpr Vector3f kHallCentre(0.0f, 0.0f, 7.0f);
constexpr Vector3f kLanternStart(1.8f, 0.9f, 7.0f);
// Where the prop balls are held: above the stage's left, in front of the back wall.
constexpr Vector3f kPropHold(-2.2f, 1.3f, 8.5f);

// Adds a game object and its components under the next local IDs.
bool AddWithComponents(SerializedFileWriter& writer, GameObject& gameObject, int32_t& nextLocalID)
{
    bool added = writer.AddObject(&gameObject, nextLocalID++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), nextLocalID++);
    return added;
}

// Declares a built-in object in the file's externals unless the file refers to it already.
bool ReferToBuiltin(SerializedFileWriter& writer, const Object& object, int32_t localID)
{
    return ReferToDefaultResource(writer, object, localID);
}

Object* FindBuiltin(const DefaultResources& resources, int32_t localID, int classID)
{
    return FindDefaultResource(resources, localID, classID);
}

class HallBuilder
{
public:
    HallBuilder(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                const ScriptAssetLocalIDs& scripts, std::vector<GameObject*>& roots, std::vector<Object*>& assets)
        : m_Writer(writer), m_NextLocalID(nextLocalID), m_Resources(resources), m_Scripts(scripts), m_Roots(roots), m_Assets(assets)
    {
    }

    // A root game object with those components, placed, kept for the caller's clean-up.
    GameObject* Make(const char* name, std::initializer_list<int> classIDs, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, classIDs);
        if (gameObject == nullptr)
        {
            ORVEL_ERROR("Data build: the mirror hall's \"%s\" could not be made", name);
            m_Built = false;
            return nullptr;
        }
        m_Roots.push_back(gameObject);
        gameObject->GetTransformPtr()->SetLocalPosition(position);
        return gameObject;
    }

    template <class Fields>
    Component* AddBehaviour(GameObject& gameObject, const char* className, Fields fields)
    {
        MonoScript* script = ScriptPlace(className);
        BuiltScriptBehaviour* behaviour = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
        if (behaviour == nullptr)
        {
            ORVEL_ERROR("Data build: the mirror hall's %s behaviour on \"%s\" could not be made", className, gameObject.GetName());
            m_Built = false;
            return nullptr;
        }
        behaviour->SetScriptReference(PPtr<MonoScript>(script));
        behaviour->SetFieldWriter([fields](BinaryWriteTransfer& transfer) mutable { fields.Transfer(transfer); });
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    Material* MakeMaterial(const char* name, Shader* shader, const ColorRGBAf* colour)
    {
        Material* material = shader != nullptr ? Material::CreateWithShader(shader, 0) : nullptr;
        if (material == nullptr)
        {
            ORVEL_ERROR("Data build: the mirror hall's material \"%s\" could not be made", name);
            m_Built = false;
            return nullptr;
        }
        material->SetName(name);
        if (colour != nullptr)
            material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = *colour;
        m_Assets.push_back(material);
        m_Built &= m_Writer.AddObject(material, m_NextLocalID++);
        return material;
    }

    void Draw(GameObject& gameObject, Mesh* mesh, Material* material)
    {
        auto* filter = static_cast<MeshFilter*>(gameObject.GetComponentExactClassID(MeshFilter::kClassID));
        auto* renderer = static_cast<MeshRenderer*>(gameObject.GetComponentExactClassID(MeshRenderer::kClassID));
        if (filter != nullptr && mesh != nullptr)
            filter->SetSharedMesh(PPtr<Mesh>(mesh));
        if (renderer != nullptr && material != nullptr)
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
        }
    }

    void Write(GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_Built &= AddWithComponents(m_Writer, *gameObject, m_NextLocalID);
    }

    void Fail() { m_Built = false; }
    bool Built() const { return m_Built; }

private:
    // The stand-in of the script asset of that class in "mainData" (made once per class).
    MonoScript* ScriptPlace(const char* className)
    {
        auto made = m_Places.find(className);
        if (made != m_Places.end())
            return made->second;
        auto found = m_Scripts.find(className);
        const int mainData = found != m_Scripts.end() ? m_Writer.AddExternal("mainData") : 0;
        Object* place = mainData != 0 ? Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread) : nullptr;
        if (place == nullptr)
        {
            ORVEL_ERROR("Data build: no script asset of %s in \"mainData\" for the mirror hall", className);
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
    int32_t& m_NextLocalID;
    const DefaultResources& m_Resources;
    const ScriptAssetLocalIDs& m_Scripts;
    std::vector<GameObject*>& m_Roots;
    std::vector<Object*>& m_Assets;
    std::map<std::string, MonoScript*> m_Places;
    bool m_Built = true;
};

// An inset camera of the frame, drawn after the main camera, without the floors' layers.
Camera* SetUpInset(GameObject& gameObject, const Rectf& viewport, const ColorRGBAf& background)
{
    auto* camera = static_cast<Camera*>(gameObject.GetComponentExactClassID(Camera::kClassID));
    if (camera == nullptr)
        return nullptr;
    camera->SetDepth(2.0f);
    camera->SetNormalizedViewportRect(viewport);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(background);
    camera->SetCullingMask(kInsetCullingMask);
    return camera;
}
} // namespace

bool AddMirrorHallContent(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                          const ScriptAssetLocalIDs& scripts, std::vector<GameObject*>& roots, std::vector<Object*>& assets)
{
    // A program without the classes the hall's objects are made of (the data builder's own tests
    // register a few) gets no hall content, as it gets no lobby physics.
    for (int classID : {MonoBehaviour::kClassID, MonoScript::kClassID, Camera::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID,
                        Material::kClassID, Rigidbody::kClassID, SphereCollider::kClassID})
        if (Object::ClassIDToString(classID)[0] == '\0')
            return true;
    auto* quad = static_cast<Mesh*>(FindBuiltin(resources, kQuadLocalID, Mesh::kClassID));
    auto* sphere = static_cast<Mesh*>(FindBuiltin(resources, kSphereLocalID, Mesh::kClassID));
    auto* fontMaterial = static_cast<Material*>(FindBuiltin(resources, kFontMaterialLocalID, Material::kClassID));
    const int32_t unlitLocalID = GetBuiltinShaderLocalID("Unlit-Texture.shader");
    auto* unlit = static_cast<Shader*>(FindBuiltin(resources, unlitLocalID, Shader::kClassID));
    const int32_t maskReplacementLocalID = GetBuiltinShaderLocalID("Hidden-MaskReplacement.shader");
    const int32_t maskCompositeLocalID = GetBuiltinShaderLocalID("Hidden-MaskComposite.shader");
    auto* maskReplacement = static_cast<Shader*>(FindBuiltin(resources, maskReplacementLocalID, Shader::kClassID));
    auto* maskComposite = static_cast<Shader*>(FindBuiltin(resources, maskCompositeLocalID, Shader::kClassID));
    if (quad == nullptr || sphere == nullptr || resources.font == nullptr || fontMaterial == nullptr || unlit == nullptr ||
        resources.diffuseShader == nullptr || maskReplacement == nullptr || maskComposite == nullptr ||
        !ReferToBuiltin(writer, *quad, kQuadLocalID) || !ReferToBuiltin(writer, *sphere, kSphereLocalID) ||
        !ReferToBuiltin(writer, *resources.font, kFontLocalID) || !ReferToBuiltin(writer, *fontMaterial, kFontMaterialLocalID) ||
        !ReferToBuiltin(writer, *unlit, unlitLocalID) || !ReferToBuiltin(writer, *resources.diffuseShader, kDiffuseShaderLocalID) ||
        !ReferToBuiltin(writer, *maskReplacement, maskReplacementLocalID) || !ReferToBuiltin(writer, *maskComposite, maskCompositeLocalID))
    {
        ORVEL_ERROR("Data build: the built-in quad, sphere, font or shaders are missing; the mirror hall has no content of its own");
        return false;
    }
    const size_t firstRoot = roots.size();
    HallBuilder hall(writer, nextLocalID, resources, scripts, roots, assets);

    // What the lantern circles and faces, and the follow camera looks at: the dancer's place.
    GameObject* centre = hall.Make("Hall Centre", {}, kHallCentre);
    // The lantern: a small warm sphere circling the dancer at 40 degrees a second, facing it.
    const ColorRGBAf lanternColour(1.0f, 0.85f, 0.3f, 1.0f);
    Material* lanternMaterial = hall.MakeMaterial("Hall Lantern", resources.diffuseShader, &lanternColour);
    GameObject* lantern = hall.Make(kHallLanternName, {MeshFilter::kClassID, MeshRenderer::kClassID}, kLanternStart);
    if (lantern != nullptr && centre != nullptr)
    {
        lantern->GetTransformPtr()->SetLocalScale(Vector3f(0.3f, 0.3f, 0.3f));
        hall.Draw(*lantern, sphere, lanternMaterial);
        OrbitLookAtFields orbit;
        orbit.center = PPtr<Object>(centre->GetTransformPtr()->GetInstanceID());
        orbit.target = orbit.center;
        orbit.orbitSpeed = 40.0f;
        hall.AddBehaviour(*lantern, "OrbitLookAt", orbit);
    }

    // The follow camera: behind the lantern as seen from where it stands, closing in along an arc,
    // looking at the dancer's chest; an inset at the left of the frame.
    GameObject* follow = hall.Make(kHallFollowCameraName, {Camera::kClassID}, Vector3f(-2.5f, 1.2f, 3.5f));
    if (follow != nullptr && lantern != nullptr && centre != nullptr &&
        SetUpInset(*follow, Rectf(0.02f, 0.3f, 0.24f, 0.24f), ColorRGBAf(0.05f, 0.08f, 0.12f, 1.0f)) != nullptr)
    {
        FollowCameraFields fields;
        fields.target = PPtr<Object>(lantern->GetTransformPtr()->GetInstanceID());
        fields.lookTarget = PPtr<Object>(centre->GetTransformPtr()->GetInstanceID());
        fields.followSpeed = 0.6f;
        fields.distance = 3.0f;
        fields.height = 0.5f;
        hall.AddBehaviour(*follow, "FollowCamera", fields);
    }
    else
        hall.Fail();
    // The chase camera: behind and above the lantern along its heading, looking at it; an inset at
    // the right of the frame.
    GameObject* chase = hall.Make(kHallChaseCameraName, {Camera::kClassID}, Vector3f(1.8f, 2.4f, 3.0f));
    if (chase != nullptr && lantern != nullptr &&
        SetUpInset(*chase, Rectf(0.74f, 0.08f, 0.24f, 0.24f), ColorRGBAf(0.12f, 0.05f, 0.1f, 1.0f)) != nullptr)
    {
        ChaseCameraFields fields;
        fields.target = PPtr<Object>(lantern->GetTransformPtr()->GetInstanceID());
        fields.distance = 3.0f;
        fields.height = 1.2f;
        hall.AddBehaviour(*chase, "ChaseCamera", fields);
        // Its picture glows where opaque things are (the lantern, the props, the dancer): the
        // mask effect's replacement draws them into a mask, and its composite adds the reduced
        // picture there. The inset leaves the floors' layers out, so its mask camera, a copy of
        // it, makes no reflection of its own; no check of the lobby's frames reads this inset.
        ReplacementMaskEffectFields mask;
        mask.compositeShader = PPtr<Object>(maskComposite->GetInstanceID());
        mask.replacementShader = PPtr<Object>(maskReplacement->GetInstanceID());
        hall.AddBehaviour(*chase, "ReplacementMaskEffect", mask);
    }
    else
        hall.Fail();

    // The attractor props: gravity-free balls round the hold, pulled to its height by the plane
    // attractor and gently towards it by the point attractor (both act on every rigid body of the
    // scene: the lobby's balls feel them too, lighter than their weight), damped by their drag.
    const ColorRGBAf propColour(0.85f, 0.3f, 0.9f, 1.0f);
    Material* propMaterial = hall.MakeMaterial("Hall Prop", resources.diffuseShader, &propColour);
    for (int i = 0; i < kHallPropCount; ++i)
    {
        const float x = kPropHold.x - 1.0f + 0.5f * float(i);
        const float y = kPropHold.y + ((i % 2 == 0) ? 0.9f : -0.7f);
        GameObject* ball = hall.Make(FormatString("%s %d", kHallPropName, i).c_str(),
                                     {MeshFilter::kClassID, MeshRenderer::kClassID, SphereCollider::kClassID, Rigidbody::kClassID},
                                     Vector3f(x, y, kPropHold.z + 0.3f * float(i % 3)));
        if (ball == nullptr)
            continue;
        ball->GetTransformPtr()->SetLocalScale(Vector3f(0.4f, 0.4f, 0.4f));
        hall.Draw(*ball, sphere, propMaterial);
        if (auto* collider = static_cast<SphereCollider*>(ball->GetComponentExactClassID(SphereCollider::kClassID)))
            collider->SetRadius(0.5f);
        if (auto* body = static_cast<Rigidbody*>(ball->GetComponentExactClassID(Rigidbody::kClassID)))
        {
            body->SetMass(0.3f);
            body->SetDrag(1.5f);
            body->SetAngularDrag(2.0f);
            body->SetUseGravity(false);
        }
        else
            hall.Fail();
    }
    GameObject* plane = hall.Make("Hall Plane Attractor", {}, kPropHold);
    if (plane != nullptr)
    {
        RigidbodyAttractorFields fields;
        fields.strength = 0.3f;
        hall.AddBehaviour(*plane, "PlaneAttractor", fields);
    }
    GameObject* point = hall.Make("Hall Point Attractor", {}, kPropHold);
    if (point != nullptr)
    {
        RigidbodyAttractorFields fields;
        fields.strength = 0.1f;
        hall.AddBehaviour(*point, "PointAttractor", fields);
    }

    // The song title ring round the dancer's feet, in the built-in font through its own material.
    GameObject* ring = hall.Make(kHallTitleRingName, {MeshFilter::kClassID, MeshRenderer::kClassID}, Vector3f(0.0f, -0.8f, 7.0f));
    if (ring != nullptr)
    {
        hall.Draw(*ring, nullptr, fontMaterial);
        ViewFacingRingFields facing;
        facing.aimMode = 2;
        facing.turnSpeed = 0.2f;
        hall.AddBehaviour(*ring, "ViewFacingRing", facing);
        CurvedTextMeshFields text;
        text.font = PPtr<Object>(resources.font->GetInstanceID());
        text.characterSize = 0.12f;
        text.fontSize = 24;
        text.spacing = 1.0f;
        text.radius = 1.0f;
        text.cornerColor0 = text.cornerColor3 = ColorRGBAf(1.0f, 0.9f, 0.4f, 1.0f);
        hall.AddBehaviour(*ring, "CurvedTextMesh", text);
        hall.AddBehaviour(*ring, "SongInfoText", SongInfoTextFields());
    }

    // The camera backdrop: a quad that the device camera's picture goes on, kept 15 in front of
    // the main camera and turned upright for the picture; it starts the camera by itself.
    Material* backdropMaterial = hall.MakeMaterial(kHallBackdropName, unlit, nullptr);
    GameObject* backdrop = hall.Make(kHallBackdropName, {MeshFilter::kClassID, MeshRenderer::kClassID}, Vector3f(0.0f, 0.0f, 20.0f));
    if (backdrop != nullptr)
    {
        backdrop->SetLayer(kHallFloorLayer);
        backdrop->GetTransformPtr()->SetLocalScale(Vector3f(18.0f, 24.0f, 1.0f));
        hall.Draw(*backdrop, quad, backdropMaterial);
        CameraFeedBackdropFields fields;
        fields.autoStart = true;
        hall.AddBehaviour(*backdrop, "CameraFeedBackdrop", fields);
    }

    // The show's cue: a second after the hall's streaming manager set up its first dancer, the
    // main screen's swipe to the right goes to the scripts, and the next dancer streams in behind
    // the wait object.
    if (GameObject* cue = hall.Make(kHallGestureCueName, {}, Vector3f(0.0f, 0.0f, 0.0f)))
        hall.AddBehaviour(*cue, "GestureCue", GestureCueFields());

    for (size_t i = firstRoot; i < roots.size(); ++i)
        hall.Write(roots[i]);
    return hall.Built();
}
