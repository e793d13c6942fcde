#include "Runtime/Objects/Scene/ScriptCreationHelpers.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/ModuleInitializers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/ScriptingBridge.h"

namespace
{

RegisterAllInternalCallsFunction s_RegisterAllInternalCalls = nullptr;

// Script-facing failures are logged (mode 4) rather than raised, naming the game object.
void LogScriptFailure(const std::string& message, int instanceID)
{
    // An add that a callback undid has no reason to give.
    if (message.empty())
        return;
    ORVEL_LOG_OBJECT(instanceID, "%s", message.c_str());
}
} // namespace

GameObject* CreateGameObjectForScript(const char* name)
{
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object", {"Transform"});
}

ScriptingObjectPtr AddComponentForScript(GameObject& gameObject, const char* className)
{
    std::string error;
    Component* component = AddComponentByName(gameObject, className, &error);
    if (component == nullptr)
    {
        LogScriptFailure(error, gameObject.GetInstanceID());
        return nullptr;
    }
    return GetOrCreateManagedWrapper(component);
}

ScriptingObjectPtr AddComponentWithTypeForScript(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    ScriptingClass* klass = bridge != nullptr && bridge->getScriptingClassFromSystemType != nullptr && systemType != nullptr
                                ? bridge->getScriptingClassFromSystemType(systemType)
                                : nullptr;
    if (klass == nullptr)
        return nullptr;

    const int instanceID = gameObject.GetInstanceID();
    std::string error;
    Component* component = nullptr;
    ScriptingClass* behaviourBase = bridge->getMonoBehaviourClass != nullptr ? bridge->getMonoBehaviourClass() : nullptr;
    if (behaviourBase != nullptr && ScriptingClassIsSubclassOf(klass, behaviourBase))
    {
        // A class first used from code has no script asset yet; the behaviour is bound through one.
        if (FindMonoScriptByClass(klass) == nullptr && bridge->createMonoScriptForClass != nullptr)
            bridge->createMonoScriptForClass(klass);
        component = AddComponent(gameObject, kMonoBehaviourClassID, klass, &error);
    }
    else
    {
        const char* className = ScriptingClassGetName(klass);
        const int classID = Object::CStringToClassID(className);
        // The registry has no name for an unknown id; the managed name says what was asked for.
        if (classID < 0)
            error = FormatString("Can't add component because class '%s' doesn't exist!", className);
        else
            component = AddComponent(gameObject, classID, nullptr, &error);
    }
    if (component == nullptr)
    {
        // Adding runs callbacks that may have destroyed the game object.
        LogScriptFailure(error, Object::IDToPointer(instanceID) == &gameObject ? instanceID : 0);
        return nullptr;
    }
    return GetOrCreateManagedWrapper(component);
}

void SetRegisterAllInternalCallsFunction(RegisterAllInternalCallsFunction function)
{
    s_RegisterAllInternalCalls = function;
}

void RegisterEngineBindings()
{
    if (s_RegisterAllInternalCalls != nullptr)
        s_RegisterAllInternalCalls();
    RunModuleInitializers();
}
