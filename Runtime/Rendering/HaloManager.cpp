#include "Runtime/Rendering/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

static_assert(HaloManager::kHaloChannels == (kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0),
              "halo vertices carry position, colour and one texture coordinate");
static_assert(HaloManager::kMaxHalos * HaloManager::kVerticesPerHalo <= 65535, "one chunk of 16-bit vertex counts");

namespace
{
constexpr const char* kHaloShaderName = "Hidden/Internal-Halo";
// The centre vertex sits a third of the size nearer the camera than the rim, so the glow's middle
// wins the depth test against geometry the rim passes through.
constexpr float kCentreDepthOffset = 0.333f;

// The halo material by instance id: the material dies with the objects of a test or a shut-down,
// and a gone id resolves to null and is made again.
int s_HaloMaterialID = 0;

// --- The light halo calls ----------------------------------------------------------------------

int AddHaloToManager()
{
    HaloManager* manager = GetHaloManager();
    return manager != nullptr ? manager->AddHalo() : 0;
}

void UpdateHaloInManager(int id, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers)
{
    if (HaloManager* manager = GetHaloManager())
        manager->UpdateHalo(id, position, color, size, layers);
}

void DeleteHaloFromManager(int id)
{
    if (HaloManager* manager = GetHaloManager())
        manager->DeleteHalo(id);
}

const LightHaloCalls kHaloManagerCalls = {&AddHaloToManager, &UpdateHaloInManager, &DeleteHaloFromManager};

// After a level switch: the lights kept across it hold no halo in the new scene's manager (its
// destroyed predecessor cleared their ids), so every light refreshes its halo; the level's own
// lights, which added theirs as they woke, just update.
void RefreshLightHalosAfterLevelLoad()
{
    if (GetHaloManager() == nullptr)
        return;
    dynamic_array<Object*> lights(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(Light::kClassID, &lights, false);
    for (Object* object : lights)
        static_cast<Light*>(object)->UpdateHalo();
}

// 255 t rounded half up into 0..255 (NaN gives 0).
int FadeFactor(float t)
{
    const float scaled = std::floor(255.0f * t + 0.5f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

uint8_t Fade(uint8_t channel, int k) { return static_cast<uint8_t>((channel * (k + 1)) >> 8); }
} // namespace

// --- Records ------------------------------------------------------------------------------------

HaloManager::HaloManager(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

HaloManager::~HaloManager()
{
    if (RenderManager* renderManager = GetRenderManagerPtr())
        renderManager->RemoveCameraRenderable(this);
    if (GetHaloManager() != this)
        return;
    // The lights that still hold an id of this manager (those kept across a level switch) would
    // otherwise update and delete records of the next scene's manager under it. With no halo calls
    // a light's refresh drops its id without calling anyone.
    const LightHaloCalls* calls = GetLightHaloCalls();
    SetLightHaloCalls(nullptr);
    dynamic_array<Object*> lights(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(Light::kClassID, &lights, false);
    for (Object* object : lights)
    {
        Light* light = static_cast<Light*>(object);
        if (light->GetHaloHandle() != 0)
            light->UpdateHalo();
    }
    SetLightHaloCalls(calls);
}

template <class TransferFunction>
void HaloManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HaloManager)

template void HaloManager::Transfer(BinaryWriteTransfer&);
template void HaloManager::Transfer(BinaryReadTransfer&);
template void HaloManager::Transfer(PPtrRemapTransfer&);
template void HaloManager::Transfer(TypeTreeBuildTransfer&);

void HaloManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_Registered)
        return;
    if (RenderManager* renderManager = GetRenderManagerPtr())
    {
        renderManager->AddCameraRenderable(this, kRenderQueue);
        m_Registered = true;
    }
}

int HaloManager::AddHalo()
{
    Halo halo;
    halo.id = m_Halos.empty() ? 1 : m_Halos.back().id + 1;
    m_Halos.push_back(halo);
    return halo.id;
}

void HaloManager::UpdateHalo(int id, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers)
{
    auto it = std::find_if(m_Halos.begin(), m_Halos.end(), [id](const Halo& halo) { return halo.id == id; });
    if (it == m_Halos.end())
        return;
    it->position = position;
    it->color = color;
    it->size = size;
    it->layers = layers;
}

void HaloManager::DeleteHalo(int id)
{
    auto it = std::find_if(m_Halos.begin(), m_Halos.end(), [id](const Halo& halo) { return halo.id == id; });
    if (it != m_Halos.end())
        m_Halos.erase(it);
}

// --- Drawing ------------------------------------------------------------------------------------

bool HaloManager::BuildHaloVertices(const Halo& halo, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                                    Vertex* out)
{
    const Vector3f p = worldToCamera.MultiplyPoint3(halo.position);
    const float s = halo.size;
    // The camera looks down -z: a halo closer than its size (or behind) would cover the camera.
    if (p.z > -s || (halo.layers & cullingMask) == 0)
        return false;
    ColorRGBA32 color = halo.color;
    if (p.z > -2.0f * s)
    {
        // Fades out over its last size of distance, so that walking into a halo shows no pop.
        const int k = FadeFactor(-p.z / s - 1.0f);
        color = ColorRGBA32(Fade(color.r, k), Fade(color.g, k), Fade(color.b, k), Fade(color.a, k));
    }
    const float z = p.z;
    const float zc = p.z + kCentreDepthOffset * s;
    const Vertex centre{p.x, p.y, zc, color, 0.5f, 0.5f};
    // The rim from the left round through the bottom, right and top back to the left; each rim
    // vertex followed by the centre, so that the strip is a fan of eight triangles.
    const float rim[9][4] = {
        {-s, 0.0f, 0.0f, 0.5f}, {-s, -s, 0.0f, 0.0f}, {0.0f, -s, 0.5f, 0.0f}, {s, -s, 1.0f, 0.0f}, {s, 0.0f, 1.0f, 0.5f},
        {s, s, 1.0f, 1.0f},     {0.0f, s, 0.5f, 1.0f}, {-s, s, 0.0f, 1.0f}, {-s, 0.0f, 0.0f, 0.5f},
    };
    // Two centres first: with the one at the end they join consecutive halos of the one strip by
    // degenerate triangles.
    out[0] = centre;
    out[1] = centre;
    for (int i = 0; i < 9; ++i)
    {
        out[2 + 2 * i] = Vertex{p.x + rim[i][0], p.y + rim[i][1], z, color, rim[i][2], rim[i][3]};
        out[3 + 2 * i] = centre;
    }
    out[20] = centre;
    return true;
}

void HaloManager::Render(const CullResults& cullResults)
{
    if (m_Halos.empty() || cullResults.replacementShader != nullptr)
        return;
    Material* material = GetHaloMaterial();
    if (material == nullptr || !IsGfxDevice())
        return;
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const int count = std::min(static_cast<int>(m_Halos.size()), kMaxHalos);
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(kHaloChannels, static_cast<uint32_t>(count * kVerticesPerHalo), 0, kDrawTriangleStrip, &vertices,
                      &indices))
        return;
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    const uint32_t cullingMask = camera->GetCullingMask();
    Vertex* out = static_cast<Vertex*>(vertices);
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        if (BuildHaloVertices(m_Halos[static_cast<size_t>(i)], worldToCamera, cullingMask, out))
        {
            out += kVerticesPerHalo;
            ++written;
        }
    }
    vbo.ReleaseChunk(static_cast<uint32_t>(written * kVerticesPerHalo), 0);
    if (written == 0)
        return;

    // The vertices are in camera space already.
    Matrix4x4f world;
    Matrix4x4f view;
    std::memcpy(world.m_Data, device.GetWorldMatrix(), sizeof(world.m_Data));
    std::memcpy(view.m_Data, device.GetViewMatrix(), sizeof(view.m_Data));
    device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
    Shader* shader = material->GetShader();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const int subShader = parsed != nullptr ? parsed->GetActiveSubShaderIndex() : 0;
    if (const VertexChannelBindings* bindings = material->SetPassWithShader(0, shader, subShader))
        vbo.DrawChunk(*bindings);
    device.SetViewMatrix(view.GetPtr());
    device.SetWorldMatrix(world.GetPtr());
}

// --- Class --------------------------------------------------------------------------------------

void HaloManager::RegisterClass()
{
    if (Object::ClassIDToClassRecord(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, LevelGameManager::kClassID, kClassName, sizeof(HaloManager),
                              &ProduceObjectOfClass<HaloManager>, false);
}

void HaloManager::InstallLightHaloCalls() { SetLightHaloCalls(&kHaloManagerCalls); }

void HaloManager::RemoveLightHaloCalls()
{
    if (GetLightHaloCalls() == &kHaloManagerCalls)
        SetLightHaloCalls(nullptr);
}

void HaloManager::InitializeClass()
{
    CallbackList& levelWasLoaded = GetGlobalCallbacks().levelWasLoaded();
    if (!levelWasLoaded.Contains(&RefreshLightHalosAfterLevelLoad))
        levelWasLoaded.Register(&RefreshLightHalosAfterLevelLoad);
}

void HaloManager::CleanupClass()
{
    GetGlobalCallbacks().levelWasLoaded().Unregister(&RefreshLightHalosAfterLevelLoad);
    if (Object* material = s_HaloMaterialID != 0 ? Object::IDToPointer(s_HaloMaterialID) : nullptr)
        Object::DestroySingleObject(material);
    s_HaloMaterialID = 0;
}

void HaloManager::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &HaloManager::RegisterClass, &HaloManager::InitializeClass, nullptr,
                           &HaloManager::CleanupClass);
}

HaloManager* GetHaloManager()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kHaloManager);
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), HaloManager::kClassID)
               ? static_cast<HaloManager*>(manager)
               : nullptr;
}

const LightHaloCalls& GetHaloManagerLightCalls() { return kHaloManagerCalls; }

Material* GetHaloMaterial()
{
    if (s_HaloMaterialID != 0)
    {
        if (Object* object = Object::IDToPointer(s_HaloMaterialID); object != nullptr && object->GetClassID() == Material::kClassID)
            return static_cast<Material*>(object);
        s_HaloMaterialID = 0;
    }
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kHaloShaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, Material::kHideFlagsEngineObject);
    s_HaloMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}
