#pragma once
// The player's reports read the game scripts' state by field name from their script instances
// (no fixed managed offsets): the instance of a behaviour class on an active object, and the value
// of one of its fields.
//
// Main thread only.

#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"

class GameObject;

// The script instance of the first behaviour of class className on the active game object at path
// ("/"-separated); null when the object, the behaviour or its instance is missing.
MonoObject* FindScriptInstance(const char* path, const char* className);
// The same on the game object itself.
MonoObject* FindScriptInstance(GameObject& gameObject, const char* className);
// Every active game object of that name, wherever it is in its hierarchy (several scenes may
// each have brought one in).
std::vector<GameObject*> FindActiveGameObjectsNamed(const char* name);

// Copies the field's value into out, which must be the field's managed size (a 32-bit int, a
// float, a bool, an object reference, ...); false, with out untouched, when the class has no such
// field.
bool ReadScriptFieldValue(MonoObject* instance, const char* name, void* out);
template <class T>
bool ReadScriptField(MonoObject* instance, const char* name, T& out)
{
    return ReadScriptFieldValue(instance, name, &out);
}

// A string field's text; empty when the field is missing or null.
std::string ReadScriptText(MonoObject* instance, const char* name);
// A float[] field's elements; empty when the field is missing or null.
std::vector<float> ReadScriptFloats(MonoObject* instance, const char* name);
