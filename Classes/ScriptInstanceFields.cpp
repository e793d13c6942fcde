/*
 * Finds script instances and reads their managed fields by name through the Mono embedding API. A
 * path resolves to an active object, whose component list is searched for a behaviour of the
 * wanted class; the instance found there is what the field readers take. The text and float
 * readers go through ReadScriptField and turn a missing field or a null reference into an empty
 * result.
 */
#include "Classes/ScriptInstanceFields.h"

#include <cstring>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

MonoObject* FindScriptInstance(const char* path, const char* className)
{
    Transform* holder = FindActiveGameObjectByPath(path);
    GameObject* gameObject = holder != nullptr ? holder->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? FindScriptInstance(*gameObject, className) : nullptr;
}

MonoObject* FindScriptInstance(GameObject& gameObject, const char* className)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        // The first match ends the search even when its instance is null; a second behaviour of
        // that class is not tried.
        if (behaviour->GetScriptClassName() == className)
            return static_cast<MonoObject*>(behaviour->GetInstance());
    }
    return nullptr;
}

std::vector<GameObject*> FindActiveGameObjectsNamed(const char* name)
{
    std::vector<GameObject*> found;
    const ActiveGameObjectLists lists = GetActiveGameObjectLists();
    for (GameObjectListNode* head : {lists.m_Tagged, lists.m_Untagged})
        for (GameObjectListNode* node = head != nullptr ? head->m_Next : nullptr; node != nullptr && node != head; node = node->m_Next)
            if (node->m_Owner != nullptr && std::strcmp(node->m_Owner->GetName(), name) == 0)
                found.push_back(node->m_Owner);
    return found;
}

bool ReadScriptFieldValue(MonoObject* instance, const char* name, void* out)
{
    // instance must not be null: its class is read without a check, so callers test the result of
    // FindScriptInstance first.
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    if (field == nullptr)
        return false;
    mono_field_get_value(instance, field, out);
    return true;
}

std::string ReadScriptText(MonoObject* instance, const char* name)
{
    MonoString* text = nullptr;
    return ReadScriptField(instance, name, text) && text != nullptr ? ScriptingStringToStdString(text) : std::string();
}

std::vector<float> ReadScriptFloats(MonoObject* instance, const char* name)
{
    std::vector<float> values;
    // The elements are read as raw 32-bit floats, so the field must be a float[]; a double[] would
    // give wrong numbers.
    MonoArray* array = nullptr;
    if (ReadScriptField(instance, name, array) && array != nullptr)
        for (uintptr_t k = 0; k < mono_array_length(array); ++k)
            values.push_back(mono_array_get(array, float, k));
    return values;
}
