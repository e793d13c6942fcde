#pragma once
// Material (class id 21, base NamedObject): pairs a shader with saved values of that shader's
// properties.
//
// The values live in two forms: the saved properties (what the asset stores and scripts change)
// and a run-time Quillan::PropertySheet built from the shader's declared defaults overwritten with
// the saved values, which is what drawing uses. Setters write the sheet and the saved entry of the
// property when the material already has one (a setter never adds a saved entry). Colours are
// saved in gamma space and converted to linear space on their way into the sheet when the
// project's colour space is linear.
//
// Stored form (every pass): the NamedObject part, "m_Shader" (PPtr<Shader>), "m_ShaderKeywords"
// (vector of string), "m_CustomRenderQueue" (int), "m_SavedProperties" (OrvelPropertySheet: the maps
// "m_TexEnvs", "m_Floats", "m_Colors", each keyed by FastPropertyName and stored in ascending id
// order; a key is stored as the property's name). The remap pass visits m_Shader and every
// texture.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

class Shader;
class Texture;
class VertexChannelBindings;
namespace Quillan
{
class PropertySheet;
}

struct OrvelTexEnv
{
    PPtr<Texture> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset;

    static const char* GetTypeString() { return "OrvelTexEnv"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct OrvelPropertySheet
{
    std::map<FastPropertyName, OrvelTexEnv> m_TexEnvs;
    std::map<FastPropertyName, float> m_Floats;
    std::map<FastPropertyName, ColorRGBAf> m_Colors;

    static const char* GetTypeString() { return "OrvelPropertySheet"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Material : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Material, NamedObject)
    // Hidden engine object: not saved, not shown, not unloaded by the unused-asset collector.
    static constexpr int kHideFlagsEngineObject = 13;

    Material(MemoryLabel label, ObjectCreationMode mode);

    ~Material() override;
    // Custom queue -1, the sheet released, the saved maps emptied; the keyword set and the sheet
    // rebuilt when there is a shader to build them from.
    void Reset() override;
    // Rebuilds the keyword set and the sheet.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The sheet's memory use; 0 without a sheet.
    int64_t GetMemoryUsage() const override;

    DECLARE_OBJECT_SERIALIZE()

    // A new registered material: produced under the label, given a run-time id, Reset, then
    // woken with the mode.
    static Material* CreateMaterial(AwakeFromLoadMode mode, MemoryLabel label = kMemBaseObject);
    // A new material (mode 4) with the hide flags, named after the shader, whose shader is shader.
    // Null shader: a material without a shader.
    static Material* CreateWithShader(Shader* shader, int hideFlags);
    // A new material with the hide flags and the source's name and shader, its saved entries
    // copied, its sheet built.
    static Material* CreateWithMaterial(const Material& source, int hideFlags);
    // A new shader (with the hide flags) made from Quillan source text, and a material of it.
    static Material* CreateWithString(const std::string& text, int hideFlags);
    // The per-renderer copy of material (the default diffuse material for null) for the renderer
    // object: the material itself when the renderer already owns it; otherwise a copy named
    // "<name> (Instance)" that the renderer owns. Outside play mode, unless allowInEditMode, an
    // error says the copy leaks into the scene (the copy is still made).
    static Material* GetInstantiatedMaterial(Material* material, const Object& renderer, bool allowInEditMode);
    // The default material of new renderers: made once from the shader "Diffuse" (found through
    // the script mapper), or from the built-in error shader when there is none, with hide flags 13
    // and the shader's name; made again when the previous one no longer exists. Null only when
    // neither shader is available.
    static Material* GetDefaultDiffuseMaterial();

    // The shader, or the error shader when m_Shader does not resolve (null when that is missing).
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    // Null clears the reference and does nothing else; otherwise the sheet is rebuilt and the
    // properties-changed flag cleared.
    void SetShader(Shader* shader);

    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    const std::vector<std::string>& GetShaderKeywords() const { return m_ShaderKeywords; }
    // Stores the names and rebuilds the keyword set.
    void SetShaderKeywords(const std::vector<std::string>& keywords);
    // The renderer whose per-renderer instance this is (0 for a shared material).
    int32_t GetOwner() const { return m_Owner; }
    OrvelPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const OrvelPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // Set by every property write and by a texture's mip bias or UV scale change; cleared by
    // SetPass, SetShader, and when shaders are switched to the error shader or unloaded. Not
    // stored.
    bool GetPropertiesChanged() const { return m_PropertiesChanged; }
    void SetPropertiesChanged(bool changed)
    {
        m_PropertiesChanged = changed;
        if (changed)
            ++m_PropertiesVersion;
    }
    // A count that grows with every change of the properties (each time the flag above is set,
    // the sheet is released or rebuilt, and the stored properties are read or a texture is set
    // without a shader) and is never cleared: a copy of the properties made at one count is
    // still current while the count is the same.
    uint32_t GetPropertiesVersion() const { return m_PropertiesVersion; }

    // --- Drawing (the run-time property sheet and the passes) ---
    // The shared material without a shader (hide flags 13) for renderers without a material.
    static Material* GetDefault();
    // m_CustomRenderQueue when >= 0, else the queue of the shader's parsed shader.
    int GetActualRenderQueue() const;
    // Passes of the active subshader of the shader (the error shader when missing).
    int GetPassCount();
    // The text of the tag's value in the shader (Quillan::ParsedShader::GetTag), else defaultValue.
    std::string GetTag(const std::string& name, bool activeSubShaderOnly, const std::string& defaultValue);
    // Activates one pass: the material's keywords OR-ed into the global set for the call, the
    // sheet built when missing, the pass applied with the state hash and the sheet. The vertex
    // channel bindings to draw with, or null (nothing to draw; also for an index out of range,
    // reported once).
    const VertexChannelBindings* SetPass(int passIndex, int subShaderIndex = 0);
    // OrvelEngine.Material::SetPass: pass passIndex of subshader 0, for a script that draws with
    // the material itself. An index outside 0 .. GetPassCount() - 1 reports "Trying to access pass
    // %d, but material '%s' subshader (0) has only %d valid passes." and is refused, as is a pass
    // the current quality level leaves out (IsPassAllowedByQuality). True when the pass was set
    // and gave vertex channel bindings to draw with.
    bool SetPassFromScript(int passIndex);
    // Whether the current quality level allows the pass of the shader's active subshader: a pass
    // that requires options (Quillan::Pass::HasRequiredOptions) is drawn only when the level has
    // them (soft vegetation is the one option a level gives). False for a pass that does not exist.
    bool IsPassAllowedByQuality(int passIndex);
    // The same pass of another shader with this material's values.
    const VertexChannelBindings* SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex);
    const VertexChannelBindings* SetShadowCasterPass(int subShaderIndex);
    const VertexChannelBindings* SetShadowCollectorPass(int subShaderIndex);
    const VertexChannelBindings* SetShadowCasterPassWithShader(Shader* shader, int subShaderIndex);
    const VertexChannelBindings* SetShadowCollectorPassWithShader(Shader* shader, int subShaderIndex);

    // The run-time sheet, built when missing (null when the shader has no parsed shader yet).
    Quillan::PropertySheet* GetProperties();
    void BuildProperties();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(int propertyID);
    // UpdateHashes of every material (after the shaders were built again).
    static void UpdateHashesOfAllMaterials();
    uint32_t GetStateHash() const { return m_StateHash; }
    uint32_t GetShadowCasterHash() const { return m_ShadowCasterHash; }
    uint32_t GetShadowCollectorHash() const { return m_ShadowCollectorHash; }
    const ShaderKeywordSet& GetShaderKeywordSet() const { return m_ShaderKeywordSet; }
    void BuildShaderKeywordSet();

    // Property values (saved entries written only when they exist; colours converted to linear
    // space when the project's colour space is linear).
    void SetFloat(int id, float value);
    float GetFloat(int id);
    void SetColor(int id, const ColorRGBAf& color);
    void SetColorIndexed(int id, int component, float value);
    ColorRGBAf GetColor(int id);
    // Sheet only; nothing is saved.
    void SetMatrix(int id, const float matrix[16]);
    // The saved entry's texture (when there is one); the sheet only while there is a shader.
    void SetTexture(int id, Texture* texture);
    // The texture of the saved entry; null without one.
    Texture* GetTexture(int id) const;
    void SetTextureOffset(int id, const Vector2f& offset);
    void SetTextureScale(int id, const Vector2f& scale);
    // Index 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetIndexed(int id, int index, float value);
    // The animated forms of the two indexed setters (animation curves write one channel at a time).
    void SetColorComponent(int id, int component, float value) { SetColorIndexed(id, component, value); }
    void SetTextureScaleOffsetComponent(int id, int component, float value)
    {
        SetTextureScaleOffsetIndexed(id, component, value);
    }
    // The sheet's binding when it has one, else the saved entry, else (0,0) / (1,1).
    Vector2f GetTextureOffset(int id);
    Vector2f GetTextureScale(int id);
    bool HasProperty(int id);
    // The other material's saved maps and a copy of its sheet; the properties-changed flag set.
    void CopyPropertiesFromMaterial(Material& other);
    // This material's sheet := the floats, vectors and colours of start's sheet blended toward
    // end's at t (start * (1 - t) + end * t; a property end lacks counts as 0, textures are not
    // touched). The sheets of start, end and this material are built first when missing, in that
    // order; the properties-changed flag is set. The saved properties are not changed. Nothing
    // is blended when one of the three has no sheet (no shader to build it from).
    void LerpProperties(Material& start, Material& end, float t);

private:
    void MarkPropertiesChanged()
    {
        m_PropertiesChanged = true;
        ++m_PropertiesVersion;
    }

    PPtr<Shader> m_Shader;
    std::vector<std::string> m_ShaderKeywords;
    int m_CustomRenderQueue = -1;
    OrvelPropertySheet m_SavedProperties;
    bool m_PropertiesChanged = false;
    uint32_t m_PropertiesVersion = 0;
    Quillan::PropertySheet* m_Properties = nullptr; // one reference
    int32_t m_Owner = 0;                            // the renderer of a per-renderer instance
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCollectorHash = 0;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateHash = 0;
    bool m_ReportedMissingPass = false; // a SetPass call named a pass that does not exist

    void ReleaseProperties();
    Quillan::PropertySheet* EnsureProperties();
    const VertexChannelBindings* ApplyPassOf(Shader* shader, int passIndex, int subShaderIndex, bool ownShader,
                                             int shadowLightMode);
    void ReportMissingPass(Shader* shader, const char* what, int index, int subShaderIndex);
};

// The gamma-to-linear and linear-to-gamma conversions of one colour component.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
// Whether the project's active colour space is linear.
bool IsLinearColorSpaceActive();
