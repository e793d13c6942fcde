/*
 * Finds components up and down a hierarchy, broadcasts a message and builds display text. The
 * upward search climbs from parent to parent until a class test matches; the downward search keeps
 * an explicit stack of game objects, each with the index of its next child. Both test the class id
 * held in the component list before they resolve the link, and both stop at a bound if the links
 * are bad. The downward search appends to the caller's array and leaves its earlier content alone.
 */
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
#include "Runtime/Objects/Scene/SceneLinks.h"

namespace
{


// The predicate receives a class id, not a component, so links are resolved only for entries that
// already match. The nearest game object wins, and within one game object the first entry in list
// order.
template <class Match>
Component* FindInParents(GameObject& gameObject, Match match)
{
    // A hierarchy never holds a cycle (SetParent refuses one and loading breaks a stored one); the
    // walk is bounded all the same, like the Transform walks.
    int steps = 0;
    // The post-increment lets the starting game object and up to kMaxHierarchyDepth ancestors
    // through before the walk gives up and returns null.
    for (GameObject* current = &gameObject; current != nullptr && steps++ <= Transform::kMaxHierarchyDepth;
         current = ParentGameObject(*current))
    {
        for (int i = 0; i < current->GetComponentCount(); ++i)
        {
            if (match(current->GetComponentClassIDAtIndex(i)))
            {
                // A matching entry whose link resolves to nothing does not end the search; the
                // next entry, or the parent, may still provide one.
                if (Component* component = current->GetComponentAtIndex(i))
                    return component;
            }
        }
    }
    return nullptr;
}

void CollectComponentsOf(GameObject& gameObject, bool includeInactive, int classID, dynamic_array<Component*>& out)
{
    // Only this game object's own components are left out here. The caller goes on to the
    // children, and each of them is tested in its turn.
    if (!includeInactive && !gameObject.IsActiveInHierarchy())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), classID))
            continue;
        if (Component* component = gameObject.GetComponentAtIndex(i))
            out.push_back(component);
    }
}

// The game object's matches, then each child's subtree in sibling order, with an explicit stack;
// bounded like the Transform walks, so child lists that link in a cycle cannot make it run forever.
void CollectInChildren(GameObject& root, bool includeInactive, int classID, dynamic_array<Component*>& out)
{
    struct Frame
    {
        GameObject* gameObject;
        // Index of the next child to visit, so the walk resumes with the right sibling once a
        // child's subtree is done.
        int next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    CollectComponentsOf(root, includeInactive, classID, out);
    stack.push_back(Frame {&root, 0});
    int visits = 1;
    while (!stack.empty())
    {
        // This refers into the stack's storage, which a push_back may move, so it must not be used
        // after the push at the end of the loop.
        Frame& top = stack.back();
        Transform* transform = top.gameObject->GetTransformPtr();
        if (transform == nullptr || top.next >= transform->GetChildrenCount())
        {
            stack.pop_back();
            continue;
        }
        // The index moves on before the child is examined; otherwise a child skipped below would
        // be fetched again forever.
        GameObject* child = transform->GetChildGameObject(top.next++);
        // A child list that leads back to a game object of the open frames is not followed.
        if (child == nullptr || IsOnStack(stack, child))
            continue;
        // Depth alone ends the walk at the limit. The visit count ends it only when it exceeds
        // both the depth limit and the number of loaded objects, so a wide but shallow hierarchy
        // is still walked in full. What was collected so far stays in the output.
        if (stack.size() >= static_cast<size_t>(Transform::kMaxHierarchyDepth) ||
            (++visits > Transform::kMaxHierarchyDepth && visits > Object::GetLoadedObjectCount()))
            return;
        CollectComponentsOf(*child, includeInactive, classID, out);
        stack.push_back(Frame {child, 0});
    }
}

std::string ScriptFullClassName(Component& behaviour)
{
    ScriptingClass* klass = GetBehaviourClass(&behaviour);
    const std::string nameSpace = ScriptingClassGetNamespace(klass);
    const std::string name = ScriptingClassGetName(klass);
    // A class "Door" in namespace "Game" gives "Game.Door"; without a namespace it gives just
    // "Door".
    return nameSpace.empty() ? name : nameSpace + "." + name;
}
} // namespace

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int> gameObjectIDs(kMemTempAlloc);
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjectIDs, false);
    // The receivers are fixed before any of them runs.
    std::set<int> receivers;
    // Ids are kept instead of pointers because a handler may delete a later receiver. The ordered
    // set is what gives the ascending id order.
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
    // The script argument plays no part for other classes.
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
        // A behaviour without a live instance is passed over, since the test needs the class of
        // the instance and not the class its script names.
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
    // Script behaviours are tested first because they share one engine class, whose name would not
    // tell them apart. Another object named "Sun" of class Light reads "Sun (OrvelEngine.Light)".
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
    // The order matters: Reset would overwrite values fitted to the object, and the wake step has
    // to see the final ones.
    object.Reset();
    object.ResetFittedToObject();
    object.AwakeAfterLoad(kAwakeMadeFromCode);
}
