/*
 * Builds and caches the materials that draw one terrain: a material for every four layers and one
 * for the base map. Both getters first call ResolveShaders, which throws away all materials when
 * the template is a different one. They then create what is missing, copy the template's
 * properties if those changed, and set the terrain's own textures last, since the copy can
 * overwrite them. The returned materials stay owned here and last until Cleanup or a change of
 * template.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kSplatMaterialHideFlags = 13;
const char* const kSplatNames[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
const char* const kNormalNames[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};

Shader* FindShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// Takes the pointer by reference, so the caller's slot becomes null and the next request makes a
// new material.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        Object::DestroySingleObject(material);
    material = nullptr;
}
} // namespace

// Clearing the shaders makes ResolveShaders look them up again even for the same template. The
// copy records are cleared with the materials, because a new material holds none of the template's
// properties yet.
void SplatMaterials::Cleanup()
{
    m_BaseMapShader = m_FirstPassShader = m_AddPassShader = nullptr;
    for (Material*& pass : m_Passes)
        DestroyMaterial(pass);
    DestroyMaterial(m_BaseMapMaterial);
    for (CopiedTemplate& copied : m_PassCopies)
        copied = CopiedTemplate();
    m_BaseMapCopy = CopiedTemplate();
}

void SplatMaterials::CopyTemplateProperties(Material& material, Material& templateMaterial, CopiedTemplate& copied)
{
    const int templateID = templateMaterial.GetInstanceID();
    const uint32_t version = templateMaterial.GetPropertiesVersion();
    // Both id and version must match: another template may happen to have the same version number.
    if (copied.made && copied.templateID == templateID && copied.version == version)
        return;
    material.CopyPropertiesFromMaterial(templateMaterial);
    // The copy may build the template's sheet, which counts as a change: the count after it.
    copied = CopiedTemplate{templateID, templateMaterial.GetPropertiesVersion(), true};
}

void SplatMaterials::ResolveShaders(Material* templateMaterial)
{
    // m_TemplateKnown tells a null template that was already handled from the first call, when
    // m_Template is null as well. A null base-map shader means Cleanup ran or the lookup failed,
    // so the search is repeated.
    if (m_TemplateKnown && templateMaterial == m_Template && m_BaseMapShader != nullptr)
        return;
    if (!m_TemplateKnown || templateMaterial != m_Template)
    {
        // The existing materials were made with the previous template's shaders and cannot be
        // kept.
        Cleanup();
        m_Template = templateMaterial;
        m_TemplateKnown = true;
    }
    if (templateMaterial != nullptr)
        if (Shader* shader = templateMaterial->GetShader())
        {
            m_FirstPassShader = shader;
            m_AddPassShader = shader->GetDependency("AddPassShader");
            m_BaseMapShader = shader->GetDependency("BaseMapShader");
        }
    // Each shader is filled in by itself, so a template that names only one of the two
    // dependencies keeps that one and gets the other by name.
    if (m_BaseMapShader == nullptr)
        m_BaseMapShader = FindShader("Diffuse");
    if (m_FirstPassShader == nullptr)
        m_FirstPassShader = FindShader("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass");
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindShader("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass");
    if (m_FirstPassShader == nullptr || m_AddPassShader == nullptr)
    {
        // Diffuse replaces only the shader that is missing. The error is not repeated on later
        // calls with this template as long as a base-map shader was found.
        if (m_FirstPassShader == nullptr)
            m_FirstPassShader = FindShader("Diffuse");
        if (m_AddPassShader == nullptr)
            m_AddPassShader = FindShader("Diffuse");
        ORVEL_ERROR("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
    }
}

Material* SplatMaterials::GetBaseMapMaterial(Material* templateMaterial)
{
    ResolveShaders(templateMaterial);
    const int mainTex = FastPropertyName("_MainTex").index;
    Texture2D* baseMap = m_TerrainData->GetSplatDatabase().GetBaseMap();
    if (m_BaseMapMaterial != nullptr)
    {
        // A material without a main texture, for example one made before the base map existed, is
        // destroyed and made again with the current one.
        if (m_BaseMapMaterial->GetTexture(mainTex) != nullptr)
        {
            if (templateMaterial != nullptr)
            {
                CopyTemplateProperties(*m_BaseMapMaterial, *templateMaterial, m_BaseMapCopy);
                // The copy can bring in the template's own _MainTex, so the base map is set again
                // after it.
                m_BaseMapMaterial->SetTexture(mainTex, baseMap);
            }
            return m_BaseMapMaterial;
        }
        DestroyMaterial(m_BaseMapMaterial);
    }
    m_BaseMapCopy = CopiedTemplate();
    m_BaseMapMaterial = Material::CreateWithShader(m_BaseMapShader, kSplatMaterialHideFlags);
    if (m_BaseMapMaterial == nullptr)
        return nullptr;
    m_BaseMapMaterial->SetTexture(mainTex, baseMap);
    if (templateMaterial != nullptr)
    {
        CopyTemplateProperties(*m_BaseMapMaterial, *templateMaterial, m_BaseMapCopy);
        m_BaseMapMaterial->SetTexture(mainTex, baseMap);
    }
    return m_BaseMapMaterial;
}

Material** SplatMaterials::GetSplatMaterials(Material* templateMaterial, int& outCount)
{
    ResolveShaders(templateMaterial);
    const int mainTex = FastPropertyName("_MainTex").index;
    const int control = FastPropertyName("_Control").index;
    SplatDatabase& splats = m_TerrainData->GetSplatDatabase();
    // More than 128 layers would need more than 32 passes: the layers beyond are not drawn.
    const int layers = std::min(splats.GetLayerCount(), SplatDatabase::kMaxLayers);
    outCount = 0;
    // Runs at least once, so a terrain without layers still gets a first pass; SetLayerTextures
    // then clears slot 0. Otherwise layer 9 lands in pass 2, slot 1.
    for (int i = 0; i < std::max(1, layers); ++i)
    {
        const int pass = i / 4;
        Material*& material = m_Passes[pass];
        if (i % 4 == 0)
        {
            if (material == nullptr)
            {
                // A new material has to take the template's properties even if an earlier one in
                // this slot already had them.
                m_PassCopies[pass] = CopiedTemplate();
                material = Material::CreateWithShader(i < 4 ? m_FirstPassShader : m_AddPassShader, kSplatMaterialHideFlags);
                if (material == nullptr)
                    return m_Passes;
                // Each pass goes one queue position after the one before it, so the passes keep
                // their order: pass 3 is drawn at the shader's queue + 3. Pass 0 keeps the queue
                // it has.
                const int queue = material->GetActualRenderQueue();
                if (queue + pass != queue)
                    material->SetCustomRenderQueue(queue + pass);
            }
            if (templateMaterial != nullptr)
                CopyTemplateProperties(*material, *templateMaterial, m_PassCopies[pass]);
            if (material->HasProperty(mainTex))
                material->SetTexture(mainTex, splats.GetBaseMap());
            // Counted only once the material exists, so when creation fails the caller gets the
            // number of passes before it.
            outCount = pass + 1;
            if (material->GetTag("SplatCount", false, "") != "4")
                return m_Passes;
            material->SetTexture(control, layers > 0 ? splats.GetAlphaTexture(pass) : nullptr);
        }
        SetLayerTextures(*material, i % 4, i, true);
    }
    return m_Passes;
}

// Fills one of the four slots of a pass from a layer, or clears it when the layer does not exist.
// Properties the shader lacks are left alone.
void SplatMaterials::SetLayerTextures(Material& material, int slot, int layer, bool withNormals)
{
    const int splatID = FastPropertyName(kSplatNames[slot]).index;
    const int normalID = FastPropertyName(kNormalNames[slot]).index;
    const bool hasSplat = material.HasProperty(splatID);
    const bool hasNormal = withNormals && material.HasProperty(normalID);
    const SplatDatabase& splats = m_TerrainData->GetSplatDatabase();
    if (layer >= 0 && layer < splats.GetLayerCount())
    {
        const SplatPrototype& splat = splats.GetSplatPrototypes()[size_t(layer)];
        const Heightmap& heightmap = m_TerrainData->GetHeightmap();
        const float sx = heightmap.GetScale().x * float(heightmap.GetWidth() - 1);
        const float sz = heightmap.GetScale().z * float(heightmap.GetHeight() - 1);
        // The same smallest tile size as in ComputeBaseMap, so near patches and the base map tile
        // alike.
        const float tx = splat.tileSize.x > 0.0f ? splat.tileSize.x : 1e-5f, tz = splat.tileSize.y > 0.0f ? splat.tileSize.y : 1e-5f;
        if (hasSplat)
        {
            material.SetTexture(splatID, splat.texture);
            // The scale is the number of repeats across the terrain: 1024 units with tiles of 16
            // give 64. The offset is a fraction of a tile, so 4 units become 0.25.
            material.SetTextureScale(splatID, Vector2f(sx / tx, sz / tz));
            material.SetTextureOffset(splatID, Vector2f(splat.tileOffset.x / tx, splat.tileOffset.y / tz));
        }
        if (hasNormal)
            material.SetTexture(normalID, splat.normalMap);
        return;
    }
    if (hasSplat)
        material.SetTexture(splatID, nullptr);
    if (hasNormal)
        material.SetTexture(normalID, nullptr);
}
