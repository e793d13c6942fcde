/*
 * Adds, creates, removes and destroys components and game objects under the engine's rules. Adding
 * starts with a check that builds an ordered list of requests, required classes ahead of the class
 * that needs them, before anything is produced; each request is then produced, attached, bound to
 * its script and woken. Destroying deactivates, announces the destruction, unlinks and finally
 * deletes. Callbacks can run in the middle of both, so several steps look an object up again by
 * instance id before they go on. Refused additions fill an optional error string, while refused
 * destructions are logged.
 */
#include "Runtime/Objects/Scene/GameObjectUtility.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Scene/SceneLinks.h"

namespace
{
// Hide flag of a game object generated as part of a prefab: changed only by its post-processor.
constexpr int kHideFlagGeneratedPrefab = 8;
// AddComponentByName strips this, so a class can be named with or without it.
constexpr const char* kEngineNamespacePrefix = "OrvelEngine.";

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
constexpr const char* kDestroyAssetBundle =
    "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.";
// Stands in when the removal check refuses without giving a reason, and is logged when a component
// is missing from the list of the game object it links to.
constexpr const char* kComponentRemovingFailure = "Component Removing internal failure";

using RequestList = dynamic_array<ComponentAddRequest>;

// Add-rule messages go only to a caller that asked for them.
bool Refuse(std::string* error, const std::string& message)
{
    // The result is false in both cases, so a rule can refuse and leave its function in one return
    // statement.
    if (error != nullptr)
        *error = message;
    return false;
}

bool IsScriptBehaviourClass(int classID) { return IsDerivedFrom(classID, kMonoBehaviourClassID); }

bool IsAbstractClass(int classID)
{
    // An unknown id counts as not abstract. RequireComponent then passes it on to CanAddComponent,
    // which refuses it with a message that the class does not exist.
    const ClassInfo* record = Object::ClassIDToClassRecord(classID);
    return record != nullptr && record->isAbstract;
}

// The managed class that stands for a component: a script behaviour's script class, else the
// managed class of its engine class.
ScriptingClass* ScriptClassOfComponent(Component& component)
{
    const int classID = component.GetClassID();
    if (IsScriptBehaviourClass(classID))
    {
        // A behaviour without a script class falls through to the managed class of its engine
        // class, like an ordinary component.
        if (ScriptingClass* klass = GetBehaviourClass(&component))
            return klass;
    }
    return ClassIDToScriptingClass(classID);
}

ScriptingClass* ScriptClassOfRequest(const ComponentAddRequest& request)
{
    // Planned requests have no component to ask yet, so this is the counterpart of
    // ScriptClassOfComponent for them. Engine classes carry a null script class and are mapped by
    // id.
    return request.scriptClass != nullptr ? request.scriptClass : ClassIDToScriptingClass(request.classID);
}

dynamic_array<ScriptingClass*> RequiredScriptClasses(ScriptingClass* klass)
{
    dynamic_array<ScriptingClass*> types(kMemTempAlloc);
    const ScriptingBridge* bridge = GetScriptingBridge();
    // Without a class, a bridge or the bridge function the list stays empty, which callers read as
    // no requirements.
    if (klass != nullptr && bridge != nullptr && bridge->getRequiredComponents != nullptr)
        bridge->getRequiredComponents(klass, types);
    return types;
}

// "'A' or 'B'": the concrete classes derived from an abstract required class, in ascending id order.
std::string ConcreteClassesDerivedFrom(int classID)
{
    dynamic_array<int> derived(kMemTempAlloc);
    Object::FindAllDerivedClasses(classID, derived, true);
    std::string list;
    for (int derivedClassID : derived)
    {
        if (!list.empty())
            list += " or ";
        list += FormatString("'%s'", Object::ClassIDToString(derivedClassID));
    }
    return list;
}

// A required class that is neither present nor planned: an abstract one cannot be added for the
// caller, a concrete one goes through the whole check itself.
bool RequireComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass, RequestList& toAdd,
                      RequestList& planned, std::string* error)
{
    // There is no way to choose among the concrete subclasses, so the message lists them and
    // leaves the choice to the user.
    if (IsAbstractClass(classID))
        return Refuse(error, FormatString("Adding component failed. Add required component of type %s to the game "
                                          "object '%s' first.",
                                          ConcreteClassesDerivedFrom(classID).c_str(), gameObject.GetName()));
    // This and CanAddComponent call each other with the same two lists. That is how a requirement
    // of a requirement is found, and how the conflict rules see everything planned so far.
    return CanAddComponent(gameObject, classID, scriptClass, toAdd, planned, error);
}

// Whether the game object or a planned request already provides the managed type.
bool IsScriptTypeSatisfied(GameObject& gameObject, ScriptingClass* type, const RequestList& planned)
{
    // Planned requests count as present because they will be added in the same operation. A
    // subclass of the wanted type is enough, both here and among the existing components.
    for (const ComponentAddRequest& request : planned)
        if (ScriptingClassIsSubclassOf(ScriptClassOfRequest(request), type))
            return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && ScriptingClassIsSubclassOf(ScriptClassOfComponent(*component), type))
            return true;
    }
    return false;
}

// Runs after the caller has put the class itself in the planned list, so a script that requires
// its own type, or two scripts that require each other, find the requirement met instead of
// recursing without end.
bool CheckScriptRules(GameObject& gameObject, ScriptingClass* scriptClass, RequestList& toAdd, RequestList& planned,
                      std::string* error)
{
    // A behaviour without a script class has no script rules.
    if (scriptClass == nullptr)
        return true;
    const ScriptingBridge* bridge = GetScriptingBridge();
    if (bridge == nullptr)
        return Refuse(error, "Can't add a script behaviour because the script runtime is not running.");
    const char* className = ScriptingClassGetName(scriptClass);

    // 1. The script asset must describe a usable script behaviour.
    if (Object* script = FindMonoScriptByClass(scriptClass))
    {
        // Zero means the script is usable, and it is also assumed when the bridge has no function
        // to ask.
        const int typeCode = bridge->getScriptTypeCode != nullptr ? bridge->getScriptTypeCode(script) : 0;
        const bool editorScript = bridge->isEditorScript != nullptr && bridge->isEditorScript(script);
        const char* scriptName = script->GetName();
        if (typeCode != 0)
        {
            const char* format = nullptr;
            // The order decides which text wins when several apply: a file name mismatch comes
            // before the editor script test, and that comes before the remaining codes. The editor
            // flag only selects the text for a script whose code is already non-zero.
            if (typeCode == -3)
                format = "Can't add script behaviour %s. The scripts file name does not match the name of the class "
                         "defined in the script!";
            else if (editorScript)
                format = "Can't add script behaviour %s because it is an editor script. To attach a script it needs to "
                         "be outside the 'Editor' folder.";
            else if (typeCode == -5)
                format = "Can't add script behaviour %s. The script can't be an interface!";
            else if (typeCode == -4)
                format = "Can't add script behaviour %s. The script class can't be abstract!";
            else if (typeCode == -1)
                format = "Script %s has not finished compilation yet. Please wait until compilation of the script has "
                         "finished and try again.";
            else if (typeCode == -6)
                format = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
            else
                format = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
            // Each of the formats takes exactly one string, the script's name; a new one must do
            // the same.
            return Refuse(error, FormatString(format, scriptName));
        }
    }

    // 2. A class in its ancestry may allow one instance per game object.
    ScriptingClass* disallowing = bridge->getParentTypeDisallowingMultipleInclusion != nullptr
                                      ? bridge->getParentTypeDisallowingMultipleInclusion(scriptClass)
                                      : nullptr;
    // The class returned may be an ancestor of the one being added, and any existing behaviour
    // derived from it blocks the addition. If Base allows one instance and both A and B derive
    // from it, B is refused on a game object that holds A.
    if (disallowing != nullptr)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!IsScriptBehaviourClass(gameObject.GetComponentClassIDAtIndex(i)))
                continue;
            Component* behaviour = gameObject.GetComponentAtIndex(i);
            if (behaviour != nullptr && ScriptingClassIsSubclassOf(GetBehaviourClass(behaviour), disallowing))
                return Refuse(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game "
                                                  "object!",
                                                  className, gameObject.GetName(), ScriptingClassGetName(disallowing)));
        }
    }

    // 3. The types its class requires.
    const dynamic_array<ScriptingClass*> requiredTypes = RequiredScriptClasses(scriptClass);
    for (ScriptingClass* type : requiredTypes)
    {
        // Tested anew for each type, because the recursion for an earlier type may have planned a
        // component that provides this one as well.
        if (type == nullptr || IsScriptTypeSatisfied(gameObject, type, planned))
            continue;
        ComponentAddRequest required;
        // The bare class name is looked up among the engine classes, so the namespace has to be
        // compared too. Otherwise a user's script that shares its name with an engine component
        // would be taken for that component.
        const int engineClassID = Object::CStringToClassID(ScriptingClassGetName(type));
        if (StrICmp(ScriptingClassGetNamespace(type), "OrvelEngine") == 0 && engineClassID >= 0 &&
            IsDerivedFrom(engineClassID, Component::kClassID))
        {
            // The script class stays null: an engine class is fully named by its id.
            required.classID = engineClassID;
        }
        else
        {
            // A type that is neither an engine component nor a known script cannot be provided.
            if (FindMonoScriptByClass(type) == nullptr)
                continue;
            required.classID = kMonoBehaviourClassID;
            required.scriptClass = type;
        }
        // A refusal deeper down has already written its reason, so it is passed up unchanged and
        // the whole addition fails.
        if (!RequireComponent(gameObject, required.classID, required.scriptClass, toAdd, planned, error))
            return false;
    }
    return true;
}

// Binds a new script behaviour to its script class; false (with the reason) when the bridge
// cannot bind it.
bool BindScript(Component& behaviour, ScriptingClass* scriptClass, std::string* error)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    Object* script = FindMonoScriptByClass(scriptClass);
    // Binding through the script asset comes first. The class alone is used only when no asset
    // exists for it; an asset that cannot be bound for lack of the bridge function leads to the
    // failure below.
    if (bridge != nullptr && script != nullptr && bridge->behaviourSetScript != nullptr)
    {
        bridge->behaviourSetScript(&behaviour, script);
        return true;
    }
    if (bridge != nullptr && script == nullptr && bridge->behaviourSetScriptFromClass != nullptr)
    {
        bridge->behaviourSetScriptFromClass(&behaviour, scriptClass);
        return true;
    }
    Refuse(error, FormatString("Can't add script behaviour %s because the script runtime cannot bind it.",
                               ScriptingClassGetName(scriptClass)));
    return false;
}

void ReportDestroyWalkCut(const GameObject& origin)
{
    ORVEL_ERROR_OBJECT(origin.GetInstanceID(),
                       "The hierarchy under '%s' is deeper than %d levels or its links form a cycle; its destruction "
                       "was cut short",
                       origin.GetName(), Transform::kMaxHierarchyDepth);
}

// Tells every game object of the hierarchy, parents before children, that it is about to be
// destroyed, and counts what the collection will hold; a branch under an
// activation pass is left out and reported. Iterative: a game object already marked (a child list
// that leads back into the hierarchy) is not told twice, so the walk ends on any links.
void WillDestroyHierarchy(GameObject& root, size_t& count)
{
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&root);
    bool first = true;
    while (!pending.empty())
    {
        GameObject& gameObject = *pending.back();
        pending.pop_back();
        // The children of a game object under an activation pass are not pushed, so its whole
        // branch goes untold. CollectHierarchy leaves out the same kind of branch when it gathers
        // the ids.
        if (gameObject.IsActivating())
        {
            ORVEL_ERROR_OBJECT(gameObject.GetInstanceID(), "%s", kDestroyWhileActivating);
            first = false;
            continue;
        }
        // The root is told whatever its state (as before); any game object reached again, the
        // root included, is not.
        if (!first && gameObject.IsDestroying())
            continue;
        first = false;
        // This sets the mark tested above, which is what stops the walk when child links lead back
        // to a game object already handled.
        gameObject.WillDestroy();
        // One for the game object plus one per component, so three components add 4. The total
        // only sizes the id array in advance and need not match what is collected later.
        count += 1 + static_cast<size_t>(gameObject.GetComponentCount());
        Transform* transform = gameObject.GetTransformPtr();
        if (transform == nullptr)
            continue;
        // Pushed last child first, so that they are told in sibling order.
        for (int i = transform->GetChildrenCount(); i-- > 0;)
        {
            if (GameObject* childObject = transform->GetChildGameObject(i))
                pending.push_back(childObject);
        }
    }
}

void CollectObject(Object& object, std::vector<int>& outInstanceIDs)
{
    // A collected object leaves its serialized file, so the file cannot bring it back.
    if (object.IsPersistent())
    {
        // Without the hook the object is still collected and deleted; only the step that takes it
        // out of its file is left out.
        const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
        if (hooks != nullptr && hooks->makeObjectUnpersistent != nullptr)
            hooks->makeObjectUnpersistent(object.GetInstanceID(), 1);
    }
    outInstanceIDs.push_back(object.GetInstanceID());
}

void CollectComponentsAndGameObject(GameObject& gameObject, std::vector<int>& outInstanceIDs)
{
    // Components go ahead of their game object, and deletion follows this order, so each is
    // deleted while its game object still exists.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentAtIndex(i))
            CollectObject(*component, outInstanceIDs);
    }
    CollectObject(gameObject, outInstanceIDs);
}

// Children before parents: each game object's components in list order, then the game object. A
// game object under an activation pass keeps its branch: it is detached and reported instead. The
// walk uses an explicit stack and is bounded like the Transform walks (a tree never holds more
// game objects than are loaded), so child lists that link in a cycle end it, reported, instead of
// running forever; an object collected twice is deleted once.
void CollectHierarchy(GameObject& root, std::vector<int>& outInstanceIDs)
{
    struct Frame
    {
        GameObject* gameObject;
        // Index of the next child to look at; it must not move on when a child is detached.
        int next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame {&root, 0});
    size_t visits = 1;
    while (!stack.empty())
    {
        // Refers into the stack's storage, so it is not used once a frame has been pushed or
        // popped.
        Frame& top = stack.back();
        Transform* transform = top.gameObject->GetTransformPtr();
        if (transform != nullptr && top.next < transform->GetChildrenCount())
        {
            Transform* child = transform->GetChild(top.next);
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject != nullptr && childObject->IsActivating())
            {
                ORVEL_ERROR_OBJECT(childObject->GetInstanceID(), "%s", kDestroyWhileActivating);
                // Detaching takes the child out of the list being walked, so the index stays where
                // it is. With children A, B and C and the index at 1, detaching B moves C to index
                // 1, and advancing would skip it.
                child->DetachFromParentNoActivation();
                continue;
            }
            // From here on the child stays in the list, so the index has to advance before the
            // skip below or the same child would come up forever.
            ++top.next;
            if (childObject == nullptr || IsOnStack(stack, childObject))
                continue;
            // The depth limit applies by itself, while the number of visits must pass both the
            // depth limit and the count of loaded objects. A broad hierarchy with many siblings is
            // therefore not cut.
            if (stack.size() >= static_cast<size_t>(Transform::kMaxHierarchyDepth) ||
                (++visits > static_cast<size_t>(Transform::kMaxHierarchyDepth) &&
                 visits > static_cast<size_t>(Object::GetLoadedObjectCount())))
            {
                ReportDestroyWalkCut(root);
                // What is on the stack is still collected, innermost first.
                while (!stack.empty())
                {
                    // Unwinding from the top keeps children ahead of their parents even when the
                    // walk is cut. Children not yet visited are left out.
                    CollectComponentsAndGameObject(*stack.back().gameObject, outInstanceIDs);
                    stack.pop_back();
                }
                return;
            }
            stack.push_back(Frame {childObject, 0});
            continue;
        }
        // The reference is to the game object and not to the frame, so it stays valid after the
        // pop.
        GameObject& done = *top.gameObject;
        stack.pop_back();
        CollectComponentsAndGameObject(done, outInstanceIDs);
    }
}

GameObject* NewGameObjectFromCode(const char* name, uint32_t hideFlags = 0)
{
    // Gives a game object without components and without activating it; the callers do both. Null
    // is returned only when the class cannot be produced.
    Object* made = Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    if (made == nullptr)
    {
        ORVEL_ERROR("Can't create a game object because the GameObject class is not registered.");
        return nullptr;
    }
    // Produce with id 0 has already given it a run-time id and entered it in the map.
    GameObject* gameObject = static_cast<GameObject*>(made);
    // Flags go in before the wake step, so the object wakes with them already in place.
    if (hideFlags != 0)
        gameObject->SetHideFlags(static_cast<int>(hideFlags));
    // Defaults first, then the name, then the wake, which works out the message mask and the
    // active-list link from the state set up before it.
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return gameObject;
}

void AddComponentsByName(GameObject& gameObject, std::initializer_list<const char*> componentClassNames)
{
    // Read up front, because the game object may no longer exist when an error has to be reported.
    const int instanceID = gameObject.GetInstanceID();
    for (const char* className : componentClassNames)
    {
        // A component's callbacks may destroy the game object itself.
        if (Object::IDToPointer(instanceID) != &gameObject)
            return;
        std::string error;
        // A class that cannot be added is logged and the next name is still tried.
        if (AddComponentByName(gameObject, className, &error) == nullptr)
            ORVEL_ERROR_OBJECT(instanceID, "%s", error.c_str());
    }
}

void DestroyComponentChecked(Component& component, bool skipDependencyCheck)
{
    // The address, id and class are taken before any callback runs. Comparing this address with
    // the result of an id lookup shows whether the component survived without touching its memory.
    Object* const object = &component;
    const int componentID = component.GetInstanceID();
    const int classID = component.GetClassID();
    if (IsScriptBehaviourClass(classID))
    {
        const ScriptingBridge* bridge = GetScriptingBridge();
        // The bridge is asked first, so script code that destroys its behaviour again from within
        // that behaviour's own destruction is stopped before any other step.
        if (bridge != nullptr && bridge->behaviourIsDestroying != nullptr && bridge->behaviourIsDestroying(&component))
        {
            ORVEL_ERROR("%s", kDestroyMultipleTimes);
            return;
        }
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    // With no game object there is no list to leave and no neighbour that could depend on the
    // component, so the rules below do not apply. The lookup by id follows the callback, which may
    // have deleted it.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        Object::DestroySingleObject(Object::IDToPointer(componentID));
        return;
    }
    if (Object::GetDisableImmediateDestroy())
    {
        ORVEL_ERROR_OBJECT(componentID, "%s", kDestroyComponentImmediateDisallowed);
        return;
    }
    // When the whole game object is going, its components are collected and deleted with it, so a
    // separate request from a callback is refused.
    if (gameObject->IsDestroying())
    {
        ORVEL_ERROR("%s", kDestroyMultipleTimes);
        return;
    }
    // An activation pass works through the component list, and removing an entry now would change
    // that list under it.
    if (gameObject->IsActivating())
    {
        ORVEL_ERROR_OBJECT(gameObject->GetInstanceID(), "%s", kDestroyComponentWhileActivating);
        return;
    }
    // Skipping the dependency test also skips CanRemoveComponent, except for a Transform, which
    // still goes through it and is refused there.
    std::string error;
    // A game object keeps its Transform even when the caller skips the dependency test.
    const bool removable = skipDependencyCheck && !IsDerivedFrom(classID, Transform::kClassID)
                               ? true
                               : CanRemoveComponent(component, &error);
    if (!removable)
    {
        // The text is empty when the check found the component missing from its game object's
        // list; the general message is used then.
        ORVEL_ERROR_OBJECT(componentID, "%s", error.empty() ? kComponentRemovingFailure : error.c_str());
        return;
    }
    // A callback may destroy the component; each step looks it up anew.
    if (gameObject->IsActiveInHierarchy())
    {
        // Components of an inactive game object were deactivated when it became inactive, so this
        // call is made only for an active one.
        component.Deactivate(kDeactivateDestroyingComponent);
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
        // Looked up only now, since the callbacks may have added or removed entries and an earlier
        // index could point at another component.
        const int index = gameObject->GetComponentIndex(&component);
        if (index < 0)
            ORVEL_ERROR("%s", kComponentRemovingFailure);
        else
            gameObject->RemoveComponentAtIndex(index);
    }
    Object::DestroySingleObject(object);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Adding

bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass, RequestList& toAdd,
                     RequestList& planned, std::string* error)
{
    // Only a script behaviour carries a script class.
    if (classID != kMonoBehaviourClassID)
        scriptClass = nullptr;
    // Only the check happens in this function: it fills the two lists and makes no component.
    // After a refusal the lists may hold entries of a half-finished plan and must be discarded.
    const ClassInfo* record = Object::ClassIDToClassRecord(classID);
    // An id the registry does not know has no name to put in the rule messages.
    if (record == nullptr)
        return Refuse(error, FormatString("Can't add component because class '%d' doesn't exist!", classID));
    const char* className = record->name.c_str();
    const char* gameObjectName = gameObject.GetName();

    // 1.
    if (!IsDerivedFrom(classID, Component::kClassID))
        return Refuse(error, FormatString("Can't add component because '%s' is not derived from Component.", className));

    // 2. and 3. Conflicts with what the game object holds, then with what this request plans.
    const ComponentClassSet& conflicts = GetConflictingComponents(classID);
    if (!conflicts.empty())
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            // The conflict set belongs to the class being added, and a class derived from a listed
            // one conflicts as well. The existing component's own class is named in the message,
            // not the listed base class.
            const int existingClassID = gameObject.GetComponentClassIDAtIndex(i);
            for (int conflictClassID : conflicts)
                if (IsDerivedFrom(existingClassID, conflictClassID))
                    return Refuse(error, FormatString("Can't add component '%s' to %s because it conflicts with the "
                                                      "existing '%s' derived component!",
                                                      className, gameObjectName,
                                                      Object::ClassIDToString(existingClassID)));
        }
        // This catches conflicts inside one request. If A requires B, and B names A as
        // conflicting, A is already planned when B is checked, so the addition is refused although
        // the game object holds neither.
        for (const ComponentAddRequest& request : planned)
            for (int conflictClassID : conflicts)
                if (IsDerivedFrom(request.classID, conflictClassID))
                    return Refuse(error, FormatString("Can't add component '%s' to %s because it conflicts with the "
                                                      "'%s' derived component!",
                                                      className, gameObjectName,
                                                      Object::ClassIDToString(conflictClassID)));
    }

    // 4.
    if (gameObject.CountComponentsDerivedFrom(classID) != 0 && !IsComponentAllowedMoreThanOnce(classID))
        return Refuse(error, FormatString("Can't add component '%s' to %s because such a component is already added "
                                          "to the game object!",
                                          className, gameObjectName));

    // 5.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagGeneratedPrefab) != 0)
        return Refuse(error, FormatString("Can't add component '%s' to %s because the game object is a generated "
                                          "prefab and can only be modified through an AssetPostprocessor.",
                                          className, gameObjectName));

    // 6.
    if (record->isAbstract)
        return Refuse(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component "
                                          "of type that is derived from '%s' instead.",
                                          className, className));

    // 7. The required classes, each present, planned, or added first.
    planned.push_back(ComponentAddRequest{classID, scriptClass});
    // A copy: the recursion below reads the tables again.
    const std::vector<int> requiredClassIDs(GetRequiredComponents(classID).begin(),
                                            GetRequiredComponents(classID).end());
    // If A requires B and B requires C, the planned list grows as A, B, C on the way down, while
    // the list to add grows as C, B, A on the way back. Each class is therefore added after the
    // ones it needs.
    for (int requiredClassID : requiredClassIDs)
    {
        // Evaluated for each class in turn, since handling an earlier requirement may have planned
        // this one.
        bool satisfied = gameObject.CountComponentsDerivedFrom(requiredClassID) != 0;
        // The class being checked is in the planned list too. That ends a circular requirement:
        // when A and B require each other, B finds A planned and does not ask for it again.
        for (size_t i = 0; !satisfied && i < planned.size(); ++i)
            satisfied = IsDerivedFrom(planned[i].classID, requiredClassID);
        if (!satisfied && !RequireComponent(gameObject, requiredClassID, nullptr, toAdd, planned, error))
            return false;
    }

    // 8.
    if (classID == kMonoBehaviourClassID && !CheckScriptRules(gameObject, scriptClass, toAdd, planned, error))
        return false;

    // 9.
    toAdd.push_back(ComponentAddRequest{classID, scriptClass});
    // On success the class asked for is the last entry of the list, which AddComponent relies on.
    return true;
}

Component* AddComponent(GameObject& gameObject, int classID, std::string* error)
{
    return AddComponent(gameObject, classID, nullptr, error);
}

Component* AddComponent(GameObject& gameObject, int classID, ScriptingClass* scriptClass, std::string* error)
{
    // Both lists start empty and live for this one call, so a refused plan vanishes with them.
    RequestList toAdd(kMemTempAlloc);
    RequestList planned(kMemTempAlloc);
    if (!CanAddComponent(gameObject, classID, scriptClass, toAdd, planned, error))
        return nullptr;
    const int instanceID = gameObject.GetInstanceID();
    // Covers everything but the last entry, which is the component the caller asked for. Writing
    // the test as i + 1 avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < toAdd.size(); ++i)
    {
        std::string requiredError;
        // A required component that fails is logged and the rest still go on; the caller's error
        // string is kept for the component it asked for.
        if (AddComponentUnchecked(gameObject, toAdd[i], &requiredError) == nullptr)
            ORVEL_ERROR_OBJECT(instanceID, "%s", requiredError.c_str());
        // A callback of the component just added may have destroyed the game object.
        if (Object::IDToPointer(instanceID) != &gameObject)
            return nullptr;
    }
    return AddComponentUnchecked(gameObject, toAdd.back(), error);
}

// Applies no add rules, so the request must come from a list that CanAddComponent approved. The
// new component is reset and attached first, then bound to its script, then reset and woken again
// with the script in place.
Component* AddComponentUnchecked(GameObject& gameObject, const ComponentAddRequest& request, std::string* error)
{
    Object* made = Object::Produce(request.classID, 0, kMemBaseObject, kCreationModeMainThread);
    if (made == nullptr)
    {
        Refuse(error, FormatString("Can't add component because the component '%s' can't be produced.",
                                   Object::ClassIDToString(request.classID)));
        return nullptr;
    }
    Component* component = static_cast<Component*>(made);
    // Kept because AddComponentInternal sends a message whose handlers may delete the component;
    // the id can still be looked up afterwards, while the pointer may only be compared.
    const int componentID = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);
    // A handler of the add message may have destroyed it.
    if (Object::IDToPointer(componentID) != component)
        return nullptr;
    if (IsScriptBehaviourClass(request.classID) && request.scriptClass != nullptr)
    {
        if (!BindScript(*component, request.scriptClass, error))
        {
            // Nothing of the new component has run yet but its wake; it goes again at once.
            const int index = gameObject.GetComponentIndex(component);
            // The index is negative when a handler has already taken the component off this game
            // object; then there is only the object itself to destroy.
            if (index >= 0)
                gameObject.RemoveComponentAtIndex(index);
            Object::DestroySingleObject(component);
            return nullptr;
        }
        // Binding runs script code, which may destroy the behaviour.
        if (Object::IDToPointer(componentID) != component)
            return nullptr;
    }
    // The first Reset gave the component valid values before it was attached. This one runs with
    // the script bound and the game object known, which the fitting step after it needs, and the
    // wake comes last to see the result.
    component->Reset();
    component->ResetFittedToObject();
    component->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return component;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error)
{
    // The string functions below need a valid pointer, so null is treated as an empty name.
    const char* name = className != nullptr ? className : "";
    const size_t prefixLength = std::strlen(kEngineNamespacePrefix);
    // The prefix is 12 characters long, so "OrvelEngine.Light" continues as "Light".
    if (std::strncmp(name, kEngineNamespacePrefix, prefixLength) == 0)
        name += prefixLength;

    const int classID = Object::CStringToClassID(name);
    // Engine components take precedence over a script of the same name. An engine class that is
    // not a component does not end the search, as a script may still match.
    if (classID >= 0 && IsDerivedFrom(classID, Component::kClassID))
        return AddComponent(gameObject, classID, nullptr, error);

    const ScriptingBridge* bridge = GetScriptingBridge();
    Object* script = bridge != nullptr && bridge->findMonoScriptByClassName != nullptr
                         ? bridge->findMonoScriptByClassName(name)
                         : nullptr;
    if (script != nullptr)
    {
        ScriptingClass* scriptClass = GetScriptClassOfScript(script);
        // Without its class the script would become a behaviour with no script at all.
        if (scriptClass == nullptr)
        {
            Refuse(error, FormatString("Script %s has not finished compilation yet. Please wait until compilation of "
                                       "the script has finished and try again.",
                                       script->GetName()));
            return nullptr;
        }
        return AddComponent(gameObject, kMonoBehaviourClassID, scriptClass, error);
    }

    // Nothing matched as a component or a script. The two messages tell an unknown name from an
    // engine class that exists but cannot be attached.
    if (classID < 0)
        Refuse(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    else
        Refuse(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creating

GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> componentClassNames)
{
    GameObject* gameObject = NewGameObjectFromCode(name);
    if (gameObject == nullptr)
        return nullptr;
    // Activating before the components are added means that each is attached to an already active
    // game object and wakes as such.
    gameObject->Activate();
    AddComponentsByName(*gameObject, componentClassNames);
    return gameObject;
}

GameObject* CreateGameObjectWithComponents(const char* name, uint32_t hideFlags, bool activate,
                                           std::initializer_list<const char*> componentClassNames)
{
    GameObject* gameObject = NewGameObjectFromCode(name, hideFlags);
    if (gameObject == nullptr)
        return nullptr;
    // When left inactive, the components are attached to an inactive game object and wake in that
    // state; activating it later is up to the caller.
    if (activate)
        gameObject->Activate();
    AddComponentsByName(*gameObject, componentClassNames);
    return gameObject;
}

GameObject* CreateGameObjectWithComponentIDs(const char* name, std::initializer_list<int> componentClassIDs,
                                             bool activate)
{
    GameObject* gameObject = NewGameObjectFromCode(name);
    if (gameObject == nullptr)
        return nullptr;
    if (activate)
        gameObject->Activate();
    const int instanceID = gameObject->GetInstanceID();
    std::string error;
    // The Transform goes in ahead of the listed classes, so those that require one find it
    // present.
    if (AddComponent(*gameObject, Transform::kClassID, &error) == nullptr)
        ORVEL_ERROR_OBJECT(instanceID, "%s", error.c_str());
    for (int classID : componentClassIDs)
    {
        // Already added above; a caller may list it without causing a second attempt.
        if (classID == Transform::kClassID)
            continue;
        error.clear();
        if (AddComponent(*gameObject, classID, &error) == nullptr)
            ORVEL_ERROR_OBJECT(instanceID, "%s", error.c_str());
    }
    return gameObject;
}

GameObject* CreateChildGameObject(const char* name, GameObject* parent)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {Transform::kClassID});
    Transform* parentTransform = parent != nullptr ? parent->GetTransformPtr() : nullptr;
    // With no parent, or a parent that has no Transform, the new game object stays a root.
    if (gameObject != nullptr && parentTransform != nullptr)
        gameObject->GetTransformPtr()->SetParent(parentTransform);
    return gameObject;
}

// Not even a Transform is added, and the game object is left without activation, so the caller has
// to do both if it needs them.
GameObject* CreateGameObjectNoComponents(const char* name) { return NewGameObjectFromCode(name); }

// ---------------------------------------------------------------------------------------------
// Removing and destroying

bool CanRemoveComponent(Component& component, std::string* error)
{
    // Cleared first so that an empty text after a refusal has a meaning: the component has no game
    // object or is not in its list.
    if (error != nullptr)
        error->clear();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const int classID = component.GetClassID();
    if (IsDerivedFrom(classID, Transform::kClassID))
        return Refuse(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game "
                                          "object, please call 'Destroy' on the game object instead. Destroying the "
                                          "transform component is not allowed.",
                                          gameObject->GetName()));

    const bool isScript = IsScriptBehaviourClass(classID);
    // Two classes are kept because they serve different tests. This one falls back to the managed
    // engine class and is matched against required types; the other is the plain script class and
    // is used to count components of the same kind.
    ScriptingClass* ownScriptClass = ScriptClassOfComponent(component);
    ScriptingClass* ownBehaviourClass = isScript ? GetBehaviourClass(&component) : nullptr;
    std::string dependants;
    auto addDependant = [&dependants](const std::string& name) {
        if (!dependants.empty())
            dependants += ", ";
        dependants += name;
    };
    int sameKindCount = 0;
    // The count is read once because the check itself adds and removes nothing.
    const int count = gameObject->GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        const int otherClassID = gameObject->GetComponentClassIDAtIndex(i);
        if (GetRequiredComponents(otherClassID).count(classID) != 0)
            addDependant(Object::ClassIDToString(otherClassID));
        if (IsScriptBehaviourClass(otherClassID))
        {
            ScriptingClass* otherScriptClass = GetBehaviourClass(other);
            // The array returned by the call lives until the loop ends, because a range-based for
            // keeps its temporary alive.
            for (ScriptingClass* type : RequiredScriptClasses(otherScriptClass))
            {
                if (type == nullptr || !ScriptingClassIsSubclassOf(ownScriptClass, type))
                    continue;
                // Another component (neither this one nor the dependant) that also provides the
                // type keeps the requirement met.
                bool providedElsewhere = false;
                // The dependant is not accepted as its own provider, so a script that happens to
                // derive from the type it requires still counts as depending on another component.
                for (int j = 0; j < count && !providedElsewhere; ++j)
                {
                    Component* provider = gameObject->GetComponentAtIndex(j);
                    providedElsewhere = provider != nullptr && provider != &component && provider != other &&
                                        ScriptingClassIsSubclassOf(ScriptClassOfComponent(*provider), type);
                }
                if (!providedElsewhere)
                    addDependant(std::string(ScriptingClassGetName(otherScriptClass)) + " (Script)");
            }
        }
        // Script behaviours all share engine class ids, so they are the same kind only when their
        // script classes are equal. Other components are compared by exact class id.
        if (isScript ? IsScriptBehaviourClass(otherClassID) && GetBehaviourClass(other) == ownBehaviourClass
                     : otherClassID == classID)
            ++sameKindCount;
    }
    // The component counts itself, so 2 means that another of its kind stays behind to serve the
    // dependants. Of two components of one class either may go; the last one is refused while
    // something depends on it.
    if (sameKindCount < 2 && !dependants.empty())
        return Refuse(error, FormatString("Can't remove %s because %s depends on it",
                                          GetComponentDisplayName(component).c_str(), dependants.c_str()));
    return true;
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // Deactivation comes first, while the hierarchy is still linked and no game object has been
    // told of its destruction. Its callbacks may start further activation passes, which is why the
    // walks after it test for them.
    gameObject.Deactivate(kDeactivateDestroyingHierarchy);
    size_t count = 0;
    WillDestroyHierarchy(gameObject, count);
    // Its own activation pass (started by a deactivation callback) still walks it: it stays.
    if (gameObject.IsActivating())
        return;
    Transform* transform = gameObject.GetTransformPtr();
    // Takes the root out of its parent's child list before anything is deleted. The variant
    // without activation is used because running an activation pass over a hierarchy about to be
    // deleted would serve nothing.
    if (transform != nullptr)
        transform->DetachFromParentNoActivation();

    std::vector<int> instanceIDs;
    instanceIDs.reserve(count);
    // Collection is finished before the first deletion, since the walk needs the child and
    // component links that the destructors take apart.
    CollectHierarchy(gameObject, instanceIDs);
    // By id, under the object lock: each destructor takes its object out of the lists of the
    // others, and an object a destructor took with it is not deleted twice.
    Object::LockInstanceIDMap();
    // The order is the one collected, children before parents and components before their game
    // object. Each id is resolved just before its deletion, so one that was deleted meanwhile is
    // not reached through a stale pointer.
    for (int instanceID : instanceIDs)
        Object::DeleteObjectNoLock(Object::IDToPointerNoLock(instanceID));
    Object::UnlockInstanceIDMap();
}

void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    const int classID = object->GetClassID();

    // The class decides the route: game objects take their whole hierarchy along, components go
    // through the dependency rules, asset bundles are refused, and everything else is deleted
    // directly.
    if (IsDerivedFrom(classID, GameObject::kClassID))
    {
        GameObject& gameObject = *static_cast<GameObject*>(object);
        // All refusals come before DestroyGameObjectHierarchy, so a refused game object has not
        // been deactivated or told anything.
        if (Object::GetDisableImmediateDestroy())
        {
            ORVEL_ERROR_OBJECT(object->GetInstanceID(), "%s", kDestroyGameObjectImmediateDisallowed);
            return;
        }
        if (gameObject.IsDestroying())
        {
            ORVEL_ERROR("%s", kDestroyMultipleTimes);
            return;
        }
        GameObject* parent = ParentGameObject(gameObject);
        // The parent counts as well, because its pass is walking the child list that this game
        // object would be removed from.
        if (gameObject.IsActivating() || (parent != nullptr && parent->IsActivating()))
        {
            ORVEL_ERROR_OBJECT(object->GetInstanceID(), "%s", kDestroyWhileActivating);
            return;
        }
        DestroyGameObjectHierarchy(gameObject);
        return;
    }

    if (IsDerivedFrom(classID, Component::kClassID))
    {
        DestroyComponentChecked(*static_cast<Component*>(object), skipDependencyCheck);
        return;
    }

    if (IsDerivedFrom(classID, kAssetBundleClassID))
    {
        ORVEL_ERROR_OBJECT(object->GetInstanceID(), "%s", kDestroyAssetBundle);
        return;
    }
    Object::DestroySingleObject(object);
}
