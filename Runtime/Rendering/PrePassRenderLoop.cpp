/*
 * Draws a camera's objects with lighting worked out per pixel in between: a base pass writes
 * normals and marks each pixel's kind in the stencil buffer, the lights are added up in a light
 * buffer, and a final pass draws the objects again reading that buffer. DoPrePassRenderLoop runs
 * these steps in a fixed order and hands back entries without a usable deferred subshader for
 * forward drawing. The stencil marks tie the steps together, so the marking in RenderBasePass and
 * the tests in RenderLight must change together. The main light's shadows travel in m_EarlyShadow
 * and m_MainShadows, each emptied when its content is taken over.
 */
#include "Runtime/Rendering/PrePassRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/ShadowMap.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// Indexed by the kLightVolume constants, so the order has to match theirs.
const char* const kLightVolumeMeshNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};

namespace
{
using namespace Quillan;

// Materials made from the hidden shaders, kept for the life of the program (hide flags 13: not
// saved, not shown, not unloaded).
constexpr int kHiddenMaterialFlags = 13;
// A point light whose screen rectangle is taller than this share of the viewport gets the finer
// sphere: its facets would show on screen.
constexpr float kFineSphereScreenHeight = 0.25f;
// Twice the square root of pi. The constant spherical-harmonics basis function is 1 / 3.5449 =
// 0.2821, so a coefficient of ambient * 3.5449 evaluates to the ambient colour itself.
constexpr float kSqrtPiTimes2 = 3.5449078f;

// Both calls are checked for null before use. Without drawMesh the spot and point volumes are not
// drawn, while lights drawn as screen quads still are.
PrePassMeshCalls s_MeshCalls;

// Holds instance ids, not pointers, so that an object destroyed elsewhere is noticed at the next
// lookup. An id of 0 means not made or not found.
struct LoopResources
{
    int lightingMaterial = 0;
    int collectMaterial = 0;
    int combineMaterial = 0;
    int meshes[kLightVolumeMeshCount] = {};
    // Set by the first lookup whatever its result, so that a missing resource is not searched for
    // again with each light.
    bool meshesLookedUp[kLightVolumeMeshCount] = {};
    // Each mesh's enclosed radius, measured once it is found (0: not yet).
    float meshEnclosedRadius[kLightVolumeMeshCount] = {};
};
LoopResources s_Resources;

// Null for id 0, for an object that is gone and for one whose class is not exactly Material.
Material* MaterialFromID(int id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->GetClassID() == Material::kClassID ? static_cast<Material*>(object) : nullptr;
}

// The material of a hidden shader, made once; null (silently) while the shader does not exist.
Material* HiddenMaterial(int& id, const char* shaderName)
{
    if (Material* material = MaterialFromID(id))
        return material;
    // The kept id named no material, so it is dropped before a new one is made. While the mapper
    // or the shader is missing it stays 0, and the next call tries again.
    id = 0;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHiddenMaterialFlags);
    if (material != nullptr)
        id = material->GetInstanceID();
    return material;
}

// Tries the kept id first and asks the built-in resources once. If the mesh is destroyed later the
// flag still stands, and the result is null until CleanupPrePassRenderLoop or
// SetLightVolumeMeshForTests changes the entry.
Object* FindLightVolumeMesh(int which)
{
    if (s_Resources.meshes[which] != 0)
        if (Object* mesh = Object::IDToPointer(s_Resources.meshes[which]))
            return mesh;
    if (s_Resources.meshesLookedUp[which])
        return nullptr;
    s_Resources.meshesLookedUp[which] = true;
    s_Resources.meshEnclosedRadius[which] = 0.0f;
    Object* mesh = GetBuiltinResource(kMeshClassID, kLightVolumeMeshNames[which]);
    s_Resources.meshes[which] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    return mesh;
}

// How much larger than the light's sphere a volume mesh is drawn: 1 over the radius its faces
// enclose (flat faces between corners on the unit sphere lie inside it: the icosahedron's at 0.795).
// A mesh that encloses no sphere around its centre, or one that cannot be measured, is drawn at the
// range itself.
float VolumeMeshScale(int which, Object& mesh)
{
    float& radius = s_Resources.meshEnclosedRadius[which];
    if (radius == 0.0f)
    {
        // A radius above 0.01 is kept as measured: 0.795 gives a scale of 1 / 0.795 = 1.258, so a
        // light of range 10 is drawn with a radius of 12.58. Other results are stored as 1, which
        // also ends the measuring, since 0 is the value for not yet measured.
        const float measured = s_MeshCalls.enclosedRadius != nullptr ? s_MeshCalls.enclosedRadius(mesh) : 0.0f;
        radius = measured > 0.01f ? measured : 1.0f;
    }
    return 1.0f / radius;
}

int PropertyID(const char* name) { return FastPropertyName(name).index; }

struct PropertyIDs
{
    int lightPos = PropertyID("_LightPos");
    int lightDir = PropertyID("_LightDir");
    int lightColor = PropertyID("_LightColor");
    int lightAsQuad = PropertyID("_LightAsQuad");
    int lightTexture0 = PropertyID("_LightTexture0");
    int lightTextureB0 = PropertyID("_LightTextureB0");
    int shadowMapTexture = PropertyID("_ShadowMapTexture");
    int cameraDepthTexture = PropertyID("_CameraDepthTexture");
    int cameraNormalsTexture = PropertyID("_CameraNormalsTexture");
    int lightBuffer = PropertyID("_LightBuffer");
    int cameraDepthNormalsTexture = PropertyID("_CameraDepthNormalsTexture");
};
// Looked up again at the start of every call of the loop: a restart of the shader runtime gives
// the names other ids, and ids kept from before would address other properties.
PropertyIDs s_PropertyIDs;
void RefreshPropertyIDs() { s_PropertyIDs = PropertyIDs(); }
const PropertyIDs& GetPropertyIDs() { return s_PropertyIDs; }

// A null target stands for the back buffer, here and in SetTargetActive.
RenderSurfaceHandle TargetDepthSurface(RenderTexture* target)
{
    return target != nullptr ? target->GetDepthSurfaceHandle() : GetGfxDevice().GetBackBufferDepthSurface();
}

// The texture's colour surface drawn over the given depth surface.
void SetColorWithDepthActive(RenderTexture* texture, RenderSurfaceHandle depth, uint32_t flags)
{
    // Lets a temporary colour texture share the depth and stencil of the camera target. This is
    // how the marks of the base pass reach the light passes, which draw into another texture.
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, depth, texture, 0, -1, flags);
}

void SetTargetActive(RenderTexture* target)
{
    if (target != nullptr)
    {
        RenderTexture::SetActive(target);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, device.GetBackBufferDepthSurface(), nullptr, 0, -1, 0);
}

// A temporary texture of the pool; recorded ones go back at the end of the camera render, the others
// are given back by the code that took them.
RenderTexture* TakeTemp(RenderLoopContext& context, int width, int height, int depthFormat, int colorFormat,
                        uint32_t flags, bool pointFilter, bool record = true)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    if (manager == nullptr)
        return nullptr;
    RenderTexture* texture = manager->GetTempBuffer(width, height, depthFormat, colorFormat, flags, kRTReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    if (pointFilter)
        texture->SetFilterMode(0);
    if (!texture->IsCreated())
        texture->Create();
    // With record false the caller owns the texture and has to release it. A recorded one must not
    // be released by hand as well, or the pool would get it back twice.
    if (record && context.renderLoop != nullptr)
        context.renderLoop->AddTempBuffer(texture);
    return texture;
}

void SetGlobalTexture(int id, RenderTexture* texture)
{
    if (PropertySheet* sheet = PropertySheet::GetGlobal())
        sheet->SetTexture(id, texture);
}

void SetGlobalTextureID(int id, int32_t textureID, int width, int height)
{
    // The two divisions give the size of a texel, 1 / 512 = 0.00195 for a width of 512. A size of
    // 0 gives 1 instead of a division by zero.
    if (PropertySheet* sheet = PropertySheet::GetGlobal())
        sheet->SetTextureWithID(id, textureID, width, height, width > 0 ? 1.0f / width : 1.0f,
                                height > 0 ? 1.0f / height : 1.0f, 1.0f, 1.0f);
}

void SetGlobalVector(int id, float x, float y, float z, float w)
{
    if (PropertySheet* sheet = PropertySheet::GetGlobal())
        sheet->SetVectorValues(id, x, y, z, w);
}

// A light texture into a material's texture property: its texture object or a built-in device
// texture with its size; nothing for none.
void SetMaterialLightTexture(Material& material, int id, const LightTextureRef& ref)
{
    if (ref.IsNone())
        return;
    // A texture object wins; the built-in id below serves when there is none.
    if (Texture* texture = ref.texture.Get())
    {
        material.SetTexture(id, texture);
        return;
    }
    if (PropertySheet* sheet = material.GetProperties())
        sheet->SetTextureWithID(id, ref.builtinTextureID, ref.builtinWidth, ref.builtinHeight,
                                ref.builtinWidth > 0 ? 1.0f / ref.builtinWidth : 1.0f,
                                ref.builtinHeight > 0 ? 1.0f / ref.builtinHeight : 1.0f, 1.0f, 1.0f);
}

// Front and back faces get the same operations, so the result does not depend on which side of a
// volume is drawn. The reference value is not part of the state: callers hand it to
// SetStencilState.
const DeviceStencilState* MakeStencil(GfxDevice& device, bool enable, uint8_t readMask, uint8_t writeMask, int func,
                                      int pass, int fail, int zfail)
{
    StencilStateDesc desc;
    desc.stencilEnable = enable;
    desc.readMask = readMask;
    desc.writeMask = writeMask;
    desc.stencilFuncFront = desc.stencilFuncBack = func;
    desc.stencilPassOpFront = desc.stencilPassOpBack = pass;
    desc.stencilFailOpFront = desc.stencilFailOpBack = fail;
    desc.stencilZFailOpFront = desc.stencilZFailOpBack = zfail;
    return device.CreateStencilState(desc);
}

const DeviceStencilState* DisabledStencil(GfxDevice& device)
{
    return MakeStencil(device, false, 0xFF, 0xFF, kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep);
}

// Depth writes stay off. The light volumes are not part of the scene, and their depth would spoil
// the tests of later lights and of the final pass.
void SetDepthAndCull(GfxDevice& device, int depthFunc, int cullMode)
{
    DepthStateDesc depth;
    depth.depthWrite = false;
    depth.depthFunc = depthFunc;
    device.SetDepthState(device.CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = cullMode;
    device.SetRasterState(device.CreateRasterState(raster));
}

// An index preset on the entry wins and is not checked here, so callers compare it with the
// subshader count before using it. Without a shader or its parsed form the result is -1.
int DeferredSubShader(const RenderObjectData& entry)
{
    if (entry.subShaderIndex != -1)
        return entry.subShaderIndex;
    const ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetPathSubShader(kRenderPathDeferred) : -1;
}

// An order for std::sort, which needs a strict weak ordering: a key decides just when it differs,
// and equal entries give false both ways. The keys after the queue bring together entries that can
// share a run. Larger static batch indices come first, which puts unbatched entries, at index 0,
// behind the batched ones; larger sort depths come first too.
bool PrePassLess(const RenderObjectData& a, const RenderObjectData& b)
{
    if (a.sortingLayerValue != b.sortingLayerValue)
        return a.sortingLayerValue < b.sortingLayerValue;
    if (a.sortingOrder != b.sortingOrder)
        return a.sortingOrder < b.sortingOrder;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    const int materialA = a.material != nullptr ? a.material->GetInstanceID() : 0;
    const int materialB = b.material != nullptr ? b.material->GetInstanceID() : 0;
    if (materialA != materialB)
        return materialA < materialB;
    return a.sortDepth > b.sortDepth;
}

// What decides whether consecutive entries continue one run of a static batch.
struct RunKey
{
    int transformType = -1;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShader = -1;
    uint32_t customHash = 0;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    int lightmapIndex = -1;
    LightmapTilingOffset tilingOffset;
    // False until an entry has been stored, so that the first entry of a walk starts a run.
    bool valid = false;
};

// An entry outside a static batch does not continue a run. The base pass lets the LOD fade differ
// by up to 0.0625, so 0.50 and 0.55 share a run there. The final pass splits them, and it also
// compares the lightmap index and tiling, which do not matter while normals are drawn.
bool ContinuesRun(const RunKey& previous, const RunKey& key, bool staticBatched, bool finalPass)
{
    if (!previous.valid || !staticBatched)
        return false;
    if (key.transformType != previous.transformType || key.material != previous.material ||
        key.shader != previous.shader || key.subShader != previous.subShader || key.customHash != previous.customHash)
        return false;
    if (std::fabs(key.invScale - previous.invScale) > 1e-6f)
        return false;
    // The tiling offsets are compared by their bytes, so 0 and -0 count as different. That costs a
    // new run but draws the same.
    if (finalPass)
        return std::fabs(key.lodFade - previous.lodFade) <= 1e-6f && key.lightmapIndex == previous.lightmapIndex &&
               std::memcmp(&key.tilingOffset, &previous.tilingOffset, sizeof(LightmapTilingOffset)) == 0;
    return std::fabs(key.lodFade - previous.lodFade) <= 0.0625f;
}

// An entry's key for the runs of static batches.
RunKey PrePassRunKey(const RenderObjectData& entry, int subShader, bool finalPass)
{
    // The caller has to check the node, its renderer and the material first, as they are
    // dereferenced here and in PrePassStepRun without a test.
    const VisibleNode& node = *entry.visibleNode;
    const BaseRenderer& renderer = *node.renderer;
    RunKey key;
    key.valid = true;
    key.transformType = node.transformType;
    key.material = entry.material;
    key.shader = entry.shader;
    key.subShader = subShader;
    key.customHash = renderer.GetCustomPropertiesHash();
    key.invScale = node.invScale;
    key.lodFade = node.lodFade;
    if (finalPass)
    {
        key.lightmapIndex = entry.lightmapIndex;
        // Entries of a static batch keep the default tiling offset, so it cannot split their runs.
        // Others take their renderer's own, which the final pass hands on to SetupObjectLightmaps.
        if (entry.staticBatchIndex == 0)
            key.tilingOffset = renderer.GetLightmapTilingOffset();
    }
    return key;
}

// The entry continues the current run (counted) or ends it: the batch is flushed and a run starts
// with the entry. Then the entry's object values are set up for its subshader.
void PrePassStepRun(const RenderObjectData& entry, const RunKey& key, bool finalPass, BatchRenderer& batch,
                    RunKey& previous, int& runCounter)
{
    if (ContinuesRun(previous, key, entry.staticBatchIndex != 0, finalPass))
    {
        ++runCounter;
    }
    else
    {
        // The flush comes before the new object values, because draws still held in the batch
        // would otherwise be issued with them. The key is replaced here and not when a run goes
        // on, so each entry is compared with the first of its run and small differences cannot add
        // up along it.
        batch.Flush();
        previous = key;
        runCounter = 0;
    }
    const VisibleNode& node = *entry.visibleNode;
    GetGfxDevice().SetInverseScale(node.invScale);
    BaseRenderer::SetupObjectLODFade(node.lodFade);
    node.renderer->ApplyCustomProperties(*entry.material, entry.shader, key.subShader);
}

int QualityShadows()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadows : 0;
}

int CurrentLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapsMode() : kSingleLightmapsMode;
}

// The light's local-to-world matrix without scale, from its cached world-to-light matrix.
Matrix4x4f LightToWorld(const Light& light)
{
    const Matrix4x4f& worldToLight = light.GetWorldToLocalMatrix();
    // World-to-light is a rotation and a translation: its inverse is the transpose of the rotation
    // with the translation turned back.
    Matrix4x4f out = Matrix4x4f::identity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = worldToLight.Get(column, row);
    // The translation of the inverse is the light's position in the world, so it is taken from
    // there instead of being worked out from the matrix.
    const Vector3f position = light.GetWorldPosition();
    out.Get(0, 3) = position.x;
    out.Get(1, 3) = position.y;
    out.Get(2, 3) = position.z;
    return out;
}

// The light matrix the lighting shader's cookie lookups read.
Matrix4x4f DeferredLightMatrix(const Light& light)
{
    const Matrix4x4f& worldToLight = light.GetWorldToLocalMatrix();
    Matrix4x4f translate;
    // Moves coordinates between -0.5 and 0.5 onto the texture's range of 0 to 1.
    translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    Matrix4x4f scale;
    switch (light.GetType())
    {
    case kLightDirectional:
    {
        // With a cookie size of 10, a point 5 units to the side of the light's axis lands at 5 /
        // 10 + 0.5 = 1, the edge of the texture. The zero z scale drops the depth, as a
        // directional cookie looks the same all along the light.
        const float inv = 1.0f / light.GetCookieSize();
        scale.SetScale(Vector3f(inv, inv, 0.0f));
        return translate * scale * worldToLight;
    }
    case kLightSpot:
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, light.GetRange());
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // Read from the right: into light space, x and y halved and mirrored, projected, then
        // shifted. The shift acts before the divide by w, where it adds 0.5 * w, so after the
        // divide the axis of the cone lands on 0.5.
        return translate * projection * scale * worldToLight;
    }
    default: return worldToLight;
    }
}

// Whether an entry reaches into the shadow range (its box nearer than the shadow distance along
// the view).
bool InShadowRange(const RenderObjectData& entry, const Matrix4x4f& view, float shadowDistance)
{
    const Vector3f& extent = entry.visibleNode->worldAABB.m_Extent;
    // Half the box's depth along the view axis: the absolute values of the view matrix's third row
    // times the extents. With a shadow distance of 50, an entry at 55 that reaches 10 starts at 45
    // and is in range; one at 70 starts at 60 and is not.
    const float reach = std::fabs(view.Get(2, 0)) * extent.x + std::fabs(view.Get(2, 1)) * extent.y +
                        std::fabs(view.Get(2, 2)) * extent.z;
    return !(entry.viewDistance > shadowDistance && entry.viewDistance - reach > shadowDistance);
}

} // namespace

// --- Registration --------------------------------------------------------------------------------

void SetPrePassMeshCalls(const PrePassMeshCalls* calls) { s_MeshCalls = calls != nullptr ? *calls : PrePassMeshCalls{}; }

// A mesh given here counts as looked up, so the built-in one does not replace it. Null clears the
// entry, and the next use looks up the built-in mesh again. The stored radius belonged to the old
// mesh and is measured anew. An index out of range is ignored.
void SetLightVolumeMeshForTests(int which, Object* mesh)
{
    if (which < 0 || which >= kLightVolumeMeshCount)
        return;
    s_Resources.meshes[which] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    s_Resources.meshesLookedUp[which] = mesh != nullptr;
    s_Resources.meshEnclosedRadius[which] = 0.0f;
}

void CleanupPrePassRenderLoop()
{
    // The ids are resolved first, so materials that are already gone are passed over. The meshes
    // are not destroyed, as they were looked up and not made here; resetting the struct forgets
    // them and permits a new lookup.
    for (int id : {s_Resources.lightingMaterial, s_Resources.collectMaterial, s_Resources.combineMaterial})
        if (Material* material = MaterialFromID(id))
            Object::DestroySingleObject(material);
    s_Resources = LoopResources();
}

// Shares out four stencil bits, 3 down to 0, to the lowest layers in the mask. A mask with layers
// 2, 5, 8, 9 and 10 gives them 3, 2, 1, 0 and -1, with a count of 5. A layer left at -1 gets no
// mark in the base pass, and RenderLight leaves it out of its culling bits.
void BuildLightLayerStencilBits(uint32_t layerMask, LightLayerStencilBits& out)
{
    out.layerMask = static_cast<int32_t>(layerMask);
    out.count = 0;
    int nextBit = 3;
    for (int layer = 0; layer < 32; ++layer)
    {
        out.bits[layer] = -1;
        if ((layerMask & (1u << layer)) == 0)
            continue;
        ++out.count;
        if (nextBit >= 0)
            out.bits[layer] = nextBit--;
    }
}

// --- The loop ------------------------------------------------------------------------------------

PrePassRenderLoop::PrePassRenderLoop(RenderLoopContext& context, RenderObjectDataList& list)
    : m_Context(context)
    , m_Objects(list)
    , m_LightmapsMode(CurrentLightmapsMode())
    , m_QualityShadows(QualityShadows())
{
}

// Draws the normals over the camera target's depth and marks the stencil. On success outLeftovers
// gets the entries without a usable deferred subshader, and entries lacking a node, renderer or
// material are dropped. The texture returned is recorded with the render loop when there is one,
// so the caller does not release it.
RenderTexture* PrePassRenderLoop::RenderBasePass(RenderTexture* cameraTarget, const LightLayerStencilBits& layerBits,
                                                 RenderObjectDataList& outLeftovers)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *m_Context.camera;
    outLeftovers.reserve(m_Objects.size() / 16);

    RenderTexture* normals = TakeTemp(m_Context, 0, 0, kDepthFormatNone, kRTFormatARGB32, 0, true);
    if (normals == nullptr)
    {
        // Without a normals buffer nothing can be lit deferred: every entry draws forward.
        outLeftovers.insert(outLeftovers.end(), m_Objects.begin(), m_Objects.end());
        return nullptr;
    }
    // For a camera that clears nothing, the depth and stencil already in its target have to stay,
    // so the clear is limited to the colour of the normals buffer.
    const bool clearNothing = camera.GetClearFlags() == kCameraClearNothing;
    SetColorWithDepthActive(normals, TargetDepthSurface(cameraTarget), clearNothing ? 4u : 12u);
    const float black[4] = {0, 0, 0, 0};
    device.Clear(clearNothing ? kGfxClearColor : kGfxClearAll, black, 1.0f, 0);
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());

    const float shadowDistance = m_Context.shadowCullState != nullptr ? m_Context.shadowCullState->shadowDistance : 0.0f;
    // In dual lightmaps mode the probes are left out of the marking, so objects that use probes
    // are marked as realtime-lit there unless they have a lightmap.
    const bool probesInUse = SceneHasLightProbeCells() && m_LightmapsMode != kDualLightmapsMode;
    const Matrix4x4f& view = m_Context.worldToCamera;

    BatchRenderer batch;
    RunKey previous;
    int runCounter = 0;
    int previousPass = -1;
    int previousValue = -1;
    const VertexChannelBindings* channels = nullptr;
    for (const RenderObjectData& entry : m_Objects)
    {
        if (entry.visibleNode == nullptr || entry.visibleNode->renderer == nullptr || entry.material == nullptr)
            continue;
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const int subShader = DeferredSubShader(entry);
        const ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;

        const bool inShadowRange = InShadowRange(entry, view, shadowDistance);

        if (subShader < 0 || parsed == nullptr || subShader >= parsed->GetSubShaderCount())
        {
            outLeftovers.push_back(entry);
            continue;
        }

        // Decides on the run before the passes are looked at. Afterwards runCounter is 0 for the
        // first entry of a run, 1 for the second and so on.
        PrePassStepRun(entry, PrePassRunKey(entry, subShader, false), false, batch, previous, runCounter);

        const bool lightmapped = entry.lightmapIndex < BaseRenderer::kFirstNonRenderedLightmapIndex;
        const bool litByProbes = probesInUse && renderer.GetRendererKind() != kRendererIntermediate &&
                                 renderer.GetUseLightProbes();
        // The source of an object's light decides its class. Lightmapped and probe-lit objects get
        // the drawn mark alone, the others the realtime-lit mark as well. A light pass that asks
        // for both marks thereby leaves the first group alone.
        int stencilValue = (lightmapped || litByProbes) ? kPrePassStencilDrawn
                                                        : kPrePassStencilDrawn | kPrePassStencilRealtimeLit;
        // Lets the second pass of a light skip surfaces that lie wholly beyond the shadow
        // distance.
        if (!inShadowRange)
            stencilValue |= kPrePassStencilBeyondShadows;
        // RenderLight tests this bit for lights whose culling mask leaves the layer out. Layers
        // that no light leaves out have -1 here and need no mark.
        const int layer = renderer.GetLayer();
        if (layer >= 0 && layer < 32 && layerBits.bits[layer] >= 0)
            stencilValue |= 1 << layerBits.bits[layer];

        const SubShader& sub = parsed->GetSubShader(subShader);
        for (int j = 0; j < sub.GetPassCount(); ++j)
        {
            if (sub.GetPass(j)->GetLightMode() != kLightModePrePassBase)
                continue;
            // From the third entry of a run on, at runCounter 2, the pass still holds and is not
            // set again. A change of pass or of stencil value ends that: the draws already in the
            // batch need the old state, so they are flushed before the new one is set.
            bool setPass = runCounter <= 1;
            if (j != previousPass || stencilValue != previousValue)
            {
                batch.Flush();
                runCounter = 0;
                setPass = true;
            }
            if (setPass)
            {
                // The stencil value is replaced where a pixel passes the depth test, so a nearer
                // surface drawn later overwrites the mark of the one behind it. The write mask
                // 0xEF leaves bit 0x10 as it was.
                channels = entry.material->SetPassWithShader(j, entry.shader, subShader);
                // The pass applies its own stencil state: the class marking comes after it.
                device.SetStencilState(MakeStencil(device, true, 0xFF, 0xEF, kFuncAlways, kStencilOpReplace,
                                                   kStencilOpKeep, kStencilOpKeep),
                                       stencilValue);
            }
            previousPass = j;
            previousValue = stencilValue;
            if (channels != nullptr)
                batch.Add(&renderer, entry.subMeshIndex, channels, node.worldMatrix, node.transformType);
        }
    }
    // The batch still holds the last run, which has to be drawn before the caller binds another
    // target.
    batch.Flush();
    return normals;
}

void PrePassRenderLoop::ComputeReceiverBounds()
{
    // The boxes the shadows fall on: every entry the base pass draws, and the leftovers in the
    // shadow range that receive shadows (the forward loop samples the main light's map for them).
    m_ReceiverBounds = MinMaxAABB();
    const float shadowDistance = m_Context.shadowCullState != nullptr ? m_Context.shadowCullState->shadowDistance : 0.0f;
    const Matrix4x4f& view = m_Context.worldToCamera;
    for (const RenderObjectData& entry : m_Objects)
    {
        if (entry.visibleNode == nullptr || entry.visibleNode->renderer == nullptr || entry.material == nullptr)
            continue;
        const VisibleNode& node = *entry.visibleNode;
        const int subShader = DeferredSubShader(entry);
        const ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
        bool receives = false;
        // The same test as in RenderBasePass, so an entry is judged as a leftover here exactly
        // when it becomes one there. The two have to stay alike.
        if (subShader < 0 || parsed == nullptr || subShader >= parsed->GetSubShaderCount())
        {
            receives = node.renderer->GetReceiveShadows() && InShadowRange(entry, view, shadowDistance);
        }
        else
        {
            const SubShader& sub = parsed->GetSubShader(subShader);
            for (int j = 0; j < sub.GetPassCount() && !receives; ++j)
                receives = sub.GetPass(j)->GetLightMode() == kLightModePrePassBase;
        }
        if (receives)
        {
            // The boxes are aligned with the world axes, so two opposite corners are enough to
            // take in the whole of each.
            m_ReceiverBounds.Encapsulate(node.worldAABB.GetMin());
            m_ReceiverBounds.Encapsulate(node.worldAABB.GetMax());
        }
    }
    // Receivers a hair inside the range would lose their shadows to the box test.
    if (!m_ReceiverBounds.IsEmpty())
    {
        m_ReceiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        m_ReceiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
}

// An empty receiver box means that no surface would show the shadow. ComputeReceiverBounds
// therefore has to run before this is asked. Callers rely on the shadow state being present after
// a true result and dereference it without a test.
bool PrePassRenderLoop::LightWantsShadows(const ActiveLight& activeLight) const
{
    return activeLight.shadowedLight != nullptr && !m_ReceiverBounds.IsEmpty() && m_QualityShadows != 0 &&
           m_Context.shadowCullState != nullptr;
}

// At quality level 1 a light of type 2, the one whose screen shadows get blurred, is brought down
// to 1, and a light without shadows stays at 0. At other levels the light's own type goes through.
int PrePassRenderLoop::EffectiveShadowType(const Light& light) const
{
    return m_QualityShadows == 1 && light.GetShadows() != 0 ? 1 : light.GetShadows();
}

void PrePassRenderLoop::RenderMainShadowMapEarly(const ActiveLights& activeLights)
{
    // The main light's map is drawn before the base pass: the depth copy after the base pass makes
    // the device finish all it has queued, so the map is done by then and the screen-space
    // collection that samples it right after does not wait for it again.
    if (!activeLights.hasMainLight || activeLights.size() == 0 || activeLights.lights[0].light == nullptr)
        return;
    const ActiveLight& activeLight = activeLights.lights[0];
    if (!LightWantsShadows(activeLight))
        return;
    // Without the lighting material no light pass draws, so the map would be made for nothing.
    if (HiddenMaterial(s_Resources.lightingMaterial, "Hidden/Internal-PrePassLighting") == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Light& light = *activeLight.light;
    light.SetLightKeyword();
    ApplyShadowKeywords(light.GetType(), EffectiveShadowType(light), false, SoftShadowsAllowed());
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    device.SetStencilState(DisabledStencil(device), 0);
    ShadowCullState& state = *m_Context.shadowCullState;
    // The map may come back null. The light is noted all the same, so RenderLightShadows takes
    // this result as it is and does not try a second time.
    m_EarlyShadow.map = RenderLightShadowMap(state, activeLight, m_ReceiverBounds, false, m_EarlyShadow.worldToShadow);
    m_EarlyShadow.light = &activeLight;
    m_EarlyShadow.state = state;
    DisableShadowKeywords();
    // Drawing the map changes the view and the projection. The base pass sets the view again by
    // itself but relies on this for the projection.
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    device.SetProjectionMatrix(m_Context.camera->GetProjectionMatrix().GetPtr());
}

// Gives back a map that no light took over. Once RenderLightShadows has taken it the struct is
// empty, so nothing is released here and a repeated call does nothing.
void PrePassRenderLoop::ReleaseEarlyShadowMap()
{
    if (m_EarlyShadow.map != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_EarlyShadow.map);
    m_EarlyShadow = EarlyShadowMap();
}

RenderTexture* PrePassRenderLoop::MakeLightBuffer(int width, int height, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    const int format = hdr ? device.GetDefaultHDRRenderTextureFormat() : kRTFormatARGB32;
    // A width of 0 asks for the buffer the lights draw into, which gets point filtering so that
    // values of neighbouring pixels do not mix. The 16 by 16 one holds a single colour and does
    // not need it.
    return TakeTemp(m_Context, width, height, kDepthFormatNone, format, 0, width == 0);
}

void PrePassRenderLoop::SetLightBufferActive(RenderTexture* lightBuffer, RenderTexture* cameraTarget)
{
    SetColorWithDepthActive(lightBuffer, TargetDepthSurface(cameraTarget), 4u);
}

// Draws the other visible lights first and the main light last, all into one buffer, and returns
// it. The result is null when no buffer could be had. outMainShadowTexture is set when the main
// light was drawn with a shadow texture, which is then recorded for release at the end of the
// camera render.
RenderTexture* PrePassRenderLoop::RenderLighting(const ActiveLights& activeLights, RenderTexture* cameraTarget,
                                                 RenderTexture* depthTexture, RenderTexture* normalsBuffer,
                                                 const LightLayerStencilBits& layerBits,
                                                 RenderTexture*& outMainShadowTexture)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *m_Context.camera;
    const PropertyIDs& ids = GetPropertyIDs();
    outMainShadowTexture = nullptr;

    // Without a depth texture, as when the camera draws to the back buffer, the property is left
    // as it is. The size passed is that of the normals buffer.
    if (gGraphicsCaps.depthTextures && gGraphicsCaps.packedDepthStencil && depthTexture != nullptr)
        SetGlobalTextureID(ids.cameraDepthTexture, depthTexture->GetTextureID(), normalsBuffer->GetWidth(),
                           normalsBuffer->GetHeight());
    SetGlobalTexture(ids.cameraNormalsTexture, normalsBuffer);

    device.SetNormalizationBackface(kNormalizationDisabled, false);
    device.SetStencilState(DisabledStencil(device), 0);
    // The shadow maps and screen quads drawn below change the matrices; the Restore at the end
    // undoes it for the caller.
    SavedDeviceMatrices saved(device);
    device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());

    RenderTexture* lightBuffer = nullptr;
    const int lightCount = activeLights.size();
    const int mainIndex = activeLights.hasMainLight ? 0 : -1;
    // The main light's shadows come before the light buffer is first bound, so that the buffer is
    // bound once for all the lights.
    m_MainShadows = LightShadows();
    if (mainIndex >= 0 && activeLights.lights[mainIndex].light != nullptr)
        if (Material* lighting = HiddenMaterial(s_Resources.lightingMaterial, "Hidden/Internal-PrePassLighting"))
        {
            activeLights.lights[mainIndex].light->SetLightKeyword();
            // The result waits in m_MainShadows until RenderLight is called for the main light
            // after the others, which takes it from there instead of drawing the shadows again.
            RenderLightShadows(activeLights.lights[mainIndex], true, *lighting, m_MainShadows);
            // The shadow work leaves its own matrices and normalization behind, and the lights
            // drawn next expect the camera's.
            device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
            device.SetProjectionMatrix(camera.GetProjectionMatrix().GetPtr());
            device.SetNormalizationBackface(kNormalizationDisabled, false);
        }
    for (int i = 0; i < lightCount; ++i)
    {
        const ActiveLight& light = activeLights.lights[i];
        if (i == mainIndex || !light.visible || light.light == nullptr)
            continue;
        RenderLight(light, false, cameraTarget, layerBits, lightBuffer);
    }
    if (mainIndex >= 0 && activeLights.lights[mainIndex].light != nullptr)
    {
        // RenderLight empties m_MainShadows once it takes the shadows over. If they are still
        // marked as prepared afterwards, it returned before that point and the texture has no
        // other owner.
        RenderTexture* shadow = RenderLight(activeLights.lights[mainIndex], true, cameraTarget, layerBits, lightBuffer);
        // Collected for a light pass that did not draw (no light buffer): given back.
        if (m_MainShadows.prepared && m_MainShadows.texture != nullptr && shadow == nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(m_MainShadows.texture);
        m_MainShadows = LightShadows();
        if (shadow != nullptr)
        {
            if (m_Context.renderLoop != nullptr)
                m_Context.renderLoop->AddTempBuffer(shadow);
            outMainShadowTexture = shadow;
        }
    }

    // Drawn early for a main light that then drew nothing (no lighting material).
    ReleaseEarlyShadowMap();
    DisableShadowKeywords();
    const bool dual = m_LightmapsMode == kDualLightmapsMode;
    // RenderLight changes this vector for each of its passes, so the final pass needs it set anew.
    // In dual mode the last two fade values go along; the other modes get 1 for both.
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightmapFade, m_LightFade[0], m_LightFade[1],
                                                  dual ? m_LightFade[2] : 1.0f, dual ? m_LightFade[3] : 1.0f);
    device.SetStencilState(DisabledStencil(device), 0);

    if (lightBuffer == nullptr)
    {
        // No light drew: the final pass reads a small buffer holding "no light".
        lightBuffer = MakeLightBuffer(16, 16, false);
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer);
            // Without HDR white means no light, with HDR black does, so the clear colour has to
            // follow the camera. RenderLight clears by the same rule.
            const float hdrClear[4] = {0, 0, 0, 0};
            const float ldrClear[4] = {1, 1, 1, 1};
            device.Clear(kGfxClearColor, camera.GetUsingHDR() ? hdrClear : ldrClear, 1.0f, 0);
        }
    }
    saved.Restore();
    return lightBuffer;
}

void PrePassRenderLoop::ShareOrReleaseShadowMap(const ActiveLight& activeLight, bool isMain, RenderTexture* shadowMap,
                                                const Matrix4x4f worldToShadow[4])
{
    // The forward loop of the leftovers would draw the main light's map again for the same camera
    // and light: it samples this one instead (its bounds hold the leftovers' receivers too), and
    // the render loop gives it back at the end of the camera render.
    if (isMain && m_ShareMainShadow && m_Context.renderLoop != nullptr && m_Context.shadowCullState != nullptr)
    {
        SharedLightShadowMap& shared = m_Context.sharedMainShadow;
        shared.activeLight = &activeLight;
        shared.shadowMap = shadowMap;
        std::copy(worldToShadow, worldToShadow + 4, shared.worldToShadow);
        const ShadowCullState& state = *m_Context.shadowCullState;
        // The split distances and spheres are copied along with the map, since drawing another
        // light's map changes the state they come from, and they have to match the matrices.
        std::memcpy(shared.splitDistances, state.splitDistances, sizeof(shared.splitDistances));
        std::memcpy(shared.splitSpheres, state.splitSpheres, sizeof(shared.splitSpheres));
        m_Context.renderLoop->AddTempBuffer(shadowMap);
        return;
    }
    GetRenderBufferManager().ReleaseTempBuffer(shadowMap);
}

void PrePassRenderLoop::SetShadowTextureOffsets(RenderTexture* shadowTexture, Material& lighting)
{
    if (shadowTexture == nullptr)
        return;
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Half a texel, 0.5 / 1024 = 0.00049 for a width of 1024. The four vectors below step that far
    // along each diagonal. The floor of 1 keeps a size of 0 from dividing by zero.
    const float dx = 0.5f / static_cast<float>(std::max(1, shadowTexture->GetWidth()));
    const float dy = 0.5f / static_cast<float>(std::max(1, shadowTexture->GetHeight()));
    values.SetVectorParam(kShaderVecShadowOffsets0 + 0, -dx, -dy, 0, 0);
    values.SetVectorParam(kShaderVecShadowOffsets0 + 1, dx, -dy, 0, 0);
    values.SetVectorParam(kShaderVecShadowOffsets0 + 2, -dx, dy, 0, 0);
    values.SetVectorParam(kShaderVecShadowOffsets0 + 3, dx, dy, 0, 0);
    lighting.SetTexture(GetPropertyIDs().shadowMapTexture, shadowTexture);
}

// Must mirror what RenderLightShadows leaves behind: a keyword or value set there and missing here
// would still be that of the light drawn last.
void PrePassRenderLoop::ApplyLightShadows(const LightShadows& shadows, Material& lighting)
{
    if (shadows.keywords == kLightShadowKeywordsOff)
        DisableShadowKeywords();
    else
        ApplyShadowKeywords(shadows.lightType, shadows.effectiveType, shadows.keywords == kLightShadowKeywordsScreen,
                            SoftShadowsAllowed());
    if (!shadows.drewMap)
        return;
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // The first component is the share of light left in full shadow: a strength of 0.8 leaves 1 -
    // 0.8 = 0.2.
    values.SetVectorParam(kShaderVecLightShadowData, 1.0f - shadows.strength, 0.0f, 0.0f, 0.0f);
    if (shadows.lightType == kLightSpot || shadows.lightType == kLightDirectional)
        values.SetMatrixParam(kShaderMatWorldToShadow, shadows.worldToShadow[0].GetPtr());
    if (shadows.lightType == kLightDirectional)
        ApplyCascadeShaderParams(shadows.worldToShadow, shadows.splitDistances, shadows.splitSpheres);
    SetShadowTextureOffsets(shadows.texture, lighting);
}

// The light's shadows: its map and, for a directional light, the shadows collected on the screen
// from it. Leaves the keywords and shader values set for the light's pass.
void PrePassRenderLoop::RenderLightShadows(const ActiveLight& activeLight, bool isMain, Material& lighting,
                                           LightShadows& out)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    Camera& camera = *m_Context.camera;
    const PropertyIDs& ids = GetPropertyIDs();
    Light& light = *activeLight.light;
    const int lightType = light.GetType();
    const float strength = light.GetShadowSettings().m_Strength;
    // The reset keeps a light without shadows from showing an earlier light's texture or keywords.
    // The prepared flag is set in that case too: it says that this work is done, not that there is
    // a shadow.
    out = LightShadows();
    out.prepared = true;
    out.lightType = lightType;
    out.strength = strength;
    RenderTexture* shadowTexture = nullptr;
    if (LightWantsShadows(activeLight))
    {
        const int effectiveType = EffectiveShadowType(light);
        out.effectiveType = effectiveType;
        ApplyShadowKeywords(lightType, effectiveType, false, SoftShadowsAllowed());
        device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
        device.SetStencilState(DisabledStencil(device), 0);
        Matrix4x4f worldToShadow[4];
        RenderTexture* shadowMap = nullptr;
        // Matched by address, so the early drawing and this call have to be given the same
        // ActiveLights array.
        if (m_EarlyShadow.light == &activeLight)
        {
            // Drawn before the base pass; the state gets back what drawing it left there (another
            // light's map drawn since changes the cascades).
            shadowMap = m_EarlyShadow.map;
            std::copy(m_EarlyShadow.worldToShadow, m_EarlyShadow.worldToShadow + 4, worldToShadow);
            *m_Context.shadowCullState = m_EarlyShadow.state;
            m_EarlyShadow = EarlyShadowMap();
        }
        else
        {
            shadowMap = RenderLightShadowMap(*m_Context.shadowCullState, activeLight, m_ReceiverBounds, false, worldToShadow);
        }
        if (shadowMap == nullptr)
        {
            // The light is drawn without shadows. The camera's matrices are put back here, because
            // RenderLight does so just for a map that was drawn.
            DisableShadowKeywords();
            device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
            device.SetProjectionMatrix(camera.GetProjectionMatrix().GetPtr());
        }
        else
        {
            out.drewMap = true;
            out.keywords = kLightShadowKeywordsMap;
            std::copy(worldToShadow, worldToShadow + 4, out.worldToShadow);
            values.SetVectorParam(kShaderVecLightShadowData, 1.0f - strength, 0.0f, 0.0f, 0.0f);
            shadowTexture = shadowMap;
            if (lightType == kLightSpot)
            {
                values.SetMatrixParam(kShaderMatWorldToShadow, worldToShadow[0].GetPtr());
            }
            else if (lightType == kLightDirectional)
            {
                values.SetMatrixParam(kShaderMatWorldToShadow, worldToShadow[0].GetPtr());
                const ShadowCullState& state = *m_Context.shadowCullState;
                std::memcpy(out.splitDistances, state.splitDistances, sizeof(out.splitDistances));
                std::memcpy(out.splitSpheres, state.splitSpheres, sizeof(out.splitSpheres));
                ApplyCascadeShaderParams(worldToShadow, state.splitDistances, state.splitSpheres);
                // The light pass does not sample a directional map itself. The map is first
                // collected into a screen texture, one shadow value per pixel, and that texture is
                // what the light pass reads.
                Material* collect = HiddenMaterial(s_Resources.collectMaterial, "Hidden/Internal-PrePassCollectShadows");
                RenderTexture* screenShadows =
                    collect != nullptr ? TakeTemp(m_Context, 0, 0, kDepthFormatNone, kRTFormatARGB32, 0, false, false) : nullptr;
                if (screenShadows != nullptr)
                {
                    // Not recorded: the main light's is recorded by the caller, another light's
                    // is given back once the light is drawn.
                    ApplyShadowKeywords(kLightDirectional, effectiveType, false, false);
                    RenderTexture::SetActive(screenShadows);
                    const float clear[4] = {1, 0, 1, 0};
                    device.Clear(kGfxClearColor, clear, 1.0f, 0);
                    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
                    collect->SetTexture(ids.shadowMapTexture, shadowMap);
                    collect->SetPass(0);
                    // The camera's view matrix with the z axis turned round, used for the corner
                    // rays below.
                    const Matrix4x4f worldToLocal = [&] {
                        Matrix4x4f flip = Matrix4x4f::identity();
                        flip.Get(2, 2) = -1.0f;
                        return flip * m_Context.worldToCamera;
                    }();
                    const float farDistance = camera.GetFar();
                    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    // One quad over the whole viewport. Each corner's normal carries the ray from
                    // the camera to the far plane, so the interpolated ray, scaled by a pixel's
                    // share of the far distance, gives the position of its surface without a full
                    // unprojection.
                    device.ImmediateBegin(kPrimitiveQuads);
                    for (const auto& corner : corners)
                    {
                        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], farDistance));
                        const Vector3f ray = worldToLocal.MultiplyPoint3(world);
                        device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
                        device.ImmediateNormal(ray.x, ray.y, ray.z);
                        device.ImmediateVertex(corner[0], corner[1], 0.1f);
                    }
                    device.ImmediateEnd();
                    // The screen texture now holds what the light pass needs, so the map can go:
                    // to the forward loop if it is shared, else back to the pool.
                    ShareOrReleaseShadowMap(activeLight, isMain, shadowMap, worldToShadow);
                    ApplyShadowKeywords(kLightDirectional, effectiveType, true, SoftShadowsAllowed());
                    out.keywords = kLightShadowKeywordsScreen;
                    // The variable is overwritten with the result of the blur, and that texture is
                    // the one the light pass samples and which is later released or recorded.
                    if (effectiveType == 2 && SoftShadowsAllowed())
                        screenShadows = BlurScreenSpaceShadows(screenShadows, 0, farDistance,
                                                               light.GetShadowSettings().m_Softness,
                                                               light.GetShadowSettings().m_SoftnessFade);
                    shadowTexture = screenShadows;
                }
                else
                {
                    // Without the material or the texture the light is drawn unshadowed. drewMap
                    // stays true all the same: drawing the map changed the target and the
                    // matrices, and RenderLight puts them back on that flag.
                    DisableShadowKeywords();
                    out.keywords = kLightShadowKeywordsOff;
                    ShareOrReleaseShadowMap(activeLight, isMain, shadowMap, worldToShadow);
                    shadowTexture = nullptr;
                }
            }
            out.texture = shadowTexture;
            SetShadowTextureOffsets(shadowTexture, lighting);
        }
    }
    else
    {
        DisableShadowKeywords();
    }

}

// Adds one light to the light buffer, which the first light to draw creates and clears. The main
// light's shadow texture is returned and then belongs to the caller, while another light's is
// released here. A null result for the main light means either that it had no shadow texture or
// that it returned early without drawing.
RenderTexture* PrePassRenderLoop::RenderLight(const ActiveLight& activeLight, bool isMain, RenderTexture* cameraTarget,
                                              const LightLayerStencilBits& layerBits, RenderTexture*& ioLightBuffer)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    Camera& camera = *m_Context.camera;
    const PropertyIDs& ids = GetPropertyIDs();
    Light& light = *activeLight.light;
    const int lightType = light.GetType();
    Material* lighting = HiddenMaterial(s_Resources.lightingMaterial, "Hidden/Internal-PrePassLighting");
    if (lighting == nullptr)
        return nullptr;

    const int kind = activeLight.lightmappingKind;
    const Vector3f position = light.GetWorldPosition();
    const Vector3f direction = light.GetForwardDirection();
    const bool hdr = camera.GetUsingHDR();

    if (ioLightBuffer == nullptr)
    {
        ioLightBuffer = MakeLightBuffer(0, 0, hdr);
        if (ioLightBuffer == nullptr)
            return nullptr;
        SetLightBufferActive(ioLightBuffer, cameraTarget);
        const float hdrClear[4] = {0, 0, 0, 0};
        const float ldrClear[4] = {1, 1, 1, 1};
        device.Clear(kGfxClearColor, hdr ? hdrClear : ldrClear, 1.0f, 0);
    }

    light.SetLightKeyword();
    const ColorRGBAf& final = light.GetFinalColor();
    // The colour goes out doubled, so a final red of 0.5 is sent as 1.0. The alpha comes from the
    // light's own colour and is not doubled.
    const ColorRGBAf color(final.r * 2.0f, final.g * 2.0f, final.b * 2.0f, light.GetColor().a);

    if (lightType != kLightArea)
        values.SetMatrixParam(kShaderMatLightMatrix, DeferredLightMatrix(light).GetPtr());

    if (Texture* cookie = light.GetCookiePtr())
        lighting->SetTexture(ids.lightTexture0, cookie);
    else if (lightType == kLightSpot)
        if (RenderSettings* settings = GetRenderSettings())
            SetMaterialLightTexture(*lighting, ids.lightTexture0, settings->GetDefaultSpotCookie());

    // When a volume crosses both the near and the far plane, its front faces and its back faces
    // are each cut off somewhere, so neither covers all its pixels. The light's screen rectangle
    // is drawn instead.
    const bool asQuad = lightType == kLightDirectional || (activeLight.intersectsNear && activeLight.intersectsFar);
    if (PropertySheet* global = PropertySheet::GetGlobal())
        global->SetFloat(ids.lightAsQuad, asQuad ? 1.0f : 0.0f);
    const float range = light.GetRange();
    // The last component is 1 over the squared range: 0.01 for a range of 10, so a squared
    // distance times it reaches 1 exactly at the range. A range of 0 gives 0 instead of a division
    // by zero.
    SetGlobalVector(ids.lightPos, position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f);
    SetGlobalVector(ids.lightDir, direction.x, direction.y, direction.z, 0.0f);
    SetGlobalVector(ids.lightColor, color.r, color.g, color.b, color.a);
    LightTextureRef attenuation;
    attenuation.builtinTextureID = GetLightAttenuationTexture();
    attenuation.builtinWidth = kLightAttenuationTextureWidth;
    attenuation.builtinHeight = 1;
    SetMaterialLightTexture(*lighting, ids.lightTextureB0, attenuation);

    const float strength = light.GetShadowSettings().m_Strength;
    LightShadows shadows;
    if (isMain && m_MainShadows.prepared)
    {
        // Drawn before the light buffer was first bound: the keywords and values again, as the
        // lights drawn since set their own.
        shadows = m_MainShadows;
        m_MainShadows = LightShadows();
        ApplyLightShadows(shadows, *lighting);
    }
    else
    {
        RenderLightShadows(activeLight, isMain, *lighting, shadows);
    }
    RenderTexture* shadowTexture = shadows.texture;
    if (shadows.drewMap)
    {
        // Drawing the map bound another target and other matrices. For the main light, prepared
        // before the buffer existed, this merely sets them again.
        SetLightBufferActive(ioLightBuffer, cameraTarget);
        device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
        device.SetProjectionMatrix(camera.GetProjectionMatrix().GetPtr());
        device.SetNormalizationBackface(kNormalizationDisabled, false);
    }

    // The passes by the light's lightmapping kind: (count, reference offsets).
    int passCount = 1;
    int offsets[2] = {0, 0};
    // An auto light outside dual mode takes one pass over the pixels marked realtime-lit. A
    // realtime-only light takes one pass with offset 0. The others take two: first the
    // realtime-lit pixels, then the drawn ones without that mark.
    if (kind == kLightmappingAuto && m_LightmapsMode != kDualLightmapsMode)
        offsets[0] = kPrePassStencilRealtimeLit;
    else if (kind != kLightmappingRealtimeOnly)
    {
        passCount = 2;
        offsets[0] = kPrePassStencilRealtimeLit;
        offsets[1] = 0;
    }

    // The bits of the layers this light leaves out. They join the read mask but not the reference,
    // so a pixel that carries one fails the equality test. A layer given bit 3 adds 1 << 3 = 8.
    uint32_t cullingBits = 0;
    if (light.GetCullingMask() != 0xFFFFFFFFu)
        for (int layer = 0; layer < 32; ++layer)
            if ((light.GetCullingMask() & (1u << layer)) == 0 && layerBits.bits[layer] >= 0)
                cullingBits |= 1u << layerBits.bits[layer];

    const Matrix4x4f lightToWorld = LightToWorld(light);
    const bool local = lightType == kLightSpot || lightType == kLightPoint;
    // The marking counts the faces of the volume behind each surface, so both faces have to be
    // there. A volume cut by the near or the far plane would lose some and leave wrong marks.
    bool markVolume = local && kind == kLightmappingRealtimeOnly && !activeLight.intersectsNear && !activeLight.intersectsFar;
    if (markVolume)
    {
        Material* marker = Material::GetDefault();
        const VertexChannelBindings* markChannels = marker != nullptr ? marker->SetPass(0) : nullptr;
        if (markChannels == nullptr)
        {
            // Nothing to mark with: the light's passes test the class bits alone.
            markVolume = false;
        }
        else
        {
            BlendStateDesc blend;
            // With colour writes off the marking changes nothing but the stencil.
            blend.renderTargetWriteMask = 0;
            device.SetBlendState(device.CreateBlendState(blend), 0.0f);
            SetDepthAndCull(device, kFuncLEqual, kCullOff);
            // Both faces are drawn, and where the stencil test passes each face that fails the
            // depth test inverts the mark. A surface inside the volume hides just the back face,
            // so its bit is turned once and ends up set. A surface in front hides both, so the bit
            // is turned twice and is back where it was; one behind hides neither.
            device.SetStencilState(MakeStencil(device, true, 0xFF, kPrePassStencilVolumeMark,
                                               cullingBits != 0 ? kFuncNotEqual : kFuncAlways, kStencilOpKeep,
                                               kStencilOpKeep, kStencilOpInvert),
                                   static_cast<int>(cullingBits | 0xC0));
            DrawLightVolume(activeLight, position, lightToWorld, asQuad, markChannels);
        }
    }

    // Pass 1 serves HDR. A shader with a single pass is drawn with pass 0 in HDR as well.
    const bool usesHDRPass = hdr && lighting->GetPassCount() >= 2;
    for (int p = 0; p < passCount; ++p)
    {
        // The two vectors are set in opposite ways. The first pass has its fade in the shadow data
        // and zeros in the lightmap fade; the second has it the other way round.
        const bool plain = p == 0 || kind == kLightmappingRealtimeOnly;
        values.SetVectorParam(kShaderVecLightmapFade, m_LightFade[0], m_LightFade[1], plain ? 0.0f : m_LightFade[2],
                              plain ? 0.0f : m_LightFade[3]);
        if (plain)
            values.SetVectorParam(kShaderVecLightShadowData, 1.0f - strength, m_LightFade[1], m_LightFade[2],
                                  m_LightFade[3]);
        else
            values.SetVectorParam(kShaderVecLightShadowData, 1.0f - strength, m_LightFade[1], 0.0f, 0.0f);

        // A cookie coordinate worked out from depth jumps at the edges of objects, and the
        // hardware would answer with a very small mip there, seen as a fringe. The bias of -8
        // pulls the lookup back to the sharp levels. It is set before the pass, which takes up the
        // texture's settings.
        if (PropertySheet* sheet = lighting->GetProperties())
            if (TexEnv* cookie = sheet->GetTexEnv(ids.lightTexture0))
                cookie->SetMipBias(-8.0f);
        const VertexChannelBindings* channels = lighting->SetPass(usesHDRPass ? 1 : 0);

        // 0x80 compares one bit fewer than 0xC0, so for a realtime-only light pixels that differ
        // just in 0x40 pass alike.
        uint32_t readMask = kind == kLightmappingRealtimeOnly ? 0x80u : 0xC0u;
        // The reference does not carry this bit, so the second pass leaves out surfaces marked as
        // beyond the shadow distance.
        if (p == 1)
            readMask |= kPrePassStencilBeyondShadows;
        readMask |= cullingBits;
        uint32_t reference = kPrePassStencilDrawn + static_cast<uint32_t>(offsets[p]);
        if (markVolume)
        {
            readMask |= kPrePassStencilVolumeMark;
            reference |= kPrePassStencilVolumeMark;
            // Draws where the mark is set and zeroes it whatever the outcome of the tests, so the
            // next light finds the bit cleared. The write mask limits the zeroing to the mark; the
            // class and layer bits stay for the lights to come.
            device.SetStencilState(MakeStencil(device, true, static_cast<uint8_t>(readMask), kPrePassStencilVolumeMark,
                                               kFuncEqual, kStencilOpZero, kStencilOpZero, kStencilOpZero),
                                   static_cast<int>(reference));
        }
        else
        {
            device.SetStencilState(MakeStencil(device, true, static_cast<uint8_t>(readMask), 0xFF, kFuncEqual,
                                               kStencilOpKeep, kStencilOpKeep, kStencilOpKeep),
                                   static_cast<int>(reference));
        }
        // With the near plane inside the volume its front faces are cut away, so the back faces
        // are drawn and pass where they lie behind the surface. Otherwise the front faces are
        // drawn and pass where they lie in front of it or touch it.
        if (local && activeLight.intersectsNear && !activeLight.intersectsFar)
            SetDepthAndCull(device, kFuncGreater, kCullFront);
        else
            SetDepthAndCull(device, kFuncLEqual, kCullBack);
        if (channels != nullptr)
            DrawLightVolume(activeLight, position, lightToWorld, asQuad, channels);
    }

    if (!isMain && shadowTexture != nullptr)
    {
        GetRenderBufferManager().ReleaseTempBuffer(shadowTexture);
        shadowTexture = nullptr;
    }
    return isMain ? shadowTexture : nullptr;
}

// Covers the pixels a light may reach with a screen quad, a pyramid for a spot light or a sphere
// for the rest. The stencil, depth and blend state are the caller's, so the same shape serves for
// marking and for lighting. A missing mesh skips the drawing without an error.
void PrePassRenderLoop::DrawLightVolume(const ActiveLight& activeLight, const Vector3f& position,
                                        const Matrix4x4f& lightToWorld, bool asQuad,
                                        const VertexChannelBindings* channels)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *m_Context.camera;
    const Light& light = *activeLight.light;
    if (asQuad || light.GetType() == kLightDirectional)
    {
        // The rectangle is x, y, width and height in viewport units, where 1 is the whole side. A
        // directional light reaches everywhere and so takes all of it.
        float x = activeLight.screenRect[0], y = activeLight.screenRect[1];
        float w = activeLight.screenRect[2], h = activeLight.screenRect[3];
        if (light.GetType() == kLightDirectional)
        {
            x = 0.0f;
            y = 0.0f;
            w = 1.0f;
            h = 1.0f;
        }
        // This is the depth of the points handed over as normals, not of the quad, whose vertices
        // lie at 0 in the orthographic space set below.
        const float depth = camera.GetNear() * 1.001f;
        const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
        // The orthographic matrices are for this quad alone; the next light's volume needs the
        // camera's again.
        SavedDeviceMatrices saved(device);
        LoadFullScreenOrthoMatrix(0.0f, camera.GetFar(), true, device);
        device.ImmediateBegin(kPrimitiveQuads);
        for (const auto& corner : corners)
        {
            const Vector3f point = camera.ViewportToCameraPoint(Vector3f(corner[0], corner[1], depth));
            device.ImmediateNormal(point.x, point.y, point.z);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
        saved.Restore();
        return;
    }
    if (s_MeshCalls.drawMesh == nullptr || channels == nullptr)
        return;
    const float range = light.GetRange();
    Matrix4x4f matrix;
    Object* mesh = nullptr;
    if (light.GetType() == kLightSpot)
    {
        // Half the width of the cone's base is range * tan(half angle), which is range over the
        // cotangent. A range of 10 and a half angle of 30 degrees give 10 / 1.732 = 5.77. The
        // floor of 1e-6 avoids a division by zero.
        const float side = range / std::max(light.GetCotanHalfSpotAngle(), 1e-6f);
        matrix = lightToWorld;
        for (int row = 0; row < 3; ++row)
        {
            // The first three columns are the light's axes in the world, so scaling a column
            // stretches the mesh along that axis before it is turned and moved.
            matrix.Get(row, 0) *= side;
            matrix.Get(row, 1) *= side;
            matrix.Get(row, 2) *= range;
        }
        mesh = FindLightVolumeMesh(kLightVolumePyramid);
    }
    else
    {
        // Element 3 is the height of the rectangle. At 0.3 of the viewport the finer mesh is
        // taken; at exactly 0.25 it is still the coarser one.
        const int which = activeLight.screenRect[3] > kFineSphereScreenHeight ? kLightVolumeIcosphere
                                                                               : kLightVolumeIcosahedron;
        mesh = FindLightVolumeMesh(which);
        // Scaled to hold the light's sphere whole, not only its corners: pixels between the faces
        // and the sphere would get no light.
        const float radius = mesh != nullptr ? range * VolumeMeshScale(which, *mesh) : range;
        matrix.SetScale(Vector3f(radius, radius, radius));
        matrix.Get(0, 3) = position.x;
        matrix.Get(1, 3) = position.y;
        matrix.Get(2, 3) = position.z;
    }
    if (mesh != nullptr)
        s_MeshCalls.drawMesh(*mesh, *channels, matrix);
}

// Draws the entries a second time over the depth of the base pass, now with the light buffer as
// input. It skips by the same subshader test as RenderBasePass, so the leftovers are not drawn
// here as well.
void PrePassRenderLoop::RenderFinalPass(RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *m_Context.camera;
    const PropertyIDs& ids = GetPropertyIDs();
    device.SetNormalizationBackface(kNormalizationDisabled, false);
    SetTargetActive(cameraTarget);
    camera.Clear(device, true);

    if (lightBuffer != nullptr)
        SetGlobalTexture(ids.lightBuffer, lightBuffer);
    else
    {
        // Without a light buffer a one-coloured built-in texture takes its place: black with HDR
        // and white without, which is no light in either encoding.
        const BuiltinTextureSlot& slot =
            device.GetBuiltinParamValues().GetTextureParam(hdr ? kShaderTexEnvBlack : kShaderTexEnvWhite);
        SetGlobalTextureID(ids.lightBuffer, slot.textureID, 4, 4);
    }
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    // The keyword is global, so it is set either way; otherwise an earlier camera's choice would
    // still hold.
    if (hdr)
        keywords.Enable(kKeywordHDRLightPrepassOn);
    else
        keywords.Disable(kKeywordHDRLightPrepassOn);

    const LightProbes* probes = SceneHasLightProbeCells() ? GetSceneLightProbes() : nullptr;
    const ColorRGBAf ambient = GetSceneAmbientLight();
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());

    BatchRenderer batch;
    RunKey previous;
    int runCounter = 0;
    int previousPass = -1;
    const VertexChannelBindings* channels = nullptr;
    for (const RenderObjectData& entry : m_Objects)
    {
        if (entry.visibleNode == nullptr || entry.visibleNode->renderer == nullptr || entry.material == nullptr)
            continue;
        const int subShader = DeferredSubShader(entry);
        const ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
        if (subShader < 0 || parsed == nullptr || subShader >= parsed->GetSubShaderCount())
            continue;
        const VisibleNode& node = *entry.visibleNode;
        BaseRenderer& renderer = *node.renderer;

        const RunKey key = PrePassRunKey(entry, subShader, true);
        PrePassStepRun(entry, key, true, batch, previous, runCounter);

        const SubShader& sub = parsed->GetSubShader(subShader);
        for (int j = 0; j < sub.GetPassCount(); ++j)
        {
            if (sub.GetPass(j)->GetLightMode() != kLightModePrePassFinal)
                continue;
            // The final pass sets no stencil value of its own, so unlike in the base pass a change
            // of pass alone ends the batch here.
            if (j != previousPass)
            {
                batch.Flush();
                runCounter = 0;
            }
            previousPass = j;
            if (runCounter <= 1)
            {
                // The lightmap keywords and textures and the probe values all come before
                // SetPassWithShader, so that the pass is set with this object's values and not the
                // last one's.
                SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, key.tilingOffset, false);
                // Starts at zero, so an object without a probe is left with the ambient alone.
                float sh[kLightProbeCoefficientCount] = {};
                if (probes != nullptr && renderer.GetRendererKind() != kRendererIntermediate && renderer.GetUseLightProbes())
                {
                    int hint = -1;
                    float weights[4];
                    GetInterpolatedLightProbe(*probes, renderer.GetLightProbeSamplePosition(node.worldAABB.m_Center),
                                              &renderer, sh, hint, weights);
                }
                // The first three coefficients are the constant terms of red, green and blue. An
                // ambient of 0.2 adds 0.2 * 3.5449 = 0.709, which the shader's constant term turns
                // back into 0.2. It is added on top of a probe's light, not in place of it.
                sh[0] += ambient.r * kSqrtPiTimes2;
                sh[1] += ambient.g * kSqrtPiTimes2;
                sh[2] += ambient.b * kSqrtPiTimes2;
                SetSHConstants(sh, device.GetBuiltinParamValues());
                channels = entry.material->SetPassWithShader(j, entry.shader, subShader);
            }
            if (channels != nullptr)
                batch.Add(&renderer, entry.subMeshIndex, channels, node.worldMatrix, node.transformType);
        }
    }
    batch.Flush();
}

// Runs the whole loop for one camera. The outputs are reset first, so an early return leaves
// nothing of an earlier camera in them. The textures handed out are not the caller's to release:
// each is recorded with the render loop or is the camera's own target.
void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, RenderObjectDataList& outLeftovers,
                         RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture,
                         RenderTexture*& outMainShadowTexture, const ActiveLights& activeLights,
                         bool& outDepthTextureHasOwnDepth)
{
    outLeftovers.clear();
    outDepthTexture = nullptr;
    outDepthNormalsTexture = nullptr;
    outMainShadowTexture = nullptr;
    outDepthTextureHasOwnDepth = false;
    if (context.camera == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    Camera& camera = *context.camera;

    RefreshPropertyIDs();
    // Sorts the caller's own list in place. The base pass, the depth drawing and the final pass
    // then walk it in the same order.
    std::sort(list.begin(), list.end(), PrePassLess);
    PrePassRenderLoop loop(context, list);

    float fadeCenterAndType[4] = {0, 0, 0, 0};
    // Fills m_LightFade, which RenderLight and RenderLighting read later for their own fade
    // values, so it has to come before them.
    ComputeShadowFadeParams(camera, 1.0f, loop.m_LightFade, fadeCenterAndType);
    values.SetVectorParam(kShaderVecLightmapFade, loop.m_LightFade[0], loop.m_LightFade[1], loop.m_LightFade[2],
                          loop.m_LightFade[3]);
    values.SetVectorParam(kShaderVecShadowFadeCenterAndType, fadeCenterAndType[0], fadeCenterAndType[1],
                          fadeCenterAndType[2], fadeCenterAndType[3]);
    const ColorRGBAf ambient = GetSceneAmbientLight();
    values.SetVectorParam(kShaderVecOrvelAmbient, ambient.r, ambient.g, ambient.b, ambient.a);

    RenderTexture* cameraTarget = camera.GetCurrentTargetRenderTexture();
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();

    // The layers some light leaves out (each light with a mask counts; a light of mask 0 lights
    // nothing and marks nothing).
    uint32_t lightMasks = 0xFFFFFFFFu;
    bool anyLight = false;
    if (const LightManager* lights = GetLightManagerPtr())
        for (const Light& light : *lights)
            if (light.GetCullingMask() != 0)
            {
                // The masks are ANDed, which keeps the layers that each counted light has, so the
                // inverse below holds those that at least one leaves out. A single light without
                // layer 8 has the mask 0xFFFFFEFF; its inverse is 0x100, and layer 8 gets stencil
                // bit 3.
                lightMasks &= light.GetCullingMask();
                anyLight = true;
            }
    LightLayerStencilBits layerBits;
    BuildLightLayerStencilBits(anyLight ? ~lightMasks : 0u, layerBits);

    // The bounds come first, because the early shadow map asks LightWantsShadows, which reads
    // them.
    loop.ComputeReceiverBounds();
    loop.RenderMainShadowMapEarly(activeLights);
    RenderTexture* normals = loop.RenderBasePass(cameraTarget, layerBits, outLeftovers);
    if (normals == nullptr)
    {
        // All entries are in the leftovers now and no light will be drawn here, so a map drawn
        // early has to go back at once.
        loop.ReleaseEarlyShadowMap();
        device.SetViewMatrix(context.worldToCamera.GetPtr());
        return;
    }

    // The depth texture: on the OpenGL ES 2.0 device a depth texture of its own, filled by drawing
    // the base passes again (its depth buffer cannot be read back); on 3.0 the camera target's
    // depth buffer, copied once the forward entries are in it.
    const bool es3 = device.GetRenderer() == kGfxRendererOpenGLES30;
    const bool es2 = device.GetRenderer() == kGfxRendererOpenGLES20 || device.GetRenderer() == kGfxRendererOpenGLES20Desktop;
    RenderTexture* depthTexture = nullptr;
    // Where the depth of the forward entries is to be drawn: at first the normals buffer over the
    // camera target's depth. The branch with a depth texture of its own points all three variables
    // at that texture.
    RenderSurfaceHandle depthColor = normals->GetColorSurfaceHandle();
    RenderSurfaceHandle depthDepth = TargetDepthSurface(cameraTarget);
    RenderTexture* depthTarget = normals;
    if (es2)
    {
        // If this texture cannot be had, the forward depth still goes to the camera target and
        // outDepthTexture ends up null.
        depthTexture = TakeTemp(context, 0, 0, kDepthFormat24, kRTFormatDepth, 0, true);
        if (depthTexture != nullptr)
        {
            RenderTexture::SetActive(depthTexture);
            const float clear[4] = {0, 0, 0, 0};
            device.Clear(kGfxClearAll, clear, 1.0f, 0);
            device.SetViewMatrix(context.worldToCamera.GetPtr());
            for (const RenderObjectData& entry : list)
            {
                if (entry.visibleNode == nullptr || entry.visibleNode->renderer == nullptr || entry.material == nullptr)
                    continue;
                const ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
                const int subShader = parsed != nullptr ? parsed->GetPathSubShader(kRenderPathDeferred) : -1;
                if (subShader < 0)
                    continue;
                const VisibleNode& node = *entry.visibleNode;
                // Entries are drawn one at a time here, without a batch, so the object values are
                // set for each and no run has to be tracked.
                device.SetInverseScale(node.invScale);
                BaseRenderer::SetupObjectLODFade(node.lodFade);
                node.renderer->ApplyCustomProperties(*entry.material, entry.shader, subShader);
                const SubShader& sub = parsed->GetSubShader(subShader);
                for (int j = 0; j < sub.GetPassCount(); ++j)
                {
                    if (sub.GetPass(j)->GetLightMode() != kLightModePrePassBase)
                        continue;
                    if (const VertexChannelBindings* channels = entry.material->SetPassWithShader(j, entry.shader, subShader))
                    {
                        SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                        node.renderer->Render(entry.subMeshIndex, *channels);
                    }
                }
            }
            outDepthTextureHasOwnDepth = true;
            depthColor = depthTexture->GetColorSurfaceHandle();
            depthDepth = depthTexture->GetDepthSurfaceHandle();
            depthTarget = depthTexture;
        }
    }
    else if (!es3)
    {
        // Null when the camera draws to the back buffer; RenderLighting then does not touch the
        // depth property.
        depthTexture = cameraTarget;
    }

    // The forward entries' depth joins the depth the lights read: all of them when the camera asks
    // for the depth texture, else only shadow receivers with a forward subshader (for the main
    // light's screen-space shadows).
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* depthShader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthTexture") : nullptr;
    const bool depthFlag = (camera.GetDepthTextureMode() & kDepthTexDepthBit) != 0;
    const bool shadowedMain = activeLights.hasMainLight && activeLights.lights[0].light != nullptr &&
                              activeLights.lights[0].light->GetShadows() != 0;
    if (gGraphicsCaps.depthTextures && gGraphicsCaps.packedDepthStencil && !outLeftovers.empty() && depthShader != nullptr &&
        (depthFlag || shadowedMain))
    {
        RenderObjectDataList forwardDepth;
        if (depthFlag)
            forwardDepth = outLeftovers;
        else
            for (const RenderObjectData& entry : outLeftovers)
            {
                const ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
                // The node and the renderer are there for certain: RenderBasePass passes over
                // entries without them before it fills the leftovers.
                if (entry.visibleNode->renderer->GetReceiveShadows() && parsed != nullptr &&
                    parsed->GetPathSubShader(Quillan::kRenderPathForward) != -1)
                    forwardDepth.push_back(entry);
            }
        if (!forwardDepth.empty())
        {
            RenderTexture::SetActiveSurfaces(1, &depthColor, depthDepth, depthTarget, 0, -1, 0);
            RenderObjectsShaderReplacement(forwardDepth, depthShader, "RenderType");
        }
    }

    if (es3)
    {
        // The copy comes after the forward depth has been drawn, so that it holds it too. It takes
        // the target's depth format, because OpenGL ES copies depth just between buffers of the
        // same format.
        const int depthFormat = cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormat24;
        depthTexture = TakeTemp(context, 0, 0, depthFormat, kRTFormatDepth, kTempBufferSampleOnlyDepth, true);
        if (depthTexture != nullptr)
        {
            device.ResolveDepthIntoTexture(depthTexture->GetColorSurfaceHandle(), depthTexture->GetDepthSurfaceHandle());
            outDepthTextureHasOwnDepth = true;
        }
    }
    outDepthTexture = depthTexture;

    // Set before RenderLighting, which decides by it whether the main light's map is shared or
    // released. With no leftovers no forward entry would sample the map.
    loop.m_ShareMainShadow = !outLeftovers.empty();
    RenderTexture* lightBuffer =
        loop.RenderLighting(activeLights, cameraTarget, depthTexture, normals, layerBits, outMainShadowTexture);
    loop.RenderFinalPass(cameraTarget, lightBuffer, camera.GetUsingHDR());

    if ((camera.GetDepthTextureMode() & kDepthTexDepthNormalsBit) != 0)
    {
        // Combines depth and normals into one texture for cameras that ask for it. It follows
        // RenderLighting, which makes both available as global textures. If the material or the
        // texture is missing, outDepthNormalsTexture stays null.
        if (Material* combine = HiddenMaterial(s_Resources.combineMaterial, "Hidden/Internal-CombineDepthNormals"))
        {
            RenderTexture* depthNormals = TakeTemp(context, 0, 0, kDepthFormatNone, kRTFormatARGB32, 0, true);
            if (depthNormals != nullptr)
            {
                RenderTexture::SetActive(depthNormals);
                const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
                device.Clear(kGfxClearColor, clear, 1.0f, 0);
                BlitWithMaterial(nullptr, depthNormals, combine, 0, false);
                SetGlobalTexture(GetPropertyIDs().cameraDepthNormalsTexture, depthNormals);
                outDepthNormalsTexture = depthNormals;
            }
            // The blit left another target bound, and what the camera draws next belongs in its
            // own.
            SetTargetActive(cameraTarget);
        }
    }

    // Hands the device back with the camera's view and without normalization, whichever of the
    // steps above ran last.
    device.SetViewMatrix(context.worldToCamera.GetPtr());
    device.SetNormalizationBackface(kNormalizationDisabled, false);
}
