/*
 * Builds a small terrain around the stage from code, with two splat layers, greenery and a ball
 * that rolls down its slope, and reports how it was drawn and where the ball went.
 * StartStageTerrain makes the objects and puts StageTerrainFrameStep into the module table's
 * physics slot. That step rebuilds the terrain when it is gone, calls the step it replaced and
 * then records the ball and the first drawn counts. The shared StageTerrain record keeps instance
 * IDs, not pointers, since a level load can destroy the objects. StopStageTerrain gives the slot
 * back and destroys what the IDs still name.
 */
#include "Classes/StageTerrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Primitives/Primitives.h"
#include "Classes/StageTerrainGreenery.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The main camera stands at the origin looking along +z over the 10 x 10 floor (x -5..5, z 0..10,
// at y -1). The terrain's first sample lies at kTerrainOrigin; its flat basin holds the floor.
// Made from code for this run only: hidden and never saved.
constexpr int kTerrainHideFlags = 13;
constexpr int kLevels = 2;
// 16 * 4 + 1 = 65 samples a side: 64 cells need one sample more to close the last one.
constexpr int kSamples = 16 * (1 << kLevels) + 1;
// 64 cells of 0.375 m make 24 m a side, so from its origin the terrain covers x -12..12 and z
// -8..16.
constexpr float kSpacing = 0.375f;
constexpr float kHillHeight = 2.0f;
// The flat ground lies at y -1.05, 5 cm under the floor at -1, so the two surfaces do not fight
// for the same depth.
const Vector3f kTerrainOrigin(-12.0f, -1.05f, -8.0f);
// The basin runs out past the back of the terrain: the hills stand at the sides and behind the
// camera, so that the backdrop behind the stage stays in view.
constexpr float kBasinHalfWidth = 6.0f, kBasinNear = -1.0f, kBasinFar = 30.0f;
// The terrain's own layer, which the stage monitor's camera leaves out (its view from above keeps
// the stage alone).
constexpr int kTerrainLayer = 12;
// The ball starts up the slope right of the stage, in view, and rolls down towards -x.
constexpr float kBallStartX = 8.6f, kBallStartZ = 8.0f, kBallRadius = 0.35f;

// Holds everything one start has made and measured. It exists from StartStageTerrain to
// StopStageTerrain, and the pointer to it also serves as the "running" flag.
struct StageTerrain
{
    int data = 0, terrain = 0, ball = 0;
    // Entries 0 and 1 are the grass and rock layers, entry 2 the alpha map that blends them.
    int textures[3] = {};
    int material = 0;
    // The step found in the module table at the start: called from within ours, and put back at
    // the stop.
    ModuleStepFunction moduleFrameStep = nullptr;
    // -1 means that no patches have been seen drawn yet; the first positive count replaces it and
    // then stays.
    int firstFramePatches = -1;
    float ballStartX = 0.0f, ballStartY = 0.0f;
    float ballEndX = 0.0f, ballEndY = 0.0f;
    bool ballOnStage = false;
    // The grass and trees (StageTerrainGreenery.h): the objects made for them and what the first
    // frame that drew trees drew.
    std::vector<int> greenery;
    // Only the mesh tree count needs the -1 mark: it is set together with the other two, and may
    // truly be 0 when all drawn trees are billboards.
    int firstFrameMeshTrees = -1, firstFrameBillboardTrees = 0, firstFrameDetailPatches = 0;
};

StageTerrain* s_Terrain = nullptr;

// Turns an ID into a typed pointer, or null when the ID is 0, the object is gone, or it is of
// another class. Callers use it each time instead of keeping the pointer.
template <class T>
T* TerrainObject(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// How far outside the basin a point lies (0 inside), in metres.
float BasinDistance(float x, float z)
{
    // Each axis counts only what sticks out past the basin's edge. The point (9, -5) is 3 outside
    // in x and 4 outside in z, which gives 5.
    const float dx = std::max(0.0f, std::fabs(x) - kBasinHalfWidth);
    const float dz = std::max({0.0f, kBasinNear - z, z - kBasinFar});
    return std::sqrt(dx * dx + dz * dz);
}

// Heights in 0..1 of the hill height: flat in the basin, rising in a smooth slope around it, with
// rolling hills on top.
float HeightAt(float x, float z)
{
    // At d = 0 both terms are 0, which keeps the basin flat. The hills fade in over the first 5 m,
    // so there is no step at the edge. Far out the sum can reach 0.75 + 0.5 = 1.25, hence the
    // clamp to 1.
    const float d = BasinDistance(x, z);
    const float slope = 1.0f - std::exp(-d * 0.22f);
    const float hills = 0.25f * (std::sin(x * 0.31f) * std::cos(z * 0.27f) + 1.0f) * std::min(1.0f, d * 0.2f);
    return std::clamp(slope * 0.75f + hills, 0.0f, 1.0f);
}

// Makes a square texture of one format that is hidden from saving. The pixels are left for the
// caller to set and upload; null when the object cannot be made.
Texture2D* MakeTexture(const char* name, int size, int format, bool mipMaps)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemTerrain, kCreationModeMainThread));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetName(name);
    texture->InitTexture(size, size, format, mipMaps ? Texture2D::kMipMapFlag : 0);
    texture->SetHideFlags(kTerrainHideFlags);
    return texture;
}

// A mottled layer: the colour varied per texel by a small hash, so tiling shows.
Texture2D* MakeLayerTexture(const char* name, const uint8_t colour[3], int spread)
{
    constexpr int kSize = 64;
    Texture2D* texture = MakeTexture(name, kSize, kTexFormatRGBA32, true);
    if (texture == nullptr)
        return nullptr;
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Unsigned arithmetic wraps, so the products may overflow. The third term changes per
            // block of 8 texels and adds a coarser pattern to the fine one.
            const uint32_t hash = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(x / 8 + y / 8) * 83492791u;
            // Maps the hash to -spread..spread: with spread 18 the remainder is 0..36, and the
            // offset -18..18. All three channels get the same offset, so mainly the brightness
            // varies; grass red 86 becomes 68..104.
            const int offset = int(hash % uint32_t(2 * spread + 1)) - spread;
            uint8_t* p = pixels.data() + (size_t(y) * kSize + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp(int(colour[c]) + offset, 0, 255));
            p[3] = 255;
        }
    // The length is counted in pixels of 4 bytes: 16384 bytes are 4096 pixels.
    texture->SetPixels32(0, pixels.data(), pixels.size() / 4);
    texture->UpdateImageData();
    return texture;
}

// Keeps the last position seen, so the values stay usable after the ball is gone.
void RecordBall()
{
    auto* ball = TerrainObject<GameObject>(s_Terrain->ball);
    Transform* transform = ball != nullptr ? ball->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f p = transform->GetPosition();
    s_Terrain->ballEndX = p.x;
    s_Terrain->ballEndY = p.y;
    // Inside the floor's edges and with its centre below -1 + 0.35 + 0.2 = -0.45; a ball at rest
    // on the floor has its centre at -0.65. Once set, the flag stays even if the ball rolls off
    // again.
    if (std::fabs(p.x) < 5.0f && p.z > 0.0f && p.z < 10.0f && p.y < -1.0f + kBallRadius + 0.2f)
        s_Terrain->ballOnStage = true;
}

// Makes all the objects and writes their IDs into s_Terrain, which must exist already. It can stop
// early at several points; the terrain's ID is stored only once its game object is complete, and
// callers go by that. Also called again after a level load.
void MakeStageTerrain()
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Nature/Terrain/Diffuse") : nullptr;
    if (shader == nullptr)
    {
        ORVEL_ERROR("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        return;
    }
    auto* data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemTerrain, kCreationModeMainThread));
    if (data == nullptr)
        return;
    data->SetName("Stage Terrain");
    data->SetHideFlags(kTerrainHideFlags);
    std::vector<int16_t> heights(size_t(kSamples) * kSamples);
    // x is the outer index: sample (x, z) sits at x * 65 + z. HeightAt is asked in world
    // coordinates and its 0..1 is scaled to the heightmap's 16-bit range.
    for (int x = 0; x < kSamples; ++x)
        for (int z = 0; z < kSamples; ++z)
            heights[size_t(x) * kSamples + size_t(z)] =
                int16_t(HeightAt(kTerrainOrigin.x + float(x) * kSpacing, kTerrainOrigin.z + float(z) * kSpacing) * Heightmap::kMaxHeight);
    data->GetHeightmap().SetHeights(kLevels, Vector3f(kSpacing, kHillHeight, kSpacing), heights);

    // Two layers: grass on the flat, rock where the ground is steep.
    const uint8_t grass[3] = {86, 140, 52}, rock[3] = {128, 112, 96};
    Texture2D* layers[2] = {MakeLayerTexture("Stage Terrain Grass", grass, 18), MakeLayerTexture("Stage Terrain Rock", rock, 26)};
    SplatDatabase& splats = data->GetSplatDatabase();
    // A layer is added even if its texture failed, so that layer 0 stays with the red weight and
    // layer 1 with the green one.
    for (int i = 0; i < 2; ++i)
    {
        s_Terrain->textures[i] = layers[i] != nullptr ? layers[i]->GetInstanceID() : 0;
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(layers[i]);
        layer.tileSize = Vector2f(4.0f, 4.0f);
        splats.GetSplatPrototypes().push_back(layer);
    }
    constexpr int kAlpha = 64;
    // The resolutions are set before AwakeAfterLoad, which makes the alpha map; only after it can
    // the weights be written.
    splats.SetAlphamapResolution(kAlpha);
    splats.SetBaseMapResolution(128);
    data->AwakeAfterLoad(kAwakeClonedOrAddedFromCode); // checks the heightmap, makes the alpha map
    if (Texture2D* alpha = splats.GetAlphaTexture(0))
    {
        s_Terrain->textures[2] = alpha->GetInstanceID();
        alpha->SetHideFlags(kTerrainHideFlags);
        std::vector<uint8_t> weights(size_t(kAlpha) * kAlpha * 4, 0);
        for (int v = 0; v < kAlpha; ++v)
            for (int u = 0; u < kAlpha; ++u)
            {
                // Rows of the alpha map run along z (v), its columns along x (u).
                const Vector3f n = data->GetHeightmap().InterpolateNormal(float(u) / (kAlpha - 1), float(v) / (kAlpha - 1));
                // Ground with a normal y of 0.97 or more is all grass, and below about 0.86 all
                // rock. A normal y of 0.9 gives 0.07 * 9 = 0.63.
                const float rockiness = std::clamp((0.97f - n.y) * 9.0f, 0.0f, 1.0f);
                uint8_t* p = weights.data() + (size_t(v) * kAlpha + size_t(u)) * 4;
                p[1] = uint8_t(rockiness * 255.0f + 0.5f);
                // The remainder to 255, so the two weights always add up to full: a rockiness of
                // 0.63 gives rock 161 and grass 94.
                p[0] = uint8_t(255 - p[1]);
            }
        alpha->SetPixels32(0, weights.data(), weights.size() / 4);
        alpha->UpdateImageData();
        splats.SetBaseMapDirty();
    }
    // Stored before the remaining objects are made, so that StopStageTerrain can find the data if
    // a later step returns early.
    s_Terrain->data = data->GetInstanceID();
    AddStageGreenery(*data, kTerrainOrigin, s_Terrain->greenery);
    data->GetTreeDatabase().RefreshPrototypes();
    data->GetDetailDatabase().SetDirty();

    Material* material = Material::CreateWithShader(shader, kTerrainHideFlags);
    s_Terrain->material = material != nullptr ? material->GetInstanceID() : 0;

    GameObject* object = CreateGameObjectWithComponentIDs("Stage Terrain", {Transform::kClassID});
    if (object == nullptr)
        return;
    object->GetTransformPtr()->SetPosition(kTerrainOrigin);
    object->SetLayer(kTerrainLayer);
    auto* terrain = static_cast<Terrain*>(AddComponent(*object, Terrain::kClassID));
    if (terrain != nullptr)
    {
        terrain->SetMaterialTemplate(material);
        terrain->SetPixelError(4.0f);
        terrain->SetBasemapDistance(40.0f);
        terrain->SetTerrainData(data);
        ApplyStageGreeneryDistances(terrain->GetEntry());
    }
    // The collider gets the same data as the drawn terrain, so the ball rolls on the surface that
    // is seen.
    if (auto* collider = static_cast<TerrainCollider*>(AddComponent(*object, TerrainCollider::kClassID)))
        collider->SetTerrainData(data);
    s_Terrain->terrain = object->GetInstanceID();

    // The ball, on the slope.
    GameObject* ball = CreatePrimitive(kPrimitiveSphere);
    // Without a ball the terrain still counts as made, since its ID is already stored.
    if (ball == nullptr)
        return;
    ball->SetName("Terrain Ball");
    float ground = 0.0f;
    const Vector3f start(kBallStartX, 0.0f, kBallStartZ);
    ITerrainManager* manager = GetTerrainManager();
    if (manager == nullptr || !manager->SampleHeight(data, kTerrainOrigin, start, ground))
        ground = 0.0f;
    // The centre goes a radius plus 5 cm above the ground, so the ball starts clear of the slope
    // and drops onto it.
    ball->GetTransformPtr()->SetPosition(Vector3f(start.x, ground + kBallRadius + 0.05f, start.z));
    // The primitive sphere is 1 across, so a scale of 0.7 gives the radius of 0.35.
    ball->GetTransformPtr()->SetLocalScale(Vector3f(2 * kBallRadius, 2 * kBallRadius, 2 * kBallRadius));
    if (auto* body = static_cast<Rigidbody*>(AddComponent(*ball, Rigidbody::kClassID)))
    {
        body->SetMass(2.0f);
        body->SetAngularDrag(0.3f);
    }
    s_Terrain->ball = ball->GetInstanceID();
    s_Terrain->ballStartX = start.x;
    s_Terrain->ballStartY = ground + kBallRadius;
    s_Terrain->ballOnStage = false;
}

// Runs in place of the module's own physics step. The order matters: rebuild first, so that the
// step below has a terrain to work on, then the replaced step, then the ball's position as that
// step left it.
void StageTerrainFrameStep()
{
    if (s_Terrain == nullptr)
        return;
    if (TerrainObject<GameObject>(s_Terrain->terrain) == nullptr)
        MakeStageTerrain(); // a level load took them
    if (s_Terrain->moduleFrameStep != nullptr)
        s_Terrain->moduleFrameStep();
    RecordBall();
    // Looked at on each step until a drawn count appears, as nothing has been drawn yet when the
    // first steps run.
    if (s_Terrain->firstFramePatches < 0)
        if (auto* object = TerrainObject<GameObject>(s_Terrain->terrain))
            if (auto* terrain = static_cast<Terrain*>(object->GetComponentExactClassID(Terrain::kClassID)))
                if (terrain->GetEntry().lastDrawnPatches > 0)
                    s_Terrain->firstFramePatches = terrain->GetEntry().lastDrawnPatches;
    // Waits for a frame that drew at least one tree of either kind, then takes all three counts
    // from that same frame.
    if (s_Terrain->firstFrameMeshTrees < 0)
        if (auto* object = TerrainObject<GameObject>(s_Terrain->terrain))
            if (auto* terrain = static_cast<Terrain*>(object->GetComponentExactClassID(Terrain::kClassID)))
            {
                const TerrainEntry& entry = terrain->GetEntry();
                if (entry.lastMeshTrees + entry.lastBillboardTrees > 0)
                {
                    s_Terrain->firstFrameMeshTrees = entry.lastMeshTrees;
                    s_Terrain->firstFrameBillboardTrees = entry.lastBillboardTrees;
                    s_Terrain->firstFrameDetailPatches = entry.lastDetailPatches;
                }
            }
}
} // namespace

bool StartStageTerrain()
{
    // A second start while one is running returns false and leaves the running terrain alone.
    if (s_Terrain != nullptr || GetTerrainManager() == nullptr)
        return false;
    // Made before MakeStageTerrain, which writes into it.
    s_Terrain = new StageTerrain();
    MakeStageTerrain();
    // No terrain object means that building stopped early; the stop destroys the parts that were
    // made and frees the record.
    if (TerrainObject<GameObject>(s_Terrain->terrain) == nullptr)
    {
        StopStageTerrain();
        return false;
    }
    ModuleCallbackTable& table = GetModuleCallbackTable();
    // The old step is saved before the slot is overwritten, so the chain goes on through
    // StageTerrainFrameStep.
    s_Terrain->moduleFrameStep = table.physicsFrameStep;
    table.physicsFrameStep = &StageTerrainFrameStep;
    return true;
}

// Does nothing without a running terrain, so it may be called twice. The record is freed last,
// because the hook and the IDs are read from it.
void StopStageTerrain()
{
    if (s_Terrain == nullptr)
        return;
    ModuleCallbackTable& table = GetModuleCallbackTable();
    // The slot is put back only while it still holds our step, so a step installed later is not
    // overwritten.
    if (table.physicsFrameStep == &StageTerrainFrameStep)
        table.physicsFrameStep = s_Terrain->moduleFrameStep;
    StopStageGreenery();
    // The ball and terrain objects come first, ahead of the material, data and textures that they
    // use.
    std::vector<int> ids = {s_Terrain->ball, s_Terrain->terrain, s_Terrain->material, s_Terrain->data, s_Terrain->textures[0],
                            s_Terrain->textures[1], s_Terrain->textures[2]};
    ids.insert(ids.end(), s_Terrain->greenery.begin(), s_Terrain->greenery.end());
    // IDs of 0 and objects that a level load has already taken are passed over.
    for (int id : ids)
        if (Object* object = id != 0 ? Object::IDToPointer(id) : nullptr)
        {
            if (object->GetClassID() == GameObject::kClassID)
                DestroyObjectChecked(object);
            else
                Object::DestroySingleObject(object);
        }
    delete s_Terrain;
    s_Terrain = nullptr;
}

// Empty when no terrain is running or its data is gone. Counts that were never recorded are still
// -1 and are printed as 0.
std::string DescribeStageTerrain()
{
    if (s_Terrain == nullptr)
        return "";
    TerrainData* data = TerrainObject<TerrainData>(s_Terrain->data);
    if (data == nullptr)
        return "";
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    std::string line = FormatString("terrain: %d x %d samples (%.0f x %.0f m, %d levels, %d splat layers), %d patches drawn in the first frame",
                                    heightmap.GetWidth(), heightmap.GetHeight(), size.x, size.z, heightmap.GetLevels(),
                                    data->GetSplatDatabase().GetLayerCount(), std::max(0, s_Terrain->firstFramePatches));
    line += DescribeStageGreenery(int(data->GetTreeDatabase().instances.size()), std::max(0, s_Terrain->firstFrameMeshTrees),
                                  s_Terrain->firstFrameBillboardTrees, s_Terrain->firstFrameDetailPatches);
    // The distance is the ball's travel along x alone, not the length of its path: from 8.6 to 1.6
    // is told as 7.0 m.
    if (s_Terrain->ballOnStage)
        line += FormatString("; the ball rolled %.1f m down onto the stage", s_Terrain->ballStartX - s_Terrain->ballEndX);
    else
        line += FormatString("; the ball has not reached the stage (at x %.1f, y %.1f)", s_Terrain->ballEndX, s_Terrain->ballEndY);
    return line;
}
