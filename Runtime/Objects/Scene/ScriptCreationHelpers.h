#pragma once
// The requests of the managed API that make game objects and add components, and the start-up
// step that registers the engine's internal calls. Called by the native bodies of the managed API
// on the main thread.

#include "Runtime/Services/RegisterAllInternalCallsFunction.h"

class GameObject;

using ScriptingObjectPtr = void*;

// An active game object with a Transform, named "New Game Object" when the name is null.
GameObject* CreateGameObjectForScript(const char* name);

// AddComponentByName; the component's managed wrapper (made when it has none) on success. On failure
// the reason is logged with the game object's id and the result is null.
ScriptingObjectPtr AddComponentForScript(GameObject& gameObject, const char* className);

// Adds a component of the class a System.Type object stands for: a script behaviour for a class
// derived from the managed behaviour base (its script asset made from code when none is registered),
// else the engine class of the same name. Null without a message when the type names no class; on a
// refused add the reason is logged with the game object's id (0 when the game object is gone).
ScriptingObjectPtr AddComponentWithTypeForScript(GameObject& gameObject, ScriptingObjectPtr systemType);

// Called once by the script runtime's start-up, before any script runs: registers the internal calls
// (when the shell registered its function), then runs the module initialisers.
void RegisterEngineBindings();
