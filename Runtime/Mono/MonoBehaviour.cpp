#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Services/AwakeFromLoadQueueHooks.h"
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
MonoBehaviourHooks s_Hooks;

// Start (or Main) queued at once: the passes after fixed steps, after Update / LateUpdate and at
// frame start, without waiting for the next frame.
constexpr int kStartDelayedCallMode = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;
// The after-load mode bit of an animation that applied its properties to the object.
constexpr int kAwakeDidApplyAnimationProperties = 0x10;
constexpr uint32_t kNameMetaFlags = 1;

// A script instance is alive while its wrapper points at its engine object: a script that destroys
// its own object clears that pointer, and the behaviour (this) must not be touched afterwards.
bool IsAlive(ScriptingObjectPtr instance)
{
    return instance != nullptr && ScriptingObjectGetCachedPtr(instance) != nullptr;
}

MonoBehaviour* AsMonoBehaviour(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), MonoBehaviour::kClassID)
               ? static_cast<MonoBehaviour*>(object)
               : nullptr;
}

} // namespace

void SetMonoBehaviourHooks(const MonoBehaviourHooks* hooks) { s_Hooks = hooks != nullptr ? *hooks : MonoBehaviourHooks(); }

const MonoBehaviourHooks& GetMonoBehaviourHooks() { return s_Hooks; }

// ---------------------------------------------------------------------------------------------
// Construction and destruction

MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Coroutines.m_Prev = &m_Coroutines;
    m_Coroutines.m_Next = &m_Coroutines;
    m_UpdateNode.SetOwner(this);
    m_FixedUpdateNode.SetOwner(this);
    m_LateUpdateNode.SetOwner(this);
    m_GUINode.SetOwner(this);
    m_RenderObjectNode.SetOwner(this);
}

MonoBehaviour::~MonoBehaviour()
{
    // Under the mutex that binds wrappers, so that no wrapper is bound to a behaviour going away.
    Object::LockInstanceIDMap();
    ReleaseScriptInstance();
    if (HasCoroutines())
        StopAllCoroutines();
    Object::UnlockInstanceIDMap();

    if (m_ObjectGUIState != nullptr && s_Hooks.deleteObjectGUIState != nullptr)
        s_Hooks.deleteObjectGUIState(m_ObjectGUIState);
    m_ObjectGUIState = nullptr;
    if (m_AudioCustomFilter != nullptr && s_Hooks.deleteAudioCustomFilter != nullptr)
        s_Hooks.deleteAudioCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;

    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    // Records still listed are owned by their references, not by this list: only the links go.
    CoroutineListNode* node = m_Coroutines.m_Next;
    while (node != &m_Coroutines)
    {
        CoroutineListNode* next = node->m_Next;
        node->m_Prev = nullptr;
        node->m_Next = nullptr;
        node = next;
    }
    m_Coroutines.m_Prev = &m_Coroutines;
    m_Coroutines.m_Next = &m_Coroutines;
}

// ---------------------------------------------------------------------------------------------
// Queries

ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    return instance != nullptr && ScriptingObjectGetCachedPtr(instance) == static_cast<const Object*>(this) ? instance
                                                                                                          : nullptr;
}

ScriptingMethod* MonoBehaviour::GetMethod(int slot) const
{
    return m_Methods != nullptr && slot >= 0 && slot < m_MethodCount ? m_Methods[slot] : nullptr;
}

ScriptingClass* MonoBehaviour::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }

int MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : kScriptTypeNotInitialized;
}

bool MonoBehaviour::IsScriptableType() const
{
    const int type = GetScriptType();
    return type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived;
}

std::string MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = m_Script)
        return script->GetScriptClassName();
    if (ScriptingClass* klass = GetClass())
        return ScriptingClassGetName(klass);
    return std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = m_Script)
        return script->GetScriptFullClassName();
    if (ScriptingClass* klass = GetClass())
        return ScriptingClassGetFullName(klass);
    return std::string();
}

int MonoBehaviour::GetExecutionOrder() const
{
    MonoScript* script = m_Script;
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

const char* MonoBehaviour::GetName() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// ---------------------------------------------------------------------------------------------
// Calls into the script

bool MonoBehaviour::CallMethod(ScriptingMethod* method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return false;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = ScriptingMethodGetIsInstance(method) ? instance : nullptr;
    invocation.logContext = GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingClass* klass = GetClass();
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (klass == nullptr || manager == nullptr || name == nullptr)
        return false;
    ScriptingMethod* method = manager->GetScriptingMethodRegistry().GetMethod(klass, name, kScriptingMethodWithoutParameters);
    if (method == nullptr)
        return false;
    CallMethod(method);
    return true;
}

ScriptingArrayPtr GetRequiredComponentClasses(ScriptingClass* klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (klass == nullptr || manager == nullptr || manager->GetCommonClasses().getRequiredComponents == nullptr)
        return nullptr;
    ScriptingInvocation invocation(manager->GetCommonClasses().getRequiredComponents);
    invocation.arguments.AddObject(ScriptingClassToSystemType(klass));
    invocation.logException = true;
    return static_cast<ScriptingArrayPtr>(invocation.Invoke());
}

ScriptingArrayPtr MonoBehaviour::GetRequiredComponentClasses() const { return ::GetRequiredComponentClasses(GetClass()); }

// ---------------------------------------------------------------------------------------------
// Binding

void MonoBehaviour::ReleaseScriptInstance()
{
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
    {
        ScriptingObjectSetInstanceID(instance, 0);
        ScriptingObjectSetCachedPtr(instance, nullptr);
        SetCachedScriptingObject(nullptr);
    }
    m_Methods = nullptr;
    m_MethodCount = 0;
    if (m_ScriptCache != nullptr)
    {
        MonoScriptCache* cache = m_ScriptCache;
        m_ScriptCache = nullptr;
        cache->Release();
    }
}

void MonoBehaviour::CreateScriptCache(ScriptingClass* klass)
{
    if (m_ScriptCache != nullptr)
        return;
    MonoScript* script = m_Script;
    if (script != nullptr)
        klass = script->GetClass();
    MonoScriptCache* cache = BuildMonoScriptCache(klass, false, script != nullptr ? static_cast<Object*>(script) : this);
    cache->Retain();
    m_ScriptCache = cache;
}

void MonoBehaviour::RebuildScriptInstance(ScriptingClass* klass, ScriptingObjectPtr instance)
{
    ReleaseScriptInstance();
    CreateScriptCache(klass);

    const int type = m_ScriptCache->GetScriptType();
    if (!IsValidScriptType(type))
    {
        if (IsWorldPlaying())
        {
            const std::string name = GetScriptFullClassName();
            ORVEL_REPORT(kLogModeWarning, GetInstanceID(), "%s",
                         GetScriptTypeMessage(type, name.empty() ? "Unknown" : name).c_str());
        }
        return;
    }

    m_Methods = m_ScriptCache->GetMethods().data();
    m_MethodCount = static_cast<int>(m_ScriptCache->GetMethods().size());

    if (instance != nullptr)
    {
        BindManagedWrapper(instance, this);
        return;
    }

    ScriptingObjectPtr created = ScriptingInstantiateObject(m_ScriptCache->GetClass());
    if (created == nullptr)
    {
        if (IsWorldPlaying())
            ORVEL_REPORT(kLogModeWarning, GetInstanceID(), "The script behaviour '%s' could not be instantiated!",
                         GetScriptFullClassName().c_str());
        return;
    }
    // Bound before the constructor runs, so that the constructor already finds its engine object.
    BindManagedWrapper(created, this);
    ScriptingExceptionPtr exception = nullptr;
    RunDefaultConstructor(created, &exception);
    if (exception != nullptr)
        LogManagedException(exception, GetInstanceID());
}

void MonoBehaviour::RebindScript(ScriptingClass* klass, ScriptingObjectPtr instance)
{
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    RebuildScriptInstance(klass, instance);
    if (wasAdded)
        AddToManager();
}

void MonoBehaviour::ValidateScript()
{
    if (GetClass() == nullptr && IsWorldPlaying())
        ORVEL_REPORT(kLogModeWarning, GetInstanceID(), "The referenced script on this Behaviour is missing!");
}

void MonoBehaviour::SetScript(PPtr<MonoScript> script, ScriptingObjectPtr instance)
{
    if (script == m_Script)
    {
        ValidateScript();
        return;
    }
    m_Script = script;
    // A reference to an object that is not a script asset binds no class (the typed dereference
    // gives null for it).
    MonoScript* asset = m_Script;
    RebindScript(asset != nullptr ? asset->GetClass() : nullptr, instance);
}

void MonoBehaviour::SetClass(ScriptingClass* klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        ValidateScript();
        return;
    }
    MonoScript* script = FindMonoScriptByClassDirect(klass);
    if (script == nullptr)
    {
        RebindScript(klass, instance);
        return;
    }
    if (!IsValidScriptType(script->GetScriptType()))
    {
        ORVEL_REPORT(kLogModeError, GetInstanceID(),
                     "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                     ScriptingClassGetName(klass));
        RebindScript(klass, instance);
        return;
    }
    if (script->GetClass() != nullptr)
    {
        SetScript(PPtr<MonoScript>(script), instance);
        return;
    }
    ORVEL_REPORT(kLogModeError, GetInstanceID(),
                 "Instance of %s couldn't be created. All script needs to successfully compile first!",
                 ScriptingClassGetName(klass));
    RebindScript(klass, instance);
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& other)
{
    MonoScript* script = other.m_Script;
    if (script != nullptr)
        SetScript(other.m_Script, nullptr);
    else
        SetClass(other.GetClass(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool MonoBehaviour::CallIfPresentAndAlive(int slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return false;
    if (ScriptingMethod* method = GetMethod(slot))
        CallMethod(method);
    return IsAlive(instance);
}

void MonoBehaviour::CallAwake()
{
    m_DidAwake = 1;
    ScriptingMethod* method = GetMethod(kSlotAwake);
    if (method == nullptr)
        return;
    ScriptingObjectPtr instance = GetInstance();
    const bool succeeded = CallMethod(method);
    // A script that threw in Awake is not run further; one that destroyed itself is gone.
    if (!succeeded && IsAlive(instance))
        SetEnabled(false);
}

void MonoBehaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        gameObject->UpdateSupportedMessages();

    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Super::AwakeAfterLoad(mode);
        return;
    }

    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if ((mode & kAwakeDidApplyAnimationProperties) != 0 && active)
    {
        if (ScriptingMethod* method = GetMethod(kSlotDidApplyAnimationProperties))
        {
            CallMethod(method);
            if (!IsAlive(instance))
                return;
        }
    }

    if (GetEnabled() && active)
    {
        // Entering the managers runs AddToManager: Awake, OnEnable and the queued Start.
        Super::AwakeAfterLoad(mode);
        return;
    }

    const bool hadAwake = m_DidAwake != 0;
    const bool scriptable = IsScriptableType();
    if (!hadAwake && (active || scriptable))
    {
        CallAwake();
        if (!IsAlive(instance))
            return;
    }
    if (scriptable && !hadAwake && GetMethod(kSlotEnable) != nullptr)
    {
        CallMethod(GetMethod(kSlotEnable));
        if (!IsAlive(instance))
            return;
    }
    Super::AwakeAfterLoad(mode);
}

void MonoBehaviour::AddToBehaviourManagers()
{
    const int order = GetExecutionOrder();
    if (GetMethod(kSlotUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kSlotRenderObject) != nullptr && s_Hooks.getRenderObjectBehaviourList != nullptr)
    {
        if (BehaviourList* list = s_Hooks.getRenderObjectBehaviourList())
            list->PushBack(m_RenderObjectNode);
    }
    if (GetMethod(kSlotGUI) != nullptr && s_Hooks.getGUIBehaviourList != nullptr)
    {
        if (BehaviourList* list = s_Hooks.getGUIBehaviourList())
            list->PushBack(m_GUINode);
    }
}

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (GetMethod(kSlotCoroutineStart) != nullptr || GetMethod(kSlotCoroutineMain) != nullptr)
        CallDelayed(&MonoBehaviour::CallStartDelayed, PPtr<Object>(this), -10.0F, nullptr, 0.0F, nullptr,
                    kStartDelayedCallMode);
    AddToBehaviourManagers();

    if (m_DidAwake == 0)
    {
        CallAwake();
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    if (ScriptingMethod* onEnable = GetMethod(kSlotEnable))
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            CallMethod(onEnable);
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    RegisterImageEffectAndAudioFilter();
}

void MonoBehaviour::RemoveFromManager()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();

    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (GetMethod(kSlotRenderImage) != nullptr)
        EraseImageEffect(*this);
    if (m_DidAwake != 0)
    {
        if (ScriptingMethod* onDisable = GetMethod(kSlotDisable))
        {
            CallMethod(onDisable);
            if (!IsAlive(instance))
                return;
        }
        if (ScriptingMethod* onDisableInternal = GetMethod(kSlotDisableInternal))
        {
            CallMethod(onDisableInternal);
            if (!IsAlive(instance))
                return;
        }
    }
    if (GetMethod(kSlotCoroutineStart) != nullptr || GetMethod(kSlotCoroutineMain) != nullptr)
    {
        // Start that has not run yet is queued again on the next enabling; one that ran stays run.
        if (DelayedCallManager* manager = GetDelayedCallManager())
            manager->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::CallStartDelayed, nullptr, nullptr);
    }
    SetAudioFilterBypass(true);
}

void MonoBehaviour::CallStartDelayed(Object* object, void* /*userData*/)
{
    if (MonoBehaviour* behaviour = AsMonoBehaviour(object))
        behaviour->CallStart();
}

void MonoBehaviour::CallStart()
{
    if (m_DidStart != 0)
        return;
    m_DidStart = 1;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (ScriptingMethod* main = GetMethod(kSlotCoroutineMain))
    {
        InvokeMethodOrCoroutine(main, nullptr);
        if (!IsAlive(instance))
            return;
    }
    if (ScriptingMethod* start = GetMethod(kSlotCoroutineStart))
        InvokeMethodOrCoroutine(start, nullptr);
}

void MonoBehaviour::CallUpdateMethod(int slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (m_DidStart == 0)
    {
        CallStart();
        if (!IsAlive(instance))
            return;
    }
    ScriptingMethod* method = GetMethod(slot);
    if (method == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = instance;
    invocation.logContext = GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void MonoBehaviour::CallUpdate() { CallUpdateMethod(kSlotUpdate); }
void MonoBehaviour::CallLateUpdate() { CallUpdateMethod(kSlotLateUpdate); }
void MonoBehaviour::CallFixedUpdate() { CallUpdateMethod(kSlotFixedUpdate); }

void MonoBehaviour::Deactivate(int deactivateMode)
{
    if (deactivateMode != 1 && HasCoroutines())
        StopAllCoroutines();
    Super::Deactivate(deactivateMode);
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_IsDestroying != 0)
    {
        ORVEL_ERROR_OBJECT(
            GetInstanceID(),
            "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_IsDestroying = 1;
    Super::WillDestroyComponent();

    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_DidAwake == 0)
        return;
    if (IsScriptableType())
    {
        if (!CallIfPresentAndAlive(kSlotDisable))
            return;
        if (!CallIfPresentAndAlive(kSlotDisableInternal))
            return;
    }
    if (ScriptingMethod* onDestroy = GetMethod(kSlotDestroy))
        CallMethod(onDestroy);
}

bool MonoBehaviour::DisableScriptableObject()
{
    MonoScript* script = m_Script;
    ScriptingObjectPtr instance = GetInstance();
    if (script == nullptr || instance == nullptr)
        return true;
    if (IsScriptableType())
    {
        if (CallIfPresentAndAlive(kSlotDisable))
            CallIfPresentAndAlive(kSlotDisableInternal);
    }
    return IsAlive(instance);
}

void MonoBehaviour::ResetFromScript()
{
    if (GetInstance() != nullptr && !IsWorldPlaying())
        CallMethodByName("Reset");
}

void MonoBehaviour::InitializeScriptObject()
{
    Reset();
    ResetFromScript();
    AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

// ---------------------------------------------------------------------------------------------
// Stored form

template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        PPtr<MonoScript> script = m_Script;
        transfer.Transfer(script, "m_Script");
        if (transfer.IsWritingBack())
            SetScript(script, nullptr);
        if (GetInstance() != nullptr && s_Hooks.transferScriptFieldsRemap != nullptr)
            s_Hooks.transferScriptFieldsRemap(*this, transfer);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        PPtr<MonoScript> script;
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", kNameMetaFlags);
        transfer.Align();
        // Creates the instance when the script changed.
        SetScript(script, nullptr);
        if (GetInstance() != nullptr && s_Hooks.transferScriptFieldsRead != nullptr)
        {
            // Stored fields that end early (data written before the script gained fields, or cut
            // short) leave the rest at the defaults the instance was made with. The reader's
            // corrupted-file message would name only the file; the one report here names the script.
            CachedReader& reader = transfer.GetCachedReader();
            const bool wasOutOfBounds = reader.IsOutOfBounds();
            const bool wasDeferred = reader.AreRangeReportsDeferred();
            reader.SetRangeReportsDeferred(true);
            s_Hooks.transferScriptFieldsRead(*this, transfer);
            reader.SetRangeReportsDeferred(wasDeferred);
            if (!wasOutOfBounds && reader.IsOutOfBounds())
            {
                MonoScript* stored = m_Script;
                const CacheReaderBase* source = reader.GetCacher();
                ORVEL_ERROR_OBJECT(GetInstanceID(),
                                   "The stored fields of a behaviour of the script %s end early or are damaged in the file "
                                   "'%s'; the fields that could not be read keep their defaults.",
                                   stored != nullptr ? stored->GetScriptFullClassName().c_str() : "(unknown)",
                                   source != nullptr ? source->GetPathName().c_str() : "");
            }
        }
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", kNameMetaFlags);
        transfer.Align();
        if constexpr (TransferFunction::IsWriting())
        {
            if (GetInstance() != nullptr && s_Hooks.transferScriptFieldsWrite != nullptr)
                s_Hooks.transferScriptFieldsWrite(*this, transfer);
        }
        else
        {
            if (GetInstance() != nullptr && s_Hooks.transferScriptFieldsTypeTree != nullptr)
                s_Hooks.transferScriptFieldsTypeTree(*this, transfer);
        }
    }
}

template void MonoBehaviour::Transfer(BinaryWriteTransfer&);
template void MonoBehaviour::Transfer(BinaryReadTransfer&);
template void MonoBehaviour::Transfer(PPtrRemapTransfer&);
template void MonoBehaviour::Transfer(TypeTreeBuildTransfer&);

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

// ---------------------------------------------------------------------------------------------
// Class registration and the hooks of the layers below

namespace
{
MonoBehaviour* AsMonoBehaviourComponent(Component* component) { return AsMonoBehaviour(component); }

void BridgeBehaviourSetScript(Component* component, Object* script)
{
    if (MonoBehaviour* behaviour = AsMonoBehaviourComponent(component))
        behaviour->SetScript(PPtr<MonoScript>(script != nullptr ? script->GetInstanceID() : 0), nullptr);
}

void BridgeBehaviourSetScriptFromClass(Component* component, ScriptingClass* klass)
{
    if (MonoBehaviour* behaviour = AsMonoBehaviourComponent(component))
        behaviour->SetClass(klass, nullptr);
}

ScriptingClass* BridgeBehaviourGetClass(Component* component)
{
    MonoBehaviour* behaviour = AsMonoBehaviourComponent(component);
    return behaviour != nullptr ? behaviour->GetClass() : nullptr;
}

ScriptingObjectPtr BridgeBehaviourGetInstance(Component* component)
{
    MonoBehaviour* behaviour = AsMonoBehaviourComponent(component);
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

bool BridgeBehaviourIsDestroying(Component* component)
{
    MonoBehaviour* behaviour = AsMonoBehaviourComponent(component);
    return behaviour != nullptr && behaviour->IsDestroying();
}

void BridgeCopyScriptForClone(Component* newComponent, Component* sourceComponent)
{
    MonoBehaviour* target = AsMonoBehaviourComponent(newComponent);
    MonoBehaviour* source = AsMonoBehaviourComponent(sourceComponent);
    if (target != nullptr && source != nullptr)
        target->CopyScriptFrom(*source);
}

void BridgeGetRequiredComponents(ScriptingClass* klass, dynamic_array<ScriptingClass*>& outClasses)
{
    ScriptingArrayPtr types = GetRequiredComponentClasses(klass);
    const int count = ScriptingArrayLength(types);
    // A script straight below MonoBehaviour gets its one attribute's three slots, empty ones null.
    for (int i = 0; i < count; ++i)
        if (ScriptingObjectPtr type = ScriptingArrayGetElement(types, i))
            outClasses.push_back(ScriptingTypeGetClass(type));
}

int ReloadGetScriptExecutionOrder(Object* object)
{
    MonoBehaviour* behaviour = AsMonoBehaviour(object);
    if (behaviour == nullptr)
        return 0;
    MonoScript* script = behaviour->GetScript();
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

void ReloadReleaseScriptInstance(Object* object)
{
    if (MonoBehaviour* behaviour = AsMonoBehaviour(object))
        behaviour->ReleaseScriptInstance();
}

} // namespace

void RegisterMonoBehaviourBridgeEntries()
{
    if (const ScriptingBridge* current = GetScriptingBridge())
    {
        ScriptingBridge bridge = *current;
        bridge.behaviourSetScript = &BridgeBehaviourSetScript;
        bridge.behaviourSetScriptFromClass = &BridgeBehaviourSetScriptFromClass;
        bridge.behaviourGetClass = &BridgeBehaviourGetClass;
        bridge.behaviourGetInstance = &BridgeBehaviourGetInstance;
        bridge.behaviourIsDestroying = &BridgeBehaviourIsDestroying;
        bridge.copyScriptForClone = &BridgeCopyScriptForClone;
        if (bridge.getRequiredComponents == nullptr)
            bridge.getRequiredComponents = &BridgeGetRequiredComponents;
        SetScriptingBridge(&bridge);
    }

    ScriptingObjectHooks objectHooks = GetScriptingObjectHooks();
    objectHooks.behaviourSetClassWithInstance = [](Component* component, ScriptingClass* klass,
                                                   ScriptingObjectPtr instance) {
        if (MonoBehaviour* behaviour = AsMonoBehaviourComponent(component))
            behaviour->SetClass(klass, instance);
    };
    objectHooks.initializeScriptObject = [](Component* component) {
        if (MonoBehaviour* behaviour = AsMonoBehaviourComponent(component))
            behaviour->InitializeScriptObject();
    };
    SetScriptingObjectHooks(&objectHooks);

    MonoManagerReloadHooks reloadHooks;
    if (const MonoManagerReloadHooks* current = GetMonoManagerReloadHooks())
        reloadHooks = *current;
    reloadHooks.getScriptExecutionOrder = &ReloadGetScriptExecutionOrder;
    reloadHooks.releaseScriptInstance = &ReloadReleaseScriptInstance;
    SetMonoManagerReloadHooks(&reloadHooks);

    // The awake-from-load queue wakes loaded scripts in their execution order, the same order the
    // reload uses.
    AwakeFromLoadQueueHooks awakeHooks;
    awakeHooks.getScriptExecutionOrder = &ReloadGetScriptExecutionOrder;
    SetAwakeFromLoadQueueHooks(&awakeHooks);
}

void UnregisterMonoBehaviourBridgeEntries()
{
    if (const ScriptingBridge* current = GetScriptingBridge())
    {
        ScriptingBridge bridge = *current;
        bridge.behaviourSetScript = nullptr;
        bridge.behaviourSetScriptFromClass = nullptr;
        bridge.behaviourGetClass = nullptr;
        bridge.behaviourGetInstance = nullptr;
        bridge.behaviourIsDestroying = nullptr;
        bridge.copyScriptForClone = nullptr;
        if (bridge.getRequiredComponents == &BridgeGetRequiredComponents)
            bridge.getRequiredComponents = nullptr;
        SetScriptingBridge(&bridge);
    }
    ScriptingObjectHooks objectHooks = GetScriptingObjectHooks();
    objectHooks.behaviourSetClassWithInstance = nullptr;
    objectHooks.initializeScriptObject = nullptr;
    SetScriptingObjectHooks(&objectHooks);
    if (const MonoManagerReloadHooks* current = GetMonoManagerReloadHooks())
    {
        MonoManagerReloadHooks reloadHooks = *current;
        reloadHooks.getScriptExecutionOrder = nullptr;
        reloadHooks.releaseScriptInstance = nullptr;
        SetMonoManagerReloadHooks(&reloadHooks);
    }
    SetAwakeFromLoadQueueHooks(nullptr);
}

void MonoBehaviour::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(MonoBehaviour),
                              &ProduceObjectOfClass<MonoBehaviour>, false);
}

void MonoBehaviour::InitializeClass()
{
    RegisterAllMessagesHandler(kClassID, &MonoBehaviour::ForwardMessage, &MonoBehaviour::CanHandleMessage);
}

void MonoBehaviour::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MonoBehaviour::RegisterClass, &MonoBehaviour::InitializeClass, nullptr, nullptr);
}
