#pragma once
// Finding managed classes by name, once. The registry remembers every answer (null included) by
// (module file name, qualified name), where the qualified name is "Namespace.Name", or the bare
// name for the global namespace; a name that no module defines therefore costs one runtime
// look-up, and later look-ups of it are quiet and cheap. The runtime side of the look-up is an
// IScriptingTypeProvider (the MonoManager).
//
// On this runtime the provider's "runtime type" of a class is the class itself, so converting one
// into a class is the identity; the conversion is still remembered, as for a runtime where it is
// not.
//
// Main thread; no locks.

#include <map>
#include <string>
#include <utility>

#include "Runtime/Services/ScriptingTypes.h"

class IScriptingTypeProvider
{
public:
    virtual ~IScriptingTypeProvider() = default;
    // The runtime type of that name, or null. The module file name may be ignored by the provider.
    virtual ScriptingClass* FindClass(const char* assemblyName, const char* nameSpace, const char* name) = 0;
    // The class of a runtime type (null for null).
    virtual ScriptingClass* ConvertRuntimeTypeToClass(ScriptingClass* runtimeType) = 0;
    // Gives a runtime type back to the runtime once the registry forgets it.
    virtual void ReleaseRuntimeType(ScriptingClass* runtimeType) = 0;
};

class ScriptingTypeRegistry
{
public:
    explicit ScriptingTypeRegistry(IScriptingTypeProvider* provider) : m_Provider(provider) {}
    ~ScriptingTypeRegistry() { Clear(); }
    ScriptingTypeRegistry(const ScriptingTypeRegistry&) = delete;
    ScriptingTypeRegistry& operator=(const ScriptingTypeRegistry&) = delete;

    // The class of that name, from the cache or the provider; null when none. A null namespace
    // counts as the global one.
    ScriptingClass* GetType(const char* assemblyName, const char* nameSpace, const char* name);
    // The class of a runtime type, from the cache or the provider; null for null.
    ScriptingClass* GetClass(ScriptingClass* runtimeType);
    // Forgets every answer (the reload, before the modules change).
    void Clear();
    // Replaces the provider (not owned); a registry without one finds nothing.
    void SetProvider(IScriptingTypeProvider* provider) { m_Provider = provider; }

    // The key under which GetType remembers a class: "Namespace.Name", or "Name" alone.
    static std::string QualifiedName(const char* nameSpace, const char* name);
    // How many names / runtime types are remembered (diagnostics and tests).
    size_t GetCachedNameCount() const { return m_ClassesByName.size(); }
    size_t GetCachedRuntimeTypeCount() const { return m_ClassesByRuntimeType.size(); }

private:
    using NameKey = std::pair<std::string, std::string>;
    std::map<NameKey, ScriptingClass*> m_ClassesByName;
    std::map<ScriptingClass*, ScriptingClass*> m_ClassesByRuntimeType;
    IScriptingTypeProvider* m_Provider;
};

// The class that a managed System.Type object stands for, through the registry; null for null.
ScriptingClass* GetScriptingClassFromSystemType(ScriptingTypeRegistry& registry, ScriptingObjectPtr systemType);
