#pragma once
// The runtime shader built from a parse tree: subshaders of passes (Pass.h) with their render
// states, keyword-variant programs and texture stages, and a property sheet of declared defaults.
// The build resolves UsePass, fallbacks and dependencies through the shader asset (ShaderLookup),
// removes what the device cannot run, and the shader then chooses its subshaders per render path.
//
// Main thread only: the error list and the current shader name are shared by one build at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Shaders/Quillan/ParserShader.h"

namespace Quillan
{
class Pass;
class PropertySheet;
class ShaderErrors;
class ShaderLookup;
struct ParserGrabPass;
struct ParserPass;
struct ParserShader;
struct ParserSubShader;

// Render-path flags of a subshader: bit 0 vertex-lit, 1 lightmapped vertex-lit, 2 forward, 3
// deferred lighting.
enum RenderPath : int32_t
{
    kRenderPathVertexLit = 0,
    kRenderPathVertexLitLightmapped = 1,
    kRenderPathForward = 2,
    kRenderPathDeferred = 3,
    kRenderPathCount = 4
};

class SubShader
{
public:
    SubShader() = default;
    // Releases one reference on each pass.
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // The copy shares the passes (one more reference each); see the build for what it copies.
    void CopyFrom(const SubShader& other);
    // Appends (without a reference) every pass whose name equals name exactly.
    void FindPassesByName(const std::string& name, std::vector<Pass*>& out) const;
    // Whether the subshader stays once the passes this device cannot run are gone.
    bool RemoveUnsupportedPasses(const PropertySheet* defaults);
    void UpdateRequiredChannels(const PropertySheet* defaults);
    // Render-path flags, forward-add flags, shadow pass indices, casts-shadows and the queue.
    void PostLoad();
    // Index of the first pass whose LIGHTMODE tag names the light mode (ignoring case), or -1.
    int FindPassWithLightMode(int lightMode) const;
    // The tag's value id, or -1.
    int GetTag(int tagID) const;

    // Takes the caller's reference.
    void AddPass(Pass* pass);
    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[index]; }

    std::vector<Pass*> m_Passes;
    int32_t m_ValidPassCount = 0;
    ParserTagMap m_Tags;
    uint32_t m_RequiredChannels = 0;
    std::vector<int> m_StatePropertyIds;
    int32_t m_LOD = 0;
    uint32_t m_RenderPathFlags = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardAddShadows = false;
    bool m_OnlyShadowPasses = false;
    bool m_CastsShadows = true;
    int32_t m_ShadowCasterPass = -1;
    int32_t m_ShadowCollectorPass = -1;
    int32_t m_Queue = -1;
};

class ParsedShader
{
public:
    ParsedShader();
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    // Post-load of every subshader, then the active subshader, the path subshaders, the queue and
    // the ignore-projector flag.
    void SelectSubShaders();
    // With activeOnly: the value id of the key in the active subshader; otherwise in the first
    // subshader that has it; -1 when not found.
    int GetTag(int tagID, bool activeOnly) const;
    int GetSubShaderQueue(int index) const;
    // The shader name of the dependency entry of exactly that name, or null.
    const char* FindDependency(const std::string& name) const;
    // A new sheet (one reference, the caller's) copying the default properties.
    PropertySheet* CreatePropertySheet() const;
    void PrepareStates(uint32_t stateHash, const PropertySheet* sheet);
    void ReleaseDeviceResources();
    // Appends copies of the fallback shader's subshaders (sharing their passes).
    void ResolveFallback(ShaderLookup& lookup);
    // Checks the dependency names, removes the subshaders the device cannot run, and collects the
    // required channels and state property ids of the rest.
    void ResolveDependencies(ShaderLookup& lookup);

    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[index]; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[m_ActiveSubShader]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int GetPathSubShader(int path) const { return m_PathSubShader[path]; }
    int GetQueue() const { return m_Queue; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    const std::vector<int>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    PropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    const std::string& GetCustomEditorName() const { return m_CustomEditorName; }
    const std::vector<std::pair<std::string, std::string>>& GetDependencies() const { return m_Dependencies; }
    int GetMaximumLOD() const { return m_MaximumLOD; }

    std::vector<std::unique_ptr<SubShader>> m_SubShaders;
    int32_t m_PathSubShader[kRenderPathCount] = {-1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_Queue = 2000;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    std::vector<int> m_StatePropertyIds;
    PropertySheet* m_DefaultProperties = nullptr; // one reference
    std::string m_CustomEditorName;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string>> m_Dependencies;
};

// Queue text to number: BACKGROUND 1000, GEOMETRY 2000, ALPHATEST 2450, TRANSPARENT 3000, OVERLAY
// 4000 (any case), optionally followed by a signed offset; false when the text is not a queue.
bool ParseQueueName(const char* text, int& outQueue);

// Parses the text (for the renderer kind) and builds the runtime shader; null when the text does
// not parse, has errors, or no subshader can run. The parse tree is handed back through outTree
// (null when parsing failed).
std::unique_ptr<ParsedShader> ParseAndBuildShader(const char* text, size_t length, ShaderLookup& lookup, bool baked,
                                                  std::unique_ptr<ParserShader>& outTree, ShaderErrors& errors,
                                                  int rendererKind);
std::unique_ptr<ParsedShader> BuildParsedShader(const ParserShader& tree, ShaderLookup& lookup, bool baked, ShaderErrors& errors);
// Null when a UsePass of the subshader appends nothing.
std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, ShaderLookup& lookup, ShaderErrors& errors);
// One reference, the caller's.
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<int>& subShaderStateIds);
Pass* BuildGrabPass(const ParserGrabPass& parsed);
} // namespace Quillan
