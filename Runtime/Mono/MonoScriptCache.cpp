/*
 * Builds and counts the shared record that ties a managed script class to the methods the engine
 * calls on it. BuildMonoScriptCache hashes the class's names to a key and returns the record the
 * scripting manager holds for that key; otherwise it classifies the class and fills a new record.
 * The methods are collected by name first, then resolved into one slot array, fixed methods in
 * front and registered messages behind them, and a method that fails its signature check leaves
 * its slot null. A new record enters the manager's map only at its first Retain, so whoever calls
 * the builder must retain the result, and Release destroys the record when its holders are gone.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// The reports of the cache builder: errors that name a script.
constexpr uint32_t kScriptCacheErrorMode = 2052;

// Shared by all records: the destructor calls it for a record that has a command table. It stays
// null until SetScriptTransferCommandTableDestroyer is called.
ScriptTransferCommandTableDestroyer s_TransferCommandTableDestroyer = nullptr;

// Indexed by MonoScriptMethodSlot.
constexpr const char* kSlotNames[kFixedMethodCount] = {
    "Update",
    "LateUpdate",
    "FixedUpdate",
    "Awake",
    "Start",
    "Main",
    "OnRenderObject",
    "OnEnable",
    "OnDisable",
    "OnDisableINTERNAL",
    "Start",
    "Main",
    "OnRenderImage",
    "OnDrawGizmos",
    "OnGUI",
    "OnValidate",
    "OnSerializeNetworkView",
    "OnNetworkInstantiate",
    "OnDestroy",
    "OnAudioFilterRead",
    "OnDidApplyAnimationProperties",
};

// The caller passes its own __LINE__, since the macro used in here would give the same line for
// every report. A null script or a missing manager is reported with the ID 0.
void ReportScriptError(const std::string& message, Object* script, long line)
{
    const MonoManager* manager = GetMonoManagerPtr();
    ReportLogMessage(message.c_str(), 0, __FILE__, line, kScriptCacheErrorMode,
                     script != nullptr ? script->GetInstanceID() : 0,
                     manager != nullptr ? static_cast<uint32_t>(manager->GetInstanceID()) : 0u);
}

// Null without a scripting manager, so callers test the result before they read a class from it.
const CommonScriptingClasses* GetCommonClassesPtr()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// The parameter types of the method's signature, in order; false when the runtime cannot read it.
bool GetParameterTypes(const ScriptingMethod* method, std::vector<MonoType*>& outTypes)
{
    // Cleared before the checks, so a failure leaves an empty list. The callers below ignore the
    // return value and rely on that.
    outTypes.clear();
    if (method == nullptr || method->runtimeMethod == nullptr)
        return false;
    MonoMethodSignature* signature = mono_method_signature(method->runtimeMethod);
    if (signature == nullptr)
        return false;
    // The iterator has to start as null. The runtime advances it on each call and returns null
    // after the last parameter, which ends the loop.
    void* iterator = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
        outTypes.push_back(type);
    return true;
}

// Null for a null type, so a caller can compare the result but must first rule out null matching
// null.
ScriptingClass* ClassOfType(MonoType* type)
{
    return type != nullptr ? FromMonoClass(mono_class_from_mono_type(type)) : nullptr;
}

// Whether the class has open type parameters: a generic type definition, or a type nested in one.
// The runtime's public interface says so only through reflection.
bool HasOpenTypeParameters(MonoClass* klass)
{
    // Each failed look-up on the way to the property answers false, which makes the class count as
    // not generic.
    MonoDomain* domain = mono_domain_get();
    MonoClass* typeClass = mono_class_from_name(mono_get_corlib(), "System", "Type");
    if (domain == nullptr || typeClass == nullptr)
        return false;
    // The property also covers nesting: for Outer<T> with a nested class Inner, it is true for
    // Inner although Inner declares no parameter of its own.
    MonoProperty* property = mono_class_get_property_from_name(typeClass, "ContainsGenericParameters");
    MonoMethod* getter = property != nullptr ? mono_property_get_get_method(property) : nullptr;
    MonoReflectionType* typeObject = mono_type_get_object(domain, mono_class_get_type(klass));
    if (getter == nullptr || typeObject == nullptr)
        return false;
    // mono_runtime_invoke runs exactly the method it is given, without virtual dispatch. The type
    // object's real class overrides the getter of System.Type, so the override has to be looked up
    // first.
    MonoMethod* implementation = mono_object_get_virtual_method(reinterpret_cast<MonoObject*>(typeObject), getter);
    MonoObject* exception = nullptr;
    MonoObject* result =
        mono_runtime_invoke(implementation != nullptr ? implementation : getter, typeObject, nullptr, &exception);
    // The answer is a boxed System.Boolean: one byte, read as the runtime's boolean unboxing does.
    return exception == nullptr && result != nullptr && ScriptingUnboxBoolean(result);
}

bool IsGenericClass(MonoClass* klass)
{
    // Catches a closed instance such as List<int>. An open definition such as List<> does not have
    // this type code and needs the reflection query below.
    if (mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST)
        return true;
    return HasOpenTypeParameters(klass);
}

// Step 6 of the builder: one fixed slot.
ScriptingMethod* ResolveFixedSlot(int slot, ScriptingMethod* method, ScriptingClass* klass,
                                  const CommonScriptingClasses& common, Object* script)
{
    // The class has no method of this name, which is normal: the slot stays empty and nothing is
    // reported.
    if (method == nullptr)
        return nullptr;
    switch (slot)
    {
    // The slots with fixed parameters return from inside the switch. Only the others reach the
    // checks for no parameters and for coroutines further down.
    case kSlotRenderImage:
    {
        ScriptingClass* const types[] = {common.renderTexture, common.renderTexture};
        return CheckMessageMethodSignature(method, klass, types, 2, script) ? method : nullptr;
    }
    case kSlotSerializeNetView:
    {
        // Two forms are accepted: the stream alone, or the stream with the message info. Any count
        // other than 1 is tested against the longer form, so a method with three parameters is
        // reported as needing exactly 2.
        if (ScriptingMethodGetParameterCount(method) == 1)
        {
            ScriptingClass* const types[] = {common.bitStream};
            return CheckMessageMethodSignature(method, klass, types, 1, script) ? method : nullptr;
        }
        ScriptingClass* const types[] = {common.bitStream, common.networkMessageInfo};
        return CheckMessageMethodSignature(method, klass, types, 2, script) ? method : nullptr;
    }
    case kSlotNetworkInstantiate:
    {
        ScriptingClass* const types[] = {common.networkMessageInfo};
        return CheckMessageMethodSignature(method, klass, types, 1, script) ? method : nullptr;
    }
    case kSlotAudioFilterRead:
    {
        ScriptingClass* const types[] = {common.floatSingleArray, common.int32};
        return CheckMessageMethodSignature(method, klass, types, 2, script) ? method : nullptr;
    }
    default:
        break;
    }

    const std::string className = ScriptingClassGetNameDirect(klass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParameterCount(method) != 0)
    {
        ReportScriptError("Script error (" + className + "): " + methodName + "() can not take parameters.", script,
                          __LINE__);
        return nullptr;
    }
    // The return class is compared for identity, so only a method declared to return IEnumerator
    // itself counts as a coroutine. When that class is not known, no method counts as one.
    const bool isCoroutine =
        common.iEnumerator != nullptr && ScriptingMethodGetReturnClass(method) == common.iEnumerator;
    // The names Start and Main are in the name table twice, for a plain and a coroutine slot. A
    // void Start() returns here for both and fills both slots.
    if (!isCoroutine)
        return method;
    // IEnumerator Start() leaves the plain slot null without a report and fills the coroutine slot
    // through the next test. A null plain slot beside a filled coroutine slot therefore marks a
    // coroutine.
    if (slot == kSlotStart || slot == kSlotMain)
        return nullptr;
    if (slot == kSlotCoroutineStart || slot == kSlotCoroutineMain)
        return method;
    // Any other method, for example IEnumerator Update(), may not be a coroutine: it is reported
    // and its slot stays null.
    ReportScriptError("Script error (" + className + "): " + methodName + "() can not be a coroutine.", script,
                      __LINE__);
    return nullptr;
}
} // namespace

// A slot out of range gives an empty string, never null.
const char* GetMonoScriptMethodSlotName(int slot)
{
    return slot >= 0 && slot < kFixedMethodCount ? kSlotNames[slot] : "";
}

// ---------------------------------------------------------------------------------------------
// The cache record

MonoScriptCache::MonoScriptCache(ScriptingClass* klass, uint32_t key) : klass(klass), key(key) {}

// The record owns its command table and hands it to the installed destroyer, which knows how to
// free it.
MonoScriptCache::~MonoScriptCache()
{
    if (transferCommands != nullptr && s_TransferCommandTableDestroyer != nullptr)
        s_TransferCommandTableDestroyer(transferCommands);
    transferCommands = nullptr;
}

void MonoScriptCache::Retain()
{
    // The count goes up before the map is touched, so the caller's reference already stands when
    // the manager sees the record.
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Registers only when the key is free. If another record already has the key, this one stays
    // outside the map and lives by its count alone, which Release handles separately.
    if (manager != nullptr && manager->FindScriptCache(key) == nullptr)
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the count before the subtraction, so one is taken off again: a count of 3
    // gives 2 remaining.
    const int remaining = m_RefCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (remaining <= 0)
    {
        delete this;
        return;
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Compares with this record and not just with null: another record may hold the same key, and
    // it must not be released in place of this one.
    if (manager != nullptr && manager->FindScriptCache(key) == this)
    {
        // The manager may drop the record in this call, so no member may be used after it.
        manager->ReleaseScriptCacheIfUnused(key);
        return;
    }
    // Not in the map (no manager, or another cache of the key got there first): the one reference
    // left is the map's share that no map holds, so the cache goes with its last holder.
    if (remaining == 1 && m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

// The slot array is empty for a class that is not a usable script kind, so every slot of such a
// record gives null, as does a slot out of range.
ScriptingMethod* MonoScriptCache::GetMethod(int slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < methods.size() ? methods[static_cast<size_t>(slot)] : nullptr;
}

ScriptingMethod* MonoScriptCache::FindMethodByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto found = methodsByName.find(name);
    return found != methodsByName.end() ? found->second : nullptr;
}

// The destroyer is read when a record dies, not when it is built, so a new one also applies to
// records that already exist.
void SetScriptTransferCommandTableDestroyer(ScriptTransferCommandTableDestroyer destroyer)
{
    s_TransferCommandTableDestroyer = destroyer;
}

// ---------------------------------------------------------------------------------------------
// Kinds and keys

bool IsValidScriptType(int scriptType)
{
    // Wider than the builder's own test, which fills methods for the first two kinds only.
    // ComputeScriptType never returns the editor kind.
    return scriptType == kScriptTypeMonoBehaviourDerived || scriptType == kScriptTypeScriptableObjectDerived ||
           scriptType == kScriptTypeEditorScriptableObjectDerived;
}

// Gives the text for a kind that cannot be used. A usable or unknown kind gives an empty string,
// and an empty class name is shown as "Unknown".
std::string GetScriptTypeMessage(int scriptType, const std::string& className)
{
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (scriptType)
    {
    case kScriptTypeNotInitialized:
        return FormatString("The class named '%s' is not yet initialized!", name);
    case kScriptTypeClassNotDerivedFromMonoBehaviour:
        return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptTypeClassMissing:
        return FormatString("The class named '%s' does not exist!", name);
    case kScriptTypeClassIsAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassIsInterface:
        return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeClassIsGeneric:
        return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeScriptMissing:
        return "The referenced script on this Behaviour is missing!";
    default:
        return std::string();
    }
}

// The first test that applies decides, so the order matters: an abstract class derived from
// MonoBehaviour is reported as abstract, and an abstract generic class as abstract rather than
// generic.
int ComputeScriptType(ScriptingClass* klass)
{
    if (klass == nullptr)
        return kScriptTypeScriptMissing;
    MonoClass* monoClass = ToMonoClass(klass);
    // Interfaces carry the abstract attribute too.
    if ((mono_class_get_flags(monoClass) & MONO_TYPE_ATTR_ABSTRACT) != 0)
        return kScriptTypeClassIsAbstract;
    // Has to come before the base class tests, or a generic subclass of MonoBehaviour would be
    // accepted for its base.
    if (IsGenericClass(monoClass))
        return kScriptTypeClassIsGeneric;
    // Without a manager there are no base classes to compare with, and every class that gets this
    // far ends at the last return as not derived.
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    if (common != nullptr && common->monoBehaviour != nullptr &&
        ScriptingClassIsSubclassOfDirect(klass, common->monoBehaviour))
        return kScriptTypeMonoBehaviourDerived;
    if (common != nullptr && common->scriptableObject != nullptr &&
        ScriptingClassIsSubclassOfDirect(klass, common->scriptableObject))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeClassNotDerivedFromMonoBehaviour;
}

// Class Player in namespace Game of an assembly named Main gives "Main:Game:Player"; without a
// namespace it gives "Main::Player", with both separators kept.
std::string MakeScriptKeyString(ScriptingClass* klass)
{
    if (klass == nullptr)
        return "ClassNotFound";
    return FormatString("%s:%s:%s", ScriptingClassGetAssemblyName(klass), ScriptingClassGetNamespaceDirect(klass),
                        ScriptingClassGetNameDirect(klass));
}

// The key comes from the names alone. A null class has a key as well, so all scripts whose class
// was not found share one record.
uint32_t MakeScriptCacheKey(ScriptingClass* klass)
{
    const std::string key = MakeScriptKeyString(klass);
    return MurmurHash2(key.data(), key.size(), kScriptCacheKeySeed);
}

// The 32-bit MurmurHash2. Any change to a constant or to the order of the steps changes the keys.
uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed)
{
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The length is part of the starting state, so inputs that differ only in trailing zero bytes
    // start from different values.
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    while (length >= 4)
    {
        // The bytes are joined by hand, lowest first: 61 62 63 64 (hex) gives 0x64636261. The
        // result is the same on either byte order, and the data needs no alignment.
        uint32_t k = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                     (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        bytes += 4;
        length -= 4;
    }
    // Mixes in the 1 to 3 bytes after the last full block, falling through from the highest. With
    // 7 bytes, one block is done above and 3 bytes are left, which go to bits 16, 8 and 0 before a
    // single multiplication. With 8 bytes nothing is left and the multiplication is skipped.
    switch (length)
    {
    case 3:
        h ^= static_cast<uint32_t>(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint32_t>(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= static_cast<uint32_t>(bytes[0]);
        h *= m;
        break;
    default:
        break;
    }
    // The last bytes have so far reached only part of the word; these shifts and the
    // multiplication spread them over all bits.
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// ---------------------------------------------------------------------------------------------
// Signature checks

bool CheckMessageMethodSignature(ScriptingMethod* method, ScriptingClass* klass, ScriptingClass* const* expectedTypes,
                                 int count, Object* script)
{
    const char* className = ScriptingClassGetNameDirect(klass);
    const char* methodName = ScriptingMethodGetName(method);
    std::vector<MonoType*> parameters;
    // The result is not needed: a signature that cannot be read leaves the list empty, which fails
    // the count test because the callers expect 1 or 2 parameters.
    GetParameterTypes(method, parameters);
    if (static_cast<int>(parameters.size()) != count)
    {
        const std::string head = FormatString("Script error (%s): %s.\n", className, methodName);
        ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count,
                                       "The function will be ignored."),
                          script, __LINE__);
        return false;
    }
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    ScriptingClass* systemObject = common != nullptr ? common->systemObject : nullptr;
    for (int i = 0; i < count; ++i)
    {
        ScriptingClass* parameterClass = ClassOfType(parameters[static_cast<size_t>(i)]);
        ScriptingClass* expected = expectedTypes[i];
        // The engine passes an object of the expected class, so the parameter may be that class, a
        // base of it, or System.Object. That is why the expected class is the first argument of
        // the subclass test. The null test keeps an unknown parameter class from matching an
        // unknown System.Object.
        const bool passes = (parameterClass != nullptr && parameterClass == systemObject) ||
                            (expected != nullptr && ScriptingClassIsSubclassOfDirect(expected, parameterClass));
        if (passes)
            continue;
        // The first parameter that does not fit ends the check, so a method is reported once. The
        // text still lists all expected types, for example "RenderTexture and RenderTexture".
        std::string message = FormatString("Script error(%s): %s.\n", className, methodName);
        message += "The function parameters have to be of type: ";
        for (int k = 0; k < count; ++k)
        {
            if (k > 0)
                message += " and ";
            message += ScriptingClassGetNameDirect(expectedTypes[k]);
        }
        message += ".\nThe function will be ignored.";
        ReportScriptError(message, script, __LINE__);
        return false;
    }
    return true;
}

bool CheckMessageParameter(ScriptingMethod* method, const MessageIdentifier& message, Object* script)
{
    const std::string prefix = std::string("Script error: ") + message.m_Name + "\n";
    const char* suffix = "The message will be ignored.";
    std::vector<MonoType*> parameters;
    GetParameterTypes(method, parameters);
    // A message carries at most one argument, so a second parameter could never be filled.
    if (parameters.size() >= 2)
    {
        ReportScriptError(prefix + "The message must have 0 or 1 parameters.\n" + suffix, script, __LINE__);
        return false;
    }
    // A method may leave out the argument: no parameters fits every message, whatever it carries.
    if (parameters.empty())
        return true;
    const int parameterClassID = message.m_ParameterClassID;
    // The reverse does not hold: a message without an argument has nothing to pass to a method
    // that wants one.
    if (parameterClassID == kMessageParameterNone)
    {
        ReportScriptError(prefix + "The message may not have any parameters.\n" + suffix, script, __LINE__);
        return false;
    }

    ScriptingClass* parameterClass = ClassOfType(parameters[0]);
    const int typeCode = mono_type_get_type(parameters[0]);
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    // A message that names its own script type accepts exactly that class, before its parameter ID
    // is looked at. The null test keeps a failed class look-up from matching an unknown parameter
    // class.
    if (message.m_ScriptParameterName != nullptr && parameterClass != nullptr &&
        parameterClass == GetEngineClass(message.m_ScriptParameterName, true))
        return true;
    if (common != nullptr && parameterClass != nullptr && parameterClass == common->systemObject)
        return true;

    // The type name for the error text. The collision and engine class cases below replace it; the
    // others keep what the message supplies.
    std::string expectedName = message.m_ScriptParameterName != nullptr ? message.m_ScriptParameterName : "";
    bool passes = false;
    switch (parameterClassID)
    {
    // Only the exact class passes here, since System.Object was already accepted above.
    case kMessageParameterCollision2D:
        passes = common != nullptr && common->collision2D != nullptr && parameterClass == common->collision2D;
        expectedName = "Collision2D";
        break;
    case kMessageParameterCollision:
        passes = common != nullptr && common->collision != nullptr && parameterClass == common->collision;
        expectedName = "Collision";
        break;
    case kMessageParameterControllerColliderHit:
        passes = true;
        break;
    // The simple types are compared by type code, with no numeric conversion: a float message
    // refuses a double parameter, and an int message refuses a long.
    case kMessageParameterBool:
        passes = typeCode == MONO_TYPE_BOOLEAN;
        break;
    case kMessageParameterFloat:
        passes = typeCode == MONO_TYPE_R4;
        break;
    case kMessageParameterInt:
        passes = typeCode == MONO_TYPE_I4;
        break;
    default:
        // Only positive IDs below the pseudo IDs are engine classes. An ID that no case knows
        // leaves the check failed, and the method is reported and refused.
        if (parameterClassID > 0 && parameterClassID < kFirstMessageParameterPseudoClassID)
        {
            // The engine passes an object of class C: the parameter may be C or any base of it.
            const int parameterEngineClass = EngineClassIDForScriptingClass(parameterClass);
            // A negative ID means the parameter is not an engine class. The test works one way: a
            // message that passes a base class refuses a parameter of a derived class, because the
            // object might not be one.
            passes = parameterEngineClass >= 0 && IsDerivedFrom(parameterClassID, parameterEngineClass);
            expectedName = Object::ClassIDToString(parameterClassID);
        }
        break;
    }
    if (passes)
        return true;
    ReportScriptError(prefix + "This message parameter has to be of type: " + expectedName + "\n" + suffix, script,
                      __LINE__);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The builder

MonoScriptCache* BuildMonoScriptCache(ScriptingClass* klass, bool /*isEditorScript*/, Object* script)
{
    const uint32_t key = MakeScriptCacheKey(klass);
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr)
    {
        // The existing record is returned as it is, with no reference added. The signature checks
        // do not run again, so a second script of the same class does not repeat the reports made
        // for the first.
        if (MonoScriptCache* existing = manager->FindScriptCache(key))
            return existing;
    }

    // The record is not in the map yet. Until it is retained, another call for the same class
    // finds nothing and builds a second one.
    auto* cache = new MonoScriptCache(klass, key);
    cache->scriptType = ComputeScriptType(klass);
    // An unusable class still gets a record that carries its kind, but with empty tables, so each
    // method look-up on it gives null.
    if (cache->scriptType != kScriptTypeMonoBehaviourDerived && cache->scriptType != kScriptTypeScriptableObjectDerived)
        return cache;

    // Every instance method of the class and its bases; for a name declared at several levels the
    // most derived one, which comes first.
    std::vector<ScriptingMethod*> all;
    // Without a manager the list stays empty, and all slots come out null.
    if (manager != nullptr)
        manager->GetScriptingMethodRegistry().AllMethods(klass, all, kScriptingMethodInstanceOnly);
    // emplace keeps the entry that is already there. If Derived and Base both declare Update,
    // Derived's comes first and Base's is ignored; an assignment would let Base's win. Overloads
    // of one name also share a single entry.
    for (ScriptingMethod* method : all)
        cache->methodsByName.emplace(ScriptingMethodGetName(method), method);

    const MessageHandlerRegistry* messages = GetMessageHandlerRegistry();
    const int messageCount = messages != nullptr ? messages->GetMessageCount() : 0;
    // Message i has the slot kFixedMethodCount + i. The array gets its full size with nulls first,
    // so skipped and rejected messages read as null and do not shift the ones after them.
    cache->methods.assign(static_cast<size_t>(kFixedMethodCount + messageCount), nullptr);

    // Gives ResolveFixedSlot something valid to refer to when there is no manager.
    static const CommonScriptingClasses kNoCommonClasses;
    const CommonScriptingClasses& common = manager != nullptr ? manager->GetCommonClasses() : kNoCommonClasses;
    // Start and Main are looked up once for each of their two slots, and ResolveFixedSlot decides
    // which of them the method may fill.
    for (int slot = 0; slot < kFixedMethodCount; ++slot)
        cache->methods[static_cast<size_t>(slot)] =
            ResolveFixedSlot(slot, cache->FindMethodByName(kSlotNames[slot]), klass, common, script);

    for (int i = 0; i < messageCount; ++i)
    {
        // The slot follows the message's index in the registry, so messages have to be registered
        // before the record is built. An index added later lies past the end of the array, and
        // GetMethod returns null for it.
        const MessageIdentifier message = messages->GetMessageIdentifierByIndex(i);
        if (!message.HasOption(MessageIdentifier::kSendToScripts))
            continue;
        ScriptingMethod* method = cache->FindMethodByName(message.m_Name);
        // The parameter check runs only for methods the class really has, so a class that ignores
        // a message causes no report.
        if (method != nullptr && CheckMessageParameter(method, message, script))
            cache->methods[static_cast<size_t>(kFixedMethodCount + i)] = method;
    }
    // Returned without a reference for the caller, who has to call Retain, as MonoScript::Renew
    // does before it releases its old record.
    return cache;
}
