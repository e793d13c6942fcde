#pragma once
// MonoScript (class id 115, base TextAsset, not abstract): the asset that names one managed script
// class by module, namespace and class name. Script behaviours and scriptable objects refer to it;
// once loaded it binds its class and holds one reference of the class's shared MonoScriptCache
// (MonoScriptCache.h), through which they reach the class's message methods.
//
// Stored form (version 4): the NamedObject part only (the text of the TextAsset part is not
// stored), then "m_ExecutionOrder" ("int"), "m_PropertiesHash" ("unsigned int"), "m_ClassName",
// "m_Namespace", "m_AssemblyName" (each "string", aligned to 4 after its characters), all with
// meta flags 16, and "m_IsEditorScript" ("bool", meta flags 1, one byte, no alignment after it).
// The remap pass has nothing to remap.
//
// The scripting manager keeps the set of known scripts (ScriptingManager::GetScripts); the
// look-ups below walk it in instance-ID order and drop the entries whose object is gone.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Mono/TextAsset.h"

class MonoScriptCache;

class MonoScript : public TextAsset
{
public:
    // RegisterClass: class 115 under TextAsset (registered first when needed).
    // RegisterClassID, the registration stub.
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
    static constexpr int kVersion = 4;

    MonoScript(MemoryLabel label, ObjectCreationMode mode);
    // Gives back the cache reference.
    ~MonoScript() override;

    // The text asset's step, then Rebuild unless the mode has the value 2 set (or a rebind was
    // left for the main thread, below).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The step right after the read always rebinds the class. On the loading thread it only marks
    // the rebind, which the main thread's after-load step then does: binding changes the scripting
    // manager's tables, which are the main thread's.
    void AwakeAfterLoadThreaded() override;
    bool IsClassQueryFlagSet() const override { return true; }
    DECLARE_OBJECT_SERIALIZE()
    std::string GetScriptClassName() const override { return m_ClassName; }

    // The text (SetScriptDefault), the three names, properties hash 0 and the editor flag; then the
    // script joins the scripting manager's scripts (when a manager exists).
    void Init(const std::string& scriptText, const std::string& className, const std::string& nameSpace,
              const std::string& assemblyName, bool isEditorScript);
    // Init with no text, the class's name and namespace, its module name with ".dll" and editor
    // flag false.
    void InitFromClass(ScriptingClass* klass);
    // Gives back the old cache reference and takes one of the class's cache (null included: a
    // null class gives the cache of a missing script).
    void Renew(ScriptingClass* klass);
    // Renew with the class MonoManager::GetMonoClass finds for the three names (null without a
    // manager, when there is no such class, or when the runtime cannot set the class up, which is
    // reported: CheckScriptClassLoads).
    void Rebuild();

    // The cache's class, null without cache; the cache's type, -1 without cache.
    ScriptingClass* GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    // The class name, or "<namespace>.<class name>" when the namespace is not empty.
    std::string GetScriptFullClassName() const;
    const std::string& GetScriptClassNameRef() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    uint32_t GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(uint32_t hash) { m_PropertiesHash = hash; }

private:
    int32_t m_ExecutionOrder = 0;
    uint32_t m_PropertiesHash = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript = false;
    bool m_RebuildPending = false;
};

// A new script asset for the class with a run-time instance ID: Reset, InitFromClass, then the
// after-load step with mode 4. For a script behaviour added for a class that has no script asset.
// Null when class 115 is not registered.
MonoScript* CreateMonoScriptForClass(ScriptingClass* klass);

// Look-ups in the scripting manager's scripts, in instance-ID order; the first match, or null
// (also without a manager). References that no longer resolve are dropped from the set on the way.
// (The object model's bridge form of the class look-up is FindMonoScriptByClass.)
MonoScript* FindMonoScriptByClassDirect(ScriptingClass* klass);
MonoScript* FindMonoScriptByClassName(const char* className);
MonoScript* FindMonoScriptByFullName(const char* className, const char* nameSpace, const char* assemblyName);
// Enters the script in the scripting manager's scripts; nothing without a manager.
void AddMonoScript(MonoScript* script);
// How many of the scripting manager's scripts (loaded on the way when needed) have found their
// class: the script classes the player can use. 0 without a manager.
int CountMonoScriptsWithClass();
