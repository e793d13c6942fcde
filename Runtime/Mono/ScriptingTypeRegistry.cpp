/*
 * Resolves managed classes through two caches, one keyed by name and one by runtime type, asking
 * the provider only on a miss. A successful name look-up fills both, and clearing hands each
 * remembered runtime type back to the provider before dropping it.
 */
#include "Runtime/Mono/ScriptingTypeRegistry.h"

#include "Runtime/Mono/MonoIncludes.h"

std::string ScriptingTypeRegistry::QualifiedName(const char* nameSpace, const char* name)
{
    std::string qualified;
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        qualified = nameSpace;
        qualified += '.';
    }
    qualified += name != nullptr ? name : "";
    return qualified;
}

ScriptingClass* ScriptingTypeRegistry::GetType(const char* assemblyName, const char* nameSpace, const char* name)
{
    NameKey key(assemblyName != nullptr ? assemblyName : "", QualifiedName(nameSpace, name));
    const auto found = m_ClassesByName.find(key);
    if (found != m_ClassesByName.end())
        return found->second;

    ScriptingClass* klass = nullptr;
    if (m_Provider != nullptr && name != nullptr)
    {
        ScriptingClass* runtimeType = m_Provider->FindClass(assemblyName, nameSpace != nullptr ? nameSpace : "", name);
        if (runtimeType != nullptr)
        {
            klass = m_Provider->ConvertRuntimeTypeToClass(runtimeType);
            m_ClassesByRuntimeType.emplace(runtimeType, klass);
        }
    }
    // Failures are stored as null too, so a class that appears later under this name is not found
    // until Clear().
    m_ClassesByName.emplace(std::move(key), klass);
    return klass;
}

ScriptingClass* ScriptingTypeRegistry::GetClass(ScriptingClass* runtimeType)
{
    if (runtimeType == nullptr)
        return nullptr;
    const auto found = m_ClassesByRuntimeType.find(runtimeType);
    if (found != m_ClassesByRuntimeType.end())
        return found->second;
    // Without a provider the runtime type itself is taken as the class.
    ScriptingClass* klass = m_Provider != nullptr ? m_Provider->ConvertRuntimeTypeToClass(runtimeType) : runtimeType;
    m_ClassesByRuntimeType.emplace(runtimeType, klass);
    return klass;
}

void ScriptingTypeRegistry::Clear()
{
    // The destructor also comes through here, so the provider must outlive the registry or be
    // replaced by null first.
    if (m_Provider != nullptr)
    {
        for (const auto& entry : m_ClassesByRuntimeType)
            m_Provider->ReleaseRuntimeType(entry.first);
    }
    m_ClassesByName.clear();
    m_ClassesByRuntimeType.clear();
}

ScriptingClass* GetScriptingClassFromSystemType(ScriptingTypeRegistry& registry, ScriptingObjectPtr systemType)
{
    if (systemType == nullptr)
        return nullptr;
    // Turns the reflection object into the runtime's type, from which the class is taken.
    MonoType* type = mono_reflection_type_get_type(static_cast<MonoReflectionType*>(systemType));
    if (type == nullptr)
        return nullptr;
    return registry.GetClass(FromMonoClass(mono_class_from_mono_type(type)));
}
