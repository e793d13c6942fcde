#pragma once
// Components asked for by a managed System.Type. The type stands either for an engine class (a
// wrapper class such as Transform: the query matches by class ID, through the class registry's
// derived-from matrix) or for a script class (the query matches script behaviours whose script
// class is it or derives from it, through the runtime's subclass test). The queries walk a game
// object's components in list order (resolving links that still hold an instance ID, which are
// written back), optionally its children depth first or its parents up to the root, and hand back
// managed wrappers.
//
// Transform, Camera and Animation match exactly: asking for Transform never gives a component of a
// class derived from it.
//
// Main thread only.

#include "Runtime/Services/ScriptingTypes.h"

class Component;
class GameObject;
template <class T> class dynamic_array;

struct ComponentQuery
{
    enum Kind : int
    {
        // value: an engine class ID.
        kClassID = 0,
        // value: a managed class (a script class).
        kScriptClass = 1,
    };
    int kind = kClassID;
    int classID = -1;
    ScriptingClass* klass = nullptr;

    // Whether the component (of the class ID) matches.
    bool Matches(int componentClassID, Component* component) const;
};

// Kind 0 with the engine class ID when the class is the own managed class of an engine class
// (ScriptingManager::ScriptingClassToClassID), else kind 1 with the class.
ComponentQuery ClassToComponentQuery(ScriptingClass* klass);

// The first matching component of the game object alone, active or not; null for a null class.
Component* FindFirstComponentOfManagedClass(GameObject& gameObject, ScriptingClass* klass);

// The walks of GameObjectGetComponentsManaged, collecting into out (capacity 10 on the first
// append). Unless inactive ones are included, a game object that is not active in the hierarchy
// contributes nothing (its children or parents are still visited).
void CollectComponentsOfManagedClass(GameObject& gameObject, const ComponentQuery& query, bool recursive,
                                     bool includeInactive, bool searchParents, dynamic_array<Component*>& out);

// The managed GetComponent(Type): the wrapper of the first matching component, or null. A null type
// raises the managed ArgumentException "Type cannot be null." (so only an internal call may pass
// one).
ScriptingObjectPtr GameObjectGetComponentManaged(GameObject& gameObject, ScriptingObjectPtr systemType);

// A new managed array of the wrappers of every matching component, of the searched class when
// typedResult is set, else of the managed Component class. A type without class collects nothing
// and gives an empty Component array.
ScriptingArrayPtr GameObjectGetComponentsManaged(GameObject& gameObject, ScriptingObjectPtr systemType,
                                                 bool typedResult, bool recursive, bool includeInactive,
                                                 bool searchParents);

// The managed Resources.Load(path, Type): the entries at the path in stored order (ResourcesVisit);
// the first whose wrapper is of the type, or that is a game object (a prefab) with a component of
// the type, gives the wrapper or that component's. Null when none does (also for a type that is no
// engine object). A null type counts as OrvelEngine.Object (the binding raises for it first).
ScriptingObjectPtr LoadResourceOfManagedType(const char* path, ScriptingObjectPtr systemType);
