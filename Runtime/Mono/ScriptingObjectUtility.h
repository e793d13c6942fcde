#pragma once
// What scripts do to engine objects through the engine's managed API, on the native side: the
// script-facing destroy operations, scriptable objects that managed code made with new, the
// search for all objects of a managed type, the mapping between managed classes and engine class
// IDs, the component of a game object by type name, and the two string helpers of the native
// bodies of managed calls. (Logging a managed exception is LogManagedException, ScriptingUtility.h.)
//
// Two things these need live above this subsystem or come with the script behaviours: enabling a
// behaviour (the Behaviour class of the player) and the delayed destruction (the player's
// delayed-call manager), binding a new script behaviour to a class with a given instance and
// initialising it. They are reached through ScriptingObjectHooks, which the layers that own them
// register; a null entry skips its step (reported where the operation cannot go on without it).
//
// Main thread only.

#include <string>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/ScriptingObjectHooks.h"

class Object;
class Component;
class GameObject;

// --- Destroying from scripts ---
// The managed "Destroy" / "DestroyObject": outside play mode an error and nothing else. A
// reference that does not dereference does nothing. With a delay of 0 or less a behaviour is
// disabled at once and a game object's behaviours (and those of its direct children) too, so that
// nothing of it runs for the rest of the frame; then the destruction is queued with the delay.
void DestroyObjectDelayedFromScript(PPtr<Object> object, float delay);
// Disables every component of the game object that derives from Behaviour, in component order.
void DisableAllBehaviours(GameObject& gameObject);
// The managed "DestroyImmediate": DestroyObjectChecked, whatever the caller's allow-assets flag.
void DestroyObjectImmediateFromScript(Object* object);
// The managed "Resources"."UnloadAsset": deletes the asset at once under the object mutex. Null does
// nothing; a game object or component is refused with an error (deleting it outside the
// destruction rules would leave its game object or components pointing at freed memory), and so
// is an asset bundle (its registered files would stay open: AssetBundle.Unload closes them).
void UnloadAssetObject(Object* object);

// --- Scriptable objects made with new ---
// The native side of ScriptableObject's constructor: a managed object without an engine object
// gets one (a script behaviour bound to its class with the managed object as instance), after a
// warning that CreateInstance should have been used. Nothing when it already has an engine object.
void CreateScriptableObjectFromManaged(ScriptingObjectPtr managedObject);

// --- Finding objects by managed type ---
enum FindObjectsMode : int
{
    // Everything derived from the type but the objects flagged DontSave.
    kFindAnything = 0,
    // The managed "FindObjectsOfType": objects of the scene that are active in the hierarchy
    // (scriptable objects included), no persistent and no DontSave ones.
    kFindActiveSceneObjects = 1,
    // Everything derived from the type, DontSave objects too.
    kFindAssets = 2,
};
// A managed array (of the type's class) of the wrappers of all live objects of the type, in
// ascending instance-ID order; null (reported) for a type without class or one that does not
// derive from OrvelEngine.Object.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode);

// --- Managed classes and engine class IDs ---
// The engine class of the managed class or of its nearest base that has one (the managed
// ScriptableObject counts as MonoBehaviour; a class derived from the managed MonoBehaviour only
// maps to engine classes derived from 114); -1 when none.
int EngineClassIDForScriptingClass(ScriptingClass* klass);

// --- Components by type name ---
// The managed "GameObject"."GetComponentByName": an engine component class by name (its first
// component derived from it), else a script class by the name of a known script or, without one,
// by the full class name of one of the game object's script behaviours; the first script behaviour
// whose instance derives from that class. The wrapper or script instance, or null.
ScriptingObjectPtr GameObjectGetComponentByName(GameObject& gameObject, const char* typeName);

// --- Strings of managed-call arguments ---
// The managed string argument in UTF-8 ("" for null).
std::string ManagedStringArgToStdString(ScriptingStringPtr argument);
// Its length in UTF-16 units (0 for null).
int ManagedStringArgLength(ScriptingStringPtr argument);

// The full name of a script class: "<namespace>.<name>", or the name alone.
std::string ScriptingClassGetFullName(ScriptingClass* klass);
