/*
 * Resolves managed methods by class and name, or from a runtime method, and hands out one shared
 * record for each. A look-up by name tries the remembered answers, then asks the factory about the
 * class itself, then recurses into the parent, and the outcome is remembered for each class
 * visited. The runtime-method map decides which record stands when two are made for the same
 * method. The factory makes and frees the records, so it must outlive the registry.
 */
#include "Runtime/Mono/ScriptingMethodRegistry.h"

#include <set>
#include <string_view>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethodFactory.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"

namespace
{
// The conditions add up: flags 5 (1 + 4) pass an instance method without parameters but not one
// with a single parameter, and flags 3 reject everything. Bit 8 is not read here; it steers the
// walk through the bases.
bool PassesSearchFlags(bool isInstance, int parameterCount, int searchFlags)
{
    if ((searchFlags & kScriptingMethodInstanceOnly) != 0 && !isInstance)
        return false;
    if ((searchFlags & kScriptingMethodStaticOnly) != 0 && isInstance)
        return false;
    if ((searchFlags & kScriptingMethodWithoutParameters) != 0 && parameterCount != 0)
        return false;
    return true;
}
} // namespace

bool ScriptingMethodPassesSearchFlags(const ScriptingMethod* method, int searchFlags)
{
    if (method == nullptr)
        return false;
    return PassesSearchFlags(method->isInstance != 0, ScriptingMethodGetParameterCount(method), searchFlags);
}

// Needs no record, so a factory can reject candidates before it allocates one.
bool RuntimeMethodPassesSearchFlags(ScriptingRuntimeMethodPtr method, int searchFlags)
{
    if (method == nullptr)
        return false;
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
        return false;
    return PassesSearchFlags(mono_signature_is_instance(signature) != 0,
                             static_cast<int>(mono_signature_get_param_count(signature)), searchFlags);
}

ScriptingMethodRegistry::ScriptingMethodRegistry(IScriptingMethodFactory* factory, ScriptingTypeRegistry* typeRegistry)
    : m_Factory(factory), m_TypeRegistry(typeRegistry)
{
}

ScriptingMethodRegistry::~ScriptingMethodRegistry() { UnloadAllMethods(); }

ScriptingMethod* ScriptingMethodRegistry::GetMethod(ScriptingClass* klass, const char* name, int searchFlags)
{
    if (klass == nullptr || name == nullptr || m_Factory == nullptr)
        return nullptr;

    // Node references of std::map stay valid while the recursion below inserts other classes.
    MethodsByName& methodsByName = m_MethodsByClass[klass];
    // The map's transparent comparison accepts the string_view, so a repeated look-up builds no
    // std::string.
    const auto cached = methodsByName.find(std::string_view(name));
    if (cached != methodsByName.end())
    {
        for (const CachedAnswer& answer : cached->second)
        {
            if (answer.searchFlags == searchFlags)
                return answer.method;
        }
    }

    ScriptingMethod* method = m_Factory->FindMethod(klass, name, searchFlags);
    if (method != nullptr)
    {
        // The one record of the runtime method: a record made earlier (through another class, or
        // by GetMethodFromRuntimeMethod) wins over the new one.
        const auto [existing, inserted] = m_MethodsByRuntimeMethod.emplace(method->runtimeMethod, method);
        if (!inserted)
        {
            m_Factory->ReleaseMethod(method);
            method = existing->second;
        }
    }
    else if ((searchFlags & kScriptingMethodDontSearchBaseClasses) == 0)
    {
        // If C derives from B and B from A, and just A declares the method, a first call on C
        // recurses to A, and the same record is remembered under all three.
        if (MonoClass* parent = mono_class_get_parent(ToMonoClass(klass)))
            method = GetMethod(FromMonoClass(parent), name, searchFlags);
    }

    // The recursion changed other classes' maps but not this one, so cached is still valid. A
    // known name with new flags joins its existing list; a null result is stored too and spares
    // the next search.
    AnswerList& answers = cached != methodsByName.end() ? cached->second : methodsByName[std::string(name)];
    answers.push_back(CachedAnswer {searchFlags, method});
    return method;
}

ScriptingMethod* ScriptingMethodRegistry::GetMethodByClassName(const char* assemblyName, const char* nameSpace,
                                                               const char* className, const char* methodName,
                                                               int searchFlags)
{
    if (m_TypeRegistry == nullptr)
        return nullptr;
    return GetMethod(m_TypeRegistry->GetType(assemblyName, nameSpace, className), methodName, searchFlags);
}

ScriptingMethod* ScriptingMethodRegistry::GetMethodFromRuntimeMethod(ScriptingRuntimeMethodPtr method)
{
    if (method == nullptr || m_Factory == nullptr)
        return nullptr;
    const auto found = m_MethodsByRuntimeMethod.find(method);
    if (found != m_MethodsByRuntimeMethod.end())
        return found->second;
    ScriptingMethod* record = m_Factory->CreateMethod(method);
    // A method whose record cannot be made is not remembered: the factory reports it each time it
    // is asked, which is rare (a broken module) and keeps the map free of nulls.
    if (record != nullptr)
        m_MethodsByRuntimeMethod.emplace(method, record);
    return record;
}

void ScriptingMethodRegistry::AllMethods(ScriptingClass* klass, std::vector<ScriptingMethod*>& outMethods, int searchFlags)
{
    for (MonoClass* current = ToMonoClass(klass); current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
        {
            // The record is made before the flags are tested, so methods that are filtered out get
            // one as well. An override and the base method it replaces are distinct runtime
            // methods, and both can be reported.
            ScriptingMethod* record = GetMethodFromRuntimeMethod(method);
            if (record != nullptr && ScriptingMethodPassesSearchFlags(record, searchFlags))
                outMethods.push_back(record);
        }
        if ((searchFlags & kScriptingMethodDontSearchBaseClasses) != 0)
            break;
    }
}

void ScriptingMethodRegistry::UnloadAllMethods()
{
    // One record can stand in several answers and in the runtime-method map; the set keeps it from
    // being released twice.
    std::set<ScriptingMethod*> records;
    for (const auto& [klass, methodsByName] : m_MethodsByClass)
    {
        for (const auto& [name, answers] : methodsByName)
        {
            for (const CachedAnswer& answer : answers)
            {
                if (answer.method != nullptr)
                    records.insert(answer.method);
            }
        }
    }
    for (const auto& [runtimeMethod, record] : m_MethodsByRuntimeMethod)
        records.insert(record);
    // Both maps are emptied before the release, so no entry refers to a freed record. Pointers
    // handed out earlier are invalid once this method returns.
    m_MethodsByClass.clear();
    m_MethodsByRuntimeMethod.clear();
    if (m_Factory != nullptr)
    {
        for (ScriptingMethod* record : records)
            m_Factory->ReleaseMethod(record);
    }
}
