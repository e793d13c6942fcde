#pragma once
// The scripting manager's cache of method look-ups. Every native look-up of a managed method by
// class and name, and every conversion of a runtime method into its ScriptingMethod record, goes
// through it, so that each method is resolved once and each record exists once (per loaded
// modules: UnloadAllMethods releases them all).
//
// A look-up by name is remembered for the exact search flags it was made with, the answer null
// included. After the first look-up of (class, name, flags) it costs two ordered-map searches and
// a walk of a short list, and no call into the runtime. Remembering per flags value keeps the
// cached answer identical to what an uncached search would give: a null found under "no
// parameters" does not hide a method with parameters from a later "instance methods" look-up,
// and a method found in a base class is not given to a later "this class only" look-up.
//
// Main thread; no locks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"

class IScriptingMethodFactory;
class ScriptingTypeRegistry;

// Search flags of the look-ups (bits of an int).
enum ScriptingMethodSearchFlags : int
{
    kScriptingMethodAnyMethod = 0,
    // Instance methods only.
    kScriptingMethodInstanceOnly = 1,
    // Static methods only.
    kScriptingMethodStaticOnly = 2,
    // Methods without parameters only.
    kScriptingMethodWithoutParameters = 4,
    // This class only: do not continue in base classes.
    kScriptingMethodDontSearchBaseClasses = 8,
};

// A method passes unless it is static under bit 1, an instance method under bit 2, or has
// parameters under bit 4. The record form reads its is-instance byte and its parameter count.
bool ScriptingMethodPassesSearchFlags(const ScriptingMethod* method, int searchFlags);
// The same test on the runtime method's signature; false when the signature cannot be read.
bool RuntimeMethodPassesSearchFlags(ScriptingRuntimeMethodPtr method, int searchFlags);

class ScriptingMethodRegistry
{
public:
    ScriptingMethodRegistry(IScriptingMethodFactory* factory, ScriptingTypeRegistry* typeRegistry);
    // Releases every record.
    ~ScriptingMethodRegistry();
    ScriptingMethodRegistry(const ScriptingMethodRegistry&) = delete;
    ScriptingMethodRegistry& operator=(const ScriptingMethodRegistry&) = delete;

    // The first method of that name passing the flags, in the class and then (unless bit 8) in
    // its bases, nearest first; null when none or for a null class. A method found in a base is
    // remembered under the base and under the class.
    ScriptingMethod* GetMethod(ScriptingClass* klass, const char* name, int searchFlags = 0);
    // GetMethod on the class that the type registry finds for (module, namespace, class name).
    ScriptingMethod* GetMethodByClassName(const char* assemblyName, const char* nameSpace, const char* className,
                                          const char* methodName, int searchFlags = 0);
    // The one record of the runtime method, made on first use; null when none can be made.
    ScriptingMethod* GetMethodFromRuntimeMethod(ScriptingRuntimeMethodPtr method);
    // Appends the records of the methods the class declares that pass the flags, in declaration
    // order, then (unless bit 8) those of each base class in turn.
    void AllMethods(ScriptingClass* klass, std::vector<ScriptingMethod*>& outMethods, int searchFlags);
    // Releases every record once and forgets every answer.
    void UnloadAllMethods();

    // How many records exist (diagnostics and tests).
    size_t GetRecordCount() const { return m_MethodsByRuntimeMethod.size(); }

private:
    struct CachedAnswer
    {
        int searchFlags;
        ScriptingMethod* method;
    };
    using AnswerList = std::vector<CachedAnswer>;
    using MethodsByName = std::map<std::string, AnswerList, std::less<>>;

    std::map<ScriptingClass*, MethodsByName> m_MethodsByClass;
    std::map<ScriptingRuntimeMethodPtr, ScriptingMethod*> m_MethodsByRuntimeMethod;
    IScriptingMethodFactory* m_Factory;
    ScriptingTypeRegistry* m_TypeRegistry;
};
