/*
 * Draws a terrain's detail patches around a camera, with one material and one cache of patch
 * meshes per render mode. Render first refreshes the database and hands its atlas to the
 * materials, then walks the patches in range, where GetPatch builds missing meshes and the
 * distance and frustum tests set each entry's visible flag. A second pass queues the visible
 * entries as intermediate renderers with shared wave and camera values. The frame counter stamped
 * on entries by GetPatch lets the end of Render drop those it did not request, so the stamping
 * must come before that sweep.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainPropertyNames.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kDetailRendererHideFlags = 13;
// Indexed by render mode, so the order must follow the mode constants.
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

struct DetailPropertyNames
{
    static constexpr const char* kFirstName = "_Cutoff";
    FastPropertyName cutoff{kFirstName}, mainTex{"_MainTex"}, maxDistanceSqr{"_maxDistanceSqr"}, cameraPosition{"_CameraPosition"},
        waveAndDistance{"_WaveAndDistance"}, wavingTint{"_WavingTint"}, cameraRight{"_CameraRight"}, cameraUp{"_CameraUp"};
};

const DetailPropertyNames& DetailNames() { return CurrentPropertyNames<DetailPropertyNames, &DetailPropertyNames::cutoff>(); }

// Cache entries hold ids rather than pointers, so each use resolves the mesh again and has to
// handle null.
Mesh* ResolveDetailMesh(int id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr;
}

void DestroyDetailMesh(int id)
{
    if (Mesh* mesh = ResolveDetailMesh(id))
        Object::DestroySingleObject(mesh);
}
} // namespace

DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position, int lightmapIndex)
    : m_TerrainData(terrainData), m_LightmapIndex(lightmapIndex), m_TerrainPosition(position)
{
    ScriptMapper* mapper = GetScriptMapper();
    bool missing = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kDetailShaderNames[mode]) : nullptr;
        if (shader == nullptr)
        {
            missing = true;
            // A missing shader falls back to Diffuse, so its mode can still have a material. The
            // flag gathers the failures into one error after the loop.
            shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
        Material* material = shader != nullptr ? Material::CreateWithShader(shader, kDetailRendererHideFlags) : nullptr;
        if (material != nullptr)
        {
            material->SetFloat(DetailNames().cutoff.index, 0.375f);
            m_MaterialIDs[mode] = material->GetInstanceID();
        }
    }
    if (missing)
        ORVEL_ERROR("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    for (int id : m_MaterialIDs)
        if (Material* material = id != 0 ? static_cast<Material*>(Object::IDToPointer(id)) : nullptr)
            Object::DestroySingleObject(material);
    ClearPatchCaches();
}

Material* DetailRenderer::GetMaterial(int renderMode) const
{
    Object* object = m_MaterialIDs[renderMode] != 0 ? Object::IDToPointer(m_MaterialIDs[renderMode]) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Material::kClassID) ? static_cast<Material*>(object) : nullptr;
}

// Destroys the meshes, which the caches own, and keeps the materials. A later Render rebuilds the
// patches it needs.
void DetailRenderer::ClearPatchCaches()
{
    for (auto& cache : m_PatchCaches)
    {
        for (auto& entry : cache)
            DestroyDetailMesh(entry.second.meshID);
        cache.clear();
    }
}

DetailPatchEntry& DetailRenderer::GetPatch(int x, int z, int renderMode, float density)
{
    TerrainData* data = m_TerrainData;
    const int patchCount = data != nullptr ? data->GetDetailDatabase().patchCount : 0;
    // The key is the patch's index in the grid, so it holds only while patchCount stays the same.
    // Looking up a new key creates a blank entry, which is built just below.
    DetailPatchEntry& entry = m_PatchCaches[renderMode][x + z * patchCount];
    // An entry is built once and keeps the terrain size and density of that moment until it is
    // erased. A patch with no mesh for this mode is remembered too, with id 0, so it is not
    // generated again on each render.
    if (!entry.isInitialized && data != nullptr)
    {
        Mesh* mesh = data->GetDetailDatabase().BuildPatchMesh(x, z, m_TerrainSize, renderMode, density);
        entry.meshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
        entry.isEmpty = mesh == nullptr;
        entry.x = x;
        entry.z = z;
        entry.isInitialized = true;
    }
    entry.lastUsedFrame = m_FrameCounter;
    return entry;
}

int DetailRenderer::Render(Camera* camera, float distance, int layer, float density)
{
    density = std::clamp(density, 0.0f, 1.0f);
    TerrainData* data = m_TerrainData;
    if (data == nullptr || camera == nullptr)
        return 0;
    DetailDatabase& database = data->GetDetailDatabase();
    // Wind time moves on only while the world plays. With strength 0.5 and a 0.02 s frame it gains
    // 0.0005.
    if (IsWorldPlaying())
        if (const TimeManager* time = GetTimeManager())
            m_WaveTime += database.wavingGrassStrength * time->GetDeltaTime() * 0.05f;
    // Counts calls of Render rather than game frames; the sweep at the end compares entries
    // against it.
    ++m_FrameCounter;
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int pc = database.patchCount;
    if (pc <= 0 || m_TerrainSize.x <= 0.0f || m_TerrainSize.z <= 0.0f)
        return 0;
    // Has to come before the atlas lookup and any patch build, since a refresh replaces the
    // prototype meshes and may replace the atlas.
    database.UpdateIfDirty();
    Texture2D* atlas = database.GetAtlasTexture();
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        if (Material* material = GetMaterial(mode))
            if (material->HasProperty(DetailNames().mainTex.index))
                material->SetTexture(DetailNames().mainTex.index, atlas);

    GameObject* cameraObject = camera->GetGameObjectPtr();
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransformPtr() : nullptr;
    if (cameraTransform == nullptr)
        return 0;
    // The camera in terrain space, where the patch meshes also have their vertices and bounds.
    const Vector3f rel = cameraTransform->GetPosition() - m_TerrainPosition;
    const int cx = int(std::floor(rel.x * float(pc) / m_TerrainSize.x + 0.5f));
    const int cz = int(std::floor(rel.z * float(pc) / m_TerrainSize.z + 0.5f));
    // The extra patch makes up for rounding the centre to the nearest patch edge. On a 512-wide
    // terrain with 16 patches, distance 80 gives ceil(2.5) + 1 = 4; a camera at x = 100 gives cx =
    // 3, so x runs from 0 to 7 after clamping.
    const int rx = int(std::ceil(float(pc) * distance / m_TerrainSize.x)) + 1;
    const int rz = int(std::ceil(float(pc) * distance / m_TerrainSize.z)) + 1;
    const int x0 = std::clamp(cx - rx, 0, pc - 1), x1 = std::clamp(cx + rx, 0, pc - 1);
    const int z0 = std::clamp(cz - rz, 0, pc - 1), z1 = std::clamp(cz + rz, 0, pc - 1);
    Plane planes[6];
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
    Material* billboardMaterial = GetMaterial(kDetailBillboardGrass);
    Shader* billboardShader = billboardMaterial != nullptr ? billboardMaterial->GetShader() : nullptr;
    const bool billboardsSupported = billboardShader != nullptr && billboardShader->IsSupported();
    const float sqrDistance = distance * distance;

    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            if (database.IsPatchEmpty(x, z))
                continue;
            for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            {
                // Skipping before GetPatch leaves the entry's stamp old, so billboard meshes built
                // earlier are released by the sweep.
                if (mode == kDetailBillboardGrass && !billboardsSupported)
                    continue;
                DetailPatchEntry& entry = GetPatch(x, z, mode, density);
                Mesh* mesh = ResolveDetailMesh(entry.meshID);
                // Reset before the tests, or a patch failing one would keep the result of an
                // earlier render.
                entry.visible = false;
                if (mesh == nullptr)
                    continue;
                const AABB& local = mesh->GetLocalAABB();
                if (local.SqrDistanceToPoint(rel) > sqrDistance)
                    continue;
                // The frustum planes are in world space, so the box is moved by the terrain
                // position here; the distance test above needs no such move.
                entry.visible = IntersectAABBFrustumFull(AABB(local.m_Center + m_TerrainPosition, local.m_Extent), planes);
            }
        }

    // The camera's up with its roll taken out, and its right, for the grass billboards.
    Vector3f up = cameraTransform->InverseTransformDirection(Vector3f(0, 1, 0));
    // Dropping z in camera space projects world up onto the view plane. Looking straight up or
    // down leaves nothing, and the length checks below then give zero vectors instead of dividing
    // by zero.
    up.z = 0;
    up = cameraTransform->TransformDirection(up);
    const Vector3f back = cameraTransform->TransformDirection(Vector3f(0, 0, -1));
    Vector3f right = Cross(back, up);
    up = Magnitude(up) > 0.00001f ? Normalize(up) : Vector3f(0, 0, 0);
    right = Magnitude(right) > 0.00001f ? Normalize(right) : Vector3f(0, 0, 0);

    ColorRGBAf tint = database.wavingGrassTint;
    if (GetActiveColorSpace() == kLinearColorSpace)
        tint = ColorRGBAf(GammaToLinearSpace(tint.r), GammaToLinearSpace(tint.g), GammaToLinearSpace(tint.b), tint.a);
    // Translation alone is enough, because patch vertices are already scaled to terrain size.
    Matrix4x4f matrix = Matrix4x4f::identity();
    matrix.SetTranslate(m_TerrainPosition);
    int drawn = 0;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Material* material = GetMaterial(mode);
        if (material == nullptr)
            continue;
        ShaderPropertyBlock block;
        block.AddPropertyFloat(DetailNames().maxDistanceSqr.index, sqrDistance);
        const float cameraPosition[4] = {rel.x, rel.y, rel.z, sqrDistance > 0.0f ? 1.0f / sqrDistance : 0.0f};
        block.AddPropertyVector(DetailNames().cameraPosition.index, cameraPosition);
        // Wind time, scaled speed, scaled sway and squared draw distance. Vertex-lit meshes get
        // zero sway.
        const float wave[4] = {m_WaveTime, database.wavingGrassSpeed * 0.4f,
                               mode == kDetailVertexLitMesh ? 0.0f : database.wavingGrassAmount * 6.0f, sqrDistance};
        block.AddPropertyVector(DetailNames().waveAndDistance.index, wave);
        block.AddPropertyColor(DetailNames().wavingTint.index, tint);
        const float rightValue[4] = {right.x, right.y, right.z, 0}, upValue[4] = {up.x, up.y, up.z, 0};
        block.AddPropertyVector(DetailNames().cameraRight.index, rightValue);
        block.AddPropertyVector(DetailNames().cameraUp.index, upValue);
        // Taken once all the values are in the block; the renderers of this mode share it.
        const MaterialPropertyBlockView view = block.GetView();
        for (auto& [key, entry] : m_PatchCaches[mode])
        {
            Mesh* mesh = entry.visible ? ResolveDetailMesh(entry.meshID) : nullptr;
            if (mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(matrix, mesh, PPtr<Material>(material), layer, false, true,
                                                                             0, &camera->GetIntermediateRenderers());
            if (renderer == nullptr)
                continue;
            renderer->SetCustomProperties(&view);
            renderer->ComputeCustomPropertiesHash();
            renderer->SetLightmapIndex(m_LightmapIndex);
            // Counts queued renderers, so a patch drawn in two modes counts twice.
            ++drawn;
        }
    }

    // Patches this render did not ask for (out of range, or a mode that was skipped) go.
    for (auto& cache : m_PatchCaches)
        for (auto it = cache.begin(); it != cache.end();)
            if (it->second.lastUsedFrame < m_FrameCounter)
            {
                DestroyDetailMesh(it->second.meshID);
                it = cache.erase(it);
            }
            else
                ++it;
    return drawn;
}
