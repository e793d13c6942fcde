/*
 * Builds a shader asset's text into a parsed shader, on load or at first use, and falls back to
 * the error shader's parsed shader when the build fails. Parse replaces m_ParsedShader, and
 * SetupPasses must follow it to select subshaders and refill the shadow pass pointers, which point
 * into that object. AwakeAfterLoadThreaded only marks the work as deferred, and ParseIfDeferred
 * does it on demand. Many shaders can borrow the error parsed shader, so deletion depends on
 * OwnsParsedShader. Look-ups by name can start builds of other shaders, hence the in-progress flag
 * and the saved current shader name.
 */
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// The error shader's instance id once found; re-checked on every call, so a destroyed error
// shader is looked up again rather than handed out.
int s_ErrorShaderID = 0;
// The error shader's parsed shader, shared by every shader that cannot be built. Owned here (not
// by the error shader) from the moment it is shared, so that it outlives the error shader object.
Quillan::ParsedShader* s_SharedErrorParsedShader = nullptr;
// Instance ids of shaders that drew with the error shader's programs this frame (repeats allowed).
std::vector<int> s_FailedShaders;

int CurrentRendererKind()
{
    // Without a device the null renderer is reported, so a shader can be built before one exists.
    return IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
}

// Leaves the flag false on the materials it finds, the opposite of MarkMaterialPropertiesChanged.
void ClearAllMaterialsPropertiesChanged()
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(Material::kClassID, &ids, false);
    for (int id : ids)
    {
        if (Material* material = PPtr<Material>::Dereference(id))
            material->SetPropertiesChanged(false);
    }
}

// Searches all subshaders in order, active or not, and stops at the first match. With the mode in
// pass 2 of subshader 0 and pass 0 of subshader 1, the former is returned.
Quillan::Pass* FindFirstPassOfLightMode(const Quillan::ParsedShader& parsed, int lightMode)
{
    for (int i = 0; i < parsed.GetSubShaderCount(); ++i)
    {
        const Quillan::SubShader& subShader = parsed.GetSubShader(i);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            Quillan::Pass* pass = subShader.GetPass(p);
            if (pass != nullptr && pass->GetLightMode() == lightMode)
                return pass;
        }
    }
    return nullptr;
}

const Quillan::Pass* GetErrorShaderPass()
{
    Shader* errorShader = Shader::GetErrorShader();
    if (errorShader == nullptr)
        return nullptr;
    const Quillan::ParsedShader* parsed = errorShader->GetParsedShader();
    // The active subshader is asked for only when there is at least one to choose from.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return nullptr;
    const Quillan::SubShader& active = parsed->GetActiveSubShader();
    return active.GetPassCount() > 0 ? active.GetPass(0) : nullptr;
}

void MarkMaterialPropertiesChanged(Material& material) { material.SetPropertiesChanged(true); }

const Quillan::ShaderAssetCalls s_ShaderAssetCalls = {&GetErrorShaderPass, &Shader::AddFailedShader};
} // namespace

// The shader asset as the Quillan build sees it: look-ups of other shaders by name go through
// Shader::FindShaderForParsing with the asset's own dependency list.
class ShaderAssetLookup final : public Quillan::ShaderLookup
{
public:
    explicit ShaderAssetLookup(Shader& shader) : m_Shader(shader) {}

    const Quillan::ParsedShader* FindShaderForParsing(const std::string& name) override
    {
        // The asset's own list goes in by reference, so an unbaked build records in it the shaders
        // it finds.
        Shader* found = Shader::FindShaderForParsing(name, m_Shader.m_Dependencies, m_Shader.m_ShaderIsBaked);
        return found != nullptr ? found->GetParsedShader() : nullptr;
    }
    void ClearDependencies() override
    {
        // A baked shader resolves names through this list alone, so clearing it would leave its
        // fallbacks unresolved.
        if (!m_Shader.m_ShaderIsBaked)
            m_Shader.m_Dependencies.clear();
    }

private:
    Shader& m_Shader;
};

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    // Until an error parsed shader is shared, each newly constructed shader makes this call again.
    if (s_SharedErrorParsedShader == nullptr)
        Quillan::InitializeQuillanRuntime();
    InstallRuntimeCalls();
    m_ParsedShader = s_SharedErrorParsedShader;
    if (mode != kCreationModeLoadingThread)
        SetupPasses();
}

Shader::~Shader()
{
    DeleteOwnedParsedShader();
    if (GetInstanceID() != 0 && GetInstanceID() == s_ErrorShaderID)
        s_ErrorShaderID = 0;
}

void Shader::InstallRuntimeCalls()
{
    if (Quillan::GetShaderAssetCalls() != &s_ShaderAssetCalls)
        Quillan::SetShaderAssetCalls(&s_ShaderAssetCalls);
    Quillan::SetMarkMaterialPropertiesChanged(&MarkMaterialPropertiesChanged);
    // The device's hook table is shared with the other resource kinds: only the shader entry is
    // ours.
    const GfxDeviceResourceHooks& current = GetGfxDeviceResourceHooks();
    if (current.reloadAllShaders != &Shader::ReloadAllShaders)
    {
        GfxDeviceResourceHooks hooks = current;
        hooks.reloadAllShaders = &Shader::ReloadAllShaders;
        SetGfxDeviceResourceHooks(hooks);
    }
}

bool Shader::OwnsParsedShader() const
{
    // A shader that failed to build, and the error shader itself once its parsed shader is shared,
    // holds a borrowed pointer and gets false. Deleting through such a pointer would break every
    // other borrower.
    return m_ParsedShader != nullptr && m_ParsedShader != s_SharedErrorParsedShader;
}

void Shader::DeleteOwnedParsedShader()
{
    if (OwnsParsedShader())
        delete m_ParsedShader;
    m_ParsedShader = nullptr;
    // These point into the parsed shader and would dangle after the delete.
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
}

bool Shader::IsSupported()
{
    ParseIfDeferred();
    // Answers false when the build failed, and also while this shader's own build is still
    // running.
    return OwnsParsedShader();
}

Quillan::ParsedShader* Shader::GetParsedShader()
{
    ParseIfDeferred();
    // The result can still be null, when there is neither a parsed shader here nor a shared one.
    return m_ParsedShader != nullptr ? m_ParsedShader : s_SharedErrorParsedShader;
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the build, so that a failed build is not repeated on each later use.
    m_ParseDeferred = false;
    DeleteOwnedParsedShader();
    // While this shader is being built it draws with nothing of its own, and look-ups that reach
    // it (a fallback cycle through other shaders) do not find it.
    m_ParsedShader = s_SharedErrorParsedShader;
    m_ParseInProgress = true;
    ShaderAssetLookup lookup(*this);
    std::unique_ptr<Quillan::ParserShader> tree;
    Quillan::ShaderErrors errors;
    // Null text is built as an empty text of length 0, whatever length was passed.
    std::unique_ptr<Quillan::ParsedShader> built = Quillan::ParseAndBuildShader(
        text != nullptr ? text : "", text != nullptr ? length : 0, lookup, m_ShaderIsBaked, tree, errors, CurrentRendererKind());
    m_ParseInProgress = false;
    tree.reset();
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // The name is taken from the runtime's current shader name, even after a failed build. Nested
    // builds change that same name, which is why the look-ups put it back.
    m_ShaderName = Quillan::GetCurrentShaderName();
    if (built == nullptr)
    {
#ifndef NDEBUG
        // Release builds drop the list; debug builds show why the shader failed.
        for (const Quillan::ShaderError& error : errors.GetErrors())
            PrintToConsole("Shader '%s' line %d: %s%s\n", m_ShaderName.c_str(), error.line,
                           error.warning ? "warning: " : "", error.message.c_str());
#endif
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_ParsedShader = s_SharedErrorParsedShader;
        return;
    }
    // The raw pointer owns the object from here on, until DeleteOwnedParsedShader frees it or
    // GetErrorShader makes it the shared one.
    m_ParsedShader = built.release();
}

void Shader::SetupPasses()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    if (m_ParsedShader == nullptr)
        return;
    // The limit belongs to this asset; written into the shared error parsed shader, it would apply
    // to every borrower.
    if (OwnsParsedShader())
        m_ParsedShader->m_MaximumLOD = m_MaximumLOD;
    m_ParsedShader->SelectSubShaders();
    m_ShadowCasterPass = FindFirstPassOfLightMode(*m_ParsedShader, Quillan::kLightModeShadowCaster);
    m_ShadowCollectorPass = FindFirstPassOfLightMode(*m_ParsedShader, Quillan::kLightModeShadowCollector);
}

void Shader::SetScript(const std::string& text, bool keepAsIs)
{
    TextAsset::SetScript(text, keepAsIs);
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // Builds at once, even if a deferred parse was pending, since Parse clears that mark.
    Parse(m_Script.data(), m_Script.size());
    SetupPasses();
}

void Shader::ParseIfDeferred()
{
    // A shader that is already built, or whose build is running further up the call chain, is left
    // alone.
    if (!m_ParseDeferred || m_ParseInProgress)
        return;
    // The caller may be in the middle of another shader's build, and Parse changes the current
    // name that build will read at its end.
    const std::string savedName = Quillan::GetCurrentShaderName();
    Parse(m_Script.data(), m_Script.size());
    SetupPasses();
    Quillan::SetCurrentShaderName(savedName);
}

void Shader::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
    SetupPasses();
}

void Shader::AwakeAfterLoadThreaded()
{
    // A shader with a parsed shader of its own keeps it. Otherwise the borrowed pointer is dropped
    // and the build waits for IsSupported, GetParsedShader or a look-up by name.
    if (m_ParsedShader != s_SharedErrorParsedShader)
        return;
    m_ParsedShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    m_ParseDeferred = true;
}

bool Shader::ReleaseDeviceResources()
{
    // Borrowers leave the shared error parsed shader alone, because its resources serve other
    // shaders too.
    if (OwnsParsedShader())
        m_ParsedShader->ReleaseDeviceResources();
    return true;
}

int Shader::GetSubShaderWithTagValue(int tagID, int valueID) const
{
    // No deferred build is started here, so a shader not yet parsed gives -1, just as a missing
    // tag value does.
    if (m_ParsedShader == nullptr)
        return -1;
    for (int i = 0; i < m_ParsedShader->GetSubShaderCount(); ++i)
    {
        if (m_ParsedShader->GetSubShader(i).GetTag(tagID) == valueID)
            return i;
    }
    return -1;
}

Quillan::Pass* Shader::FindPassWithLightMode(int lightMode) const
{
    // As above, a shader that is still deferred gives null rather than being built.
    if (m_ParsedShader == nullptr)
        return nullptr;
    for (int i = 0; i < m_ParsedShader->GetSubShaderCount(); ++i)
    {
        const Quillan::SubShader& subShader = m_ParsedShader->GetSubShader(i);
        const int index = subShader.FindPassWithLightMode(lightMode);
        if (index >= 0)
            return subShader.GetPass(index);
    }
    return nullptr;
}

Shader* Shader::GetDependency(const std::string& name)
{
    const Quillan::ParsedShader* parsed = GetParsedShader();
    if (parsed == nullptr)
        return nullptr;
    // Two steps: the parsed shader maps the dependency name to a shader name, then that name is
    // resolved to a shader. For an unbaked shader the result also joins m_Dependencies.
    const char* shaderName = parsed->FindDependency(name);
    if (shaderName == nullptr || shaderName[0] == '\0')
        return nullptr;
    return FindShaderForParsing(shaderName, m_Dependencies, m_ShaderIsBaked);
}

Shader* Shader::FindShaderForParsing(const std::string& name, Dependencies& dependencies, bool baked)
{
    const std::string savedName = Quillan::GetCurrentShaderName();
    Shader* found = nullptr;
    if (baked)
    {
        // The dependency may carry the newer name: a request for " Glossy" also accepts a
        // dependency named "Specular".
        const char* currentName = ScriptMapper::FindLegacyShaderName(name);
        for (const PPtr<Shader>& dependency : dependencies)
        {
            Shader* shader = dependency.Get();
            if (shader == nullptr || shader->m_ParseInProgress)
                continue;
            // Parse is what fills m_ShaderName, so a deferred dependency has to be built before
            // its name can be compared.
            shader->ParseIfDeferred();
            if (shader->m_ShaderName == name || (currentName != nullptr && shader->m_ShaderName == currentName))
            {
                found = shader;
                break;
            }
        }
    }
    else if (const ScriptMapper* mapper = GetScriptMapper())
    {
        found = mapper->FindShader(name);
    }
    Quillan::SetCurrentShaderName(savedName);
    // A shader whose own build is under way (this look-up comes from a shader it falls back to,
    // directly or through others) is not there yet.
    if (found == nullptr || found->m_ParseInProgress)
        return nullptr;
    found->ParseIfDeferred();
    Quillan::SetCurrentShaderName(savedName);
    if (!baked)
    {
        // Transfer writes this list and marks the written copy as baked, so a shader left out here
        // would not be found by the loaded copy. The search keeps each reference from being added
        // twice.
        const PPtr<Shader> reference(found);
        if (std::find(dependencies.begin(), dependencies.end(), reference) == dependencies.end())
            dependencies.push_back(reference);
    }
    return found;
}

void Shader::AddDependency(PPtr<Shader> shader)
{
    // Zero references and ones already listed are ignored, so callers may add the same shader
    // repeatedly.
    if (shader.IsZero() || std::find(m_Dependencies.begin(), m_Dependencies.end(), shader) != m_Dependencies.end())
        return;
    m_Dependencies.push_back(shader);
}

Shader* Shader::GetErrorShader()
{
    Shader* shader = nullptr;
    if (s_ErrorShaderID != 0)
    {
        shader = PPtr<Shader>::Dereference(s_ErrorShaderID);
        if (shader == nullptr)
            s_ErrorShaderID = 0;
    }
    if (shader == nullptr)
    {
        shader = GetBuiltinResource<Shader>(kErrorShaderResourceName);
        if (shader == nullptr)
            return nullptr;
        s_ErrorShaderID = shader->GetInstanceID();
    }
    // Sharing needs a finished build, so a deferred error shader is parsed now.
    shader->ParseIfDeferred();
    // The first error shader that built becomes the shared one; from then on its parsed shader
    // belongs to this file (the shader object no longer owns it).
    if (s_SharedErrorParsedShader == nullptr && shader->m_ParsedShader != nullptr)
        s_SharedErrorParsedShader = shader->m_ParsedShader;
    return shader;
}

Quillan::ParsedShader* Shader::GetSharedErrorParsedShader() { return s_SharedErrorParsedShader; }

void Shader::CleanupErrorShader()
{
    if (s_SharedErrorParsedShader == nullptr)
        return;
    // Every shader still pointing to it lets go, so that none deletes or draws with it later.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(kClassID, &ids, false);
    for (int id : ids)
    {
        Shader* shader = PPtr<Shader>::Dereference(id);
        if (shader != nullptr && shader->m_ParsedShader == s_SharedErrorParsedShader)
        {
            shader->m_ParsedShader = nullptr;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCollectorPass = nullptr;
        }
    }
    delete s_SharedErrorParsedShader;
    s_SharedErrorParsedShader = nullptr;
    // With the id at 0, the next GetErrorShader call fetches the built-in resource again.
    s_ErrorShaderID = 0;
}

// Only notes the id. The shader keeps its parsed shader until SwitchFailedShadersToErrorShader
// runs.
void Shader::AddFailedShader(int shaderInstanceID) { s_FailedShaders.push_back(shaderInstanceID); }

size_t Shader::GetFailedShaderCount() { return s_FailedShaders.size(); }

void Shader::SwitchFailedShadersToErrorShader()
{
    if (s_FailedShaders.empty())
        return;
    for (int id : s_FailedShaders)
    {
        Shader* shader = PPtr<Shader>::Dereference(id);
        // Repeated ids end here: after the first switch the shader already points to the shared
        // parsed shader. Shaders destroyed in the meantime are skipped too.
        if (shader == nullptr || shader->m_ParsedShader == s_SharedErrorParsedShader)
            continue;
        shader->DeleteOwnedParsedShader();
        shader->m_ParsedShader = s_SharedErrorParsedShader;
        // An unloaded shader stays switched: it is not parsed again on its next use.
        shader->m_ParseDeferred = false;
    }
    // Swapping with an empty vector also gives the storage back, which clear need not do.
    std::vector<int>().swap(s_FailedShaders);
    ClearAllMaterialsPropertiesChanged();
}

void Shader::SetMaximumLOD(int lod)
{
    m_MaximumLOD = lod;
    // A deferred shader has no passes to select yet; the SetupPasses call after its build applies
    // the stored limit.
    if (m_ParseDeferred)
        return;
    SetupPasses();
    // Another subshader may be active: the materials' pass hashes follow it.
    Material::UpdateHashesOfAllMaterials();
}

int Shader::GetGlobalMaximumLOD() { return Quillan::GetGlobalMaximumLOD(); }

void Shader::SetGlobalMaximumLOD(int lod)
{
    Quillan::SetGlobalMaximumLOD(lod);
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(kClassID, &ids, true);
    // Deferred shaders are passed over, because their subshaders are selected when they are built.
    for (int id : ids)
        if (Shader* shader = PPtr<Shader>::Dereference(id); shader != nullptr && !shader->m_ParseDeferred)
            shader->SetupPasses();
    // Done once after the loop, when the active subshaders of all the shaders visited are settled.
    Material::UpdateHashesOfAllMaterials();
}

void Shader::UnloadAllParsedShaders(std::vector<Shader*>& list)
{
    list.clear();
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(kClassID, &ids, true);
    for (int id : ids)
    {
        Shader* shader = PPtr<Shader>::Dereference(id);
        if (shader == nullptr)
            continue;
        // Shaders that borrow the error parsed shader are listed as well, so ReloadAllShaders
        // gives failed ones another build.
        list.push_back(shader);
        if (shader->m_ParsedShader == s_SharedErrorParsedShader)
            continue;
        shader->DeleteOwnedParsedShader();
        // With the mark set, a shader used before its reload is built on demand instead of drawing
        // with the error shader.
        shader->m_ParseDeferred = true;
    }
    ClearAllMaterialsPropertiesChanged();
}

void Shader::ReloadAllShaders()
{
    std::vector<Shader*> shaders;
    UnloadAllParsedShaders(shaders);
    for (Shader* shader : shaders)
    {
        // The unload leaves the shared error parsed shader in place, and builds that fail in this
        // loop fall back to it.
        if (shader->GetInstanceID() == s_ErrorShaderID)
            continue;
        shader->Parse(shader->m_Script.data(), shader->m_Script.size());
        shader->SetupPasses();
    }
    Material::UpdateHashesOfAllMaterials();
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    // The remap pass is about references, so it ends before the flag.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    if constexpr (TransferFunction::IsWriting())
    {
        // True is written whatever the member holds, through a local so that this object's own
        // flag stays as it is. The loaded copy then resolves names from m_Dependencies, not
        // through the script mapper.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
    {
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    }
    // The flag is a lone bool, so the stream is brought back to its alignment before whatever
    // follows.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)

void Shader::RegisterClass()
{
    // TextAsset has to be registered first, since this class is entered as derived from it.
    if (Object::ClassIDToClassRecord(TextAsset::kClassID) == nullptr)
        TextAsset::RegisterClass();
    Object::RegisterClassInfo(kClassID, TextAsset::kClassID, kClassName, sizeof(Shader), &ProduceObjectOfClass<Shader>, false);
}

void Shader::RegisterClassID() { RegisterClassCallbacks(kClassID, &Shader::RegisterClass, nullptr, nullptr, nullptr); }
