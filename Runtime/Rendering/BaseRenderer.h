#pragma once
// BaseRenderer: the render-side half of every drawable thing, the part that culling, the render
// loops, light set-up and shadows see. Component renderers (Runtime/Meshes/Renderer.h) derive from
// it together with Component; the one-frame intermediate renderers (IntermediateRenderer.h) derive
// from it alone.
//
// It holds the cached transform info (world matrix, world and local bounds, inverse scale,
// transform type) behind two dirty flags, the lightmap index and tiling, the shadow flags, the
// visibility flag and an optional per-renderer custom property block with the hash of its values.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"

class LODGroup;
class Material;
class Shader;
class Transform;
class VertexChannelBindings;
struct MaterialPropertyBlockView;

// An index into the renderer scene's nodes; -1 while a renderer is not registered.
using SceneHandle = int32_t;
constexpr SceneHandle kInvalidSceneHandle = -1;

// The renderer kinds the subclasses give; the render loops and batching switch on them.
enum RendererKind : uint8_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererClothMesh = 3,
    kRendererSprite = 4,
    kRendererParticle = 5, // the legacy particle renderer
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererIntermediate = 9, // the one-frame mesh renderer
};

// The lightmap UV scale (x, y) and offset (z, w).
struct LightmapTilingOffset
{
    float x = 1.0f, y = 1.0f, z = 0.0f, w = 0.0f;
};

struct RendererTransformInfo
{
    Matrix4x4f worldMatrix = Matrix4x4f::identity();
    AABB worldAABB;
    AABB localAABB;
    float invScale = 1.0f;
    // GfxTransformType bits: the normalisation the normals need, odd negative scale.
    int32_t transformType = 0;
};

// The per-renderer shader property values: records into one float array (a copy the renderer owns).
class RendererPropertyBlock;

class BaseRenderer
{
public:
    static constexpr uint8_t kNoLightmapIndex = 255;
    // Indices 254 and 255 are not lightmapped for rendering.
    static constexpr uint8_t kFirstNonRenderedLightmapIndex = 254;

    explicit BaseRenderer(RendererKind kind);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws one sub-mesh (or subset) with the given vertex channel bindings.
    virtual void Render(int subsetIndex, const VertexChannelBindings& channels) = 0;
    // Recomputes the transform info; called by GetWorldAABB / GetTransformInfo when dirty.
    virtual void UpdateTransformInfo() = 0;
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    // Subtracted from the sort depth by the render loops.
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    // 0 = not statically batched.
    virtual int GetStaticBatchIndex() const { return 0; }
    // A per-renderer value for subclasses that need one; 0 unless overridden.
    virtual int GetRendererUserValue() const { return 0; }
    // The mesh id of the mesh the renderer draws (0: none, or not a mesh renderer).
    virtual uint32_t GetMeshID() const { return 0; }

    // The renderer scene's handle of this renderer. Only component renderers store one: the base
    // answers -1 and ignores a new one.
    virtual SceneHandle GetSceneHandle() const { return kInvalidSceneHandle; }
    virtual void SetSceneHandle(SceneHandle /*handle*/) {}

    RendererKind GetRendererKind() const { return m_RendererKind; }

    // The LOD group that claimed this renderer, or null. Only the group sets it; a renderer
    // destroyed while claimed takes itself out of the group's list.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // Recomputes the transform info first when the transform or the bounds are dirty.
    const AABB& GetWorldAABB();
    const RendererTransformInfo& GetTransformInfo();
    void SetTransformDirty() { m_TransformDirty = true; }
    void SetBoundsDirty() { m_BoundsDirty = true; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }

    // -1 (no lightmap) stores 255 silently; another negative value, or one above 255, stores 255
    // and reports "Lightmap index must be less than 256"; 0-255 are stored as they are.
    void SetLightmapIndex(int index);
    // -1 for 255 (none).
    int GetLightmapIndex() const { return m_LightmapIndex == kNoLightmapIndex ? -1 : m_LightmapIndex; }
    uint8_t GetLightmapIndexByte() const { return m_LightmapIndex; }
    bool IsLightmappedForRendering() const { return m_LightmapIndex < kFirstNonRenderedLightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex != kNoLightmapIndex; }
    const LightmapTilingOffset& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const LightmapTilingOffset& st) { m_LightmapTilingOffset = st; }

    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool cast) { m_CastShadows = cast; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }

    // The sorting key: the sorting order in the high 16 bits, the sorting layer value in the low
    // 16 bits. The render loops order by the low half, then the high half, each as a signed
    // 16-bit number.
    uint32_t GetSortingKey() const { return m_SortingKey; }
    int16_t GetSortingLayerValueFromKey() const { return static_cast<int16_t>(m_SortingKey & 0xFFFFu); }
    int16_t GetSortingOrderFromKey() const { return static_cast<int16_t>(m_SortingKey >> 16); }
    static uint32_t MakeSortingKey(int16_t sortingOrder, int16_t sortingLayerValue)
    {
        return (uint32_t(uint16_t(sortingOrder)) << 16) | uint32_t(uint16_t(sortingLayerValue));
    }

    // Light probes: whether the renderer samples the scene's probes, the transform whose position
    // it samples at (none: its world-box centre), and the cell of its last sample (-1 none).
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    void SetUseLightProbes(bool use) { m_UseLightProbes = use; }
    void SetLightProbeAnchor(PPtr<Transform> anchor) { m_LightProbeAnchor = anchor; }
    PPtr<Transform> GetLightProbeAnchor() const { return m_LightProbeAnchor; }
    int GetLastLightProbeTetIndex() const { return m_LastLightProbeTetIndex; }
    void SetLastLightProbeTetIndex(int index) { m_LastLightProbeTetIndex = index; }
    // The anchor's world position, else centre.
    Vector3f GetLightProbeSamplePosition(const Vector3f& centre) const;

    // Copies the block (null removes it) and recomputes the hash of its values.
    void SetCustomProperties(const MaterialPropertyBlockView* block);
    // The renderer's copy, or null without one.
    const MaterialPropertyBlockView* GetCustomProperties() const;
    // MurmurHash2A (seed 0x9747b28c) over the block's value floats; 0 without a block. Stored.
    uint32_t ComputeCustomPropertiesHash();
    uint32_t GetCustomPropertiesHash() const { return m_CustomPropertiesHash; }
    // Copies the block's values that the subshader's render states read (its state property ids)
    // into the material: 1 x 4 values as a colour, 1 x 1 as a float, 4 x 4 as a matrix; other
    // shapes are left out. Nothing happens without a block, for a subshader index the shader does
    // not have, or when the subshader's states read no property.
    void ApplyCustomProperties(Material& material, Shader* shader, int subShaderIndex) const;

    // Per draw: the global keyword "ENABLE_LOD_FADE" is on exactly while fade lies strictly between
    // 0 and 1, the visible node's LOD fade while its group cross-fades (culling gives 0 otherwise).
    // The device keeps no per-object LOD fade value yet, so only the keyword follows the fade.
    static void SetupObjectLODFade(float fade);

protected:
    LightmapTilingOffset m_LightmapTilingOffset;
    RendererKind m_RendererKind;
    uint8_t m_LightmapIndex = kNoLightmapIndex;
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    bool m_IsVisibleInScene = false;
    bool m_UseLightProbes = false;
    int32_t m_LastLightProbeTetIndex = -1;
    PPtr<Transform> m_LightProbeAnchor;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    RendererTransformInfo m_TransformInfo;
    // Owned: made and deleted in BaseRenderer.cpp, where the type is complete (a std::unique_ptr
    // here would pull <memory> into every renderer's includer).
    RendererPropertyBlock* m_CustomProperties = nullptr;
    uint32_t m_CustomPropertiesHash = 0;
    uint32_t m_SortingKey = 0;
    LODGroup* m_LODGroup = nullptr;
};

// The transform type of a world matrix and its uniform scale: no scale when the three axis lengths
// are 1 within 0.00001, uniform when they agree within that tolerance (outScale their length),
// non-uniform otherwise (outScale 1); kOddNegativeScaleTransform added for a mirroring matrix.
int ComputeTransformTypeAndScale(const Matrix4x4f& matrix, float& outScale);

// The device's world matrix with its transform type.
void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);

// The current quality level's soft-vegetation flag; false without quality settings.
bool GetSoftVegetation();

// Whether the pass of the active subshader of the material's shader may draw at the current
// quality level: its required options are none, or only soft vegetation while the quality level
// has it on. False for a pass the subshader does not have.
bool IsShaderPassAllowedByQuality(int passIndex, Material& material);
