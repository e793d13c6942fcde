#pragma once
// Making and destroying game objects and components from code.
//
// Adding a component produces it by class id with a new run-time instance id, resets it, hands it
// to the game object (which links and wakes it) and wakes it as an object added from code (mode 4).
// Destroying goes through DestroyObjectChecked, which refuses the moments when destruction would
// break the engine (during an activation pass, twice, while immediate destruction is disabled) and
// otherwise deactivates, warns and deletes in an order that leaves no link to a freed object.
//
// Main thread only.

#include <initializer_list>
#include <string>

class Object;
class GameObject;
class Component;

// Adds a component of the class to the game object and returns it, or null. Refused: a class id
// that is not registered, one that does not derive from Component, an abstract class, a second
// Transform. The reason goes into error when given, else it is reported.
Component* AddComponent(GameObject& gameObject, int classID, std::string* error = nullptr);

// A new game object made from code: Reset, the name, woken with mode 4, activated when asked, then
// a Transform and the listed components in order (a listed Transform is the one already added).
// Each component that cannot be added is reported and the next one is still added.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<int> componentClassIDs,
                                           bool activate = true);
// A new active game object with a Transform, made a child of the parent's Transform (a root when
// the parent is null or has no Transform).
GameObject* CreateChildGameObject(const char* name, GameObject* parent);
// A new game object without components, made as above but neither activated nor given a Transform.
GameObject* CreateGameObjectNoComponents(const char* name);

// The checked destruction of any object (null does nothing):
// - a game object: its whole hierarchy, components and children included;
// - a component: taken off its game object and destroyed (a Transform is refused: destroy its
//   game object instead);
// - anything else: destroyed.
// Each refusal is reported and leaves the object alive.
void DestroyObjectChecked(Object* object);

// Deactivates with mode 3, tells every game object of the hierarchy, then deletes every component
// and game object, children before parents. A game object found being activated keeps its branch
// alive (detached) and is reported.
void DestroyGameObjectHierarchy(GameObject& gameObject);
