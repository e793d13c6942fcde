/*
 * Implements the native functions that managed code calls on objects, components, game objects and
 * behaviours, and lists them in one table under their managed names. Most bodies first turn the
 * managed self into its native object, raising when that fails, then call the engine and convert
 * the result to a wrapper, a managed string or a 0/1 boolean. Because a raise skips destructors,
 * several bodies resolve self before they convert a string, or close the string's scope early. The
 * component shortcuts are stamped out from two templates over one lookup, and the functions that
 * take a tag name share one conversion that raises for undefined names.
 */
#include "Runtime/Mono/ObjectBindings.h"

#include <cstdio>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/ScriptCreationHelpers.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Loading/CloneObject.h"

namespace
{
// Positions and rotations arrive as pointers to managed values and are read in place, so the
// native types must be exactly three and four packed floats: 3 * 4 = 12 and 4 * 4 = 16 bytes.
static_assert(sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16);

MonoObject* WrapObject(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }

// Class ids of the shortcut table that no engine class here registers: their getters find nothing.
constexpr int kConstantForceClassID = 75;
constexpr int kTextElementClassID = 132;
constexpr int kNetworkViewClassID = 148;
constexpr int kParticleSystemClassID = 198;

// How a shortcut looks for its component: kExact takes only a component of the very class id,
// kDerived also one whose class derives from it.
enum class ShortcutMatch
{
    kExact,
    kDerived
};

// The lookup behind every component shortcut, whether the call came from a component or from its
// game object.
MonoObject* ShortcutOn(GameObject& gameObject, int classID, ShortcutMatch match)
{
    // These two ids are answered before any search, so get_guiText and get_networkView give null
    // for every live game object.
    if (classID == kTextElementClassID || classID == kNetworkViewClassID)
        return nullptr;
    return WrapObject(match == ShortcutMatch::kExact ? gameObject.GetComponentExactClassID(classID) : gameObject.GetComponentDerivedFrom(classID));
}

// A component's game object, raising when it has none.
GameObject& OwnerOrRaise(Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseOrvelException("The component is not attached to any game object!");
    return *gameObject;
}

// The runtime passes a getter nothing but self, so the class id and the match kind are baked in as
// template arguments and each pair becomes a function of its own. The search runs on the owning
// game object; a component without an owner raises instead of giving null.
template <int ClassID, ShortcutMatch M>
MonoObject* ComponentShortcut(MonoObject* self)
{
    return ShortcutOn(OwnerOrRaise(ScriptingObjectToObjectOrRaise<Component>(self)), ClassID, M);
}
// The same getter for a managed GameObject, which is searched directly, with no owner step that
// could raise.
template <int ClassID, ShortcutMatch M>
MonoObject* GameObjectShortcut(MonoObject* self)
{
    return ShortcutOn(ScriptingObjectToObjectOrRaise<GameObject>(self), ClassID, M);
}

// The tag number of a managed name; an undefined name raises "Tag: <name> is not defined!". The
// converted name is gone before the raise (a raise runs no destructor).
int TagOfNameOrRaise(MonoString* name)
{
    // A plain array has no destructor, so it can hold the name across the raise after the string
    // is gone.
    char undefined[256];
    {
        const std::string text = ScriptingStringToStdString(name);
        const int tag = TagNameToTag(text);
        // Tag 0 is a valid result; only a negative number means that the name is undefined.
        // Returning from inside the block still destroys the string normally.
        if (tag >= 0)
            return tag;
        // Keeps at most 255 bytes and the terminator, so a longer name is cut in the message. The
        // format "%s" keeps percent signs in the name from being read as conversions.
        std::snprintf(undefined, sizeof(undefined), "%s", text.c_str());
    }
    RaiseOrvelException("Tag: %s is not defined!", undefined);
}

// --- Object ---
MonoBoolean Object_CompareBaseObjectsInternal(MonoObject* lhs, MonoObject* rhs) { return CompareBaseObjects(lhs, rhs) ? 1 : 0; }

// The clone gets a managed wrapper before it is returned; a null or destroyed source raises before
// anything is cloned.
MonoObject* Object_Internal_CloneSingle(MonoObject* source)
{
    Object& object = ScriptingObjectToObjectOrRaise<Object>(source);
    return WrapObject(CloneObject(&object));
}

// Position and rotation come by address and are dereferenced unchecked, so the managed side must
// pass both.
MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f* position, const Quaternionf* rotation)
{
    Object& object = ScriptingObjectToObjectOrRaise<Object>(source);
    return WrapObject(CloneObjectAt(&object, *position, *rotation));
}

MonoString* Object_get_name(MonoObject* self)
{
    return static_cast<MonoString*>(ScriptingStringNew(ScriptingObjectToObjectOrRaise<Object>(self).GetName()));
}

void Object_set_name(MonoObject* self, MonoString* value)
{
    // Self is resolved first, so that a raise for a dead object happens while no converted string
    // is alive.
    Object& object = ScriptingObjectToObjectOrRaise<Object>(self);
    object.SetName(ScriptingStringToStdString(value).c_str());
}

// The flags go to the object as given, with no masking or range check here.
void Object_set_hideFlags(MonoObject* self, int flags) { ScriptingObjectToObjectOrRaise<Object>(self).SetHideFlags(flags); }

// A null or dead object gives "null".
MonoString* Object_ToString(MonoObject* self)
{
    return static_cast<MonoString*>(ScriptingStringNew(FormatObjectToString(ScriptingObjectToObject<Object>(self))));
}

// --- Component ---
MonoObject* Component_InternalGetGameObject(MonoObject* self)
{
    return WrapObject(ScriptingObjectToObjectOrRaise<Component>(self).GetGameObjectPtr());
}

// --- GameObject ---
void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    // Declared outside the block so that the pointer outlives the converted name, which is
    // destroyed before the binding step.
    GameObject* gameObject;
    {
        const std::string text = ScriptingStringToStdString(name);
        // A null managed name is passed on as a null pointer, not as an empty string, so the
        // creation code can tell "no name" from "".
        gameObject = CreateGameObjectForScript(name != nullptr ? text.c_str() : nullptr);
    }
    // Self is the managed object already under construction, so the new game object is tied to it;
    // wrapping it as the other functions do would be the wrong step here.
    BindManagedWrapper(self, gameObject);
}

int GameObject_get_layer(MonoObject* self) { return ScriptingObjectToObjectOrRaise<GameObject>(self).GetLayer(); }
void GameObject_set_layer(MonoObject* self, int layer) { ScriptingObjectToObjectOrRaise<GameObject>(self).SetLayer(layer); }
MonoBoolean GameObject_get_activeInHierarchy(MonoObject* self)
{
    return ScriptingObjectToObjectOrRaise<GameObject>(self).IsActiveInHierarchy() ? 1 : 0;
}
MonoBoolean GameObject_get_activeSelf(MonoObject* self) { return ScriptingObjectToObjectOrRaise<GameObject>(self).IsActive() ? 1 : 0; }
// Also serves the managed set_active. The managed bool arrives as a 32-bit argument and goes
// through ScriptingBoolArgument, as in the other boolean setters that use their value.
void GameObject_SetActive(MonoObject* self, uint32_t value)
{
    ScriptingObjectToObjectOrRaise<GameObject>(self).SetActive(ScriptingBoolArgument(value));
}
void GameObject_SetActiveRecursively(MonoObject* self, uint32_t value)
{
    ScriptingObjectToObjectOrRaise<GameObject>(self).SetActiveRecursively(ScriptingBoolArgument(value));
}
// Answers false for every live object. The conversion is called only for its check, so a null or
// destroyed self still raises. The managed get_isStaticBatchable uses this body too.
MonoBoolean GameObject_get_isStatic(MonoObject* self)
{
    ScriptingObjectToObjectOrRaise<GameObject>(self);
    return 0;
}
// Checks self and drops the value, so setting the flag to true still reads back as false.
void GameObject_set_isStatic(MonoObject* self, uint32_t) { ScriptingObjectToObjectOrRaise<GameObject>(self); }

MonoString* GameObject_get_tag(MonoObject* self)
{
    // A reference, not a copy: no string of this function is alive when the raise below leaves it.
    const std::string& name = TagToString(ScriptingObjectToObjectOrRaise<GameObject>(self).GetTag());
    // An empty name means that the object's tag number has no name in the tag table, which raises
    // instead of returning an empty string.
    if (name.empty())
        RaiseOrvelException("GameObject has undefined tag!");
    return static_cast<MonoString*>(ScriptingStringNew(name));
}
void GameObject_set_tag(MonoObject* self, MonoString* name)
{
    GameObject& gameObject = ScriptingObjectToObjectOrRaise<GameObject>(self);
    // The narrowing comes after the lookup has ruled out negative results; without that, -1 would
    // be stored as tag 65535.
    gameObject.SetTag(static_cast<uint16_t>(TagOfNameOrRaise(name)));
}
// Compares tag numbers, not text. An undefined name raises instead of comparing as false, and a
// dead self raises before the name is looked at.
MonoBoolean GameObject_CompareTag(MonoObject* self, MonoString* name)
{
    GameObject& gameObject = ScriptingObjectToObjectOrRaise<GameObject>(self);
    return TagOfNameOrRaise(name) == gameObject.GetTag() ? 1 : 0;
}
// An undefined tag name raises; it is not treated as a search that found nothing.
MonoObject* GameObject_FindGameObjectWithTag(MonoString* name) { return WrapObject(FindGameObjectWithTag(TagOfNameOrRaise(name))); }

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* name)
{
    // The name is resolved before the shared array is touched, so a raise for an undefined tag
    // leaves that array as it was.
    const int tag = TagOfNameOrRaise(name);
    // One array for the process, emptied each call: the search calls no script.
    static dynamic_array<GameObject*>* found = new dynamic_array<GameObject*>();
    found->clear();
    FindGameObjectsWithTag(tag, *found);
    // The managed array is sized from the finished search, so no match gives an array of length 0,
    // not null.
    ScriptingArrayPtr array = ScriptingArrayNew(ScriptingClassForClassID(kGameObjectClassID), static_cast<int>(found->size()));
    // Wrappers are fetched one at a time and stored in the managed array at once, in the order in
    // which the search delivered the objects.
    for (size_t i = 0; i < found->size(); ++i)
        ScriptingArraySetElement(array, static_cast<int>(i), GetOrCreateManagedWrapperDirect((*found)[i]));
    return static_cast<MonoArray*>(array);
}

MonoObject* GameObject_AddComponent(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = ScriptingObjectToObjectOrRaise<GameObject>(self);
    const std::string name = ScriptingStringToStdString(className);
    // The helper's result is already a managed object, so it is only cast here and does not go
    // through WrapObject.
    return ToMonoObject(AddComponentForScript(gameObject, name.c_str()));
}
// The variant for a managed type object: with no name to convert, the type is handed to the helper
// as it came.
MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* type)
{
    GameObject& gameObject = ScriptingObjectToObjectOrRaise<GameObject>(self);
    return ToMonoObject(AddComponentWithTypeForScript(gameObject, type));
}

void GameObject_PlayAnimation(MonoObject* self, MonoObject*)
{
    ScriptingObjectToObjectOrRaise<GameObject>(self);
    ORVEL_ERROR("gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();");
}
// A live object only gets the error logged, and no animation is touched; a dead one raises before
// the message.
void GameObject_StopAnimation(MonoObject* self)
{
    ScriptingObjectToObjectOrRaise<GameObject>(self);
    ORVEL_ERROR("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}

MonoObject* GameObject_Find(MonoString* name)
{
    // The search result is a Transform, kept outside the block so that the path string is gone
    // before the wrapper is requested.
    Transform* found;
    {
        const std::string path = ScriptingStringToStdString(name);
        found = FindActiveGameObjectByPath(path.c_str());
    }
    // The Transform is an intermediate step: scripts receive its game object. A path that matches
    // nothing must skip the dereference and passes null on.
    return WrapObject(found != nullptr ? found->GetGameObjectPtr() : nullptr);
}

// --- Behaviour ---
MonoBoolean Behaviour_get_enabled(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Behaviour>(self).GetEnabled() ? 1 : 0; }
// Writes the behaviour's own enabled flag through SetEnabled, the counterpart of the getter above.
void Behaviour_set_enabled(MonoObject* self, uint32_t value)
{
    ScriptingObjectToObjectOrRaise<Behaviour>(self).SetEnabled(ScriptingBoolArgument(value));
}

// Erases the function's type so that bodies with different signatures fit one table. The compiler
// can then no longer check them: parameters and return type must match the managed declaration by
// hand.
template <class Function>
const void* ObjectEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

// Builds a table row from a managed method name. COMPONENT_SHORTCUT(get_camera, kCameraClassID,
// kExact) gives the name "OrvelEngine.Component::get_camera" and the address of
// ComponentShortcut<kCameraClassID, ShortcutMatch::kExact>.
#define COMPONENT_SHORTCUT(name, id, match) {"OrvelEngine.Component::" #name, ObjectEntry(&ComponentShortcut<id, ShortcutMatch::match>)}
#define GAME_OBJECT_SHORTCUT(name, id, match) {"OrvelEngine.GameObject::" #name, ObjectEntry(&GameObjectShortcut<id, ShortcutMatch::match>)}

// The names tie managed methods to these bodies, so each must match its managed declaration
// exactly. Some bodies serve two names: get_active shares the body of get_activeInHierarchy, not
// that of get_activeSelf, while set_active and SetActive are one function.
const ScriptingInternalCall kObjectInternalCalls[] = {
    {"OrvelEngine.Object::CompareBaseObjectsInternal", ObjectEntry(&Object_CompareBaseObjectsInternal)},
    {"OrvelEngine.Object::Internal_CloneSingle", ObjectEntry(&Object_Internal_CloneSingle)},
    {"OrvelEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", ObjectEntry(&Object_INTERNAL_CALL_Internal_InstantiateSingle)},
    {"OrvelEngine.Object::get_name", ObjectEntry(&Object_get_name)},
    {"OrvelEngine.Object::set_name", ObjectEntry(&Object_set_name)},
    {"OrvelEngine.Object::set_hideFlags", ObjectEntry(&Object_set_hideFlags)},
    {"OrvelEngine.Object::ToString", ObjectEntry(&Object_ToString)},
    COMPONENT_SHORTCUT(InternalGetTransform, kTransformClassID, kExact),
    COMPONENT_SHORTCUT(get_rigidbody, kRigidbodyClassID, kDerived),
    COMPONENT_SHORTCUT(get_camera, kCameraClassID, kExact),
    COMPONENT_SHORTCUT(get_animation, kAnimationClassID, kExact),
    COMPONENT_SHORTCUT(get_renderer, kRendererClassID, kDerived),
    COMPONENT_SHORTCUT(get_audio, kAudioSourceClassID, kDerived),
    COMPONENT_SHORTCUT(get_guiTexture, kGUITextureClassID, kDerived),
    COMPONENT_SHORTCUT(get_collider, kColliderClassID, kDerived),
    COMPONENT_SHORTCUT(get_particleEmitter, kParticleEmitterClassID, kDerived),
    COMPONENT_SHORTCUT(get_particleSystem, kParticleSystemClassID, kDerived),
    {"OrvelEngine.Component::InternalGetGameObject", ObjectEntry(&Component_InternalGetGameObject)},
    GAME_OBJECT_SHORTCUT(get_transform, kTransformClassID, kExact),
    GAME_OBJECT_SHORTCUT(get_rigidbody, kRigidbodyClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_rigidbody2D, kRigidbody2DClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_camera, kCameraClassID, kExact),
    GAME_OBJECT_SHORTCUT(get_light, kLightClassID, kExact),
    GAME_OBJECT_SHORTCUT(get_animation, kAnimationClassID, kExact),
    GAME_OBJECT_SHORTCUT(get_constantForce, kConstantForceClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_renderer, kRendererClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_audio, kAudioSourceClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_guiText, kTextElementClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_networkView, kNetworkViewClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_guiElement, kGUIElementClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_guiTexture, kGUITextureClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_collider, kColliderClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_collider2D, kCollider2DClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_hingeJoint, kHingeJointClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_particleEmitter, kParticleEmitterClassID, kDerived),
    GAME_OBJECT_SHORTCUT(get_particleSystem, kParticleSystemClassID, kDerived),
    {"OrvelEngine.GameObject::get_isStatic", ObjectEntry(&GameObject_get_isStatic)},
    {"OrvelEngine.GameObject::set_isStatic", ObjectEntry(&GameObject_set_isStatic)},
    {"OrvelEngine.GameObject::get_isStaticBatchable", ObjectEntry(&GameObject_get_isStatic)},
    {"OrvelEngine.GameObject::get_layer", ObjectEntry(&GameObject_get_layer)},
    {"OrvelEngine.GameObject::set_layer", ObjectEntry(&GameObject_set_layer)},
    {"OrvelEngine.GameObject::get_active", ObjectEntry(&GameObject_get_activeInHierarchy)},
    {"OrvelEngine.GameObject::set_active", ObjectEntry(&GameObject_SetActive)},
    {"OrvelEngine.GameObject::SetActive", ObjectEntry(&GameObject_SetActive)},
    {"OrvelEngine.GameObject::get_activeSelf", ObjectEntry(&GameObject_get_activeSelf)},
    {"OrvelEngine.GameObject::get_activeInHierarchy", ObjectEntry(&GameObject_get_activeInHierarchy)},
    {"OrvelEngine.GameObject::SetActiveRecursively", ObjectEntry(&GameObject_SetActiveRecursively)},
    {"OrvelEngine.GameObject::get_tag", ObjectEntry(&GameObject_get_tag)},
    {"OrvelEngine.GameObject::set_tag", ObjectEntry(&GameObject_set_tag)},
    {"OrvelEngine.GameObject::CompareTag", ObjectEntry(&GameObject_CompareTag)},
    {"OrvelEngine.GameObject::FindGameObjectWithTag", ObjectEntry(&GameObject_FindGameObjectWithTag)},
    {"OrvelEngine.GameObject::FindGameObjectsWithTag", ObjectEntry(&GameObject_FindGameObjectsWithTag)},
    {"OrvelEngine.GameObject::AddComponent", ObjectEntry(&GameObject_AddComponent)},
    {"OrvelEngine.GameObject::Internal_AddComponentWithType", ObjectEntry(&GameObject_Internal_AddComponentWithType)},
    {"OrvelEngine.GameObject::Internal_CreateGameObject", ObjectEntry(&GameObject_Internal_CreateGameObject)},
    {"OrvelEngine.GameObject::PlayAnimation", ObjectEntry(&GameObject_PlayAnimation)},
    {"OrvelEngine.GameObject::StopAnimation", ObjectEntry(&GameObject_StopAnimation)},
    {"OrvelEngine.GameObject::Find", ObjectEntry(&GameObject_Find)},
    {"OrvelEngine.Behaviour::get_enabled", ObjectEntry(&Behaviour_get_enabled)},
    {"OrvelEngine.Behaviour::set_enabled", ObjectEntry(&Behaviour_set_enabled)},
};
#undef COMPONENT_SHORTCUT
#undef GAME_OBJECT_SHORTCUT
} // namespace

ScriptingInternalCallTable GetObjectInternalCalls()
{
    // The count is derived from the array's size, so a new row needs no other change. Only a
    // pointer is handed out, which stays valid because the table has static storage.
    return {kObjectInternalCalls, static_cast<int>(sizeof(kObjectInternalCalls) / sizeof(kObjectInternalCalls[0]))};
}
