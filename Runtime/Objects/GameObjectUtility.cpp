/*
 * Makes game objects and components from code and takes them apart again. Creation produces an
 * object by class id, resets it and wakes it, and AddComponent links a new component to its game
 * object in between. Destruction sends its callbacks while the hierarchy is still linked, then
 * deletes from a list of instance ids gathered afterwards. Callbacks may destroy or move a
 * component, so AddComponent and DestroyObjectChecked keep its id and look it up again before
 * going on. The refusals in DestroyObjectChecked come before the callbacks, and the hierarchy
 * walks test for activation once more on their own.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr const char* kDestroyMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
constexpr const char* kDestroyWhileActivating = "Cannot destroy GameObject while it is being activated or deactivated.";
constexpr const char* kDestroyComponentWhileActivating =
    "Cannot destroy Component while GameObject is being activated or deactivated.";
constexpr const char* kDestroyGameObjectImmediateDisallowed =
    "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or "
    "OnValidate. You must use Destroy instead.";
constexpr const char* kDestroyComponentImmediateDisallowed =
    "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or "
    "OnValidate. You must use Destroy instead.";

// The refusal goes to the caller's text when there is one, else to the reporter.
void RefuseAdd(const std::string& message, std::string* error, int instanceID)
{
    if (error != nullptr)
        *error = message;
    else
        ErrorStringObject(message.c_str(), instanceID);
}

// Follows the Transform links, so a root and a game object without a Transform both give null.
GameObject* ParentGameObject(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformPtr();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// Tells every game object of the hierarchy, parents before children, that it is about to be
// destroyed; a branch under an activation pass is left out and reported.
void WillDestroyHierarchy(GameObject& gameObject)
{
    if (gameObject.IsActivating())
    {
        ErrorStringObject(kDestroyWhileActivating, gameObject.GetInstanceID());
        return;
    }
    // The game object is told before its Transform is fetched, so the walk below sees the
    // hierarchy as the message left it.
    gameObject.WillDestroy();
    Transform* transform = gameObject.GetTransformPtr();
    if (transform == nullptr)
        return;
    // The count is read again on each round, so a child list that shrinks during the recursion is
    // not read past its end.
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (GameObject* childObject = transform->GetChildGameObject(i))
            WillDestroyHierarchy(*childObject);
    }
}

// Children before parents: each game object's components in list order, then the game object. A
// game object under an activation pass keeps its branch: it is detached and reported instead.
void CollectHierarchy(GameObject& gameObject, std::vector<int>& outInstanceIDs)
{
    Transform* transform = gameObject.GetTransformPtr();
    if (transform != nullptr)
    {
        // The index moves on only past a child that stays in the list. With three children and the
        // middle one being activated, i stays at 1 while the count drops to 2, so the last child
        // is still visited; stepping i here as well would skip it.
        for (int i = 0; i < transform->GetChildrenCount();)
        {
            Transform* child = transform->GetChild(i);
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject != nullptr && childObject->IsActivating())
            {
                ErrorStringObject(kDestroyWhileActivating, childObject->GetInstanceID());
                child->DetachFromParentNoActivation();
                continue;
            }
            // A child Transform without a game object adds nothing to the list and is stepped
            // over.
            if (childObject != nullptr)
                CollectHierarchy(*childObject, outInstanceIDs);
            ++i;
        }
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr)
            outInstanceIDs.push_back(component->GetInstanceID());
    }
    // The game object comes after its components, so it still exists while their destructors take
    // them out of its list.
    outInstanceIDs.push_back(gameObject.GetInstanceID());
}

GameObject* NewGameObjectFromCode(const char* name)
{
    Object* made = Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    if (made == nullptr)
    {
        ErrorString("Can't create a game object because the GameObject class is not registered.");
        return nullptr;
    }
    // Produce with id 0 has already given it a run-time id and entered it in the map.
    GameObject* gameObject = static_cast<GameObject*>(made);
    // The name is set between Reset and the wake-up, so AwakeAfterLoad runs with the name in
    // place.
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return gameObject;
}
} // namespace

// Returns null at the first check that fails. The refusals up to the abstract test happen before
// an object is produced, so they leave the game object as it was. Null can also come back without
// a reason given, when the new component was destroyed while it was being added.
Component* AddComponent(GameObject& gameObject, int classID, std::string* error)
{
    const int instanceID = gameObject.GetInstanceID();
    const ClassInfo* record = Object::ClassIDToClassRecord(classID);
    if (record == nullptr)
    {
        RefuseAdd(FormatString("Can't add component because class '%d' doesn't exist!", classID), error, instanceID);
        return nullptr;
    }
    const char* className = record->name.c_str();
    // This test must come before the cast to Component further down, because static_cast does not
    // check the type at run time.
    if (!IsDerivedFrom(classID, Component::kClassID))
    {
        RefuseAdd(FormatString("Can't add component because '%s' is not derived from Component.", className), error,
                  instanceID);
        return nullptr;
    }
    // A game object has exactly one Transform.
    if (classID == Transform::kClassID && gameObject.CountComponentsDerivedFrom(Transform::kClassID) != 0)
    {
        RefuseAdd(FormatString("Can't add component '%s' to %s because such a component is already added to the game "
                               "object!",
                               className, gameObject.GetName()),
                  error, instanceID);
        return nullptr;
    }
    // Tested ahead of Produce so that the caller reads what to add instead, not just that
    // producing failed.
    if (record->isAbstract)
    {
        RefuseAdd(FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is "
                               "derived from '%s' instead.",
                               className, className),
                  error, instanceID);
        return nullptr;
    }

    Object* made = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
    if (made == nullptr)
    {
        RefuseAdd(FormatString("Can't add component because the component '%s' can't be produced.", className), error,
                  instanceID);
        return nullptr;
    }
    Component* component = static_cast<Component*>(made);
    // The id is read while the pointer is known to be good; after AddComponentInternal it is the
    // means of finding out whether the object still exists.
    const int componentID = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);
    // A handler of the add message may have destroyed it.
    if (Object::IDToPointer(componentID) != component)
        return nullptr;
    // The first Reset ran before the component had a game object; this one runs with the link in
    // place, ahead of the fitting step and the wake-up.
    component->Reset();
    component->ResetFittedToObject();
    component->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return component;
}

GameObject* CreateChildGameObject(const char* name, GameObject* parent)
{
    // Listing the Transform has the same effect as an empty list, since one is added in either
    // case. Activation is on by default, so the new object is an active root until SetParent
    // attaches it.
    GameObject* gameObject = CreateGameObjectWithComponents(name, {Transform::kClassID});
    Transform* parentTransform = parent != nullptr ? parent->GetTransformPtr() : nullptr;
    if (gameObject != nullptr && parentTransform != nullptr)
        gameObject->GetTransformPtr()->SetParent(parentTransform);
    return gameObject;
}

GameObject* CreateGameObjectNoComponents(const char* name) { return NewGameObjectFromCode(name); }

GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<int> componentClassIDs, bool activate)
{
    GameObject* gameObject = NewGameObjectFromCode(name);
    if (gameObject == nullptr)
        return nullptr;
    // Activation comes before the components, so they are added to a game object that is already
    // active.
    if (activate)
        gameObject->Activate();
    // Added ahead of the list, so that the listed components join a game object that has its
    // Transform.
    AddComponent(*gameObject, Transform::kClassID);
    for (int classID : componentClassIDs)
    {
        // Passing a listed Transform on would run into the one-Transform check and report an
        // error.
        if (classID == Transform::kClassID)
            continue;
        AddComponent(*gameObject, classID);
    }
    return gameObject;
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // Deactivation and the warnings go first, while parents, children and components can still be
    // reached from the handlers.
    gameObject.Deactivate(kDeactivateDestroyingHierarchy);
    WillDestroyHierarchy(gameObject);
    // Tested after the callbacks, because an activation pass may be under way by now; the object
    // then stays alive and attached to its parent.
    if (gameObject.IsActivating())
        return;
    Transform* transform = gameObject.GetTransformPtr();
    // The top object leaves its parent before the deletions, so the surviving parent is not left
    // holding a child that is about to be freed.
    if (transform != nullptr)
        transform->DetachFromParentNoActivation();

    // Gathered only now, so that components and children which the callbacks added or removed are
    // taken as they stand.
    std::vector<int> instanceIDs;
    CollectHierarchy(gameObject, instanceIDs);
    // By id: each destructor takes its object out of the lists of the others, and an object a
    // destructor took with it is not deleted twice.
    for (int instanceID : instanceIDs)
        Object::DestroySingleObject(Object::IDToPointer(instanceID));
}

// Takes one of three routes by class: game object, other object, or component. The refusals made
// here come before the callbacks, so a refused object has not been deactivated or warned.
void DestroyObjectChecked(Object* object)
{
    if (object == nullptr)
        return;
    const int classID = object->GetClassID();

    if (IsDerivedFrom(classID, GameObject::kClassID))
    {
        GameObject& gameObject = *static_cast<GameObject*>(object);
        if (Object::GetDisableImmediateDestroy())
        {
            ErrorStringObject(kDestroyGameObjectImmediateDisallowed, object->GetInstanceID());
            return;
        }
        // A handler that asks again for an object whose destruction is already running ends here,
        // which keeps the request from recursing.
        if (gameObject.IsDestroying())
        {
            ErrorString(kDestroyMultipleTimes);
            return;
        }
        GameObject* parent = ParentGameObject(gameObject);
        // The parent counts too, because destroying the object takes it out of the parent's child
        // list while that parent is under a pass. Only the direct parent is asked, not the ones
        // above it.
        if (gameObject.IsActivating() || (parent != nullptr && parent->IsActivating()))
        {
            ErrorStringObject(kDestroyWhileActivating, object->GetInstanceID());
            return;
        }
        DestroyGameObjectHierarchy(gameObject);
        return;
    }

    // On this route neither the disable flag nor the activation state is asked; the object is
    // destroyed at once.
    if (!IsDerivedFrom(classID, Component::kClassID))
    {
        Object::DestroySingleObject(object);
        return;
    }

    Component& component = *static_cast<Component*>(object);
    const int componentID = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    // A loose component has no list to leave and no game object state to test. The warning may
    // still destroy it, hence the lookup by id.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        Object::DestroySingleObject(Object::IDToPointer(componentID));
        return;
    }
    if (Object::GetDisableImmediateDestroy())
    {
        ErrorStringObject(kDestroyComponentImmediateDisallowed, componentID);
        return;
    }
    // The hierarchy pass deletes the components of a game object being destroyed, so a separate
    // request for one is turned down.
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyMultipleTimes);
        return;
    }
    if (gameObject->IsActivating())
    {
        ErrorStringObject(kDestroyComponentWhileActivating, gameObject->GetInstanceID());
        return;
    }
    // Parent and child links run through the Transform, so it goes only together with its game
    // object.
    if (classID == Transform::kClassID)
    {
        const std::string message = FormatString("Can't destroy Transform component of '%s'. If you want to destroy the "
                                                 "game object, please call 'Destroy' on the game object instead. "
                                                 "Destroying the transform component is not allowed.",
                                                 gameObject->GetName());
        ErrorStringObject(message.c_str(), componentID);
        return;
    }
    // A callback may destroy the component; each step looks it up anew.
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(kDeactivateDestroyingComponent);
        // Comparing with the old pointer, not just with null, also catches an id that now leads to
        // a different object.
        if (Object::IDToPointer(componentID) != object)
            return;
    }
    component.WillDestroyComponent();
    if (Object::IDToPointer(componentID) != object)
        return;
    // The callbacks may have moved the component to another game object, or off any.
    gameObject = component.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        // The index is looked up after the callbacks, since they may have changed the list. A
        // component missing from the list is reported and still destroyed below.
        const int index = gameObject->GetComponentIndex(&component);
        if (index < 0)
            ErrorString("Component Removing internal failure");
        else
            gameObject->RemoveComponentAtIndex(index);
    }
    Object::DestroySingleObject(object);
}
