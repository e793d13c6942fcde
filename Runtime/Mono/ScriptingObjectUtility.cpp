/*
 * Carries out script requests on engine objects: destroying, unloading, searching by managed type
 * and fetching components by name. Steps owned by higher layers go through one shared hook table,
 * and each hook is tested for null before it is called. Type searches first map the managed class
 * to an engine class ID, collect the live objects of that ID, then filter them by scene state and
 * by the wrapper's managed class. Calls that can run script code may destroy the object in hand,
 * so the destroy and creation paths keep its instance ID and look it up again afterwards.
 */
#include "Runtime/Mono/ScriptingObjectUtility.h"

#include "Runtime/Serialization/Loading/AssetBundle.h"

#include <array>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Hide flag DontSave (bit 17 of the flag word).
constexpr int kHideFlagDontSave = 4;

// Shared by the whole process and read without a lock, which holds only while registration and use
// stay on the main thread.
ScriptingObjectHooks s_Hooks;

// Null while no scripting manager exists. Callers then answer "not a scriptable object" or -1
// instead of failing.
const CommonScriptingClasses* GetCommonClassesPtr()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Without the hook the behaviour keeps its state and nothing is reported, so a destroy request
// still goes on to its queueing step.
void SetBehaviourEnabled(Component& behaviour, bool enabled)
{
    if (s_Hooks.setBehaviourEnabled != nullptr)
        s_Hooks.setBehaviourEnabled(&behaviour, enabled);
}

bool IsGameObjectActive(GameObject* gameObject) { return gameObject != nullptr && gameObject->IsActiveInHierarchy(); }

// Scriptable-object scripts derive from the managed ScriptableObject; only behaviours bound to one
// have no game object of their own.
bool IsScriptableObjectBehaviour(Component& behaviour)
{
    // If the common classes or the behaviour's own class are missing, the answer is false, and the
    // caller falls back to the game object test. Classes that derive from the managed
    // MonoBehaviour are excluded last, because those do sit on a game object.
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    ScriptingClass* klass = GetBehaviourClass(&behaviour);
    return common != nullptr && common->scriptableObject != nullptr && klass != nullptr &&
           ScriptingClassIsSubclassOfDirect(klass, common->scriptableObject) &&
           (common->monoBehaviour == nullptr || !ScriptingClassIsSubclassOfDirect(klass, common->monoBehaviour));
}

// Whether FindAllObjectsOfType passes the object by its flags and scene state.
bool PassesFindFilter(Object& object, int mode)
{
    // Tested before the other modes split off, so a DontSave object passes in kFindAssets alone.
    if (mode != kFindAssets && (object.GetHideFlags() & kHideFlagDontSave) != 0)
        return false;
    // From here on only the active-scene search is left; the other modes accept persistent and
    // inactive objects as they are.
    if (mode != kFindActiveSceneObjects)
        return true;
    if (object.IsPersistent())
        return false;
    const int classID = object.GetClassID();
    if (classID == GameObject::kClassID)
        return static_cast<GameObject&>(object).IsActiveInHierarchy();
    // Objects that are neither game objects nor components have no active state to test, so being
    // non-persistent is enough for them.
    if (!IsDerivedFrom(classID, Component::kClassID))
        return true;
    Component& component = static_cast<Component&>(object);
    // Must come before the game object test: a scriptable object has no game object and would be
    // rejected there as inactive.
    if (classID == kMonoBehaviourClassID && IsScriptableObjectBehaviour(component))
        return true;
    return IsGameObjectActive(component.GetGameObjectPtr());
}
} // namespace

// Copies the whole table, so the caller's struct may be a temporary. A layer that sets only some
// entries must start from GetScriptingObjectHooks(), or it wipes those of the others. Null
// restores the defaults.
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks)
{
    s_Hooks = hooks != nullptr ? *hooks : ScriptingObjectHooks();
}

const ScriptingObjectHooks& GetScriptingObjectHooks() { return s_Hooks; }

// ---------------------------------------------------------------------------------------------
// Destroying

void DisableAllBehaviours(GameObject& gameObject)
{
    // The count is read again after every call: a behaviour's OnDisable may add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), kBehaviourClassID))
            continue;
        // The slot's class ID can be known while its pointer is null; such a slot is skipped.
        if (Component* behaviour = gameObject.GetComponentAtIndex(i))
            SetBehaviourEnabled(*behaviour, false);
    }
}

void DestroyObjectDelayedFromScript(PPtr<Object> reference, float delay)
{
    // Checked before the reference is dereferenced, so a call outside play mode has no effect on
    // the object.
    if (!IsWorldPlaying())
    {
        ORVEL_ERROR(
            "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = reference.Get();
    if (object == nullptr)
        return;
    // Taken before any behaviour is disabled, since afterwards the pointer may no longer be valid
    // to read.
    const int instanceID = object->GetInstanceID();
    // Delays of 0 or -1 disable first and then queue. A delay of 2 skips this block, so the object
    // keeps running until the queued destruction takes place.
    if (delay <= 0.0F)
    {
        const int classID = object->GetClassID();
        if (IsDerivedFrom(classID, kBehaviourClassID))
        {
            SetBehaviourEnabled(*static_cast<Component*>(object), false);
        }
        else if (classID == GameObject::kClassID)
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            DisableAllBehaviours(gameObject);
            // Only the direct children's game objects: grandchildren are not visited.
            if (Transform* transform = gameObject.GetTransformPtr())
            {
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                {
                    if (GameObject* child = transform->GetChildGameObject(i))
                        DisableAllBehaviours(*child);
                }
            }
        }
        // A script's OnDisable may have destroyed the object already.
        object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            return;
    }
    // The delay is handed on unchanged, negative values included. With no hook the object stays
    // alive, although with a delay of 0 or less its behaviours have already been disabled.
    if (s_Hooks.destroyObjectDelayed != nullptr)
        s_Hooks.destroyObjectDelayed(object, delay);
    else
        ORVEL_ERROR("Destroy: no delayed-call manager is running; the object is not destroyed");
}

void DestroyObjectImmediateFromScript(Object* object) { DestroyObjectChecked(object, false); }

void UnloadAssetObject(Object* object)
{
    if (object == nullptr)
        return;
    // Both class tests are needed: a game object is not itself a component, so the derived-from
    // test alone would let it through.
    const int classID = object->GetClassID();
    if (classID == GameObject::kClassID || IsDerivedFrom(classID, Component::kClassID))
    {
        ORVEL_ERROR(
            "UnloadAsset may only be used on individual assets and can not be used on GameObjects or Components; destroy them with Destroy instead.");
        return;
    }
    // A bundle's object owns its registered files: deleting it would leave them open for good.
    if (classID == AssetBundle::kClassID)
    {
        ORVEL_ERROR("UnloadAsset can not be used on AssetBundles; unload them with AssetBundle.Unload instead.");
        return;
    }
    // Deletion happens at once, so the caller's pointer must not be used after this call.
    Object::DeleteObjectLocked(object);
}

// ---------------------------------------------------------------------------------------------
// Scriptable objects made with new

void CreateScriptableObjectFromManaged(ScriptingObjectPtr managedObject)
{
    // A non-zero instance ID means the managed object is already tied to an engine object; making
    // another would give one instance two native sides.
    if (managedObject == nullptr || ScriptingObjectGetInstanceID(managedObject) != 0)
        return;
    ScriptingClass* klass = ScriptingObjectGetClass(managedObject);
    const std::string nameSpace = ScriptingClassGetNamespaceDirect(klass);
    const char* className = ScriptingClassGetNameDirect(klass);
    // For a class Sword in namespace Items this reads "Items.Sword must be instantiated using ...
    // instead of new Sword."; without a namespace the leading dot is dropped too.
    const std::string message =
        nameSpace + (nameSpace.empty() ? "" : ".") + className +
        " must be instantiated using the ScriptableObject.CreateInstance method instead of new " + className + ".";
    // Passed as an argument rather than as the format, so a percent sign in the text is not read
    // as a conversion.
    ORVEL_WARNING("%s", message.c_str());

    // Everything the later steps need is checked before the object is produced, so a missing hook
    // cannot leave a half-made behaviour behind.
    if (s_Hooks.behaviourSetClassWithInstance == nullptr || s_Hooks.initializeScriptObject == nullptr ||
        Object::ClassIDToClassRecord(kMonoBehaviourClassID) == nullptr)
    {
        ORVEL_ERROR(
            "CreateScriptableObjectFromManaged: script behaviours are not available; the scriptable object has no engine object");
        return;
    }
    // Produce with instance ID 0 gives the object a new run-time instance ID.
    Object* object = Object::Produce(kMonoBehaviourClassID, 0, kMemBaseObject, kCreationModeMainThread);
    if (object == nullptr)
        return;
    const int instanceID = object->GetInstanceID();
    auto* behaviour = static_cast<Component*>(object);
    s_Hooks.behaviourSetClassWithInstance(behaviour, klass, managedObject);
    // Binding may run script code, which may destroy the new object.
    if (Object::IDToPointer(instanceID) != object)
        return;
    // Comes after the binding because initialisation works on a behaviour that already has its
    // class and instance.
    s_Hooks.initializeScriptObject(behaviour);
}

// ---------------------------------------------------------------------------------------------
// Finding objects by managed type

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode)
{
    // A missing manager, a null type and a type without a class all end in the same "Invalid Type"
    // error below.
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClass* klass = manager != nullptr && systemType != nullptr
                                ? GetScriptingClassFromSystemType(manager->GetScriptingTypeRegistry(), systemType)
                                : nullptr;
    if (klass == nullptr)
    {
        ORVEL_ERROR("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = EngineClassIDForScriptingClass(klass);
    if (classID < 0)
    {
        ORVEL_ERROR("FindAllObjectsOfType: The type has to be derived from OrvelEngine.Object. Type is %s.",
                    ScriptingClassGetNameDirect(klass));
        return nullptr;
    }

    // IDs are collected rather than pointers, so an object that disappears while the loop runs is
    // noticed by its failed look-up.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(classID, &ids, true);

    // The wrappers wait in a scratch array until the managed array can be made with their count:
    // on the stack for up to 248 of them, else from the temporary allocator.
    constexpr size_t kStackWrappers = 1984 / sizeof(ScriptingObjectPtr);
    std::array<ScriptingObjectPtr, kStackWrappers> stackWrappers;
    dynamic_array<ScriptingObjectPtr> heapWrappers(kMemTempAlloc);
    ScriptingObjectPtr* wrappers = stackWrappers.data();
    // Sized by the number of candidates, the upper bound of what can be kept. With 8-byte
    // pointers, 300 candidates use the temporary allocator even if only 10 pass the filter.
    if (ids.size() > kStackWrappers)
    {
        heapWrappers.resize_uninitialized(ids.size());
        wrappers = heapWrappers.data();
    }

    size_t kept = 0;
    for (const int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !PassesFindFilter(*object, mode))
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(object);
        if (wrapper == nullptr)
            continue;
        // A search for a script class Enemy collects every script behaviour, since they share one
        // engine class ID; comparing the wrapper's class is what leaves only Enemy and its
        // subclasses.
        const int objectClassID = object->GetClassID();
        // Script behaviours and cubemaps share one engine class among several managed classes.
        if ((objectClassID == kMonoBehaviourClassID || IsDerivedFrom(objectClassID, kCubemapClassID)) &&
            !ScriptingClassIsSubclassOfDirect(ScriptingObjectGetClass(wrapper), klass))
            continue;
        wrappers[kept++] = wrapper;
    }

    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(kept));
    // If the array could not be made, the loop is skipped and null is returned.
    for (size_t i = 0; i < kept && array != nullptr; ++i)
        ScriptingArraySetElement(array, static_cast<int>(i), wrappers[i]);
    return array;
}

// ---------------------------------------------------------------------------------------------
// Managed classes and engine class IDs

int EngineClassIDForScriptingClass(ScriptingClass* klass)
{
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    if (common == nullptr || common->engineObject == nullptr)
        return -1;
    // Climbs from the class towards its bases and stops once a level no longer derives from the
    // engine's managed Object. A script Enemy with no engine class of that name moves up to
    // MonoBehaviour and yields its ID.
    for (ScriptingClass* level = klass;
         level != nullptr && ScriptingClassIsSubclassOfDirect(level, common->engineObject);
         level = ScriptingClassGetParent(level))
    {
        const char* name = level == common->scriptableObject ? "MonoBehaviour" : ScriptingClassGetNameDirect(level);
        const int classID = Object::CStringToClassID(name);
        if (classID < 0)
            continue;
        // Guards against name clashes: a script named Camera that derives from MonoBehaviour finds
        // the engine's Camera by name, but that ID is not a MonoBehaviour one, so the climb
        // continues to MonoBehaviour.
        const bool isScriptBehaviourClass =
            common->monoBehaviour != nullptr && ScriptingClassIsSubclassOfDirect(level, common->monoBehaviour);
        if (!isScriptBehaviourClass || IsDerivedFrom(classID, kMonoBehaviourClassID))
            return classID;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Components by type name

std::string ScriptingClassGetFullName(ScriptingClass* klass)
{
    const std::string nameSpace = ScriptingClassGetNamespaceDirect(klass);
    const std::string name = ScriptingClassGetNameDirect(klass);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

ScriptingObjectPtr GameObjectGetComponentByName(GameObject& gameObject, const char* typeName)
{
    const char* name = typeName != nullptr ? typeName : "";
    const int classID = Object::CStringToClassID(name);
    // Engine names win over script names. Once the name is an engine component class, scripts are
    // not tried, even if the game object has no such component.
    if (classID >= 0 && IsDerivedFrom(classID, Component::kClassID))
        return GetOrCreateManagedWrapperDirect(gameObject.GetComponentDerivedFrom(classID));

    ScriptingClass* klass = nullptr;
    // A known script decides the class even when its GetClass gives null; the search by full name
    // below is then not tried, and the result is null.
    if (MonoScript* script = FindMonoScriptByClassName(name))
    {
        klass = script->GetClass();
    }
    else
    {
        if (*name == '\0')
            return nullptr;
        for (int i = 0; i < gameObject.GetComponentCount() && klass == nullptr; ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != kMonoBehaviourClassID)
                continue;
            // Compares the full name, so "Game.Player" matches a Player class in namespace Game,
            // while "Player" alone does not.
            ScriptingClass* behaviourClass = GetBehaviourClass(gameObject.GetComponentAtIndex(i));
            if (behaviourClass != nullptr && ScriptingClassGetFullName(behaviourClass) == name)
                klass = behaviourClass;
        }
    }
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kMonoBehaviourClassID)
            continue;
        Component* behaviour = gameObject.GetComponentAtIndex(i);
        // Uses only an instance that already exists; a behaviour without one is passed over, and
        // none is created for it.
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetCachedScriptingObject() : nullptr;
        // Subclasses count: asking for Enemy returns a Boss derived from it if that component
        // comes first.
        if (instance != nullptr && ScriptingClassIsSubclassOfDirect(ScriptingObjectGetClass(instance), klass))
            return instance;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Strings of managed-call arguments

std::string ManagedStringArgToStdString(ScriptingStringPtr argument) { return MonoStringToStdString(argument); }

int ManagedStringArgLength(ScriptingStringPtr argument)
{
    // Units are not bytes of the converted string: "é" as one character counts 1 here but takes 2
    // bytes in UTF-8.
    return argument != nullptr ? static_cast<int>(mono_string_length(argument)) : 0;
}
