/*
 * Turns a shader name into a live shader, with a second try under the replacement of a retired
 * name. Reading and AddShader change the map from shader to name, and RebuildNameIndex then
 * derives the name index from it. Look-ups go through the index alone, so a change to the map
 * reaches FindShader only once the index has been rebuilt or cleared with it. GetScriptMapper
 * hands out the instance held by the manager context.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>

#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Old shader names and the names that replaced them, searched in order. The leading blanks of
// several old names belong to the names.
constexpr const char* kLegacyShaderNames[][2] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
};
// Adding or removing a pair means changing this number too, or the build stops here.
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == 37, "the legacy table has 37 pairs");

// The three bits make 13, and FindShaderExact needs all of them: flags 13 or 15 count as hidden, 5
// does not.
constexpr int kHiddenEngineObjectFlags = 1 | 4 | 8;
} // namespace

template <class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
}

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
    // The index is not stored, so a read has to derive it from the map just filled.
    if constexpr (TransferFunction::IsReading())
        RebuildNameIndex();
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Writing back can change the references that are the map's keys, and the index holds
        // copies of them.
        if (transfer.IsWritingBack())
            RebuildNameIndex();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

void ScriptMapper::RebuildNameIndex()
{
    // A multimap adds beside equal keys, so without the clear the old entries would stay. Entries
    // of one name keep the order in which the map yields their shaders.
    m_NameToObject.clear();
    for (const auto& [shader, name] : m_Shaders.m_ObjectToName)
        m_NameToObject.emplace(name, shader);
}

Shader* ScriptMapper::FindShaderExact(const std::string& name) const
{
    Shader* result = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Get();
        if (shader == nullptr)
            continue;
        // The first live entry is taken whatever its flags; a later one replaces it only when not
        // fully hidden. For live entries hidden A, visible B, hidden C, visible D, the result goes
        // A, B, B, D.
        if (result == nullptr || (shader->GetHideFlags() & kHiddenEngineObjectFlags) != kHiddenEngineObjectFlags)
            result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const std::string& name) const
{
    // An entry under the exact name wins over the legacy table. Without one, " Bumped" becomes
    // "Bumped Diffuse" and is searched once more; the table is not applied twice.
    if (Shader* shader = FindShaderExact(name))
        return shader;
    const char* current = FindLegacyShaderName(name);
    return current != nullptr ? FindShaderExact(current) : nullptr;
}

const char* ScriptMapper::FindLegacyShaderName(const std::string& name)
{
    for (const auto& pair : kLegacyShaderNames)
    {
        // The whole name must match, blanks and case included: " Glossy" gives "Specular", but
        // "Glossy" gives null.
        if (name == pair[0])
            return pair[1];
    }
    return nullptr;
}

void ScriptMapper::AddShader(Shader* shader, const std::string& name)
{
    if (shader == nullptr)
        return;
    // A known shader gets its name overwritten, and the full rebuild drops the index entry of the
    // old name.
    m_Shaders.m_ObjectToName[PPtr<Shader>(shader)] = name;
    RebuildNameIndex();
}

void ScriptMapper::ClearShaders()
{
    m_Shaders.m_ObjectToName.clear();
    m_NameToObject.clear();
}

void ScriptMapper::RegisterClass()
{
    // The base class record must exist before this class is registered as derived from it.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(ScriptMapper),
                              &ProduceObjectOfClass<ScriptMapper>, false);
}

void ScriptMapper::RegisterClassID() { RegisterClassCallbacks(kClassID, &ScriptMapper::RegisterClass, nullptr, nullptr, nullptr); }

ScriptMapper* GetScriptMapper()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kScriptMapper);
    // The slot hands back a plain GameManager, so the class id is checked before the downcast.
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), ScriptMapper::kClassID) ? static_cast<ScriptMapper*>(manager)
                                                                                             : nullptr;
}
