#include "Runtime/Mono/MonoScript.h"

#include <vector>

#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClassLoadCheck.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

MonoScript::MonoScript(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}

MonoScript::~MonoScript()
{
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

void MonoScript::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // An object read on the loading thread has its class bound here, on the main thread: binding
    // touches the scripting manager's tables, which only the main thread may change (see
    // AwakeAfterLoadThreaded). Every other mode with the value 2 set leaves the binding as it is.
    if ((mode & 2) == 0 || m_RebuildPending)
        Rebuild();
}

void MonoScript::AwakeAfterLoadThreaded()
{
    if (CurrentThreadIsMainThread())
        Rebuild();
    else
        m_RebuildPending = true;
}

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text asset's own fields are not stored: a script asset has no text in the player.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16u);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 16u);
    transfer.Transfer(m_ClassName, "m_ClassName", 16u);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", 16u);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16u);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1u);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

template void MonoScript::Transfer(BinaryWriteTransfer&);
template void MonoScript::Transfer(BinaryReadTransfer&);
template void MonoScript::Transfer(PPtrRemapTransfer&);
template void MonoScript::Transfer(TypeTreeBuildTransfer&);

void MonoScript::Init(const std::string& scriptText, const std::string& className, const std::string& nameSpace,
                      const std::string& assemblyName, bool isEditorScript)
{
    SetScriptDefault(scriptText);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_PropertiesHash = 0;
    m_IsEditorScript = isEditorScript;
    AddMonoScript(this);
}

void MonoScript::InitFromClass(ScriptingClass* klass)
{
    Init(std::string(), ScriptingClassGetNameDirect(klass), ScriptingClassGetNamespaceDirect(klass),
         AppendExtension(ScriptingClassGetAssemblyName(klass), "dll"), false);
}

void MonoScript::Renew(ScriptingClass* klass)
{
    // The new reference is taken before the old one goes, so that renewing with the same class
    // never lets the shared cache drop to nothing in between.
    MonoScriptCache* cache = BuildMonoScriptCache(klass, m_IsEditorScript, this);
    cache->Retain();
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    m_ScriptCache = cache;
}

void MonoScript::Rebuild()
{
    m_RebuildPending = false;
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClass* klass =
        manager != nullptr ? manager->GetMonoClass(m_ClassName.c_str(), m_Namespace.c_str(), m_AssemblyName.c_str())
                           : nullptr;
    // A class the runtime cannot set up (a field's type is in a module that is absent) has no
    // fields and no instances: it is reported and bound as a class that could not be found.
    if (klass != nullptr && !CheckScriptClassLoads(klass, GetInstanceID()))
        klass = nullptr;
    Renew(klass);
}

ScriptingClass* MonoScript::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }

int MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : kScriptTypeNotInitialized;
}

std::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::RegisterClass()
{
    if (Object::ClassIDToClassRecord(TextAsset::kClassID) == nullptr)
        TextAsset::RegisterClass();
    Object::RegisterClassInfo(kClassID, TextAsset::kClassID, kClassName, sizeof(MonoScript),
                              &ProduceObjectOfClass<MonoScript>, false);
}

void MonoScript::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MonoScript::RegisterClass, nullptr, nullptr, nullptr);
}

MonoScript* CreateMonoScriptForClass(ScriptingClass* klass)
{
    if (Object::ClassIDToClassRecord(MonoScript::kClassID) == nullptr)
        return nullptr;
    Object* object = Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    auto* script = static_cast<MonoScript*>(object);
    if (script == nullptr)
        return nullptr;
    if (script->GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(script);
    script->Reset();
    script->InitFromClass(klass);
    script->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return script;
}

namespace
{
// Walks the manager's scripts in instance-ID order and returns the first that matches; references
// whose object is gone are dropped from the set on the way.
template <class Match> MonoScript* FindMonoScript(Match match)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptingManager::Scripts& scripts = manager->GetScripts();
    for (auto it = scripts.begin(); it != scripts.end();)
    {
        MonoScript* script = it->Get();
        if (script == nullptr)
        {
            it = scripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        ++it;
    }
    return nullptr;
}
} // namespace

MonoScript* FindMonoScriptByClassDirect(ScriptingClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return FindMonoScript([klass](MonoScript& script) { return script.GetClass() == klass; });
}

MonoScript* FindMonoScriptByClassName(const char* className)
{
    const std::string name = className != nullptr ? className : "";
    return FindMonoScript([&name](MonoScript& script) { return script.GetScriptClassNameRef() == name; });
}

MonoScript* FindMonoScriptByFullName(const char* className, const char* nameSpace, const char* assemblyName)
{
    const std::string name = className != nullptr ? className : "";
    const std::string space = nameSpace != nullptr ? nameSpace : "";
    const std::string assembly = assemblyName != nullptr ? assemblyName : "";
    return FindMonoScript([&](MonoScript& script) {
        return script.GetScriptClassNameRef() == name && script.GetNameSpace() == space &&
               script.GetAssemblyName() == assembly;
    });
}

void AddMonoScript(MonoScript* script)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || script == nullptr)
        return;
    manager->GetScripts().insert(PPtr<MonoScript>(script));
}

int CountMonoScriptsWithClass()
{
    int count = 0;
    FindMonoScript([&count](MonoScript& script) {
        if (script.GetClass() != nullptr)
            ++count;
        return false;
    });
    return count;
}
