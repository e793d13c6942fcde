#pragma once
// Engine-wide helpers around game objects: broadcasting a built-in message to every active game
// object, finding components up and down the transform hierarchy, the component of a given
// script, the text of an object for the script API's ToString, the display name of a component,
// and the reset-and-wake sequence for an object configured from code.
//
// Main thread only.

#include <string>

class Object;
class GameObject;
class Component;
struct MessageIdentifier;
struct MessageData;
template <class T> class dynamic_array;

// Sends the message to every game object active in the hierarchy, in ascending instance-id order.
// The receivers are taken before the first one runs: one that an earlier receiver destroys or
// deactivates is skipped, one that an earlier receiver activates does not receive it.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);

// The first component derived from the class (exactly of the class) on the game object, then on
// its parent's game object, and so on up to the root; null when none.
Component* FindComponentInParents(GameObject& gameObject, int classID);
Component* FindComponentExactInParents(GameObject& gameObject, int classID);

// Appends every component derived from the class in the hierarchy below and including the game
// object, depth first (own components in list order, then each child in order). Unless inactive
// ones are included, only game objects active in the hierarchy contribute.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID,
                             dynamic_array<Component*>& outComponents);
void GetComponentsInChildrenIncludingInactive(GameObject& gameObject, int classID,
                                              dynamic_array<Component*>& outComponents);

// For a class other than 114, the first component derived from it. For 114 the first script
// behaviour with a live script instance whose class is the script's class or derives from it;
// null without a script or when the script has no class.
Component* GetComponentWithScript(GameObject& gameObject, int classID, Object* script);

// "null" for no object; else "<name> (<type>)" with "OrvelEngine.<class name>" as the type, or for
// a script behaviour the full name of its script class.
std::string FormatObjectToString(Object* object);

// The class name; for a script behaviour its script class name followed by " (Script)".
std::string GetComponentDisplayName(Component& component);

// Reset, ResetFittedToObject, then the after-load step with mode 0: for an object whose inputs
// were just set from code.
void ResetAndAwakeFromCode(Object& object);
