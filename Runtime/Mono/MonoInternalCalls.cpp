// The internal calls of the script runtime bridge: every native function that the engine's managed
// module calls into this subsystem, in one table. Each entry names the managed method as the
// runtime does ("Namespace.Class::Method").
#include "Runtime/Mono/MonoRuntime.h"

#include <unistd.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"

namespace
{
// Null until SetUnhandledExceptionTerminator stores a function; while it is null, the handler
// below falls back to _exit. The anonymous namespace keeps it private to this file, so that setter
// is the only way in from outside.
void (*s_UnhandledExceptionTerminator)() = nullptr;

// An unhandled managed exception that reaches the domain's event (it was logged by the managed
// handler before) ends the process at once on the main thread, where the engine's state can no
// longer be trusted; on another thread it has no effect.
void UnhandledExceptionHandler_NativeUnhandledExceptionHandler()
{
    // This test comes first because both ways of ending the process below are meant for the main
    // thread alone. A worker thread leaves here without touching the terminator.
    if (!Thread::CurrentThreadIsMainThread())
        return;
    // An installed terminator replaces _exit rather than running before it, so ending the process
    // is then its job. The fallback _exit(1) leaves with status 1 and skips atexit handlers and
    // static destructors, which would otherwise run over engine state that may be broken.
    if (s_UnhandledExceptionTerminator != nullptr)
        s_UnhandledExceptionTerminator();
    else
        _exit(1);
}

void UnhandledExceptionHandler_LogErrorText(MonoString* text)
{
    const std::string message = MonoStringToStdString(text);
    // The text goes in as an argument and not as the format: an exception message holding "100%s"
    // is logged as it stands instead of making the formatter read an argument that was never
    // passed.
    ORVEL_ERROR("%s", message.c_str());
}

// --- Objects, components and assets ---
// A native body that raises holds no owned resource at that point: the runtime unwinds past it
// without running destructors.

GameObject* WrapperToGameObjectOrRaise(MonoObject* wrapper)
{
    // Turns the managed self argument into a live GameObject for the GameObject entries below. It
    // either returns a non-null pointer or raises a managed exception and does not come back, so
    // callers dereference the result without a test.
    Object* object = WrapperToObject(wrapper);
    // The null test must stay on the left, since GetClassID is called through the pointer. The
    // class ID is compared for equality, and this is what makes the static_cast below valid.
    if (object == nullptr || object->GetClassID() != GameObject::kClassID)
        RaiseNullException("The GameObject has been destroyed but you are still trying to access it.");
    return static_cast<GameObject*>(object);
}

// The counterpart for entries whose self is a component: it raises for a dead wrapper, but the
// GameObject it returns may still be null. Callers therefore have two cases to handle, and only
// the first is dealt with here.
GameObject* WrapperToComponentGameObjectOrRaise(MonoObject* wrapper)
{
    Object* object = WrapperToObject(wrapper);
    // Unlike the GameObject check above, this one accepts derived classes, because self is
    // normally some concrete kind of component and not a bare Component.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Component::kClassID))
        RaiseNullException("The Component has been destroyed but you are still trying to access it.");
    return static_cast<Component*>(object)->GetGameObjectPtr();
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    GameObject* gameObject = WrapperToGameObjectOrRaise(self);
    return ToMonoObject(GameObjectGetComponentManaged(*gameObject, type));
}

// The parameters must keep the order and types of the managed declaration, because the runtime
// calls this through an untyped pointer. The flags arrive as MonoBoolean, an integer type, and
// each is turned into a C++ bool by comparing it with 0.
MonoArray* GameObject_GetComponentsInternal(MonoObject* self, MonoReflectionType* type,
                                            MonoBoolean useSearchTypeAsArrayReturnType, MonoBoolean recursive,
                                            MonoBoolean includeInactive, MonoBoolean searchParents)
{
    GameObject* gameObject = WrapperToGameObjectOrRaise(self);
    return GameObjectGetComponentsManaged(*gameObject, type, useSearchTypeAsArrayReturnType != 0, recursive != 0,
                                          includeInactive != 0, searchParents != 0);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* typeName)
{
    GameObject* gameObject = WrapperToGameObjectOrRaise(self);
    // The string is built only after self has been checked. Were the order reversed, a raise for a
    // destroyed GameObject would skip the string's destructor and leak any heap memory it held.
    const std::string name = ManagedStringArgToStdString(typeName);
    return ToMonoObject(GameObjectGetComponentByName(*gameObject, name.c_str()));
}

MonoObject* Component_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    GameObject* gameObject = WrapperToComponentGameObjectOrRaise(self);
    // A live component without a GameObject is not an error here: the script gets null, the same
    // answer type as a failed search, whereas a destroyed component has already raised.
    if (gameObject == nullptr)
        return nullptr;
    return ToMonoObject(GameObjectGetComponentManaged(*gameObject, type));
}

MonoArray* Component_GetComponentsWithCorrectReturnType(MonoObject* self, MonoReflectionType* type)
{
    GameObject* gameObject = WrapperToComponentGameObjectOrRaise(self);
    // The result in this case is a null array reference, not an array of length zero, so the
    // managed caller has to allow for null.
    if (gameObject == nullptr)
        return nullptr;
    // In the order used by GameObject_GetComponentsInternal, the constants mean: search type as
    // array return type true, recursive false, include inactive true, search parents false. The
    // search thus covers this GameObject alone, and its being inactive does not rule it out.
    return GameObjectGetComponentsManaged(*gameObject, type, true, false, true, false);
}

void Object_Destroy(MonoObject* object, float delay)
{
    // The request carries an instance ID wrapped in a PPtr instead of a native pointer, so nothing
    // here holds an address across the delay. The wrapper is not checked with the raising helpers
    // above. Both Object.Destroy and Object.DestroyObject arrive here through the table.
    DestroyObjectDelayedFromScript(PPtr<Object>(ScriptingObjectGetInstanceID(object)), delay);
}

void Object_DestroyImmediate(MonoObject* object, MonoBoolean /*allowDestroyingAssets*/)
{
    // Here the wrapper is resolved to the native object at once and the pointer is passed on, in
    // contrast to the ID used by Object_Destroy.
    DestroyObjectImmediateFromScript(WrapperToObject(object));
}

MonoArray* Object_FindObjectsOfType(MonoReflectionType* type)
{
    // The search mode is fixed on the native side; the managed caller chooses only the type.
    return FindAllObjectsOfType(type, kFindActiveSceneObjects);
}

void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self) { CreateScriptableObjectFromManaged(self); }

// Refuses game objects, components and asset bundles (reported); nothing for null or dead ones.
void Resources_UnloadAsset(MonoObject* asset) { UnloadAssetObject(ScriptingObjectToObject<Object>(asset)); }

MonoObject* Resources_Load(MonoString* path, MonoReflectionType* type)
{
    // Must come before the string below is made: this call can raise, and a raise would leave that
    // string's memory behind.
    CheckNullPtrOrRaise(type);
    const std::string text = ManagedStringArgToStdString(path);
    // A null path is passed on as nullptr instead of as the converted text, so the loader can tell
    // "no path" from an empty one. The local string has to outlive the call, as c_str() points
    // into it.
    return ToMonoObject(LoadResourceOfManagedType(path != nullptr ? text.c_str() : nullptr, type));
}

// Deduces the function's type so that table entries need no spelled-out cast. The cast discards
// the signature, so the compiler cannot notice when a native function and its managed declaration
// drift apart.
template <class Function> const void* Entry(Function* function) { return reinterpret_cast<const void*>(function); }

// The names are plain text that the compiler cannot check: renaming a managed method, its class or
// its namespace requires the same change here. Several names may share one function, as Destroy
// and DestroyObject do.
const ScriptingInternalCall kMonoInternalCalls[] = {
    {"OrvelEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
     reinterpret_cast<const void*>(&UnhandledExceptionHandler_NativeUnhandledExceptionHandler)},
    {"OrvelEngine.UnhandledExceptionHandler::LogErrorText", reinterpret_cast<const void*>(&UnhandledExceptionHandler_LogErrorText)},
    {"OrvelEngine.TextAsset::get_text", Entry(&TextAsset_Get_Custom_PropText)},
    {"OrvelEngine.GameObject::GetComponent", Entry(&GameObject_GetComponent)},
    {"OrvelEngine.GameObject::GetComponentsInternal", Entry(&GameObject_GetComponentsInternal)},
    {"OrvelEngine.GameObject::GetComponentByName", Entry(&GameObject_GetComponentByName)},
    {"OrvelEngine.Component::GetComponent", Entry(&Component_GetComponent)},
    {"OrvelEngine.Component::GetComponentsWithCorrectReturnType", Entry(&Component_GetComponentsWithCorrectReturnType)},
    {"OrvelEngine.Object::Destroy", Entry(&Object_Destroy)},
    {"OrvelEngine.Object::DestroyObject", Entry(&Object_Destroy)},
    {"OrvelEngine.Object::DestroyImmediate", Entry(&Object_DestroyImmediate)},
    {"OrvelEngine.Object::FindObjectsOfType", Entry(&Object_FindObjectsOfType)},
    {"OrvelEngine.ScriptableObject::Internal_CreateScriptableObject",
     Entry(&ScriptableObject_Internal_CreateScriptableObject)},
    {"OrvelEngine.Resources::UnloadAsset", Entry(&Resources_UnloadAsset)},
    {"OrvelEngine.Resources::Load", Entry(&Resources_Load)},
    // --- Coroutines (Coroutine.h, MonoBehaviourCoroutines.cpp) ---
    {"OrvelEngine.MonoBehaviour::StartCoroutine_Auto", Entry(&MonoBehaviour_StartCoroutine_Auto)},
    {"OrvelEngine.MonoBehaviour::StartCoroutine", Entry(&MonoBehaviour_StartCoroutine)},
    {"OrvelEngine.MonoBehaviour::StopAllCoroutines", Entry(&MonoBehaviour_StopAllCoroutines)},
    {"OrvelEngine.Coroutine::ReleaseCoroutine", Entry(&Coroutine_ReleaseCoroutine)},
    // --- Script behaviours and script logging (MonoBehaviour.h) ---
    {"OrvelEngine.Debug::Internal_Log", Entry(&DebugLogFromScript)},
    // --- Script calls: Invoke and SendMessage (ScriptCalls.h, MonoBehaviourInvoke.cpp) ---
    {"OrvelEngine.MonoBehaviour::Invoke", Entry(&MonoBehaviour_Invoke)},
    {"OrvelEngine.MonoBehaviour::InvokeRepeating", Entry(&MonoBehaviour_InvokeRepeating)},
    {"OrvelEngine.MonoBehaviour::Internal_CancelInvoke", Entry(&MonoBehaviour_Internal_CancelInvoke)},
    {"OrvelEngine.MonoBehaviour::Internal_CancelInvokeAll", Entry(&MonoBehaviour_Internal_CancelInvokeAll)},
    {"OrvelEngine.MonoBehaviour::Internal_IsInvoking", Entry(&MonoBehaviour_Internal_IsInvoking)},
    {"OrvelEngine.MonoBehaviour::Internal_IsInvokingAll", Entry(&MonoBehaviour_Internal_IsInvokingAll)},
    {"OrvelEngine.GameObject::SendMessage", Entry(&GameObject_SendMessage)},
    {"OrvelEngine.GameObject::SendMessageUpwards", Entry(&GameObject_SendMessageUpwards)},
    {"OrvelEngine.GameObject::BroadcastMessage", Entry(&GameObject_BroadcastMessage)},
    {"OrvelEngine.Component::SendMessage", Entry(&Component_SendMessage)},
    {"OrvelEngine.Component::SendMessageUpwards", Entry(&Component_SendMessageUpwards)},
    {"OrvelEngine.Component::BroadcastMessage", Entry(&Component_BroadcastMessage)},
    // --- GUI styles: the native style record a managed GUIStyle holds, made by its constructors,
    // freed by its finalizer, and its properties (GUIStyleBindings.h; the states' text colours and
    // backgrounds go through their style) ---
    {"OrvelEngine.GUIStyle::Init", Entry(&GUIStyle_Init)},
    {"OrvelEngine.GUIStyle::InitCopy", Entry(&GUIStyle_InitCopy)},
    {"OrvelEngine.GUIStyle::Cleanup", Entry(&GUIStyle_Cleanup)},
    {"OrvelEngine.GUIStyle::Internal_GetName", Entry(&GUIStyle_Internal_GetName)},
    {"OrvelEngine.GUIStyle::Internal_SetName", Entry(&GUIStyle_Internal_SetName)},
    {"OrvelEngine.GUIStyle::Internal_GetInt", Entry(&GUIStyle_Internal_GetInt)},
    {"OrvelEngine.GUIStyle::Internal_SetInt", Entry(&GUIStyle_Internal_SetInt)},
    {"OrvelEngine.GUIStyle::Internal_GetFloat", Entry(&GUIStyle_Internal_GetFloat)},
    {"OrvelEngine.GUIStyle::Internal_SetFloat", Entry(&GUIStyle_Internal_SetFloat)},
    {"OrvelEngine.GUIStyle::Internal_GetContentOffset", Entry(&GUIStyle_Internal_GetContentOffset)},
    {"OrvelEngine.GUIStyle::Internal_SetContentOffset", Entry(&GUIStyle_Internal_SetContentOffset)},
    {"OrvelEngine.GUIStyle::Internal_GetRectOffset", Entry(&GUIStyle_Internal_GetRectOffset)},
    {"OrvelEngine.GUIStyle::Internal_SetRectOffset", Entry(&GUIStyle_Internal_SetRectOffset)},
    {"OrvelEngine.GUIStyle::Internal_GetFont", Entry(&GUIStyle_Internal_GetFont)},
    {"OrvelEngine.GUIStyle::Internal_SetFont", Entry(&GUIStyle_Internal_SetFont)},
    {"OrvelEngine.GUIStyle::Internal_GetTextColor", Entry(&GUIStyle_Internal_GetTextColor)},
    {"OrvelEngine.GUIStyle::Internal_SetTextColor", Entry(&GUIStyle_Internal_SetTextColor)},
    {"OrvelEngine.GUIStyle::Internal_GetBackground", Entry(&GUIStyle_Internal_GetBackground)},
    {"OrvelEngine.GUIStyle::Internal_SetBackground", Entry(&GUIStyle_Internal_SetBackground)},
};
} // namespace

// The last call wins, and passing null brings back the _exit fallback.
void SetUnhandledExceptionTerminator(void (*terminate)()) { s_UnhandledExceptionTerminator = terminate; }

ScriptingInternalCallTable GetMonoInternalCalls()
{
    // The count is computed from the array, so adding or removing an entry needs no other edit.
    // The table has static storage, so the returned pointer stays valid after the call and the
    // receiver must not free it.
    return {kMonoInternalCalls, static_cast<int>(sizeof(kMonoInternalCalls) / sizeof(kMonoInternalCalls[0]))};
}
