#pragma once
// Whether the runtime can set up a script class, and which fields keep it from doing so. The
// runtime fails a whole class when the type of one field cannot be loaded (its module is absent,
// say): the class then has no fields and no instances, which the engine would otherwise take for a
// class with nothing to serialize. The fields are read from the module's metadata, since the
// runtime gives none of a failed class.

#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"

// One field whose type cannot be loaded: its class, its name and the type its signature names
// ("ManagerTestHelper.Costume from the module 'ManagerTestHelper'").
struct UnloadableScriptField
{
    std::string className;
    std::string fieldName;
    std::string typeDescription;
};

// True when the runtime sets the class up (or klass is null). Otherwise false, with the fields of
// the class and its bases whose types cannot be loaded (empty when the metadata names none).
bool ScriptClassLoads(ScriptingClass* klass, std::vector<UnloadableScriptField>* unloadable);

// ScriptClassLoads, reporting a class that fails as an error on the object (once per class per
// process): "The script class 'N' cannot be loaded: the type of its field 'f' (T) cannot be
// loaded; its scripts are treated as missing".
bool CheckScriptClassLoads(ScriptingClass* klass, int contextInstanceID);
