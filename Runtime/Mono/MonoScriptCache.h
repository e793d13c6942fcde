#pragma once
// MonoScriptCache: what the engine keeps of one script class, shared by every script asset and
// every script behaviour of that class. It holds the class, its kind (a behaviour script, a
// scriptable-object script, or a negative code that says why the class cannot be a script), every
// instance method of the class and its bases by name, and the resolved message methods the
// engine calls: kFixedMethodCount fixed slots (the per-frame and lifecycle methods, indexed by
// MonoScriptMethodSlot), then one slot per built-in engine message (kFixedMethodCount + message
// index). A slot is null where the script has no usable method.
//
// Building the cache is where script classes are checked: a wrongly declared message method is
// reported once per class (the cache is shared) and left out. A class that cannot be a script is
// not reported here; it gets its negative type and the binding code reports GetScriptTypeMessage.
//
// Sharing: BuildMonoScriptCache returns the cache the scripting manager holds under the class's
// key, or a new one whose one reference is the one the manager's map will hold. Every holder takes
// its own reference with Retain (which also enters a new cache in the map) and gives it back with
// Release; when only the map's reference is left, the map lets the cache go. A cache that never
// made it into the map (no manager, or another cache of the same key got there first) goes when
// its holders are gone too. Reference counts change atomically (caches are released from the
// loading thread's integration too); everything else runs on the main thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"

class Object;
struct ScriptTransferCommandTable;

// The kinds of script (scriptType).
enum MonoScriptType : int
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    // Usable; never produced by the builder.
    kScriptTypeEditorScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerivedFromMonoBehaviour = -2,
    kScriptTypeClassMissing = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeScriptMissing = -7,
};

// The fixed method slots, in the order the script behaviours index them.
enum MonoScriptMethodSlot : int
{
    kSlotUpdate = 0,
    kSlotLateUpdate,
    kSlotFixedUpdate,
    kSlotAwake,
    kSlotStart,
    kSlotMain,
    kSlotRenderObject,
    kSlotEnable,
    kSlotDisable,
    kSlotDisableInternal,
    kSlotCoroutineStart,
    kSlotCoroutineMain,
    kSlotRenderImage,
    kSlotDrawGizmos,
    kSlotGUI,
    kSlotValidate,
    kSlotSerializeNetView,
    kSlotNetworkInstantiate,
    kSlotDestroy,
    kSlotAudioFilterRead,
    kSlotDidApplyAnimationProperties,
    kFixedMethodCount
};

// The method names of the fixed slots.
const char* GetMonoScriptMethodSlotName(int slot);

class MonoScriptCache
{
public:
    // Owned copies of the names, ordered byte by byte.
    using MethodsByName = std::map<std::string, ScriptingMethod*>;

    // One reference, the class, empty tables, type -1, the key, no transfer commands.
    MonoScriptCache(ScriptingClass* klass, uint32_t key);
    MonoScriptCache(const MonoScriptCache&) = delete;
    MonoScriptCache& operator=(const MonoScriptCache&) = delete;

    // Adds one reference, then enters the cache in the scripting manager's map when its key is not
    // there yet (without a manager, only the count changes).
    void Retain();
    // Removes one reference. At 0 the cache is destroyed; otherwise the manager drops its own
    // reference when that is the last one left (ReleaseScriptCacheIfUnused), which destroys it.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    ScriptingClass* GetClass() const { return klass; }
    int GetScriptType() const { return scriptType; }
    uint32_t GetKey() const { return key; }
    // The method of a slot, or null (also for a slot outside the table).
    ScriptingMethod* GetMethod(int slot) const;
    const std::vector<ScriptingMethod*>& GetMethods() const { return methods; }
    const MethodsByName& GetMethodsByName() const { return methodsByName; }
    // The method of that name in methodsByName, or null.
    ScriptingMethod* FindMethodByName(const char* name) const;

    ScriptingClass* klass = nullptr;
    std::vector<ScriptingMethod*> methods;
    MethodsByName methodsByName;
    int scriptType = kScriptTypeNotInitialized;
    uint32_t key = 0;
    // Built on first use by the script-field serialization and destroyed with the cache.
    ScriptTransferCommandTable* transferCommands = nullptr;

private:
    ~MonoScriptCache();
    std::atomic<int> m_RefCount{1};
};

// The shared cache of the class (see the header's comment): the manager's, or a new one; the caller
// takes its own reference with Retain. The editor flag is not consulted; the
// script object, when given, is the context of the messages. A null class gives a cache of type -7.
MonoScriptCache* BuildMonoScriptCache(ScriptingClass* klass, bool isEditorScript, Object* script);

// True for the usable kinds 0, 1 and 2.
bool IsValidScriptType(int scriptType);
// The message of a kind that cannot be used, with the class name ("Unknown" when empty); "" for
// the usable kinds and unknown values.
std::string GetScriptTypeMessage(int scriptType, const std::string& className);
// The kind the builder gives the class (without building a cache): -7 for null, -4 abstract, -6
// generic, 0 a behaviour, 1 a scriptable object, else -2. Needs the common table (without it
// every class with a base is -2).
int ComputeScriptType(ScriptingClass* klass);

// The script key: "<module>:<namespace>:<name>" with the module name as the runtime reports it
// (no extension); "ClassNotFound" for no class. The cache key is MurmurHash2 of the key's bytes
// with the seed 0xd00dd00d.
std::string MakeScriptKeyString(ScriptingClass* klass);
uint32_t MakeScriptCacheKey(ScriptingClass* klass);
inline constexpr uint32_t kScriptCacheKeySeed = 0xd00dd00d;
// The published 32-bit MurmurHash2 (not the incremental MurmurHash2A of the core): bytes read
// little-endian, so the value does not depend on the host.
uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed);

// Checks a message method against the parameter types the engine passes (count classes): a wrong
// count or a parameter type the engine's value cannot be given as is reported and fails.
bool CheckMessageMethodSignature(ScriptingMethod* method, ScriptingClass* klass, ScriptingClass* const* expectedTypes,
                                 int count, Object* script);
struct MessageIdentifier;
// Checks a script method that receives a built-in message: 0 or 1 parameters, of a type the
// message's value can be given as. A mismatch is reported and fails.
bool CheckMessageParameter(ScriptingMethod* method, const MessageIdentifier& message, Object* script);

// The destroyer of a cache's field-transfer command table; the script-field serialization
// registers it with the first table it builds (without one no table can exist).
using ScriptTransferCommandTableDestroyer = void (*)(ScriptTransferCommandTable* table);
void SetScriptTransferCommandTableDestroyer(ScriptTransferCommandTableDestroyer destroyer);
