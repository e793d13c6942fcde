#include "Tools/StageParticlesBuild.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
constexpr Vector3f kSparksSetPosition(0.0f, -1.0f, 9.5f);
constexpr float kSparksSideOffset = 3.8f;
// Nearer the middle on the right, clear of the picture at the stage's right.
constexpr float kSparksRightOffset = 3.0f;
// The skinned dancer's feet.
constexpr Vector3f kBurstPosition(-2.1f, -0.8f, 4.0f);
constexpr int kBurstRays = 6;
// The stage floor's top, where the burst's sparks bounce.
constexpr float kStageFloorHeight = -1.0f;
// The beat sparkles: high over the stage's middle, in the sky between the heart and the plaque.
constexpr Vector3f kBeatSparklesPosition(0.0f, 1.75f, 5.0f);
// The particle sheet: 2 x 2 frames of 32 x 32 pixels.
constexpr int kSheetTiles = 2;
constexpr int kFrameSize = 32;

// The rotation that turns +Z (a system's emission direction) to direction.
Quaternionf TurnForwardTo(const Vector3f& direction)
{
    const Vector3f z(0.0f, 0.0f, 1.0f);
    const Vector3f d = Normalize(direction);
    const Vector3f axis = Cross(z, d);
    const float s = Magnitude(axis);
    if (s < 1e-6f)
        return d.z > 0.0f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
    return AxisAngleToQuaternion(axis / s, std::atan2(s, Dot(z, d)));
}

void SetRandomConstants(MinMaxCurve& curve, float low, float high)
{
    curve.minMaxState = kMMCTwoConstants;
    curve.scalar = 1.0f;
    const Keyframe lowKeys[2] = {Keyframe(0.0f, low, 0.0f, 0.0f), Keyframe(1.0f, low, 0.0f, 0.0f)};
    const Keyframe highKeys[2] = {Keyframe(0.0f, high, 0.0f, 0.0f), Keyframe(1.0f, high, 0.0f, 0.0f)};
    curve.minCurve.Assign(lowKeys, lowKeys + 2);
    curve.maxCurve.Assign(highKeys, highKeys + 2);
    curve.BuildPolynomial();
}

// A game object with a particle system (and its renderer unless withRenderer is off) under parent.
GameObject* MakeSystemObject(const char* name, Transform* parent, bool withRenderer, int layer)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetLayer(layer);
    if (!withRenderer)
        if (Component* renderer = gameObject->GetComponentExactClassID(ParticleSystemRenderer::kClassID))
            DestroyObjectChecked(renderer);
    if (parent != nullptr)
        gameObject->GetTransformPtr()->SetParent(parent);
    return gameObject;
}

ParticleSystem& SystemOf(GameObject& gameObject)
{
    return *static_cast<ParticleSystem*>(gameObject.GetComponentExactClassID(ParticleSystem::kClassID));
}

void SetRendererMaterial(GameObject& gameObject, Material& material)
{
    if (auto* renderer = static_cast<ParticleSystemRenderer*>(gameObject.GetComponentExactClassID(ParticleSystemRenderer::kClassID)))
    {
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
        renderer->SetCastShadows(false);
        renderer->SetReceiveShadows(false);
        renderer->SetSortMode(kParticleSortByDistance);
    }
}

void SetLine(MinMaxCurve& curve, float from, float to)
{
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0f;
    const Keyframe keys[2] = {Keyframe(0.0f, from, to - from, to - from), Keyframe(1.0f, to, to - from, to - from)};
    curve.maxCurve.Assign(keys, keys + 2);
    curve.minCurve.Assign(keys, keys + 2);
    curve.BuildPolynomial();
}

// Colour over lifetime: the start colour kept, fully opaque until fadeFrom of the life, then
// fading out to nothing at its end.
void SetFadeOut(ParticleSystem& system, float fadeFrom)
{
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMMGGradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[3] = {{1.0f, 0.0f}, {1.0f, fadeFrom}, {0.0f, 1.0f}};
    color.gradient.maxGradient.SetKeys(colors, 2, alphas, 3);
}

// The texture sheet: the four frames of the particle sheet, over the whole sheet or one row each.
void SetSheet(ParticleSystem& system, int animationType, float cycles)
{
    UVModule& uv = system.GetUVModule();
    uv.enabled = true;
    uv.tilesX = kSheetTiles;
    uv.tilesY = kSheetTiles;
    uv.animationType = animationType;
    uv.randomRow = true;
    uv.cycles = cycles;
    SetLine(uv.frameOverTime, 0.0f, 1.0f);
    uv.CheckConsistency();
}

void SetUpSparks(ParticleSystem& system, uint32_t seed, ColorRGBA32 low, ColorRGBA32 high)
{
    ParticleSystemSettings& settings = system.GetSettings();
    settings.lengthInSec = 3.0f;
    settings.randomSeed = seed;
    settings.prewarm = true;
    InitialModule& initial = system.GetInitialModule();
    initial.startLifetime.SetScalar(1.5f);
    SetRandomConstants(initial.startSpeed, 1.2f, 2.2f);
    SetRandomConstants(initial.startSize, 0.12f, 0.22f);
    initial.startColor.minMaxState = kMMGRandomBetweenTwoColors;
    initial.startColor.minColor = low;
    initial.startColor.maxColor = high;
    initial.maxNumParticles = 200;
    system.GetEmissionModule().rate.SetScalar(30.0f);
    // A narrow fountain from a small disc; the sparks shrink, fade in their last third and twinkle
    // through the sheet's frames twice.
    ShapeModule& shape = system.GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeCone;
    shape.angle = 10.0f;
    shape.radius = 0.12f;
    SetFadeOut(system, 0.65f);
    SizeModule& size = system.GetSizeModule();
    size.enabled = true;
    SetLine(size.curve, 1.0f, 0.45f);
    SetSheet(system, kUVWholeSheet, 2.0f);
}

void SetUpBurst(ParticleSystem& system, uint32_t seed, bool root)
{
    ParticleSystemSettings& settings = system.GetSettings();
    settings.lengthInSec = 2.0f;
    settings.randomSeed = seed;
    InitialModule& initial = system.GetInitialModule();
    // The root's particles burst into sparks when they die, high enough for the sparks to fall
    // and bounce on the floor before the next cycle.
    initial.startLifetime.SetScalar(root ? 1.2f : 1.8f);
    SetRandomConstants(initial.startSpeed, 0.6f, 1.6f);
    SetRandomConstants(initial.startSize, 0.08f, 0.16f);
    SetRandomConstants(initial.startRotation, 0.0f, 6.2831853f);
    initial.startColor.minMaxState = kMMGRandomBetweenTwoColors;
    initial.startColor.minColor = ColorRGBA32(120, 220, 255, 255);
    initial.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    initial.maxNumParticles = 100;
    EmissionModule& emission = system.GetEmissionModule();
    emission.rate.SetScalar(0.0f);
    emission.m_BurstCount = 1;
    emission.burstTime[0] = 0.0f;
    emission.burstCount[0] = 14;
    // The root puffs out of a small dome, the rays out of narrow cones; the puff grows and fades,
    // each particle running through one row of the sheet.
    ShapeModule& shape = system.GetShapeModule();
    shape.enabled = true;
    shape.type = root ? kShapeHemiSphere : kShapeCone;
    shape.radius = root ? 0.25f : 0.1f;
    shape.angle = 8.0f;
    SetFadeOut(system, 0.5f);
    SizeModule& size = system.GetSizeModule();
    size.enabled = true;
    SetLine(size.curve, 0.7f, 1.4f);
    SetSheet(system, kUVSingleRow, 1.0f);
}

// The sparks each particle of the burst's root throws out when it dies: a few fast sparks in the
// world, pulled down by a force and bouncing off the collision plane at the stage floor, losing
// a fifth of their life at each bounce.
void SetUpDeathSparks(ParticleSystem& system, Transform& floorPlane)
{
    ParticleSystemSettings& settings = system.GetSettings();
    settings.lengthInSec = 1.0f;
    settings.looping = false;
    settings.playOnAwake = false;
    settings.moveWithTransform = false;
    settings.randomSeed = 31;
    InitialModule& initial = system.GetInitialModule();
    initial.startLifetime.SetScalar(1.6f);
    SetRandomConstants(initial.startSpeed, 0.5f, 1.4f);
    SetRandomConstants(initial.startSize, 0.1f, 0.17f);
    initial.startColor.minMaxState = kMMGRandomBetweenTwoColors;
    initial.startColor.minColor = ColorRGBA32(255, 200, 80, 255);
    initial.startColor.maxColor = ColorRGBA32(255, 255, 200, 255);
    initial.maxNumParticles = 300;
    EmissionModule& emission = system.GetEmissionModule();
    emission.rate.SetScalar(0.0f);
    emission.m_BurstCount = 1;
    emission.burstTime[0] = 0.0f;
    emission.burstCount[0] = 3;
    ShapeModule& shape = system.GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeSphere;
    shape.radius = 0.05f;
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    force.inWorldSpace = true;
    force.x.SetScalar(0.0f);
    force.y.SetScalar(-16.0f);
    force.z.SetScalar(0.0f);
    CollisionModule& collision = system.GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionPlanes;
    collision.planes[0] = &floorPlane;
    collision.bounce = 0.7f;
    collision.dampen = 0.15f;
    collision.energyLossOnCollision = 0.2f;
    collision.particleRadius = 0.04f;
    collision.CheckConsistency();
    SetFadeOut(system, 0.7f);
    SetSheet(system, kUVWholeSheet, 3.0f);
}

// Adds a game object, its components and its children's, under the next local IDs.
bool AddHierarchy(SerializedFileWriter& writer, GameObject& gameObject)
{
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    bool added = writer.AddObject(&gameObject, nextLocalID++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), nextLocalID++);
    Transform* transform = gameObject.GetTransformPtr();
    for (int c = 0; transform != nullptr && c < transform->GetChildrenCount(); ++c)
        if (GameObject* child = transform->GetChild(c)->GetGameObjectPtr())
            added &= AddHierarchy(writer, *child);
    return added;
}

// The beat's legacy sparkles over the stage's middle: an ellipsoid emitter that emits only when
// its script fires it, an animator that lets the sparks fall and fade from gold to rose, and a
// particle renderer that plays the sheet's four shapes over each spark's life.
GameObject* MakeBeatSparkles(Material& material, int layer)
{
    if (Object::ClassIDToString(EllipsoidParticleEmitter::kClassID)[0] == '\0' || Object::ClassIDToString(ParticleAnimator::kClassID)[0] == '\0' ||
        Object::ClassIDToString(ParticleRenderer::kClassID)[0] == '\0')
    {
        ORVEL_ERROR("Data build: the legacy particle classes are missing; the stage has no beat sparkles");
        return nullptr;
    }
    GameObject* gameObject =
        CreateGameObjectWithComponents(kBeatSparklesName, {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator", "ParticleRenderer"});
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetLayer(layer);
    gameObject->GetTransformPtr()->SetLocalPosition(kBeatSparklesPosition);
    auto& emitter = *static_cast<EllipsoidParticleEmitter*>(gameObject->GetComponentExactClassID(EllipsoidParticleEmitter::kClassID));
    emitter.SetEmit(false);
    emitter.SetEllipsoid(Vector3f(0.15f, 0.1f, 0.1f));
    emitter.SetSizeRange(0.1f, 0.26f);
    emitter.SetEnergyRange(0.7f, 1.1f);
    emitter.SetMinEmission(24.0f);
    emitter.SetMaxEmission(24.0f);
    emitter.SetVelocities(Vector3f(0.0f, 0.2f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.35f, 0.3f, 0.2f));
    emitter.SetAngularVelocity(0.0f, 180.0f);
    emitter.SetRandomRotation(true);
    auto& animator = *static_cast<ParticleAnimator*>(gameObject->GetComponentExactClassID(ParticleAnimator::kClassID));
    const ColorRGBA32 keys[ParticleAnimator::kColorKeys] = {ColorRGBA32(255, 250, 210, 255), ColorRGBA32(255, 215, 90, 255),
                                                            ColorRGBA32(255, 160, 70, 230), ColorRGBA32(255, 90, 150, 160),
                                                            ColorRGBA32(200, 60, 200, 0)};
    for (int i = 0; i < ParticleAnimator::kColorKeys; ++i)
        animator.SetColorKey(i, keys[i]);
    animator.SetForce(Vector3f(0.0f, -0.6f, 0.0f));
    animator.SetDamping(0.5f);
    animator.SetSizeGrow(-0.3f);
    auto& renderer = *static_cast<ParticleRenderer*>(gameObject->GetComponentExactClassID(ParticleRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(&material), 0);
    renderer.SetCastShadows(false);
    renderer.SetReceiveShadows(false);
    renderer.SetUVAnimation(kSheetTiles, kSheetTiles, 1.0f);
    return gameObject;
}
} // namespace

TexturePixels MakeParticleSheetPixels()
{
    TexturePixels pixels;
    const int size = kFrameSize * kSheetTiles;
    pixels.width = pixels.height = size;
    pixels.rgba.resize(static_cast<size_t>(size * size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Frames run row by row from the top of the texture (the last pixel rows).
            const int column = x / kFrameSize;
            const int rowFromTop = kSheetTiles - 1 - y / kFrameSize;
            const int frame = rowFromTop * kSheetTiles + column;
            const float half = 0.5f * kFrameSize;
            const float dx = (static_cast<float>(x % kFrameSize) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y % kFrameSize) + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = 0.0f;
            switch (frame)
            {
            case 0: a = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 0.7f); break;         // a soft dot
            case 1: a = std::pow(std::clamp(1.0f - r * 1.25f, 0.0f, 1.0f), 0.4f); break; // a smaller, harder dot
            case 2:                                                                          // a glowing ring
                a = std::clamp(1.0f - std::fabs(r - 0.55f) * 3.0f, 0.0f, 1.0f) + 0.5f * std::clamp(1.0f - r, 0.0f, 1.0f);
                break;
            default:                                                                          // a four-pointed sparkle
                a = std::clamp(1.0f - r, 0.0f, 1.0f) * (0.35f + 0.65f * std::clamp(1.0f - 4.0f * std::min(std::fabs(dx), std::fabs(dy)), 0.0f, 1.0f)) * 1.4f;
                break;
            }
            uint8_t* p = &pixels.rgba[static_cast<size_t>(y * size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
        }
    return pixels;
}

std::vector<GameObject*> AddStageParticles(SerializedFileWriter& writer, Shader& spriteShader, int layer, std::vector<Object*>& madeObjects)
{
    std::vector<GameObject*> roots;
    if (Object::ClassIDToString(ParticleSystem::kClassID)[0] == '\0' || Object::ClassIDToString(ParticleSystemRenderer::kClassID)[0] == '\0')
    {
        ORVEL_ERROR("Data build: the particle system classes are missing; the stage has no particle effects");
        return roots;
    }
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    TextureBuildOptions options;
    options.wrapMode = 1;
    options.mipMaps = true;
    Texture2D* dot = AddTexture2D(writer, nextLocalID, "Particle Sheet", MakeParticleSheetPixels(), options);
    if (dot == nullptr)
        return roots; // reported
    madeObjects.push_back(dot);
    Material* material = Material::CreateWithShader(&spriteShader, 0);
    if (material == nullptr)
    {
        ORVEL_ERROR("Data build: the particles' material could not be made");
        return roots;
    }
    material->SetName("Stage Particles");
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(dot->GetInstanceID());
    if (!writer.AddObject(material, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the particles' material could not be added to \"mainData\"");
        Object::DestroySingleObject(material);
        return roots;
    }
    madeObjects.push_back(material);

    // The spark fountains: the set's root, and its two children pointing up.
    GameObject* set = CreateGameObjectWithComponents(kStageSparksSetName, {"Transform"});
    if (set == nullptr)
        return roots;
    set->SetLayer(layer);
    set->GetTransformPtr()->SetLocalPosition(kSparksSetPosition);
    const struct
    {
        const char* name;
        float x;
        uint32_t seed;
        ColorRGBA32 low, high;
    } fountains[2] = {
        {"Sparks Left", -kSparksSideOffset, 11, ColorRGBA32(255, 170, 40, 255), ColorRGBA32(255, 240, 120, 255)},
        {"Sparks Right", kSparksRightOffset, 12, ColorRGBA32(255, 60, 200, 255), ColorRGBA32(170, 90, 255, 255)},
    };
    for (const auto& fountain : fountains)
    {
        GameObject* gameObject = MakeSystemObject(fountain.name, set->GetTransformPtr(), true, layer);
        if (gameObject == nullptr)
            continue;
        gameObject->GetTransformPtr()->SetLocalPosition(Vector3f(fountain.x, 0.0f, 0.0f));
        // A little inwards, mostly up.
        gameObject->GetTransformPtr()->SetLocalRotation(TurnForwardTo(Vector3f(fountain.x > 0.0f ? -0.12f : 0.12f, 1.0f, -0.05f)));
        SetUpSparks(SystemOf(*gameObject), fountain.seed, fountain.low, fountain.high);
        SetRendererMaterial(*gameObject, *material);
    }
    roots.push_back(set);

    // The burst: the root straight up, six renderer-less children fanning out around it.
    GameObject* burst = MakeSystemObject(kDancerBurstName, nullptr, true, layer);
    if (burst != nullptr)
    {
        burst->GetTransformPtr()->SetLocalPosition(kBurstPosition);
        burst->GetTransformPtr()->SetLocalRotation(TurnForwardTo(Vector3f(0.0f, 1.0f, 0.0f)));
        SetUpBurst(SystemOf(*burst), 21, true);
        SetRendererMaterial(*burst, *material);
        for (int i = 0; i < kBurstRays; ++i)
        {
            const float angle = 6.2831853f * static_cast<float>(i) / kBurstRays;
            GameObject* ray = MakeSystemObject("Burst Ray", burst->GetTransformPtr(), false, layer);
            if (ray == nullptr)
                continue;
            ray->GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
            // World directions: outwards around the vertical, 40 degrees up.
            const Vector3f world(std::cos(angle) * 0.77f, 0.64f, std::sin(angle) * 0.77f);
            ray->GetTransformPtr()->SetRotation(TurnForwardTo(world));
            SetUpBurst(SystemOf(*ray), 22 + static_cast<uint32_t>(i), false);
        }
        // The root's dying particles burst into sparks that bounce off the stage floor.
        GameObject* floor = CreateGameObjectWithComponents(kBurstFloorPlaneName, {"Transform"});
        GameObject* sparks = MakeSystemObject(kBurstSparksName, burst->GetTransformPtr(), true, layer);
        if (floor != nullptr && sparks != nullptr)
        {
            floor->SetLayer(layer);
            floor->GetTransformPtr()->SetParent(burst->GetTransformPtr());
            floor->GetTransformPtr()->SetPosition(Vector3f(kBurstPosition.x, kStageFloorHeight, kBurstPosition.z));
            floor->GetTransformPtr()->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            SetUpDeathSparks(SystemOf(*sparks), *floor->GetTransformPtr());
            SetRendererMaterial(*sparks, *material);
            ParticleSystem& root = SystemOf(*burst);
            root.GetSubModule().enabled = true;
            root.GetSubModule().subEmitterDeath = &SystemOf(*sparks);
        }
        roots.push_back(burst);
    }
    if (GameObject* sparkles = MakeBeatSparkles(*material, layer))
        roots.push_back(sparkles);
    for (GameObject* root : roots)
        if (!AddHierarchy(writer, *root))
            ORVEL_ERROR("Data build: the particle effect \"%s\" could not be added to \"mainData\"", root->GetName());
    return roots;
}
