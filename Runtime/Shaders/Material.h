#pragma once
// Material (class id 21, base NamedObject): pairs a shader with saved values of that shader's
// properties.
//
// What exists so far is the asset itself: its shader reference, keywords, custom render queue and
// saved properties (stored form below), creation from code, and the engine's default material for
// new renderers. The run-time property sheet that drawing uses is built by the rendering side once
// it exists.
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
class VertexChannelBindings;
namespace Quillan
{
class PropertySheet;
}

// The class of the textures a material refers to (the texture classes are not part of this
// library); only its name and id are needed to describe and check the reference.
struct MaterialTextureClass
{
    static constexpr int kClassID = kTextureClassID;
    static constexpr const char* kClassName = "Texture";
};

struct OrvelTexEnv
{
    PPtr<MaterialTextureClass> m_Texture;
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

    void Reset() override;

    DECLARE_OBJECT_SERIALIZE()

    // A new registered material: produced under the label, given a run-time id, Reset, then
    // woken with the mode.
    static Material* CreateMaterial(AwakeFromLoadMode mode, MemoryLabel label = kMemBaseObject);
    // A new material (mode 4) with the hide flags, named after the shader, whose shader is shader.
    // Null shader: a material without a shader.
    static Material* CreateWithShader(Shader* shader, int hideFlags);
    // The default material of new renderers: made once from the shader "Diffuse" (found through
    // the script mapper), or from the built-in error shader when there is none, with hide flags 13
    // and the shader's name; made again when the previous one no longer exists. Null only when
    // neither shader is available.
    static Material* GetDefaultDiffuse();

    // The shader, or the error shader when m_Shader does not resolve (null when that is missing).
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    // Null clears the reference.
    void SetShader(Shader* shader);

    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    const std::vector<std::string>& GetShaderKeywords() const { return m_ShaderKeywords; }
    void SetShaderKeywords(const std::vector<std::string>& keywords) { m_ShaderKeywords = keywords; }
    OrvelPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const OrvelPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // Set when a value the drawing side derives from the properties changed (a texture's mip bias
    // or UV scale); cleared when shaders are switched to the error shader or unloaded. Not stored.
    bool GetPropertiesChanged() const { return m_PropertiesChanged; }
    void SetPropertiesChanged(bool changed) { m_PropertiesChanged = changed; }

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
    void SetMatrix(int id, const float matrix[16]);
    bool HasProperty(int id);

private:
    PPtr<Shader> m_Shader;
    std::vector<std::string> m_ShaderKeywords;
    int m_CustomRenderQueue = -1;
    OrvelPropertySheet m_SavedProperties;
    bool m_PropertiesChanged = false;
    Quillan::PropertySheet* m_Properties = nullptr; // one reference
    int32_t m_Owner = 0;                            // the renderer of a per-renderer instance
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCollectorHash = 0;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateHash = 0;
};
