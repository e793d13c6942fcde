/*
 * Implements the state that renderers share and the free functions that classify a world matrix
 * and hand it to the device. Cached transform info is refreshed lazily: GetWorldAABB calls the
 * subclass's UpdateTransformInfo when a dirty flag is up, and GetTransformInfo goes through it. A
 * property block enters by SetCustomProperties, which copies it and then stores its hash; it
 * leaves as a view or, through ApplyCustomProperties, as values written into a material. The LOD
 * fade keyword is global rather than per renderer, so each SetupObjectLODFade call replaces the
 * state the previous one left.
 */
#include "Runtime/Rendering/BaseRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Hash.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr uint32_t kPropertiesHashSeed = 0x9747b28c;
constexpr float kScaleTolerance = 0.00001f;
} // namespace

// Owns the two arrays and keeps m_View pointing into them, so a view handed out follows the
// current contents.
class RendererPropertyBlock
{
public:
    explicit RendererPropertyBlock(const MaterialPropertyBlockView& block) { Assign(block); }
    // Takes the block's records and values into the storage held (a renderer whose properties
    // are set each frame, a tree's or a detail patch's, keeps its arrays).
    void Assign(const MaterialPropertyBlockView& block)
    {
        // Without this return, passing a block its own view would empty the arrays below before
        // they are copied from.
        if (block.records == m_View.records && block.values == m_View.values && block.recordCount == m_View.recordCount &&
            block.valueCount == m_View.valueCount)
            return; // its own view
        m_Records.resize_uninitialized(0);
        m_Values.resize_uninitialized(0);
        if (block.records != nullptr && block.recordCount > 0)
            m_Records.assign(block.records, block.records + block.recordCount);
        if (block.values != nullptr && block.valueCount > 0)
            m_Values.assign(block.values, block.values + block.valueCount);
        // The arrays may have reallocated while growing, so the pointers are taken again after
        // both copies.
        m_View.records = m_Records.data();
        m_View.recordCount = static_cast<int>(m_Records.size());
        m_View.values = m_Values.data();
        m_View.valueCount = static_cast<int>(m_Values.size());
    }
    const MaterialPropertyBlockView& GetView() const { return m_View; }

private:
    dynamic_array<MaterialPropertyRecord> m_Records;
    dynamic_array<float> m_Values;
    MaterialPropertyBlockView m_View;
};

void BaseRenderer::SetupObjectLODFade(float fade)
{
    // Looked up again after the keyword map was cleaned up: it then starts over, and the kept index
    // may name another keyword or none.
    static int s_Keyword = -1;
    const char* name = s_Keyword >= 0 ? ShaderKeywordMap::GetName(s_Keyword) : nullptr;
    if (name == nullptr || std::strcmp(name, "ENABLE_LOD_FADE") != 0)
        s_Keyword = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    // A fade of 0.5 enables the keyword; exactly 0 or exactly 1 disables it.
    if (fade > 0.0f && fade < 1.0f)
        GetGlobalShaderKeywords().Enable(s_Keyword);
    else
        GetGlobalShaderKeywords().Disable(s_Keyword);
}

BaseRenderer::BaseRenderer(RendererKind kind) : m_RendererKind(kind) {}

BaseRenderer::~BaseRenderer()
{
    // The group caches plain renderer pointers, so this one must leave the list before its memory
    // goes.
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveFromCachedRenderers(this);
    delete m_CustomProperties;
}

const AABB& BaseRenderer::GetWorldAABB()
{
    // Either flag alone triggers the full update, and both are cleared by it. They are cleared
    // only after UpdateTransformInfo returns, so an override that called GetWorldAABB or
    // GetTransformInfo on the same renderer would recurse without end.
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo.worldAABB;
}

const RendererTransformInfo& BaseRenderer::GetTransformInfo()
{
    GetWorldAABB();
    return m_TransformInfo;
}

Vector3f BaseRenderer::GetLightProbeSamplePosition(const Vector3f& centre) const
{
    // The anchor may have been destroyed since it was set: the reference then resolves to nothing.
    if (Transform* anchor = m_LightProbeAnchor.Get())
        return anchor->GetPosition();
    return centre;
}

void BaseRenderer::SetLightmapIndex(int index)
{
    // 255 passes this test too and is stored as the same byte as -1, with no error reported.
    if (index >= 0 && index <= 255)
    {
        m_LightmapIndex = static_cast<uint8_t>(index);
        return;
    }
    // -1 is the scripts' and the stored form's "no lightmap"; any other value outside 0-255 would
    // wrap into some other lightmap's index, so it is refused and stored as none.
    if (index != -1)
        ORVEL_ERROR("Lightmap index must be less than 256");
    m_LightmapIndex = kNoLightmapIndex;
}

void BaseRenderer::SetCustomProperties(const MaterialPropertyBlockView* block)
{
    if (block == nullptr)
    {
        // Pointers obtained earlier from GetCustomProperties dangle after this.
        delete m_CustomProperties;
        m_CustomProperties = nullptr;
    }
    else if (m_CustomProperties != nullptr)
        m_CustomProperties->Assign(*block);
    else
        m_CustomProperties = new RendererPropertyBlock(*block);
    // Runs on all three paths, so the stored hash follows the block, including its removal.
    ComputeCustomPropertiesHash();
}

const MaterialPropertyBlockView* BaseRenderer::GetCustomProperties() const
{
    return m_CustomProperties != nullptr ? &m_CustomProperties->GetView() : nullptr;
}

uint32_t BaseRenderer::ComputeCustomPropertiesHash()
{
    if (m_CustomProperties == nullptr)
    {
        m_CustomPropertiesHash = 0;
        return 0;
    }
    const MaterialPropertyBlockView& view = m_CustomProperties->GetView();
    // Only the bytes of the floats are hashed, not the records' names or shapes: a 1 x 4 and a 1 x
    // 1 value give 5 floats, 20 bytes. Equal hashes therefore do not prove equal blocks.
    m_CustomPropertiesHash =
        MurmurHash2A(view.values, static_cast<size_t>(view.valueCount) * sizeof(float), kPropertiesHashSeed);
    return m_CustomPropertiesHash;
}

void BaseRenderer::ApplyCustomProperties(Material& material, Shader* shader, int subShaderIndex) const
{
    if (m_CustomProperties == nullptr || shader == nullptr)
        return;
    Quillan::ParsedShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return;
    const std::vector<int>& stateIDs = parsed->GetSubShader(subShaderIndex).m_StatePropertyIds;
    if (stateIDs.empty())
        return;
    const MaterialPropertyBlockView& view = m_CustomProperties->GetView();
    for (int i = 0; i < view.recordCount; ++i)
    {
        const MaterialPropertyRecord& record = view.records[i];
        // Properties that no render state reads are skipped, so they do not reach the material
        // from here.
        if (std::find(stateIDs.begin(), stateIDs.end(), record.nameId) == stateIDs.end())
            continue;
        const int count = record.rows * record.columns;
        // The whole value must lie inside the float array: a 1 x 4 record at offset 4 needs a
        // valueCount of at least 8.
        if (record.offset < 0 || record.offset + count > view.valueCount)
            continue;
        const float* value = view.values + record.offset;
        if (record.rows == 1 && record.columns == 4)
            material.SetColor(record.nameId, ColorRGBAf(value[0], value[1], value[2], value[3]));
        else if (record.rows == 1 && record.columns == 1)
            material.SetFloat(record.nameId, value[0]);
        else if (record.rows == 4 && record.columns == 4)
            material.SetMatrix(record.nameId, value);
    }
}

int ComputeTransformTypeAndScale(const Matrix4x4f& matrix, float& outScale)
{
    const float sx = Magnitude(matrix.GetAxisX());
    const float sy = Magnitude(matrix.GetAxisY());
    const float sz = Magnitude(matrix.GetAxisZ());
    const Vector3f x = matrix.GetAxisX(), y = matrix.GetAxisY(), z = matrix.GetAxisZ();
    // The sign of the triple product tells handedness, which the axis lengths cannot show. Scale
    // (-1, 1, 1) gives -1, mirrored; (-1, -1, 1) gives +1, a plain rotation.
    const bool mirrored = Dot(Cross(x, y), z) < 0.0f;
    int type = kNoScaleTransform;
    outScale = 1.0f;
    const bool unitScale = std::fabs(sx - 1.0f) <= kScaleTolerance && std::fabs(sy - 1.0f) <= kScaleTolerance &&
                           std::fabs(sz - 1.0f) <= kScaleTolerance;
    if (!unitScale)
    {
        // Scale (2, 2, 2) is uniform with outScale 2, while (1, 2, 1) is non-uniform and leaves
        // outScale at 1. The tolerance is absolute, not relative to the scale.
        if (std::fabs(sx - sy) <= kScaleTolerance && std::fabs(sx - sz) <= kScaleTolerance)
        {
            type = kUniformScaleTransform;
            outScale = sx;
        }
        else
        {
            type = kNonUniformScaleTransform;
        }
    }
    // Added to whichever type was chosen: (-1, 1, 1) has unit lengths, so it is the no-scale type
    // plus this bit.
    if (mirrored)
        type |= kOddNegativeScaleTransform;
    return type;
}

void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix.GetPtr(), transformType);
}

bool GetSoftVegetation()
{
    // Read anew on each call, so a change of quality level shows at the next one.
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr && settings->GetCurrent().softVegetation;
}

bool IsShaderPassAllowedByQuality(int passIndex, Material& material) { return material.IsPassAllowedByQuality(passIndex); }
