/*
 * Answers managed requests for components and resources by class. A managed type is resolved to
 * its scripting class, then turned into a query that compares either engine class IDs or script
 * classes. The searches run that query over the component lists of one game object, its children
 * or its parents, and gather native pointers. Managed wrappers are made only at the end, for the
 * components that are handed back. Resource loading uses the same search for assets that are game
 * objects.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
constexpr size_t kInitialResultCapacity = 10;

// Null when there is no scripting manager or no type, so callers must handle a missing class.
ScriptingClass* ClassOfSystemType(ScriptingObjectPtr systemType)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || systemType == nullptr)
        return nullptr;
    return GetScriptingClassFromSystemType(manager->GetScriptingTypeRegistry(), systemType);
}

// Checks the ID against the manager's count before the look-up: valid IDs run from 0 to count - 1,
// and others give null.
ScriptingClass* ManagedClassOfClassID(int classID)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || classID < 0 || classID >= manager->GetClassIDToScriptingClassCount())
        return nullptr;
    return manager->ClassIDToScriptingClass(classID);
}

// Reserves room at the first match only, so a search that finds nothing reserves nothing. Three
// matches then fit in the first block of 10 without growing it.
void Append(dynamic_array<Component*>& out, Component* component)
{
    if (out.empty() && out.capacity() < kInitialResultCapacity)
        out.reserve(kInitialResultCapacity);
    out.push_back(component);
}

void CollectOnGameObject(GameObject& gameObject, const ComponentQuery& query, bool includeInactive,
                         dynamic_array<Component*>& out)
{
    // Tests the state in the whole hierarchy, not just the object's own switch. The test covers
    // the components of this one object; the callers decide whether the walk goes on.
    if (!includeInactive && !gameObject.IsActiveInHierarchy())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const int classID = gameObject.GetComponentClassIDAtIndex(i);
        // Resolving the link writes the address back into the list.
        Component* component = gameObject.GetComponentAtIndex(i);
        // The address can be null for an entry whose component cannot be resolved; such entries
        // are passed over.
        if (component != nullptr && query.Matches(classID, component))
            Append(out, component);
    }
}

// Depth first, parent before children: for A with children B and C, where B has child D, the
// results come in the order A, B, D, C. The recursion is as deep as the hierarchy. An inactive
// object adds nothing itself, but its children are still visited and tested one by one.
void CollectInChildren(GameObject& gameObject, const ComponentQuery& query, bool includeInactive,
                       dynamic_array<Component*>& out)
{
    CollectOnGameObject(gameObject, query, includeInactive, out);
    Transform* transform = gameObject.GetTransformPtr();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (GameObject* child = transform->GetChildGameObject(i))
            CollectInChildren(*child, query, includeInactive, out);
    }
}
} // namespace

// Takes the class ID next to the component so that the class ID kind can decide without touching
// the object. The component pointer is used only for script classes.
bool ComponentQuery::Matches(int componentClassID, Component* component) const
{
    if (kind == kClassID)
    {
        // These three need an equal ID; a component of a derived engine class does not match them.
        // Other IDs accept derived classes too.
        if (classID == kTransformClassID || classID == kCameraClassID || classID == kAnimationClassID)
            return componentClassID == classID;
        return IsDerivedFrom(componentClassID, classID);
    }
    // Script classes exist only on MonoBehaviour components, so the ID is checked before the
    // component is asked for its class. A query with a null class matches nothing.
    if (componentClassID != kMonoBehaviourClassID || klass == nullptr)
        return false;
    ScriptingClass* scriptClass = GetBehaviourClass(component);
    return scriptClass != nullptr && ScriptingClassIsSubclassOfDirect(scriptClass, klass);
}

// A class with an engine class ID is compared by ID; any other is treated as a script class. A
// null class, or no manager, gives -1 and so a script query; with a null class that query never
// matches.
ComponentQuery ClassToComponentQuery(ScriptingClass* klass)
{
    ComponentQuery query;
    ScriptingManager* manager = GetScriptingManagerPtr();
    const int classID = manager != nullptr && klass != nullptr ? manager->ScriptingClassToClassID(klass) : -1;
    if (classID >= 0)
    {
        query.kind = ComponentQuery::kClassID;
        query.classID = classID;
    }
    else
    {
        query.kind = ComponentQuery::kScriptClass;
        query.klass = klass;
    }
    return query;
}

// Returns the first match in the order of the component list. Unlike the collecting searches it
// ignores whether the object is active.
Component* FindFirstComponentOfManagedClass(GameObject& gameObject, ScriptingClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    const ComponentQuery query = ClassToComponentQuery(klass);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const int classID = gameObject.GetComponentClassIDAtIndex(i);
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && query.Matches(classID, component))
            return component;
    }
    return nullptr;
}

// Appends to the output without clearing it. The parent search only takes effect together with the
// recursive flag; without that flag just the object itself is searched.
void CollectComponentsOfManagedClass(GameObject& gameObject, const ComponentQuery& query, bool recursive,
                                     bool includeInactive, bool searchParents, dynamic_array<Component*>& out)
{
    if (!recursive)
    {
        CollectOnGameObject(gameObject, query, includeInactive, out);
        return;
    }
    if (!searchParents)
    {
        CollectInChildren(gameObject, query, includeInactive, out);
        return;
    }
    // Starts at the object itself and climbs, so nearer objects come first. The walk ends at the
    // root, or where a transform or its game object is missing. An inactive level is skipped but
    // does not end the climb.
    for (GameObject* level = &gameObject; level != nullptr;)
    {
        CollectOnGameObject(*level, query, includeInactive, out);
        Transform* transform = level->GetTransformPtr();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        level = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

ScriptingObjectPtr GameObjectGetComponentManaged(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    // Only the single look-up raises for a null type; the array version below treats it as a
    // search without results.
    if (systemType == nullptr)
        RaiseArgumentException("Type cannot be null.");
    return GetOrCreateManagedWrapperDirect(FindFirstComponentOfManagedClass(gameObject, ClassOfSystemType(systemType)));
}

ScriptingArrayPtr GameObjectGetComponentsManaged(GameObject& gameObject, ScriptingObjectPtr systemType,
                                                 bool typedResult, bool recursive, bool includeInactive,
                                                 bool searchParents)
{
    ScriptingClass* klass = ClassOfSystemType(systemType);
    ScriptingClass* componentClass = ManagedClassOfClassID(kComponentClassID);
    dynamic_array<Component*> found(kMemTempAlloc);
    if (klass != nullptr)
        CollectComponentsOfManagedClass(gameObject, ClassToComponentQuery(klass), recursive, includeInactive,
                                        searchParents, found);
    // The array has the requested class as element type only when asked for and resolved;
    // otherwise it is an array of Component. An unresolved type therefore gives an empty Component
    // array, and null is returned only when no element class is known.
    ScriptingClass* elementClass = typedResult && klass != nullptr ? klass : componentClass;
    if (elementClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, static_cast<int>(found.size()));
    // The null test in the condition covers an array that could not be created; null is then
    // returned.
    for (size_t i = 0; i < found.size() && array != nullptr; ++i)
        ScriptingArraySetElement(array, static_cast<int>(i), GetOrCreateManagedWrapperDirect(found[i]));
    return array;
}

ScriptingObjectPtr LoadResourceOfManagedType(const char* path, ScriptingObjectPtr systemType)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Without a type, the base class of the managed wrappers is used, so the first entry that has
    // a wrapper is accepted.
    ScriptingClass* klass = systemType != nullptr
                                ? ClassOfSystemType(systemType)
                                : (manager != nullptr ? manager->GetCommonClasses().engineObject : nullptr);
    // Classes without an engine class ID are turned away before any entry at the path is visited.
    if (EngineClassIDForScriptingClass(klass) < 0)
        return nullptr;
    // Each entry at the path in turn: the asset itself when its wrapper is of the class (scriptable
    // objects of every script class share one engine class, so the managed class decides), else,
    // for a game object (a prefab), its first component of the class.
    ScriptingObjectPtr result = nullptr;
    ResourcesVisit(path, [&](Object& object) {
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(&object);
        // False means no result yet, so the visit moves on to the next entry; true is returned
        // only once a result is held.
        if (wrapper == nullptr)
            return false;
        if (ScriptingClassIsSubclassOfDirect(ScriptingObjectGetClass(wrapper), klass))
        {
            result = wrapper;
            return true;
        }
        if (object.GetClassID() != GameObject::kClassID)
            return false;
        // The cast relies on the class ID test just above. A prefab lacking the component leaves
        // the result null, and later entries still get their turn.
        result = GetOrCreateManagedWrapperDirect(FindFirstComponentOfManagedClass(static_cast<GameObject&>(object), klass));
        return result != nullptr;
    });
    return result;
}
