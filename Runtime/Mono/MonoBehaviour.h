#pragma once
// MonoBehaviour (class 114, base Behaviour): the component that binds an engine object to an
// instance of a managed script class. The same class serves behaviour scripts, which live on a game
// object and receive the per-frame calls, and scriptable-object scripts, which stand alone.
//
// The script instance is the object's cached managed object (Object::GetCachedScriptingObject); it
// is alive while its wrapper points back at this object. The script's message methods come from
// the shared MonoScriptCache of its class, indexed by MonoScriptMethodSlot (MonoScriptCache.h), the
// built-in engine messages at kFixedMethodCount + message index.
//
// Lifecycle of a behaviour that loads enabled on an active game object: Awake, OnEnable, then at
// the first delayed-call pass of the frame start, a fixed step or after Update (or at the first
// per-frame call, whichever is earlier) Start, then each frame FixedUpdate per fixed step, Update
// and LateUpdate; OnDisable when it leaves its managers; OnDestroy when it is destroyed. Awake is
// attempted once, Start runs once. Every step re-checks after a call into the script that the
// instance is still alive, since a script may destroy its own object.
//
// The members are defined in several files: the binding and the lifecycle in MonoBehaviour.cpp,
// coroutines in MonoBehaviourCoroutines.cpp (with Coroutine.h), Invoke in MonoBehaviourInvoke.cpp,
// script calls, messages, GUI, image effects and the audio filter in the script-call files.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Services/MonoBehaviourHooks.h"

class MonoScript;
class MonoScriptCache;
class Coroutine;
class ObjectGUIState;
class AudioCustomFilter;
struct AudioFilterDSP;
struct MessageData;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class MonoBehaviour;

// The links of a coroutine record in its behaviour's list: the behaviour holds the head, a circular
// list (the head's links point at itself when empty), oldest record first. The record type
// (Coroutine, Coroutine.h) derives from it. A node in no list has both links null.
struct CoroutineListNode
{
    CoroutineListNode* m_Prev = nullptr;
    CoroutineListNode* m_Next = nullptr;

    bool IsInList() const { return m_Next != nullptr; }
    // Unlinks the node; nothing when it is in no list.
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
};

class MonoBehaviour : public Behaviour
{
public:
    // RegisterClass registers Behaviour first when needed, then class 114.
    // RegisterClassID, the registration stub: class 114 with its register, init and cleanup
    // callbacks.
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // --- Object / Component / Behaviour operations ---
    bool IsScriptComponent() const override { return true; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_SERIALIZE()
    // The game object's name, or m_Name without one.
    const char* GetName() const override;
    void SetName(const char* name) override;
    void WillDestroyComponent() override;
    void Deactivate(int deactivateMode) override;
    // The message mask of the script (0 without instance). (Script-call files.)
    uint32_t GetSupportedMessages() override;
    // The behaviour managers' calls: CallUpdate, CallFixedUpdate, CallLateUpdate.
    void Update() override { CallUpdate(); }
    void FixedUpdate() override { CallFixedUpdate(); }
    void LateUpdate() override { CallLateUpdate(); }
    void CallUpdate();
    void CallFixedUpdate();
    void CallLateUpdate();

    // --- Binding ---
    // Sets the script reference and binds its class; the instance is adopted, null makes a new one.
    // The same reference again only validates (the existing instance stays).
    void SetScript(PPtr<MonoScript> script, ScriptingObjectPtr instance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    // Stores the reference without binding: for tools that write data without a running runtime
    // (the read pass of the player binds it).
    void SetScriptReference(PPtr<MonoScript> script) { m_Script = script; }
    // Binds to a managed class directly (through its script when the scripting manager has one).
    void SetClass(ScriptingClass* klass, ScriptingObjectPtr instance = nullptr);
    // Binds to the script (or, without one, the class) of the other behaviour.
    void CopyScriptFrom(const MonoBehaviour& other);
    // Releases the instance (its wrapper no longer points here), the method table and the cache.
    void ReleaseScriptInstance();
    // Releases the binding and binds the class once more (see the source).
    void RebuildScriptInstance(ScriptingClass* klass, ScriptingObjectPtr instance);
    // RebuildScriptInstance, leaving and re-entering the managers around it when added.
    void RebindScript(ScriptingClass* klass, ScriptingObjectPtr instance);

    // The class of the cache; null without cache.
    ScriptingClass* GetClass() const;
    // The cache's script type; -1 without cache.
    int GetScriptType() const;
    bool IsScriptableType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The script's class name (from the script, else from the cached class; "" otherwise).
    std::string GetScriptClassName() const;
    // "<namespace>.<name>" (or the name alone) likewise.
    std::string GetScriptFullClassName() const;

    // The live script instance, or null (none, or its wrapper no longer points at this object).
    ScriptingObjectPtr GetInstance() const;
    bool IsInstanceAlive() const { return GetInstance() != nullptr; }
    // The method of a slot of the method table (MonoScriptMethodSlot, or kFixedMethodCount +
    // message index); null without method table or where the script has none.
    ScriptingMethod* GetMethod(int slot) const;

    // Calls a parameterless method on the instance, exceptions logged with this behaviour's id as
    // context; true when no exception was thrown (false without instance).
    bool CallMethod(ScriptingMethod* method);
    // Looks a parameterless method of the script class or its bases up by name and calls it; false
    // when there is none.
    bool CallMethodByName(const char* name);
    // The managed array of the types the script class requires on the game object, or null.
    ScriptingArrayPtr GetRequiredComponentClasses() const;

    // --- Lifecycle ---
    void CallAwake();
    // The Start-once step (Main, then Start, each possibly a coroutine).
    void CallStart();
    // CallStart as a delayed call (object: the behaviour).
    static void CallStartDelayed(Object* object, void* userData);
    // For scriptable objects whose assets are unloaded: OnDisable / OnDisableINTERNAL; whether the
    // instance is still alive (true without script or instance).
    bool DisableScriptableObject();
    // Calls "Reset" on the instance while the world is not playing.
    void ResetFromScript();
    // For new scriptable objects: Reset, ResetFromScript, AwakeAfterLoad with mode 4.
    void InitializeScriptObject();

    bool GetDidAwake() const { return m_DidAwake != 0; }
    bool GetDidStart() const { return m_DidStart != 0; }
    bool IsDestroying() const { return m_IsDestroying != 0; }
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }

    // --- Coroutines (MonoBehaviourCoroutines.cpp) ---
    // Starts the enumerator as a coroutine of this behaviour; the record, or null when it finished
    // in its first step or could not be started.
    Coroutine* StartCoroutineManaged(ScriptingObjectPtr enumerator, ScriptingMethod* creatingMethod);
    // The managed "StartCoroutine_Auto": a managed "Coroutine" or null.
    ScriptingObjectPtr StartCoroutineAuto(ScriptingObjectPtr enumerator);
    // The managed "StartCoroutine" by method name with an optional value: a managed "Coroutine" or null.
    ScriptingObjectPtr StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    // The managed wrapper of a record (null for null).
    static ScriptingObjectPtr CreateManagedCoroutine(Coroutine* record);
    void StopAllCoroutines();
    void DetachCoroutine(Coroutine* record);
    // Starts the returned object as a coroutine when the method's return class is IEnumerator.
    Coroutine* HandleCoroutineReturnValue(ScriptingMethod* method, ScriptingObjectPtr returned);
    // The head of the list of running coroutine records.
    CoroutineListNode& GetCoroutineList() { return m_Coroutines; }
    bool HasCoroutines() const { return m_Coroutines.m_Next != &m_Coroutines; }
    // Appends the record's node at the end of the list.
    void AppendCoroutine(CoroutineListNode& node)
    {
        node.RemoveFromList();
        node.m_Prev = m_Coroutines.m_Prev;
        node.m_Next = &m_Coroutines;
        m_Coroutines.m_Prev->m_Next = &node;
        m_Coroutines.m_Prev = &node;
    }

    // --- Invoke (MonoBehaviourInvoke.cpp) ---
    // The managed "Invoke" / "InvokeRepeating": a delayed call of the named method (may raise).
    void InvokeDelayed(ScriptingStringPtr methodName, float delay, float repeatRate);
    // The delayed-call target (object: the behaviour, userData: the name).
    static void InvokeCallback(Object* object, void* userData);
    // Cancels the pending Invoke calls of the name, or all of them for null.
    void CancelInvoke(const char* methodName);
    // Whether an Invoke call of the name (any for null) is pending.
    bool IsInvoking(const char* methodName) const;

    // --- Script calls and messages (script-call files) ---
    // Calls the method with an optional argument converted to its parameter; the result, or null.
    ScriptingObjectPtr InvokeWithArgument(ScriptingMethod* method, ScriptingObjectPtr argument,
                                          ScriptingExceptionPtr* exception);
    // InvokeWithArgument, exceptions logged; a returned enumerator becomes a coroutine (returned).
    Coroutine* InvokeMethodOrCoroutine(ScriptingMethod* method, ScriptingObjectPtr argument);
    // The script class's method of that name from the cache's name map; null without instance.
    ScriptingMethod* FindMethod(const char* name) const;
    // The handler pair registered for class 114 with the message system.
    static void ForwardMessage(Object* behaviour, int messageIndex, MessageData& data);
    static bool CanHandleMessage(Object* behaviour, int messageIndex, MessageData& data);
    // OnGUI: whether the current GUI event was used.
    bool DoGUI(int layoutMode, int skinMode);
    // At the end of AddToManager: the image filter on the game object's camera, audio bypass off.
    void RegisterImageEffectAndAudioFilter();
    // The camera's image-effect callback (behaviour, source, destination).
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);
    void CallOnRenderObject();
    AudioFilterDSP* GetAudioCustomFilterDSP();
    AudioFilterDSP* GetExistingAudioCustomFilterDSP() const;
    void SetAudioFilterBypass(bool bypass);

    // Owned module state (created by the GUI / audio paths, deleted with the behaviour through
    // the hooks above).
    ObjectGUIState* GetObjectGUIState() const { return m_ObjectGUIState; }
    void SetObjectGUIState(ObjectGUIState* state) { m_ObjectGUIState = state; }
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    void SetAudioCustomFilter(AudioCustomFilter* filter) { m_AudioCustomFilter = filter; }

    // The list nodes of the GUI and render-object lists (joined by AddToManager).
    BehaviourListNode& GetGUINode() { return m_GUINode; }
    BehaviourListNode& GetRenderObjectNode() { return m_RenderObjectNode; }

    // The message handlers of script behaviours (the services they fill are entered by
    // RegisterMonoServices, Runtime/Mono/MonoRegistration.h).
    static void InitializeClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The shared cache of the script's class (or the given class); retained.
    void CreateScriptCache(ScriptingClass* klass);
    // Logs the missing-script warning while playing when the cache has no class.
    void ValidateScript();
    void CallUpdateMethod(int slot);
    void AddToBehaviourManagers();
    // Calls the method when present; whether the instance is alive afterwards.
    bool CallIfPresentAndAlive(int slot);
    int GetExecutionOrder() const;

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoScriptCache* m_ScriptCache = nullptr;
    ScriptingMethod* const* m_Methods = nullptr;
    int m_MethodCount = 0;
    CoroutineListNode m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    ObjectGUIState* m_ObjectGUIState = nullptr;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    uint8_t m_DidAwake = 0;
    uint8_t m_DidStart = 0;
    uint8_t m_UseGUILayout = 1;
    uint8_t m_IsDestroying = 0;
};

// The managed array that the engine's attribute helper gives for the types the script class
// requires on its game object; null for null, without a scripting manager or when it threw.
ScriptingArrayPtr GetRequiredComponentClasses(ScriptingClass* klass);

// Fills the script-behaviour entries of the registered script bridge (when one is registered), of
// the scripting object hooks and of the scripting manager's reload hooks; the managed runtime's
// registration (RegisterMonoServices) runs it, and so does code that registers the bridge after the
// classes were set up.
void RegisterMonoBehaviourBridgeEntries();
// Clears those entries again (UnregisterMonoServices).
void UnregisterMonoBehaviourBridgeEntries();

// The native body of the managed Debug.Internal_Log: reports the message (UTF-8) as a log (level
// 0, mode 0x4400), a warning (1, 0x4200) or an error (any other level, 0x4100), with error number
// 0, the Debug binding's source "Runtime/Bindings/OrvelEngineDebug.cpp" at line 49, and the
// context's instance ID (0 for null).
uint32_t DebugLogModeForLevel(int level);
void DebugLogFromScript(int level, ScriptingStringPtr message, ScriptingObjectPtr context);
