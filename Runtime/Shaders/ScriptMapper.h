#pragma once
// ScriptMapper (class id 94, a global manager in context slot 4): every shader of the build by the
// name its source declares, so that code and shader sources find shaders by name (the default
// material's "Diffuse", hidden shaders of the render pipeline, fallbacks of shaders).
//
// The stored truth is a map from shader reference (ordered by instance id) to name; a name index
// (a multimap, byte-wise and case-sensitive) is rebuilt from it after every read and change.
//
// Stored form: the global-manager part, then "m_Shaders" (a "NameToObjectMap" holding
// "m_ObjectToName": map of PPtr<Shader> to string). A read keeps the first name of a repeated
// reference. The remap pass visits every reference.
//
// Main thread only.

#include <map>
#include <string>

#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Shader;

struct NameToObjectMap
{
    std::map<PPtr<Shader>, std::string> m_ObjectToName;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
public:
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)

    ScriptMapper(MemoryLabel label, ObjectCreationMode mode);

    bool IsClassQueryFlagSet() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()

    // The live shader of the name: among the entries of exactly that name, in index order, the
    // last live one that is not a hidden engine object (hide flags 1, 4 and 8 all set), or the
    // first live one when every live one is hidden. When nothing is found and the name is an old
    // name of the legacy table, the same with its current name. Null when nothing is found.
    Shader* FindShader(const std::string& name) const;
    // The current name paired with an old shader name, or null when name is not an old name.
    static const char* FindLegacyShaderName(const std::string& name);

    // Enters the shader under name (replacing the name it had). A null shader is ignored.
    void AddShader(Shader* shader, const std::string& name);
    void ClearShaders();
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

private:
    Shader* FindShaderExact(const std::string& name) const;
    void RebuildNameIndex();

    NameToObjectMap m_Shaders;
    std::multimap<std::string, PPtr<Shader>> m_NameToObject;
};

// The script mapper of context slot 4, or null.
ScriptMapper* GetScriptMapper();
