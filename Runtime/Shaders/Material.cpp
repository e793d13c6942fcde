/*
 * Keeps a material's values in two forms, saved maps that are stored and a run-time sheet that
 * drawing reads, and keeps them in step. BuildProperties makes the sheet from the parsed shader,
 * fills gaps in the saved maps with declared defaults, writes the saved values over the sheet and
 * ends in UpdateHashes. Setters write the existing saved entry, then the sheet, then refresh the
 * hashes that depend on that property. The draw calls meet in ApplyPassOf, which applies a pass
 * with the sheet and the state hash. The sheet is built lazily, so many readers can trigger a
 * build.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The default materials' instance ids; 0 before they are made. Kept by id, not pointer, so that a
// destroyed default material is noticed and made again.
int s_DefaultDiffuseID = 0;
int s_DefaultID = 0;
// The queue of opaque geometry, for a material without any parsed shader to ask.
constexpr int kGeometryRenderQueue = 2000;

// Makes a map key straight from a numeric id, without a lookup by name. The sheet's maps are keyed
// by plain ids and the saved maps by FastPropertyName, so each crossing between the two goes
// through here.
FastPropertyName PropertyKey(int id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// The texture a saved entry refers to; null when the object is gone or is not a texture.
Texture* ResolveTexture(const PPtr<Texture>& reference)
{
    Object* object = DereferenceInstanceID(reference.GetInstanceID());
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kTextureClassID))
        return nullptr;
    return static_cast<Texture*>(object);
}

PPtr<Texture> TextureReference(Texture* texture) { return PPtr<Texture>(texture != nullptr ? texture->GetInstanceID() : 0); }

// The ids of the companion vectors ("<name>_ST", "<name>_TexelSize") of the sheet's texture
// properties: derived from the texture binding, never saved.
std::set<int> TextureCompanionIDs(const Quillan::PropertySheet& sheet)
{
    // The result is used to keep these vectors out of the saved colours. Saving them would store
    // the texture scale and offset a second time, next to the copy in the texture entry. For a
    // texture "_MainTex" the set holds the ids of "_MainTex_ST" and "_MainTex_TexelSize".
    std::set<int> ids;
    for (const auto& [id, entry] : sheet.GetTexEnvs())
    {
        const std::string name = FastPropertyName::GetName(id);
        ids.insert(FastPropertyName().Init((name + "_ST").c_str()));
        ids.insert(FastPropertyName().Init((name + "_TexelSize").c_str()));
    }
    return ids;
}

// Saved entries for every property the shader declares that the saved maps lack, with the
// declared defaults; existing entries (declared or not) keep their values.
void AddNewShaderProperties(OrvelPropertySheet& saved, const Quillan::PropertySheet& defaults)
{
    // emplace does nothing when the key is already present, which is what protects saved values.
    // With a declared default of 0.08, a map without the property gains 0.08, while a map that
    // holds 0.5 keeps 0.5.
    for (const auto& [id, value] : defaults.GetFloats())
        saved.m_Floats.emplace(PropertyKey(id), value);
    const std::set<int> companions = TextureCompanionIDs(defaults);
    for (const auto& [id, value] : defaults.GetVectors())
    {
        if (companions.count(id) == 0)
            saved.m_Colors.emplace(PropertyKey(id), ColorRGBAf(value.v[0], value.v[1], value.v[2], value.v[3]));
    }
    for (const auto& [id, entry] : defaults.GetTexEnvs())
    {
        // A texture property without a binding in the defaults gets no saved entry, because there
        // is no matrix to read its scale and offset from.
        if (saved.m_TexEnvs.count(PropertyKey(id)) != 0 || entry.texEnv == nullptr)
            continue;
        // Column-major texture matrix: the diagonal of the first two rows is the scale, the first
        // two translation terms the offset.
        const float* matrix = entry.texEnv->GetMatrix();
        // Only scale and offset are taken from the defaults. The texture reference stays empty, so
        // the shader's default texture is not recorded as if it had been chosen for this material.
        OrvelTexEnv texEnv;
        texEnv.m_Scale = Vector2f(matrix[0], matrix[5]);
        texEnv.m_Offset = Vector2f(matrix[12], matrix[13]);
        saved.m_TexEnvs.emplace(PropertyKey(id), texEnv);
    }
}

// Alpha is coverage, not light, so it passes through unconverted. With conversion on, (0.5, 0.5,
// 0.5, 0.5) becomes about (0.214, 0.214, 0.214, 0.5).
ColorRGBAf ToSheetColor(const ColorRGBAf& color, bool convert)
{
    if (!convert)
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// The saved values of every property the sheet declares written into it; saved values of
// properties it does not declare are left out.
void AssignDefinedPropertiesTo(const OrvelPropertySheet& saved, Quillan::PropertySheet& sheet)
{
    // The ids are collected before anything is written, so the setters never modify a map of the
    // sheet while it is being iterated. The same two steps are repeated for vectors and textures,
    // reusing this vector.
    std::vector<int> ids;
    for (const auto& entry : sheet.GetFloats())
        ids.push_back(entry.first);
    for (int id : ids)
    {
        auto found = saved.m_Floats.find(PropertyKey(id));
        if (found != saved.m_Floats.end())
            sheet.SetFloat(id, found->second);
    }
    ids.clear();
    for (const auto& entry : sheet.GetVectors())
        ids.push_back(entry.first);
    const bool linear = IsLinearColorSpaceActive();
    for (int id : ids)
    {
        auto found = saved.m_Colors.find(PropertyKey(id));
        if (found == saved.m_Colors.end())
            continue;
        // Only properties the sheet reports as colours are converted. Plain vectors share the
        // saved colour map, and a gamma curve applied to them would change their numbers.
        const ColorRGBAf c = ToSheetColor(found->second, linear && sheet.IsColorProperty(id));
        sheet.SetVectorValues(id, c.r, c.g, c.b, c.a);
    }
    ids.clear();
    for (const auto& entry : sheet.GetTexEnvs())
        ids.push_back(entry.first);
    for (int id : ids)
    {
        auto found = saved.m_TexEnvs.find(PropertyKey(id));
        if (found == saved.m_TexEnvs.end())
            continue;
        const OrvelTexEnv& texEnv = found->second;
        // A saved reference that no longer resolves to a texture arrives here as null, while its
        // scale and offset are still written.
        sheet.SetTextureWithScaleOffset(id, ResolveTexture(texEnv.m_Texture), texEnv.m_Scale.x, texEnv.m_Scale.y,
                                        texEnv.m_Offset.x, texEnv.m_Offset.y);
    }
}
} // namespace

// The sRGB curve: a straight segment near black, a power curve up to 1, and a plain 2.4 power
// above it. An input of 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214. The two upper branches
// meet at 1, where both give 1, so brighter than white values continue without a jump: 2 gives
// about 5.28.
float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.4f);
}

// The inverse of GammaToLinearSpace for values from 0 up, to within rounding, as the exponent
// 0.41666 stands for 1 / 2.4. The limit 0.0031308 is 0.04045 / 12.92, the same joint seen from the
// linear side. Negative input is clamped to 0 here, but the forward function keeps it negative, so
// negative values do not survive a round trip.
float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value <= 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.41666f);
}

bool IsLinearColorSpaceActive() { return GetActiveColorSpace() == kLinearColorSpace; }

// The strings passed here and in the two Transfer methods below are the field names of the stored
// form. Changing one changes the format that existing data is matched against.
template <class TransferFunction>
void OrvelTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

template <class TransferFunction>
void OrvelPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    // Reading replaces the saved maps without going through a setter, so the version is raised by
    // hand. The changed flag is left alone, and the sheet still shows the old values until it is
    // rebuilt, as AwakeAfterLoad does.
    if constexpr (TransferFunction::IsReading())
        ++m_PropertiesVersion;
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
// The derived material classes (procedural materials) transfer this part first.
template void Material::Transfer(BinaryWriteTransfer&);
template void Material::Transfer(BinaryReadTransfer&);
template void Material::Transfer(PPtrRemapTransfer&);
template void Material::Transfer(TypeTreeBuildTransfer&);

Material* Material::CreateMaterial(AwakeFromLoadMode mode, MemoryLabel label)
{
    // Produced with id 0 on the main thread: the object gets a run-time id and enters the map.
    Object* object = Object::Produce(kClassID, 0, label, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    // Reset comes before AwakeAfterLoad, so that waking starts from empty saved maps and a custom
    // queue of -1. Since GetShader falls back to the error shader, a new material can already have
    // a sheet, and saved entries for that shader's properties, before it is given a shader.
    object->Reset();
    object->AwakeAfterLoad(mode);
    return static_cast<Material*>(object);
}

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material() { ReleaseProperties(); }

void Material::ReleaseProperties()
{
    if (m_Properties != nullptr)
    {
        // Render-side holders may keep the sheet alive; it must not mark a dead material.
        m_Properties->SetOwnerMaterial(nullptr);
        m_Properties->Release();
        m_Properties = nullptr;
    }
    // Runs even when there was no sheet to release. One rebuild can therefore raise the version
    // more than once, so the count may be compared for equality but does not tell how many edits
    // were made.
    MarkPropertiesChanged();
}

void Material::Reset()
{
    Super::Reset();
    m_CustomRenderQueue = -1;
    ReleaseProperties();
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    if (GetShader() != nullptr)
    {
        // The keyword set has to be ready first, because BuildProperties ends in UpdateHashes,
        // which feeds the set into the shadow pass hashes. AwakeAfterLoad keeps the same order.
        BuildShaderKeywordSet();
        BuildProperties();
    }
}

void Material::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    BuildShaderKeywordSet();
    ReleaseProperties();
    BuildProperties();
}

int64_t Material::GetMemoryUsage() const { return m_Properties != nullptr ? m_Properties->GetMemorySize() : 0; }

Material* Material::CreateWithShader(Shader* shader, int hideFlags)
{
    Material* material = CreateMaterial(kAwakeClonedOrAddedFromCode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
    {
        material->SetName(shader->GetName());
        // SetShader builds the sheet for this shader, replacing the one that CreateMaterial may
        // have built from the error shader.
        material->SetShader(shader);
    }
    return material;
}

Material* Material::CreateWithMaterial(const Material& source, int hideFlags)
{
    Material* material = CreateMaterial(kAwakeClonedOrAddedFromCode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    // The reference is assigned directly instead of through SetShader, which would build a sheet
    // at once. This way the sheet is built a single time, after the source's saved entries have
    // been merged in.
    material->m_Shader = source.m_Shader;
    // Every saved entry of the source that the new material lacks.
    const OrvelPropertySheet& from = source.m_SavedProperties;
    OrvelPropertySheet& to = material->m_SavedProperties;
    to.m_TexEnvs.insert(from.m_TexEnvs.begin(), from.m_TexEnvs.end());
    to.m_Floats.insert(from.m_Floats.begin(), from.m_Floats.end());
    to.m_Colors.insert(from.m_Colors.begin(), from.m_Colors.end());
    material->BuildProperties();
    return material;
}

Material* Material::CreateWithString(const std::string& text, int hideFlags)
{
    Object* object = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    Shader* shader = static_cast<Shader*>(object);
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    // The text has to be parsed before the material is made: without a parsed shader
    // BuildProperties returns early and the material starts without a sheet.
    shader->SetScript(text, false); // parses and sets up the passes
    return CreateWithShader(shader, hideFlags);
}

Material* Material::GetDefault()
{
    if (s_DefaultID != 0)
    {
        if (Material* material = PPtr<Material>::Dereference(s_DefaultID))
            return material;
        // The stale id is cleared before the new material is made, so a failed creation leaves 0
        // behind and the next call simply tries again.
        s_DefaultID = 0;
    }
    Material* material = CreateMaterial(kAwakeClonedOrAddedFromCode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(kHideFlagsEngineObject);
    s_DefaultID = material->GetInstanceID();
    return material;
}

Material* Material::GetDefaultDiffuseMaterial()
{
    if (s_DefaultDiffuseID != 0)
    {
        if (Material* material = PPtr<Material>::Dereference(s_DefaultDiffuseID))
            return material;
        s_DefaultDiffuseID = 0;
    }
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    // The fallback is remembered like the real one: once a material has been made from the error
    // shader, later calls return it as long as it exists, without looking for "Diffuse" again.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = CreateWithShader(shader, kHideFlagsEngineObject);
    if (material != nullptr)
        s_DefaultDiffuseID = material->GetInstanceID();
    return material;
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& renderer, bool allowInEditMode)
{
    if (material == nullptr)
        material = GetDefaultDiffuseMaterial();
    if (material == nullptr)
        return nullptr;
    const int rendererID = renderer.GetInstanceID();
    // Ownership makes repeated calls cheap and stable. Renderer 120 passing a shared material with
    // owner 0 gets a copy owned by 120, and passing that copy again returns it unchanged. Renderer
    // 121 passing the same copy gets a further copy. The renderer is const here, so storing the
    // result is up to the caller.
    if (material->m_Owner == rendererID)
        return material;
    if (!allowInEditMode && !IsWorldPlaying())
        ORVEL_ERROR_OBJECT(rendererID, "Instantiating material due to calling renderer.material during edit mode. This will "
                                       "leak materials into the scene. You most likely want to use renderer.sharedMaterial "
                                       "instead.");
    Material* copy = CreateMaterial(kAwakeClonedOrAddedFromCode);
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = rendererID;
    // The sheet the copy was made with belongs to no shader of its own (it had none then): it
    // takes a copy of the source's sheet, or builds its own from its shader on first use.
    copy->ReleaseProperties();
    if (material->m_Properties != nullptr)
    {
        // The copy gets a sheet object of its own rather than a second reference to the source's,
        // so that setters on the instance do not write into the shared material. The owner is then
        // set to the copy, since it is the copy that must be marked when its sheet changes.
        copy->m_Properties = new Quillan::PropertySheet(*material->m_Properties);
        copy->m_Properties->SetOwnerMaterial(copy);
    }
    copy->m_CustomRenderQueue = material->m_CustomRenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    copy->m_ShaderKeywords = material->m_ShaderKeywords;
    copy->m_ShaderKeywordSet = material->m_ShaderKeywordSet;
    // The hashes can be taken over without computing them, because shader, keywords and sheet
    // values are the same as the source's at this point.
    copy->m_ShadowCasterHash = material->m_ShadowCasterHash;
    copy->m_ShadowCollectorHash = material->m_ShadowCollectorHash;
    copy->m_StateHash = material->m_StateHash;
    return copy;
}

// Never store this result as the material's own shader: it may be the error shader. Code that must
// tell the two apart, such as UpdateHashes and SetTexture, asks m_Shader directly.
Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader.Get())
        return shader;
    return Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    if (shader == nullptr)
        return;
    // Saved entries of the previous shader are not removed, only ignored when the new shader does
    // not declare them. Switching back to the earlier shader therefore brings its values back.
    BuildProperties();
    // Has to follow BuildProperties, which sets the flag while releasing the old sheet. The
    // version keeps its increase, so holders of copied properties still notice the new shader.
    m_PropertiesChanged = false;
}

void Material::SetShaderKeywords(const std::vector<std::string>& keywords)
{
    m_ShaderKeywords = keywords;
    BuildShaderKeywordSet();
    // The shadow pass hashes take the keyword set as input, so they would be out of date after a
    // keyword change. The sheet itself does not depend on keywords and is kept.
    UpdateHashes();
}

void Material::BuildShaderKeywordSet()
{
    // Starts from an empty set, as the loop below only enables keywords; without this, names
    // dropped from the list would stay active.
    m_ShaderKeywordSet.Reset();
    for (const std::string& name : m_ShaderKeywords)
        m_ShaderKeywordSet.Enable(ShaderKeywordMap::Create(name.c_str())); // 64 (map full) sets no bit
}

// --- The run-time sheet and the hashes ---

void Material::BuildProperties()
{
    // Each early return below leaves m_Properties null, so the next EnsureProperties call tries
    // again. That is how a material whose shader is parsed later still gets its sheet.
    ReleaseProperties();
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    Quillan::ParsedShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr)
        return;
    m_Properties = parsed->CreatePropertySheet();
    if (m_Properties == nullptr)
        return;
    m_Properties->SetOwnerMaterial(this);
    // This step must come before the assignment below. It also gives the setters something to
    // write to: they update only saved entries that exist, so a declared property without one
    // would lose its edits at the next rebuild.
    if (const Quillan::PropertySheet* defaults = parsed->GetDefaultProperties())
        AddNewShaderProperties(m_SavedProperties, *defaults);
    AssignDefinedPropertiesTo(m_SavedProperties, *m_Properties);
    UpdateHashes();
}

// Can still return null when there is no shader or no parsed one, so callers have to check. A
// build here also raises the version and sets the changed flag, even when the caller only wants to
// read a value.
Quillan::PropertySheet* Material::EnsureProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
    return m_Properties;
}

Quillan::PropertySheet* Material::GetProperties() { return EnsureProperties(); }

void Material::UpdateHashes()
{
    // Cleared first so that an early return, or a shader without one of the shadow passes, leaves
    // 0 instead of a hash from an earlier shader.
    m_ShadowCasterHash = 0;
    m_ShadowCollectorHash = 0;
    m_StateHash = 0;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || m_Properties == nullptr)
        return;
    if (Quillan::Pass* pass = shader->GetShadowCasterPass())
        m_ShadowCasterHash = pass->ComputePassValuesHash(m_ShaderKeywordSet, m_Properties, shader->GetInstanceID());
    if (Quillan::Pass* pass = shader->GetShadowCollectorPass())
        m_ShadowCollectorHash = pass->ComputePassValuesHash(m_ShaderKeywordSet, m_Properties, shader->GetInstanceID());
    if (Quillan::ParsedShader* parsed = shader->GetParsedShader())
    {
        m_StateHash = Quillan::ComputeStatePropertiesHash(parsed->GetStatePropertyIds(), m_Properties);
        // The states are prepared under the same hash that ApplyPassOf later hands to ApplyPass,
        // so the two steps must stay together whenever m_StateHash changes.
        parsed->PrepareStates(m_StateHash, m_Properties);
    }
}

// The cheap form of UpdateHashes for a single property: a hash is recomputed only if the property
// is among its inputs. A property that neither shadow pass nor the state list uses leaves the
// three hashes as they are. It must run after the sheet holds the new value, because the hashes
// are computed from the sheet.
void Material::UpdateHashesOnPropertyChange(int propertyID)
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || m_Properties == nullptr)
        return;
    Quillan::Pass* caster = shader->GetShadowCasterPass();
    if (caster != nullptr && caster->GetUsedProperties().names.count(propertyID) != 0)
        m_ShadowCasterHash = caster->ComputePassValuesHash(m_ShaderKeywordSet, m_Properties, shader->GetInstanceID());
    Quillan::Pass* collector = shader->GetShadowCollectorPass();
    if (collector != nullptr && collector->GetUsedProperties().names.count(propertyID) != 0)
        m_ShadowCollectorHash = collector->ComputePassValuesHash(m_ShaderKeywordSet, m_Properties, shader->GetInstanceID());
    Quillan::ParsedShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr)
        return;
    const std::vector<int>& stateIDs = parsed->GetStatePropertyIds();
    if (std::find(stateIDs.begin(), stateIDs.end(), propertyID) != stateIDs.end())
    {
        m_StateHash = Quillan::ComputeStatePropertiesHash(stateIDs, m_Properties);
        parsed->PrepareStates(m_StateHash, m_Properties);
    }
}

void Material::UpdateHashesOfAllMaterials()
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(kClassID, &ids, false);
    for (int id : ids)
    {
        // The ids were collected beforehand, so each is resolved again and one that no longer
        // leads to a material is skipped.
        if (Material* material = PPtr<Material>::Dereference(id))
            material->UpdateHashes();
    }
}

// --- Drawing ---

int Material::GetActualRenderQueue() const
{
    // A custom queue of 0 is valid and wins over the shader. Only negative values, such as the -1
    // that Reset sets, leave the choice to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetQueue() : kGeometryRenderQueue;
}

int Material::GetPassCount()
{
    Shader* shader = GetShader();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // The active subshader is asked for only once at least one is known to exist.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return 0;
    return parsed->GetActiveSubShader().GetPassCount();
}

std::string Material::GetTag(const std::string& name, bool activeSubShaderOnly, const std::string& defaultValue)
{
    Shader* shader = GetShader();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return defaultValue;
    const int value = parsed->GetTag(ShaderTagIDFromName(name), activeSubShaderOnly);
    return value >= 0 ? std::string(GetShaderTagName(value)) : defaultValue;
}

void Material::ReportMissingPass(Shader* shader, const char* what, int index, int subShaderIndex)
{
    // One report per material object: a missing pass would otherwise be logged again with every
    // draw. The flag is not cleared afterwards, so a different missing pass on the same material
    // stays silent too.
    if (m_ReportedMissingPass)
        return;
    m_ReportedMissingPass = true;
    Quillan::ParsedShader* parsed = shader->GetParsedShader();
    const int subShaders = parsed != nullptr ? parsed->GetSubShaderCount() : 0;
    // With no parsed shader the subshader count is 0, so the range test fails and the null pointer
    // is not used.
    const int passes = subShaderIndex >= 0 && subShaderIndex < subShaders ? parsed->GetSubShader(subShaderIndex).GetPassCount() : 0;
    ORVEL_ERROR_OBJECT(GetInstanceID(),
                       "Material '%s': shader '%s' has no %s %d in subshader %d (%d subshaders, %d passes there); the "
                       "draw is skipped.",
                       GetName(), shader->GetName(), what, index, subShaderIndex, subShaders, passes);
}

const VertexChannelBindings* Material::ApplyPassOf(Shader* shader, int passIndex, int subShaderIndex, bool ownShader,
                                                   int shadowLightMode)
{
    // Lives until the method returns, so the material's keywords are still enabled when ApplyPass
    // runs at the end, and are withdrawn on each early return as well.
    ScopedGlobalShaderKeywords keywords(m_ShaderKeywordSet);
    if (shader == nullptr)
        return nullptr;
    // The sheet comes from this material even when the shader is another one. It is fetched before
    // the flag is cleared, because building it sets the flag again.
    Quillan::PropertySheet* sheet = EnsureProperties();
    if (ownShader)
        m_PropertiesChanged = false;
    Quillan::ParsedShader* parsed = shader->GetParsedShader();
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
    {
        ReportMissingPass(shader, "subshader", subShaderIndex, subShaderIndex);
        return nullptr;
    }
    Quillan::SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    // For the shadow modes the incoming index is ignored and replaced by the subshader's own. A
    // negative result, meaning the subshader has no such pass, is caught by the range check below.
    // With a mode of -1 the caller's index is used.
    if (shadowLightMode == Quillan::kLightModeShadowCaster)
        passIndex = subShader.m_ShadowCasterPass;
    else if (shadowLightMode == Quillan::kLightModeShadowCollector)
        passIndex = subShader.m_ShadowCollectorPass;
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
    {
        ReportMissingPass(shader, shadowLightMode >= 0 ? Quillan::GetLightModeName(shadowLightMode) : "pass", passIndex,
                          subShaderIndex);
        return nullptr;
    }
    return subShader.GetPass(passIndex)->ApplyPass(m_StateHash, sheet, shader->GetInstanceID());
}

const VertexChannelBindings* Material::SetPass(int passIndex, int subShaderIndex)
{
    return ApplyPassOf(GetShader(), passIndex, subShaderIndex, true, -1);
}

bool Material::SetPassFromScript(int passIndex)
{
    const int passCount = GetPassCount();
    if (passIndex < 0 || passIndex >= passCount)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.",
                           passIndex, GetName(), passCount);
        return false;
    }
    // A pass left out by the quality level is refused without a message, unlike a bad index: it
    // exists and is merely switched off.
    if (!IsPassAllowedByQuality(passIndex))
        return false;
    if (SetPass(passIndex, 0) == nullptr)
        return false;
    // A script sets a pass to draw with it itself, GL's immediate mode included.
    Quillan::MarkLastAppliedPassForImmediateMode();
    return true;
}

bool Material::IsPassAllowedByQuality(int passIndex)
{
    Shader* shader = GetShader();
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    const Quillan::SubShader& subShader = parsed->GetActiveSubShader();
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings no option is offered, so a pass that requires soft vegetation is
    // treated as not allowed.
    const bool softVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    return subShader.GetPass(passIndex)->HasRequiredOptions(softVegetation ? Quillan::kPassOptionSoftVegetation : 0u);
}

const VertexChannelBindings* Material::SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    // Goes through SetPass so that the changed flag is cleared, as for any draw with the
    // material's own shader. For a foreign shader the flag stays set, and the next SetPass still
    // sees the change.
    if (shader == GetShader())
        return SetPass(passIndex, subShaderIndex);
    return ApplyPassOf(shader, passIndex, subShaderIndex, false, -1);
}

const VertexChannelBindings* Material::SetShadowCasterPass(int subShaderIndex)
{
    // The pass index -1 is only a filler, since the light mode selects the pass. Passing false for
    // ownShader keeps a shadow draw from clearing the changed flag ahead of the main draw.
    return ApplyPassOf(GetShader(), -1, subShaderIndex, false, Quillan::kLightModeShadowCaster);
}

const VertexChannelBindings* Material::SetShadowCollectorPass(int subShaderIndex)
{
    return ApplyPassOf(GetShader(), -1, subShaderIndex, false, Quillan::kLightModeShadowCollector);
}

const VertexChannelBindings* Material::SetShadowCasterPassWithShader(Shader* shader, int subShaderIndex)
{
    return ApplyPassOf(shader, -1, subShaderIndex, false, Quillan::kLightModeShadowCaster);
}

const VertexChannelBindings* Material::SetShadowCollectorPassWithShader(Shader* shader, int subShaderIndex)
{
    return ApplyPassOf(shader, -1, subShaderIndex, false, Quillan::kLightModeShadowCollector);
}

// --- Property values ---

void Material::SetFloat(int id, float value)
{
    // The order here is shared by the other setters. The saved entry is written first, so that a
    // sheet built by EnsureProperties already starts from the new value. The sheet is written
    // next, and the hashes come last because they read it.
    auto saved = m_SavedProperties.m_Floats.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
        sheet->SetFloat(id, value);
    UpdateHashesOnPropertyChange(id);
}

float Material::GetFloat(int id)
{
    Quillan::PropertySheet* sheet = EnsureProperties();
    if (sheet == nullptr)
        return 0.0f;
    // Reads the sheet, not the saved map, so it also returns values that were set without a saved
    // entry or blended in by LerpProperties. An unknown property gives 0.
    auto found = sheet->GetFloats().find(id);
    return found != sheet->GetFloats().end() ? found->second : 0.0f;
}

void Material::SetColor(int id, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.m_Colors.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
    {
        // The saved entry above keeps the gamma value while the sheet gets the linear one. In a
        // linear project a colour property set to 0.5 is saved as 0.5 and drawn with about 0.214.
        const ColorRGBAf c = ToSheetColor(color, IsLinearColorSpaceActive() && sheet->IsColorProperty(id));
        sheet->SetVectorValues(id, c.r, c.g, c.b, c.a);
    }
    UpdateHashesOnPropertyChange(id);
}

void Material::SetColorIndexed(int id, int component, float value)
{
    // The check has to come first, because the component is used below as an offset from the red
    // channel: 0 is r and 3 is a, and any other index would write outside the colour.
    if (component < 0 || component > 3)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Material '%s': colour component %d of '%s' does not exist (0 to 3); nothing is set.",
                           GetName(), component, FastPropertyName::GetName(id));
        return;
    }
    auto saved = m_SavedProperties.m_Colors.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
    {
        const bool convert = IsLinearColorSpaceActive() && sheet->IsColorProperty(id);
        sheet->SetVectorComponent(id, component, convert ? GammaToLinearSpace(value) : value);
    }
    UpdateHashesOnPropertyChange(id);
}

ColorRGBAf Material::GetColor(int id)
{
    Quillan::PropertySheet* sheet = EnsureProperties();
    if (sheet == nullptr)
        return ColorRGBAf(0, 0, 0, 0);
    auto found = sheet->GetVectors().find(id);
    if (found == sheet->GetVectors().end())
        return ColorRGBAf(0, 0, 0, 0);
    const float* v = found->second.v;
    // Undoes the conversion made by SetColor, so callers work in gamma space whatever the project
    // setting. In a linear project the result can differ from the value set by a small rounding
    // error.
    if (IsLinearColorSpaceActive() && sheet->IsColorProperty(id))
        return ColorRGBAf(LinearToGammaSpace(v[0]), LinearToGammaSpace(v[1]), LinearToGammaSpace(v[2]), v[3]);
    return ColorRGBAf(v[0], v[1], v[2], v[3]);
}

void Material::SetMatrix(int id, const float matrix[16])
{
    // As there is no saved counterpart, the matrix lasts only as long as the current sheet. After
    // a rebuild, for example by SetShader, it has to be set again.
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
        sheet->SetFloatArray(id, 16, matrix);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTexture(int id, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = TextureReference(texture);
    // Asks m_Shader directly, because GetShader could answer with the error shader and the texture
    // would then go into that shader's sheet. Only the version is raised on this path; the changed
    // flag keeps its value.
    if (m_Shader.Get() == nullptr)
    {
        ++m_PropertiesVersion;
        return;
    }
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
        sheet->SetTexture(id, texture);
    UpdateHashesOnPropertyChange(id);
}

Texture* Material::GetTexture(int id) const
{
    // Reads the saved map alone, so it works without a sheet and never builds one. It gives null
    // when the saved reference no longer resolves to a texture.
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    return saved != m_SavedProperties.m_TexEnvs.end() ? ResolveTexture(saved->second.m_Texture) : nullptr;
}

void Material::SetTextureOffset(int id, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = offset;
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
        sheet->SetTextureOffset(id, offset.x, offset.y);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTextureScale(int id, const Vector2f& scale)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = scale;
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
        sheet->SetTextureScale(id, scale.x, scale.y);
    UpdateHashesOnPropertyChange(id);
}

void Material::SetTextureScaleOffsetIndexed(int id, int index, float value)
{
    if (index < 0 || index > 3)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Material '%s': scale/offset component %d of '%s' does not exist (0 to 3); nothing is set.",
                           GetName(), index, FastPropertyName::GetName(id));
        return;
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        OrvelTexEnv& texEnv = saved->second;
        // The table gives the four components one numbering, the same index that is handed to the
        // sheet below. Index 2, for example, writes the x offset.
        float* target[4] = {&texEnv.m_Scale.x, &texEnv.m_Scale.y, &texEnv.m_Offset.x, &texEnv.m_Offset.y};
        *target[index] = value;
    }
    MarkPropertiesChanged();
    if (Quillan::PropertySheet* sheet = EnsureProperties())
        sheet->SetTextureScaleOffsetComponent(id, index, value);
    UpdateHashesOnPropertyChange(id);
}

Vector2f Material::GetTextureOffset(int id)
{
    Quillan::PropertySheet* sheet = EnsureProperties();
    // The sheet's four values are laid out as scale x, scale y, offset x, offset y, hence elements
    // 2 and 3 here and 0 and 1 in GetTextureScale. The saved entry answers only when the sheet has
    // no binding for the property.
    if (Quillan::TexEnv* texEnv = sheet != nullptr ? sheet->GetTexEnv(id) : nullptr)
        return Vector2f(texEnv->GetScaleOffset()[2], texEnv->GetScaleOffset()[3]);
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Offset : Vector2f(0.0f, 0.0f);
}

Vector2f Material::GetTextureScale(int id)
{
    Quillan::PropertySheet* sheet = EnsureProperties();
    if (Quillan::TexEnv* texEnv = sheet != nullptr ? sheet->GetTexEnv(id) : nullptr)
        return Vector2f(texEnv->GetScaleOffset()[0], texEnv->GetScaleOffset()[1]);
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyKey(id));
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Scale : Vector2f(1.0f, 1.0f);
}

bool Material::HasProperty(int id)
{
    Quillan::PropertySheet* sheet = EnsureProperties();
    return sheet != nullptr && sheet->HasProperty(id);
}

void Material::CopyPropertiesFromMaterial(Material& other)
{
    // Copying onto itself would release the very sheet that is about to be copied.
    if (&other == this)
        return;
    m_SavedProperties = other.m_SavedProperties;
    Quillan::PropertySheet* source = other.EnsureProperties();
    ReleaseProperties();
    if (source != nullptr)
    {
        // The shader reference and the keywords of this material are not changed. The sheet
        // therefore has the properties of the other material's shader, while UpdateHashes below
        // computes the hashes with this material's own shader.
        m_Properties = new Quillan::PropertySheet(*source);
        m_Properties->SetOwnerMaterial(this);
    }
    MarkPropertiesChanged();
    UpdateHashes();
}

void Material::LerpProperties(Material& start, Material& end, float t)
{
    Quillan::PropertySheet* from = start.EnsureProperties();
    Quillan::PropertySheet* to = end.EnsureProperties();
    Quillan::PropertySheet* sheet = EnsureProperties();
    // Placed before the null check, so the flag is set and the version raised even when nothing
    // can be blended.
    MarkPropertiesChanged();
    if (from == nullptr || to == nullptr || sheet == nullptr)
        return;
    // Only the sheet changes, so GetFloat and GetColor return blended values while the saved maps
    // keep the originals, and a rebuild discards the blend. A float of 2 in start and 6 in end at
    // t = 0.25 becomes 3.
    sheet->LerpProperties(*from, *to, t);
    // Many properties may have changed at once, so all hashes are recomputed instead of going
    // property by property.
    UpdateHashes();
}

void Material::RegisterClass()
{
    // The base class record has to exist before this class names it as its parent. The check keeps
    // NamedObject from being registered twice when another class has already done it.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Material), &ProduceObjectOfClass<Material>,
                              false);
}

// Only hands over the callback; the class record itself is made when RegisterClass is called.
void Material::RegisterClassID() { RegisterClassCallbacks(kClassID, &Material::RegisterClass, nullptr, nullptr, nullptr); }
