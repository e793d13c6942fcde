/*
 * Fills a stage's level with objects that react to music channels, and separately adds a monitor
 * object to another file. EffectsBuilder makes game objects, behaviours and materials; the free
 * functions describe each effect through it, and a lookup passed to it turns script class names
 * into script objects. Materials are written as they are made, game objects wait until WriteAll,
 * which must come after the last one. Both share one running local ID. Most failures do not stop
 * the build: they clear a flag that is returned at the end, and dependent steps test for null.
 */
#include "Tools/StageEffectsBuild.h"

#include <functional>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/EffectScriptFields.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DefaultResourcesBuild.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
// The dancer's place on the lobby's stage (its floor at y -1).
constexpr Vector3f kStageCentre(0.0f, 0.0f, 7.0f);
// The bars' full height and the templates' own height in their rows: the ring stands on the floor.
constexpr float kBarHeight = 1.2f;
constexpr float kBarWidth = 0.14f;
// The message the beat cue sends the particle set switcher (its method for a cue with a value).
constexpr const char* kParticleCueMessage = "CueParticleSet";
constexpr int32_t kLatchOnly = 1;
// Light property numbers: red, green, intensity; the transform's uniform scale; a colour's green.
constexpr int32_t kLightRed = 0, kLightIntensity = 12, kUniformScale = 15;

// The reference holds an instance ID, so it can be taken before the object has been written and
// given a local ID. A null object becomes ID 0, an empty reference.
PPtr<Object> Ref(const Object* object) { return PPtr<Object>(object != nullptr ? object->GetInstanceID() : 0); }

// Clamping is switched on for every effect shaped here, so a caller has to give a range that fits
// the driven property. The offset is 0 unless passed.
ChannelEffectFields Shaped(const char* channel, float scale, float clampMin, float clampMax, float offset = 0.0f)
{
    ChannelEffectFields fields;
    fields.sourceChannelName = channel;
    fields.valueScale = scale;
    fields.clampValue = true;
    fields.clampMin = clampMin;
    fields.clampMax = clampMax;
    fields.offset = offset;
    return fields;
}

// Makes the effects' objects and behaviours and writes them in the order they were made.
class EffectsBuilder
{
public:
    using ScriptLookup = std::function<MonoScript*(const char*)>;

    // The writer, the ID counter and both lists are held by reference and must outlive the
    // builder. The caller sees the counter advance, so it can go on numbering from there.
    EffectsBuilder(SerializedFileWriter& writer, int32_t& nextLocalID, ScriptLookup scripts, std::vector<GameObject*>& roots,
                   std::vector<Object*>& assets)
        : m_Writer(writer), m_NextLocalID(nextLocalID), m_Scripts(std::move(scripts)), m_Roots(roots), m_Assets(assets)
    {
    }

    // A game object with those components, placed under parent (a root when none).
    GameObject* Make(const char* name, std::initializer_list<int> classIDs, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, classIDs);
        if (gameObject == nullptr)
        {
            ORVEL_ERROR("Data build: the stage effects' \"%s\" could not be made", name);
            m_Built = false;
            return nullptr;
        }
        // Children are left out of the roots because they belong to their parent's hierarchy;
        // listing them too would have the caller destroy them twice.
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent->GetTransformPtr());
        else
            m_Roots.push_back(gameObject);
        // Set after parenting, so the position is relative to the parent. A particle system at x
        // -2 under the switcher at (0, -0.8, 9.5) stands at (-2, -0.8, 9.5).
        gameObject->GetTransformPtr()->SetLocalPosition(position);
        m_Made.push_back(gameObject);
        return gameObject;
    }

    // Looks the script up by class name, then attaches a behaviour that carries the script
    // reference and a function to write its fields. The fields arrive by value, so a caller may
    // change and reuse its struct for the next behaviour. A missing script or behaviour is logged,
    // fails the build and returns null, leaving the object without that component.
    template <class Fields>
    Component* AddBehaviour(GameObject& gameObject, const char* className, Fields fields)
    {
        MonoScript* script = m_Scripts(className);
        BuiltScriptBehaviour* behaviour = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
        if (behaviour == nullptr)
        {
            ORVEL_ERROR("Data build: the stage effects' %s behaviour on \"%s\" could not be made", className, gameObject.GetName());
            m_Built = false;
            return nullptr;
        }
        behaviour->SetScriptReference(PPtr<MonoScript>(script));
        // The lambda owns its copy of the fields, because the caller's struct may be gone when the
        // fields are written. It is mutable so that Transfer can be called on that copy even if it
        // is not const.
        behaviour->SetFieldWriter([fields](BinaryWriteTransfer& transfer) mutable { fields.Transfer(transfer); });
        // WriteAll finds the behaviour through the object's component list, so it has to be
        // attached before then.
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    // Unlike game objects, a material is written at once and so gets a lower ID than the objects
    // that use it. Without a shader the result is null, which Draw accepts.
    Material* MakeMaterial(const char* name, Shader* shader, const ColorRGBAf& colour)
    {
        Material* material = shader != nullptr ? Material::CreateWithShader(shader, 0) : nullptr;
        if (material == nullptr)
        {
            ORVEL_ERROR("Data build: the stage effects' material \"%s\" could not be made", name);
            m_Built = false;
            return nullptr;
        }
        material->SetName(name);
        material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = colour;
        // Listed before the write is tried, so the caller can destroy the material even if the
        // writer refuses it.
        m_Assets.push_back(material);
        m_Built &= m_Writer.AddObject(material, m_NextLocalID++);
        return material;
    }

    // Each half is skipped when its component or its asset is missing, so a failed material still
    // leaves the object with its mesh.
    static void Draw(GameObject& gameObject, Mesh* mesh, Material* material)
    {
        if (auto* filter = static_cast<MeshFilter*>(gameObject.GetComponentExactClassID(MeshFilter::kClassID)); filter != nullptr && mesh != nullptr)
            filter->SetSharedMesh(PPtr<Mesh>(mesh));
        if (auto* renderer = static_cast<Renderer*>(gameObject.GetComponentExactClassID(MeshRenderer::kClassID)); renderer != nullptr && material != nullptr)
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
        }
    }

    // Writes every made object with its components (call once, after the last one was made).
    void WriteAll()
    {
        // An object is followed directly by its components: with the next ID at 10, an object with
        // three components takes 10 to 13. A refused object still uses up its ID, and the rest are
        // still tried.
        for (GameObject* gameObject : m_Made)
        {
            m_Built &= m_Writer.AddObject(gameObject, m_NextLocalID++);
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                m_Built &= m_Writer.AddObject(gameObject->GetComponentAtIndex(i), m_NextLocalID++);
        }
        // Emptied so that another call could not add the same objects twice.
        m_Made.clear();
    }

    // Writes a component added to an object the file holds already.
    void WriteAdded(Component* component)
    {
        if (component != nullptr)
            m_Built &= m_Writer.AddObject(component, m_NextLocalID++);
    }

    // For failures noticed outside the builder, such as a lamp without its light. Nothing sets the
    // flag back to true.
    void Fail() { m_Built = false; }
    bool Built() const { return m_Built; }

private:
    SerializedFileWriter& m_Writer;
    int32_t& m_NextLocalID;
    ScriptLookup m_Scripts;
    std::vector<GameObject*>& m_Roots;
    std::vector<Object*>& m_Assets;
    // Pointers to roots and children alike, in the order they were made and not owned here; this
    // order decides the local IDs.
    std::vector<GameObject*> m_Made;
    bool m_Built = true;
};

// The stand-ins of the script assets of "mainData", one per class, declared in the level's externals.
class ScriptPlaces
{
public:
    ScriptPlaces(SerializedFileWriter& writer, const std::map<std::string, int32_t>& scripts, std::vector<Object*>& assets)
        : m_Writer(writer), m_Scripts(scripts), m_Assets(assets)
    {
    }

    // Returns a local MonoScript object whose instance ID the writer maps to the script's local ID
    // in "mainData", so a behaviour can refer to it like any other object. Repeated requests for a
    // class return the same object. Null means the class is not in the table, the external file
    // could not be declared, the object could not be made or the mapping was refused.
    MonoScript* operator()(const char* className)
    {
        if (auto made = m_Places.find(className); made != m_Places.end())
            return made->second;
        auto found = m_Scripts.find(className);
        // 0 serves as the failure value both for an unknown class and for a refused external, so
        // one test below covers them.
        const int mainData = found != m_Scripts.end() ? m_Writer.AddExternal("mainData") : 0;
        Object* place = mainData != 0 ? Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread) : nullptr;
        if (place == nullptr)
        {
            ORVEL_ERROR("Data build: no script asset of %s in \"mainData\" for the stage effects", className);
            return nullptr;
        }
        // Handed to the caller's list before the mapping is tried, so it is not lost on the early
        // return.
        m_Assets.push_back(place);
        // Reading found is valid here: mainData is non-zero only when the class was in the table.
        if (!m_Writer.AddExternalObject(place->GetInstanceID(), mainData, found->second))
            return nullptr;
        auto* script = static_cast<MonoScript*>(place);
        // Remembered only after the mapping succeeded, so a class that failed is looked up afresh
        // next time.
        m_Places.emplace(className, script);
        return script;
    }

private:
    SerializedFileWriter& m_Writer;
    const std::map<std::string, int32_t>& m_Scripts;
    std::vector<Object*>& m_Assets;
    // Keyed by a string copy of the name, so lookups compare text and not the callers' pointers.
    std::map<std::string, MonoScript*> m_Places;
};

// The equalizer ring's two templates (inactive, so that only their clones show) and the ring.
void AddEqualizerRing(EffectsBuilder& build, Mesh& quad, Shader& sprite, int rows)
{
    Material* barMaterial = build.MakeMaterial("Equalizer Bar", &sprite, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // Both templates hang under one parent, so a single Deactivate below hides the pair.
    GameObject* templates = build.Make("Equalizer Templates", {}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* bar = build.Make("Equalizer Bar", {MeshFilter::kClassID, MeshRenderer::kClassID}, Vector3f(0.0f, 0.0f, 0.0f), templates);
    GameObject* peak = build.Make("Equalizer Peak", {MeshFilter::kClassID, MeshRenderer::kClassID}, Vector3f(0.0f, 0.0f, 0.0f), templates);
    GameObject* ring = build.Make(kEqualizerRingName, {}, Vector3f(kStageCentre.x, -1.0f, kStageCentre.z));
    if (templates == nullptr || bar == nullptr || peak == nullptr || ring == nullptr)
        return;
    EqualizerQuadFields quadFields;
    quadFields.sourceMesh = Ref(&quad);
    quadFields.height = kBarHeight;
    for (GameObject* quadObject : {bar, peak})
    {
        // Only the width comes from the transform. The height stays at scale 1 and is passed in
        // the quad fields instead.
        quadObject->GetTransformPtr()->SetLocalScale(Vector3f(kBarWidth, 1.0f, 1.0f));
        EffectsBuilder::Draw(*quadObject, &quad, barMaterial);
    }
    // The behaviour takes its own copy, so the changes to quadFields below reach the peak but not
    // the bar.
    build.AddBehaviour(*bar, "EqualizerBar", quadFields);
    // The marker keeps the white the ring gives only the bars.
    quadFields.peak = true;
    quadFields.vertexColor0 = quadFields.vertexColor1 = quadFields.vertexColor2 = quadFields.vertexColor3 = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    build.AddBehaviour(*peak, "EqualizerPeak", quadFields);
    templates->Deactivate();
    EqualizerRingFields ringFields;
    // The ring refers to the templates by instance ID; they receive their local IDs later, in
    // WriteAll.
    ringFields.barPrefab = Ref(bar);
    ringFields.peakPrefab = Ref(peak);
    ringFields.radius = 3.2f;
    ringFields.rows = rows;
    ringFields.mirrorOddRows = true;
    build.AddBehaviour(*ring, "EqualizerRing", ringFields);
}

// A prop that bobs and swells with the beat; its scale effect is one of the stage's channel effects.
GameObject* AddSwellingProp(EffectsBuilder& build, const char* name, const Vector3f& position, Mesh& sphere, Material* material)
{
    // The object is returned so that the caller can add a colour effect to it; null means it was
    // not made, which the builder has already recorded.
    GameObject* prop = build.Make(name, {MeshFilter::kClassID, MeshRenderer::kClassID}, position);
    if (prop == nullptr)
        return nullptr;
    prop->GetTransformPtr()->SetLocalScale(Vector3f(0.4f, 0.4f, 0.4f));
    EffectsBuilder::Draw(*prop, &sphere, material);
    BobberFields bob;
    bob.frequency = 0.5f;
    bob.amplitude = 0.004f;
    // The ceiling follows the starting height: a prop placed at y 0.4 gets 1.0, one at 2.2 gets
    // 2.8. A fixed ceiling would not suit props at different heights.
    bob.maxHeight = position.y + 0.6f;
    build.AddBehaviour(*prop, "Bobber", bob);
    NumberedPropertyEffectFields swell;
    swell.base = Shaped(kDancerBeatChannel, 0.6f, 0.0f, 0.5f, 0.3f);
    swell.property = kUniformScale;
    build.AddBehaviour(*prop, "TransformPropertyEffect", swell);
    return prop;
}

// The stage's own light over the ring, in front of the dancer: its intensity with the beat within
// 0.3 to 1.0, its red with the treble.
void AddEffectLight(EffectsBuilder& build)
{
    // Lacking the light class is not a failure: the stage simply goes without its lamp.
    if (Object::ClassIDToString(Light::kClassID)[0] == '\0')
        return;
    GameObject* lamp = build.Make(kDrivenLightName, {Light::kClassID}, Vector3f(kStageCentre.x, 1.2f, kStageCentre.z - 2.0f));
    auto* light = lamp != nullptr ? static_cast<Light*>(lamp->GetComponentExactClassID(Light::kClassID)) : nullptr;
    if (light == nullptr)
    {
        // Needed for a lamp that was made without a light component, which Make does not detect.
        build.Fail();
        return;
    }
    light->SetType(kLightPoint);
    light->SetColor(ColorRGBAf(0.6f, 0.4f, 1.0f, 1.0f));
    light->SetIntensity(0.6f);
    light->SetRange(6.0f);
    NumberedPropertyEffectFields intensity;
    // A beat of 0.5 gives 0.8. A beat of 0.1 gives 0.16 and is raised to 0.3, so the lamp does not
    // go dark in quiet passages.
    intensity.base = Shaped(kDancerBeatChannel, 1.6f, 0.3f, 1.0f);
    intensity.property = kLightIntensity;
    NumberedPropertyEffectFields red;
    // The red reaches its limit of 1.0 at a treble of 0.4.
    red.base = Shaped(kDancerTrebleChannel, 2.5f, 0.05f, 1.0f);
    red.property = kLightRed;
    // One behaviour drives one property, so the lamp carries two of the same class that differ in
    // channel, range and property number.
    for (const NumberedPropertyEffectFields& fields : {intensity, red})
        build.AddBehaviour(*lamp, "LightPropertyEffect", fields);
}

// Two particle sets of plain systems under the switcher, its beat cue, and the systems it bursts.
void AddParticleSets(EffectsBuilder& build, Shader& sprite)
{
    if (Object::ClassIDToString(ParticleSystem::kClassID)[0] == '\0' || Object::ClassIDToString(ParticleSystemRenderer::kClassID)[0] == '\0')
        return;
    GameObject* switcher = build.Make(kParticleSwitcherName, {}, Vector3f(kStageCentre.x, -0.8f, kStageCentre.z + 2.5f));
    if (switcher == nullptr)
        return;
    // A null material does not end the function; the systems are then made without one, and the
    // build reports failure.
    Material* material = build.MakeMaterial("Effect Particles", &sprite, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    ParticleSetSwitcherFields fields;
    const struct
    {
        const char* name;
        int systems;
        int32_t weight;
    } sets[2] = {{"Effect Particle Set Wide", 2, 10}, {"Effect Particle Set Narrow", 1, 10}};
    for (const auto& set : sets)
    {
        GameObject* root = build.Make(set.name, {}, Vector3f(0.0f, 0.0f, 0.0f), switcher);
        // A set that could not be made is left out of the switcher's list together with its
        // systems.
        if (root == nullptr)
            continue;
        fields.sets.push_back({Ref(root), set.weight});
        for (int s = 0; s < set.systems; ++s)
        {
            // Two systems stand at -2 and 2, a single one in the middle. The choice covers two at
            // most: a third would get the same x as the second.
            const float x = set.systems > 1 ? (s == 0 ? -2.0f : 2.0f) : 0.0f;
            GameObject* system = build.Make(FormatString("%s %d", set.name, s).c_str(), {ParticleSystem::kClassID, ParticleSystemRenderer::kClassID},
                                            Vector3f(x, 0.0f, 0.0f), root);
            if (system == nullptr)
                continue;
            if (auto* renderer = static_cast<Renderer*>(system->GetComponentExactClassID(ParticleSystemRenderer::kClassID)); renderer != nullptr && material != nullptr)
            {
                renderer->SetMaterialCount(1);
                renderer->SetMaterial(PPtr<Material>(material), 0);
            }
            // One flat list across the sets, in the order wide 0, wide 1, narrow 0, while
            // fields.sets holds just the set roots.
            fields.systems.push_back(Ref(system->GetComponentExactClassID(ParticleSystem::kClassID)));
        }
    }
    // Attached after the loops, because AddBehaviour copies the fields and later additions to the
    // lists would be lost.
    build.AddBehaviour(*switcher, "ParticleSetSwitcher", fields);
    // Every sixteenth rise of the beat by more than 0.12 draws a new set.
    MessageTriggerFields cue;
    cue.base.threshold = 0.12f;
    cue.base.skipCount = 15;
    cue.messageName = kParticleCueMessage;
    build.AddBehaviour(*switcher, "MessageTrigger", cue);
}
} // namespace

bool AddEffectsMonitor(SerializedFileWriter& writer, const std::vector<Object*>& scripts, std::vector<GameObject*>& made)
{
    // The builder needs an asset list, but this function makes no material or script object, so it
    // stays empty.
    std::vector<Object*> noAssets;
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    // Here the script objects are passed in directly, so a search by class name is enough and no
    // external reference is declared. An unknown name gives null, which AddBehaviour reports.
    EffectsBuilder build(writer, nextLocalID, [&scripts](const char* className) -> MonoScript* {
        for (Object* object : scripts)
            if (object->GetClassID() == MonoScript::kClassID && static_cast<MonoScript*>(object)->GetScriptClassNameRef() == className)
                return static_cast<MonoScript*>(object);
        return nullptr;
    }, made, noAssets);
    if (GameObject* monitor = build.Make("Stage Effects Monitor", {}, Vector3f(0.0f, 0.0f, 0.0f)))
        build.AddBehaviour(*monitor, "StageEffectsMonitor", StageEffectsMonitorFields());
    // Runs even if the behaviour failed, so the bare object may be in the file although the
    // function returns false.
    build.WriteAll();
    return build.Built();
}

bool AddStageEffectsContent(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                            const std::map<std::string, int32_t>& scripts, bool wholeSet, std::vector<GameObject*>& roots,
                            std::vector<Object*>& assets)
{
    // An empty class name ends the function with true, before anything is written or reported.
    for (int classID : {MonoBehaviour::kClassID, MonoScript::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID, Material::kClassID})
        if (Object::ClassIDToString(classID)[0] == '\0')
            return true;
    auto* quad = static_cast<Mesh*>(FindDefaultResource(resources, kBuiltinQuadMeshLocalID, Mesh::kClassID));
    auto* sphere = static_cast<Mesh*>(FindDefaultResource(resources, kBuiltinSphereMeshLocalID, Mesh::kClassID));
    Shader* sprite = resources.spriteShader;
    Shader* diffuse = resources.diffuseShader;
    // The null tests stand first because the calls after them dereference the pointers. The chain
    // ends at the first resource that cannot be referred to.
    if (quad == nullptr || sphere == nullptr || sprite == nullptr || diffuse == nullptr || !ReferToDefaultResource(writer, *quad, kBuiltinQuadMeshLocalID) ||
        !ReferToDefaultResource(writer, *sphere, kBuiltinSphereMeshLocalID) || !ReferToDefaultResource(writer, *sprite, kSpriteShaderLocalID) ||
        !ReferToDefaultResource(writer, *diffuse, kDiffuseShaderLocalID))
    {
        ORVEL_ERROR("Data build: the built-in quad, sphere or shaders are missing; the stage has no music-driven effects");
        return false;
    }
    ScriptPlaces places(writer, scripts, assets);
    // std::ref makes the builder use this very lookup; std::function would otherwise store a copy
    // of it. It is declared before the builder and so outlives it.
    EffectsBuilder build(writer, nextLocalID, std::ref(places), roots, assets);
    // One row of 16 behind the dancer: each bar and marker keeps its own mesh (its colours and
    // height are its own), so every row adds 32 draws to each camera that sees the ring, and the
    // rows turned towards the front stood between the main camera's rails and the dancer.
    AddEqualizerRing(build, *quad, *sprite, 1);
    Material* tint = build.MakeMaterial("Effect Prop Tint", diffuse, ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f));
    GameObject* tinted = AddSwellingProp(build, "Effect Prop Tinted", Vector3f(-2.4f, 0.4f, 9.2f), *sphere, tint);
    if (tinted != nullptr)
    {
        NamedMaterialColorEffectFields colour;
        // The treble is tripled and held within 0 to 1: 0.2 gives 0.6, and from a third upwards it
        // stays at 1.
        colour.base = Shaped(kDancerTrebleChannel, 3.0f, 0.0f, 1.0f);
        colour.lowColor = ColorRGBAf(0.2f, 0.1f, 0.5f, 1.0f);
        colour.highColor = ColorRGBAf(1.0f, 0.3f, 0.2f, 1.0f);
        colour.smoothing = 0.3f;
        build.AddBehaviour(*tinted, "NamedMaterialColorEffect", colour);
    }
    if (wholeSet)
    {
        AddEffectLight(build);
        Material* glow = build.MakeMaterial("Effect Prop Glow", diffuse, ColorRGBAf(0.9f, 0.2f, 0.6f, 1.0f));
        AddSwellingProp(build, "Effect Prop Glowing", Vector3f(2.4f, 0.4f, 9.2f), *sphere, glow);
        Material* cool = build.MakeMaterial("Effect Prop Cool", diffuse, ColorRGBAf(0.2f, 0.5f, 1.0f, 1.0f));
        Material* warm = build.MakeMaterial("Effect Prop Warm", diffuse, ColorRGBAf(1.0f, 0.7f, 0.1f, 1.0f));
        // A material of its own, starting in the cool colour. The cool and warm ones serve as the
        // two ends of the blend and are not put on a prop.
        Material* blend = build.MakeMaterial("Effect Prop Blend", diffuse, ColorRGBAf(0.2f, 0.5f, 1.0f, 1.0f));
        if (GameObject* blended = AddSwellingProp(build, "Effect Prop Blended", Vector3f(-1.2f, 2.2f, 10.6f), *sphere, blend))
        {
            MaterialBlendEffectFields fields;
            fields.base = Shaped(kDancerBeatChannel, 1.5f, 0.0f, 1.0f);
            fields.fromMaterial = Ref(cool);
            fields.toMaterial = Ref(warm);
            build.AddBehaviour(*blended, "MaterialBlendEffect", fields);
        }
        // Sparks on the beat's rises: small glowing balls that fade out within a second.
        GameObject* spark = build.Make("Effect Spark", {MeshFilter::kClassID, MeshRenderer::kClassID}, Vector3f(0.0f, 0.0f, 0.0f));
        GameObject* spawner = build.Make("Effect Spark Spawner", {}, Vector3f(kStageCentre.x, 1.6f, kStageCentre.z + 1.0f));
        // The template and the spawner are both needed; if one is missing, neither gets its
        // behaviours.
        if (spark != nullptr && spawner != nullptr)
        {
            spark->GetTransformPtr()->SetLocalScale(Vector3f(0.15f, 0.15f, 0.15f));
            EffectsBuilder::Draw(*spark, sphere, build.MakeMaterial("Effect Spark", sprite, ColorRGBAf(1.0f, 0.9f, 0.4f, 1.0f)));
            DelayedFadeOutFields fade;
            fade.delay = 0.5f;
            // The delay of 0.5 and the fade of 0.4 add up to 0.9 seconds.
            fade.fadeTime = 0.4f;
            build.AddBehaviour(*spark, "DelayedFadeOut", fade);
            // The template is a root of its own, so it is switched off directly; it is still
            // written, as WriteAll does not look at the active state.
            spark->Deactivate();
            SpawnTriggerFields fields;
            // The same threshold as the particle cue, but skipCount is left at its default here.
            fields.base.threshold = 0.12f;
            fields.prefab = Ref(spark);
            fields.setFloat = true;
            fields.floatValue = 0.6f;
            fields.spawnSpread = Vector3f(1.8f, 0.6f, 0.6f);
            build.AddBehaviour(*spawner, "SpawnTrigger", fields);
        }
        AddParticleSets(build, *sprite);
        // A strong beat ends the scene's camera rail once it has run half a second (the rig then
        // moves on); the rail's time runs by itself, so the latch adds nothing to it.
        if (GameObject* latch = build.Make("Effect Rail Latch", {}, Vector3f(0.0f, 0.0f, 0.0f)))
        {
            LatchAccumulateEffectFields fields;
            // The upper clamp of 4.0 has to stay above the threshold of 2.5, or the shaped beat
            // could not reach it.
            fields.base = Shaped(kDancerBeatChannel, 1.0f, 0.0f, 4.0f);
            fields.mode = kLatchOnly;
            fields.threshold = 2.5f;
            build.AddBehaviour(*latch, "LatchAccumulateEffect", fields);
        }
    }
    // Comes after every Make and AddBehaviour above: an object made later would not be written,
    // and a behaviour added later would be missing from the file.
    build.WriteAll();
    return build.Built();
}
