#pragma once
// Shader (class id 48, base TextAsset): a shader asset. Its text ("m_Script") is the Quillan source;
// the name the source declares, not the object name, is what GetName answers and what the script
// mapper finds it by.
//
// Loading or setting the text hands it to the Quillan build (ParseAndBuildShader), which makes the
// runtime shader (Quillan::ParsedShader: subshaders, passes, programs) for the current device. A
// text that does not parse, has errors, or has no subshader the device can run leaves the shader
// pointing to the shared error parsed shader (the error shader's own), so that every material
// always has something to draw with; IsSupported is false then.
//
// Other shaders that a source names (fallback, dependencies, UsePass) are found through
// FindShaderForParsing: a baked shader (one read from built data) searches its own dependency
// list, honouring the legacy shader names; any other shader asks the script mapper and records
// what it found in its dependency list. Shaders made on the loading thread defer their parse to
// the first main-thread use (ParseIfDeferred). A shader being parsed is never found by the
// look-ups its own build makes (directly or through shaders parsed on demand), so that fallback
// cycles end.
//
// Stored form: the TextAsset part, "m_Dependencies" (vector of PPtr<Shader>), "m_ShaderIsBaked"
// (bool, written as 1 whatever the field holds: a built shader's dependency list is complete),
// aligned. The remap pass visits the dependencies.
//
// Main thread only.

#include <string>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Mono/TextAsset.h"

namespace Quillan
{
class ParsedShader;
class Pass;
} // namespace Quillan

inline constexpr const char* kErrorShaderResourceName = "Internal-ErrorShader.shader";

class Shader : public TextAsset
{
public:
    DECLARE_OBJECT_CLASS(Shader, TextAsset)
    using Dependencies = std::vector<PPtr<Shader>>;

    // Initialises the Quillan runtime when needed and points to the shared error parsed shader;
    // passes are set up at once unless the shader is made on the loading thread.
    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    // The TextAsset part, then Parse and SetupPasses.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // On the loading thread: a shader still on the shared error parsed shader defers its parse.
    void AwakeAfterLoadThreaded() override;
    // Releases the device objects of every pass of an owned parsed shader.
    bool ReleaseDeviceResources() override;
    // The source's name ("" until a build recorded one).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    std::string GetScriptClassName() const override { return m_ShaderName; }

    DECLARE_OBJECT_SERIALIZE()

    // Stores the text (TextAsset::SetScript), clears the shadow passes, parses and sets up passes.
    void SetScript(const std::string& text, bool keepAsIs) override;
    // Builds the runtime shader from the text (see above). The caller runs SetupPasses afterwards.
    void Parse(const char* text, size_t length);
    // Selects the subshaders of the parsed shader and finds the shadow-caster and -collector
    // passes; without a parsed shader both passes are null.
    void SetupPasses();
    // Parses the stored text when the parse was deferred; the Quillan build's current shader name
    // is the same after the call as before.
    void ParseIfDeferred();
    bool IsParseDeferred() const { return m_ParseDeferred; }

    // The shader has a parsed shader of its own (not the shared error parsed shader). Makes good a
    // deferred parse first, so that a shader not yet parsed is not taken for a failed one.
    bool IsSupported();
    // The runtime form to draw with: the own parsed shader, or the shared error parsed shader
    // (null only when neither exists). Makes good a deferred parse first.
    Quillan::ParsedShader* GetParsedShader();
    // The current pointer, deferred or not (tests and the main job's report).
    Quillan::ParsedShader* PeekParsedShader() const { return m_ParsedShader; }
    Quillan::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Quillan::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }

    // The shader's own level-of-detail limit: subshaders whose LOD is above it are left out; -1
    // (the default) follows the global limit. Setting it selects the subshaders again (applied to
    // the shader's own parsed shader now and after every later parse; the error shader's is never
    // changed).
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int lod);
    // The limit of every shader without one of its own (Quillan's global limit, no limit at
    // start); setting it selects the subshaders of every shader again.
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    // Index of the first subshader whose tag has the value (tag and value ids), -1 when none.
    int GetSubShaderWithTagValue(int tagID, int valueID) const;
    // The first pass over all subshaders and passes whose LIGHTMODE names the light mode
    // (Quillan::LightMode, ignoring case); null when none.
    Quillan::Pass* FindPassWithLightMode(int lightMode) const;
    // The shader that the parsed shader's dependency of that name names, found as the build
    // finds it; null when there is no such dependency or shader.
    Shader* GetDependency(const std::string& name);

    // The shader of that name for a build: from the dependency list when baked (an old name of
    // the legacy table also matches a dependency of its current name), else from the script
    // mapper, recording a shader found there once in dependencies. A shader found is parsed on
    // demand; a shader whose parse is in progress is not found. Keeps the Quillan build's current
    // shader name.
    static Shader* FindShaderForParsing(const std::string& name, Dependencies& dependencies, bool baked);

    const Dependencies& GetDependencies() const { return m_Dependencies; }
    void AddDependency(PPtr<Shader> shader);
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

    // The built-in "Internal-ErrorShader.shader", looked up through the built-in resources on
    // first need and kept while it lives (its parsed shader becomes the shared error parsed
    // shader); null when the resource is missing.
    static Shader* GetErrorShader();
    // The shared error parsed shader, or null before it exists.
    static Quillan::ParsedShader* GetSharedErrorParsedShader();
    // Deletes the shared error parsed shader; every shader pointing to it points to nothing
    // (engine shut-down).
    static void CleanupErrorShader();

    // Records that the shader of the instance id drew with the error shader's programs.
    static void AddFailedShader(int shaderInstanceID);
    static size_t GetFailedShaderCount();
    // Points every recorded shader that still lives and owns a parsed shader to the shared error
    // parsed shader, then empties the list and clears every material's properties-changed flag.
    // Nothing happens when the list is empty.
    static void SwitchFailedShadersToErrorShader();

    // Fills list with every shader and drops the parsed shader of each that owns one (its parse
    // is deferred then); clears every material's properties-changed flag.
    static void UnloadAllParsedShaders(std::vector<Shader*>& list);
    // Unloads, then parses and sets up every shader again except the error shader. The graphics
    // device's reload of shaders (resource-reload flag 2).
    static void ReloadAllShaders();

    // Registers the calls the Quillan runtime makes into shader assets (the error shader's pass,
    // failed shaders), the material flag hook and the device's shader-reload hook. Idempotent;
    // every shader's construction runs it.
    static void InstallRuntimeCalls();

private:
    friend class ShaderAssetLookup;
    bool OwnsParsedShader() const;
    void DeleteOwnedParsedShader();

    Quillan::ParsedShader* m_ParsedShader = nullptr;
    Quillan::Pass* m_ShadowCasterPass = nullptr;
    Quillan::Pass* m_ShadowCollectorPass = nullptr;
    std::string m_ShaderName;
    Dependencies m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_ParseDeferred = false;
    bool m_ParseInProgress = false;
    int m_MaximumLOD = -1;
};
