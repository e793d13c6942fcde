#pragma once
// Reading a script instance's fields by name, for the player's reports: the instance of the first
// behaviour of a script class on an active game object found by its path, and its fields' values.
// Main thread only (the managed runtime's objects).

#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

// The instance of the first behaviour of that script class on the active object at that path;
// null when there is none.
inline MonoObject* FindScriptInstance(const char* objectPath, const char* className)
{
    Transform* holder = FindActiveGameObjectByPath(objectPath);
    GameObject* gameObject = holder != nullptr ? holder->GetGameObjectPtr() : nullptr;
    for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        if (behaviour->GetScriptClassName() == className)
            return static_cast<MonoObject*>(behaviour->GetInstance());
    }
    return nullptr;
}

// The value of the instance field of that name (of the field's own type T); false, out untouched,
// when the class has no such field.
template <class T>
bool ReadScriptField(MonoObject* instance, const char* name, T& out)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    if (field == nullptr)
        return false;
    mono_field_get_value(instance, field, &out);
    return true;
}

// A string field's text; empty for a null string or a missing field.
inline std::string ReadScriptText(MonoObject* instance, const char* name)
{
    MonoString* text = nullptr;
    return ReadScriptField(instance, name, text) && text != nullptr ? ScriptingStringToStdString(text) : std::string();
}
