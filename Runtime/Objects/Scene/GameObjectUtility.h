#pragma once
// Making and destroying game objects and components from code, under the component rules.
//
// Adding: every component that code adds goes through AddComponent, which first runs the rule
// check (CanAddComponent): the class must derive from Component, must not conflict with what the
// game object holds or with what the same request plans to add, must not be a second instance of a
// class allowed once, must not be abstract, and every class it requires (ComponentRequirement.h,
// plus for a script behaviour the requirements of its script class) must be present or addable
// first. The required components are then added ahead of the requested one.
//
// Destroying: every object that code destroys goes through DestroyObjectChecked, which refuses the
// moments when destruction would break the engine (during an activation pass, twice, while
// immediate destruction is disabled, a component that others on its game object depend on) and
// otherwise deactivates, warns and deletes in an order that leaves no link to a freed object.
//
// Main thread only.

#include <cstdint>
#include <initializer_list>
#include <string>

class Object;
class GameObject;
class Component;
struct ScriptingClass;
template <class T> class dynamic_array;

// One add request: a class id and, for a script behaviour (114) only, its script class.
struct ComponentAddRequest
{
    int classID = 0;
    ScriptingClass* scriptClass = nullptr;
};

// The rule check for adding a component of the class (with the script class for 114) to the game
// object. Appends to toAdd, in creation order, every request that must be carried out (the required
// ones first, the requested one last), and to planned every request accepted so far. On refusal
// returns false and, when error is given, stores the reason there (nothing is reported).
bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass,
                     dynamic_array<ComponentAddRequest>& toAdd, dynamic_array<ComponentAddRequest>& planned,
                     std::string* error);

// Checks, then adds the required components and the requested one; returns the requested one or
// null. A refusal's reason goes into error when given (nothing is reported); a required component
// that fails to be added is reported and the next one is still added. The components already added
// stay when a later one fails.
Component* AddComponent(GameObject& gameObject, int classID, std::string* error = nullptr);
Component* AddComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass, std::string* error);

// Adds one request without any rule check: produce, Reset, hand to the game object, bind the
// script of a script behaviour, Reset, ResetFittedToObject, wake with mode 4. Null (with the reason
// in error when given) when the class cannot be produced, or when the component no longer exists
// afterwards (a callback or its script destroyed it).
Component* AddComponentUnchecked(GameObject& gameObject, const ComponentAddRequest& request, std::string* error);

// By class name: a leading "OrvelEngine." is dropped; an engine component class is added as such,
// else a loaded script of that class name is added as a script behaviour.
Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error = nullptr);

// A new active game object made from code (Reset, the name, woken with mode 4, activated) with
// exactly the named components, added in order through AddComponentByName (so the rules add what
// they require, e.g. a Transform before a MeshFilter). Each failure is reported and the next name
// is still added.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> componentClassNames);
// The same with the hide flags set first, activated only when asked.
GameObject* CreateGameObjectWithComponents(const char* name, uint32_t hideFlags, bool activate,
                                           std::initializer_list<const char*> componentClassNames);

// By class id: made as above, activated when asked, then a Transform and the listed components in
// order (a listed Transform is the one already added). Each refusal is reported and the next id is
// still added.
GameObject* CreateGameObjectWithComponentIDs(const char* name, std::initializer_list<int> componentClassIDs,
                                             bool activate = true);
// A new active game object with a Transform, made a child of the parent's Transform (a root when
// the parent is null or has no Transform).
GameObject* CreateChildGameObject(const char* name, GameObject* parent);
// A new game object without components, made as above but neither activated nor given a Transform.
GameObject* CreateGameObjectNoComponents(const char* name);

// The checked destruction of any object (null does nothing):
// - a game object: its whole hierarchy, components and children included;
// - a component: taken off its game object and destroyed, unless something on the game object
//   depends on it (skipDependencyCheck leaves that test out; a Transform is refused regardless);
// - an asset bundle: refused (it is unloaded through its own call);
// - anything else: destroyed.
// Each refusal is reported and leaves the object alive.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck = false);

// Whether the component may be taken off its game object: false for a detached component or one
// its game object does not list, for the Transform, and when components of the game object depend
// on it and it is the only one of its kind. The reason goes into error when given (emptied when
// the answer is true).
bool CanRemoveComponent(Component& component, std::string* error);

// Deactivates with mode 3, tells every game object of the hierarchy, then deletes every component
// and game object, children before parents, under the object lock. A game object found being
// activated keeps its branch alive (detached) and is reported.
void DestroyGameObjectHierarchy(GameObject& gameObject);
