#include "Runtime/Rendering/BaseRenderer.h"

#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Hash.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

namespace
{
constexpr uint32_t kPropertiesHashSeed = 0x9747b28c;
constexpr float kScaleTolerance = 0.00001f;
} // namespace

class RendererPropertyBlock
{
public:
    explicit RendererPropertyBlock(const MaterialPropertyBlockView& block)
    {
        if (block.records != nullptr && block.recordCount > 0)
            m_Records.assign(block.records, block.records + block.recordCount);
        if (block.values != nullptr && block.valueCount > 0)
            m_Values.assign(block.values, block.values + block.valueCount);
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
    // Looked up again after the keyword map was cleaned up (it then starts over).
    static int s_Keyword = -1;
    if (s_Keyword < 0 || ShaderKeywordMap::GetName(s_Keyword) == nullptr)
        s_Keyword = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    if (fade > 0.0f && fade < 1.0f)
        GetGlobalShaderKeywords().Enable(s_Keyword);
    else
        GetGlobalShaderKeywords().Disable(s_Keyword);
}

BaseRenderer::BaseRenderer(RendererKind kind) : m_RendererKind(kind) {}

BaseRenderer::~BaseRenderer()
{
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveFromCachedRenderers(this);
}

const AABB& BaseRenderer::GetWorldAABB()
{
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

void BaseRenderer::SetLightmapIndex(int index)
{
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
    if (block != nullptr)
        m_CustomProperties = std::make_unique<RendererPropertyBlock>(*block);
    else
        m_CustomProperties.reset();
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
    m_CustomPropertiesHash =
        MurmurHash2A(view.values, static_cast<size_t>(view.valueCount) * sizeof(float), kPropertiesHashSeed);
    return m_CustomPropertiesHash;
}

int ComputeTransformTypeAndScale(const Matrix4x4f& matrix, float& outScale)
{
    const float sx = Magnitude(matrix.GetAxisX());
    const float sy = Magnitude(matrix.GetAxisY());
    const float sz = Magnitude(matrix.GetAxisZ());
    const Vector3f x = matrix.GetAxisX(), y = matrix.GetAxisY(), z = matrix.GetAxisZ();
    const bool mirrored = Dot(Cross(x, y), z) < 0.0f;
    int type = kNoScaleTransform;
    outScale = 1.0f;
    const bool unitScale = std::fabs(sx - 1.0f) <= kScaleTolerance && std::fabs(sy - 1.0f) <= kScaleTolerance &&
                           std::fabs(sz - 1.0f) <= kScaleTolerance;
    if (!unitScale)
    {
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
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr && settings->GetCurrent().softVegetation;
}
