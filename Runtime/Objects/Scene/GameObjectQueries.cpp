#include "Runtime/Objects/Scene/GameObjectQueries.h"

#include <set>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{

GameObject* ParentGameObject(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformPtr();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

template <class Match>
Component* FindInParents(GameObject& gameObject, Match match)
{
    // A hierarchy never holds a cycle (SetParent refuses one), so the walk ends at the root.
    for (GameObject* current = &gameObject; current != nullptr; current = ParentGameObject(*current))
    {
        for (int i = 0; i < current->GetComponentCount(); ++i)
        {
            if (match(current->GetComponentClassIDAtIndex(i)))
            {
                if (Component* component = current->GetComponentAtIndex(i))
                    return component;
            }
        }
    }
    return nullptr;
}

void CollectInChildren(GameObject& gameObject, bool includeInactive, int classID, dynamic_array<Component*>& out)
{
    if (includeInactive || gameObject.IsActiveInHierarchy())
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), classID))
                continue;
            if (Component* component = gameObject.GetComponentAtIndex(i))
                out.push_back(component);
        }
    }
    Transform* transform = gameObject.GetTransformPtr();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (GameObject* child = transform->GetChildGameObject(i))
            CollectInChildren(*child, includeInactive, classID, out);
    }
}

std::string ScriptFullClassName(Component& behaviour)
{
    ScriptingClass* klass = GetBehaviourClass(&behaviour);
    const std::string nameSpace = ScriptingClassGetNamespace(klass);
    const std::string name = ScriptingClassGetName(klass);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}
} // namespace

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int> gameObjectIDs(kMemTempAlloc);
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjectIDs, false);
    // The receivers are fixed before any of them runs.
    std::set<int> receivers;
    for (int instanceID : gameObjectIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && static_cast<GameObject*>(object)->IsActiveInHierarchy())
            receivers.insert(instanceID);
    }
    for (int instanceID : receivers)
    {
        // An earlier receiver may have destroyed or deactivated this one.
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActiveInHierarchy())
            gameObject->SendBuiltinMessage(message, data);
    }
}

Component* FindComponentInParents(GameObject& gameObject, int classID)
{
    return FindInParents(gameObject, [classID](int componentClassID) { return IsDerivedFrom(componentClassID, classID); });
}

Component* FindComponentExactInParents(GameObject& gameObject, int classID)
{
    return FindInParents(gameObject, [classID](int componentClassID) { return componentClassID == classID; });
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID,
                             dynamic_array<Component*>& outComponents)
{
    CollectInChildren(gameObject, includeInactive, classID, outComponents);
}

void GetComponentsInChildrenIncludingInactive(GameObject& gameObject, int classID,
                                              dynamic_array<Component*>& outComponents)
{
    CollectInChildren(gameObject, true, classID, outComponents);
}

Component* GetComponentWithScript(GameObject& gameObject, int classID, Object* script)
{
    if (classID != kMonoBehaviourClassID)
        return gameObject.GetComponentDerivedFrom(classID);
    ScriptingClass* scriptClass = GetScriptClassOfScript(script);
    const ScriptingBridge* bridge = GetScriptingBridge();
    if (scriptClass == nullptr || bridge == nullptr || bridge->behaviourGetInstance == nullptr ||
        bridge->scriptingObjectGetClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), kMonoBehaviourClassID))
            continue;
        Component* behaviour = gameObject.GetComponentAtIndex(i);
        ScriptingObjectPtr instance = behaviour != nullptr ? bridge->behaviourGetInstance(behaviour) : nullptr;
        if (instance != nullptr && ScriptingClassIsSubclassOf(bridge->scriptingObjectGetClass(instance), scriptClass))
            return behaviour;
    }
    return nullptr;
}

std::string FormatObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    if (IsDerivedFrom(object->GetClassID(), kMonoBehaviourClassID))
        type = ScriptFullClassName(*static_cast<Component*>(object));
    else
        type = std::string("OrvelEngine.") + Object::GetClassName(object);
    return FormatString("%s (%s)", object->GetName(), type.c_str());
}

std::string GetComponentDisplayName(Component& component)
{
    if (IsDerivedFrom(component.GetClassID(), kMonoBehaviourClassID))
        return std::string(ScriptingClassGetName(GetBehaviourClass(&component))) + " (Script)";
    return Object::GetClassName(&component);
}

void ResetAndAwakeFromCode(Object& object)
{
    object.Reset();
    object.ResetFittedToObject();
    object.AwakeAfterLoad(kAwakeMadeFromCode);
}
