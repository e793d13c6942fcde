#pragma once
// Script field serialization: the serialized fields of a script instance travel through the same
// four transfer passes as engine classes (read, write, type tree, remap). For each script class and
// pass a flat list of commands is compiled once: one command per serialized field, each a callback
// chosen by the field's kind plus a descriptor of the field. Nested serializable classes and
// structs are flattened into the same list (a nested command is followed by its nestedCount
// commands). The lists of a class live in its MonoScriptCache (one table, built on first use and
// published atomically) and are run on an instance whenever it is transferred.
//
// Layout on this (64-bit) machine: the command record and the descriptor are native structures
// with pointer-sized handles; a field's offset is the runtime's own (mono_field_get_offset,
// counted from the start of a boxed object, its object header included).
//
// Who provides what:
// - this folder's command builder and runner (ScriptTransferCommands.cpp), the value kinds of
//   single fields in all passes and the type-tree description of array fields of value and
//   wrapper kinds (ScriptFieldValues.cpp);
// - the array commands (ScriptArray*.cpp) and reference commands (ScriptReference*.cpp) register
//   their callbacks in ScriptFieldCommandProviders (see below): the builder reads them when it
//   classifies a field; a null entry means no command for that field.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Services/ScriptingTypes.h"

class BinaryReadTransfer;
class BinaryWriteTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class MonoScriptCache;
struct CommonScriptingClasses;
struct ScriptArrayContent;

// The runtime's element-type codes of declared field types.
enum ScriptElementTypeCode : int32_t
{
    kScriptTypeBoolean = 2,
    kScriptTypeChar = 3,
    kScriptTypeInt8 = 4,
    kScriptTypeUInt8 = 5,
    kScriptTypeInt16 = 6,
    kScriptTypeUInt16 = 7,
    kScriptTypeInt32 = 8,
    kScriptTypeUInt32 = 9,
    kScriptTypeInt64 = 10,
    kScriptTypeUInt64 = 11,
    kScriptTypeFloat = 12,
    kScriptTypeDouble = 13,
    kScriptTypeString = 14,
    kScriptTypeValueType = 17,
    kScriptTypeClass = 18,
    kScriptTypeGenericParameter = 19,
    kScriptTypeGenericInstance = 21,
    kScriptTypeObject = 28,
    kScriptTypeSZArray = 29,
    kScriptTypeMethodGenericParameter = 30,
};

// Meta flags given to the transfer: every serialized script field carries kScriptFieldMetaFlag;
// booleans add kScriptBoolMetaFlag.
inline constexpr uint32_t kScriptFieldMetaFlag = 0x800;
inline constexpr uint32_t kScriptBoolMetaFlag = 0x100;

// The depth from which class, array and list fields are no longer serialized.
inline constexpr int kScriptMaxSerializationDepth = 8;

// The size of a boxed object's header: a field's runtime offset minus this is its offset inside
// raw value storage (a struct held in place).
inline constexpr int kScriptObjectHeaderSize = 2 * static_cast<int>(sizeof(void*));

// A pass: its kind and whether only fields that can hold engine-object references get commands.
struct ScriptTransferPass
{
    uint8_t kind = 0;
    uint8_t referencesOnly = 0;
    constexpr bool operator==(const ScriptTransferPass& other) const
    {
        return kind == other.kind && referencesOnly == other.referencesOnly;
    }
};
inline constexpr ScriptTransferPass kScriptReadPass{1, 0};
inline constexpr ScriptTransferPass kScriptWritePass{3, 0};
inline constexpr ScriptTransferPass kScriptTypeTreePass{6, 0};
inline constexpr ScriptTransferPass kScriptRemapPass{7, 1};

// The pass of a transfer type, and its index 0..3 (read, write, type tree, remap) in the tables.
template <class T> struct ScriptTransferPassOf;
template <> struct ScriptTransferPassOf<BinaryReadTransfer> { static constexpr ScriptTransferPass value = kScriptReadPass; static constexpr int index = 0; };
template <> struct ScriptTransferPassOf<BinaryWriteTransfer> { static constexpr ScriptTransferPass value = kScriptWritePass; static constexpr int index = 1; };
template <> struct ScriptTransferPassOf<TypeTreeBuildTransfer> { static constexpr ScriptTransferPass value = kScriptTypeTreePass; static constexpr int index = 2; };
template <> struct ScriptTransferPassOf<PPtrRemapTransfer> { static constexpr ScriptTransferPass value = kScriptRemapPass; static constexpr int index = 3; };
inline constexpr int kScriptTransferPassCount = 4;

struct ScriptFieldDescriptor;
struct ScriptTransferContext;
// Every command's callback (and the element callback of an array command).
using ScriptTransferCallback = void (*)(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);

// What a command knows of its field. Entries not used by a command are zero.
struct ScriptFieldDescriptor
{
    ScriptingFieldPtr field = nullptr;
    // The field's name (owned by the runtime).
    const char* name = nullptr;
    // The runtime's name of the declared type's class (for a nested field: the nested class's name).
    const char* typeName = nullptr;
    ScriptingClass* fieldClass = nullptr;
    int32_t typeCode = 0;
    // The runtime's offset, counted from the start of a boxed object (header included).
    int32_t offset = 0;
    uint32_t metaFlags = 0;
    // The class whose values the command transfers: fieldClass for a single field, the element
    // class for an array command.
    ScriptingClass* elementClass = nullptr;
    int32_t elementTypeCode = 0;
    // Arrays of nested classes only: the element class's name.
    const char* elementTypeName = nullptr;
    // Array commands only: the callback of the element kind.
    ScriptTransferCallback elementCallback = nullptr;
    // Nested and array-of-nested commands: how many of the following commands belong to this one.
    int32_t nestedCount = 0;
};

// A serialization-callback command holds this in place of a descriptor.
struct ScriptSerializationCallbackData
{
    ScriptingMethod* method = nullptr;
    uint8_t before = 0;
    uint8_t after = 0;
};

struct ScriptTransferCommand
{
    ScriptTransferCallback callback = nullptr;
    union
    {
        ScriptFieldDescriptor descriptor;
        ScriptSerializationCallbackData serializationCallback;
    };
    ScriptTransferCommand() : descriptor() {}
};

// The callback data of a serialization-callback command, from the descriptor its callback receives.
inline const ScriptSerializationCallbackData& GetSerializationCallbackData(const ScriptFieldDescriptor& descriptor)
{
    return *reinterpret_cast<const ScriptSerializationCallbackData*>(&descriptor);
}

// A growable array of commands (doubling capacity, 1 first). It owns its storage unless built
// over a borrowed range with Borrow; appending to a borrowed list copies it into owned storage.
class ScriptTransferCommandList
{
public:
    const ScriptTransferCommand* begin() const { return m_Commands.begin(); }
    const ScriptTransferCommand* end() const { return m_Commands.end(); }
    ScriptTransferCommand* begin() { return m_Commands.begin(); }
    ScriptTransferCommand* end() { return m_Commands.end(); }
    const ScriptTransferCommand& operator[](size_t i) const { return m_Commands[i]; }
    int size() const { return static_cast<int>(m_Commands.size()); }
    int capacity() const { return static_cast<int>(m_Commands.capacity()); }
    bool empty() const { return m_Commands.empty(); }
    bool OwnsStorage() const { return m_Commands.owns_data(); }

    // Refers to commands it does not own (released by their owner).
    void Borrow(ScriptTransferCommand* data, int size) { m_Commands.assign_external(data, data + size); }
    // Releases owned storage; the list is empty afterwards.
    void Clear() { m_Commands.clear(); }
    // Appends copies of the commands.
    void Append(const ScriptTransferCommand* first, int count);

private:
    friend ScriptTransferCommand& AppendScriptTransferCommand(ScriptTransferCommandList& list);
    dynamic_array<ScriptTransferCommand> m_Commands{kMemDynamicArray};
};

// Grows the list by one command and returns the new slot (default-initialised; the caller fills it).
ScriptTransferCommand& AppendScriptTransferCommand(ScriptTransferCommandList& list);

// The per-cache table: four filled slots (read, write, type tree, remap) out of seven.
struct ScriptTransferCommandSlot
{
    ScriptTransferPass pass;
    ScriptTransferCommandList commands;
};
struct ScriptTransferCommandTable
{
    static constexpr int kSlotCount = 7;
    int32_t count = 0;
    ScriptTransferCommandSlot slots[kSlotCount];
};

// The list of the first slot of that pass, or null.
const ScriptTransferCommandList* FindScriptTransferCommands(const ScriptTransferCommandTable* table, ScriptTransferPass pass);
// Builds a table of the class's four lists (the caller owns it); null when the table's memory
// cannot be had (the allocator reports that).
ScriptTransferCommandTable* CreateScriptTransferCommandTable(ScriptingClass* klass);
// Releases each slot's list and the table.
void DestroyScriptTransferCommandTable(ScriptTransferCommandTable* table);
// The cached list of the cache for the pass, building and publishing the cache's table on first
// use (lock-free: one compare-and-swap; a loser discards its table). Null for a null cache, a
// pass without slot, or a table that could not be built (nothing is published then). Safe from
// several threads.
const ScriptTransferCommandList* GetScriptCacheTransferCommands(MonoScriptCache* cache, ScriptTransferPass pass);

// Running a list.
struct ScriptTransferCursor
{
    const ScriptTransferCommand* begin = nullptr;
    const ScriptTransferCommand* current = nullptr;
    const ScriptTransferCommand* end = nullptr;
    // The number of commands after current.
    int32_t remaining = 0;
};

struct ScriptTransferContext
{
    // 1: data is a boxed object (or null); 0: data is raw value storage of valueClass.
    uint8_t isObject = 1;
    void* data = nullptr;
    ScriptingClass* valueClass = nullptr;
    ScriptTransferCursor* cursor = nullptr;
    // The pass's transfer (BinaryReadTransfer& etc.).
    void* transfer = nullptr;
    // Element callbacks of array commands: the content of the running array command.
    ScriptArrayContent* arrayContent = nullptr;

    template <class T> T& GetTransfer() const { return *static_cast<T*>(transfer); }
};

// The address of the field's value in the context (null when the context has no data).
inline void* GetScriptFieldValueAddress(const ScriptFieldDescriptor& descriptor, const ScriptTransferContext& context)
{
    if (context.data == nullptr)
        return nullptr;
    return static_cast<char*>(context.data) + descriptor.offset - (context.isObject ? 0 : kScriptObjectHeaderSize);
}

// Transfers the script fields of one instance after the behaviour's native fields. klass is used
// only when cache is null (a temporary list is built, run and released).
template <class T>
void TransferScriptFields(T& transfer, ScriptingObjectPtr instance, ScriptingClass* klass, MonoScriptCache* cache);

// Runs the commands from cursor.current to cursor.end on the context's data.
template <class T>
void RunScriptTransferCommands(ScriptTransferCursor& cursor, T& transfer, const ScriptTransferContext& context);

// Building.
struct ScriptTransferBuildContext
{
    ScriptingClass* klass = nullptr;
    const CommonScriptingClasses* commonClasses = nullptr;
    int32_t depth = 0;
    ScriptTransferPass pass;
};

struct ScriptFieldCandidate
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClass* fieldClass = nullptr;
    ScriptingTypePtr type = nullptr;
    int32_t typeCode = 0;
    // The runtime's field attribute flags.
    uint32_t fieldFlags = 0;
    const char* name = nullptr;
    ScriptTransferPass pass;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CommonScriptingClasses* commonClasses = nullptr;
    // The class that declares the field (for messages and the own-class rule).
    ScriptingClass* declaringClass = nullptr;
};

// Appends the commands of the class (and its script base classes) for the pass.
void BuildScriptTransferCommands(const ScriptTransferBuildContext& context, ScriptTransferCommandList& list, bool isBaseClass);
// The field selection; sets the candidate's metaFlags. True to serialize.
bool ShouldSerializeScriptField(ScriptingClass* declaringClass, int depth, ScriptFieldCandidate& candidate,
                                const CommonScriptingClasses* commonClasses);
// Classifies a selected field and appends its command(s).
void AddScriptFieldCommand(ScriptFieldCandidate& candidate, ScriptTransferCommandList& list);

// The element class of an array field's class or of a List`1 field's class (null otherwise).
ScriptingClass* GetScriptArrayFieldElementClass(ScriptingClass* fieldClass);
// True when the class is the core library's generic List`1.
bool IsScriptGenericListClass(ScriptingClass* klass);
// True when klass is base or derives from it through base classes (interfaces not considered).
bool IsScriptClassOrSubclass(ScriptingClass* klass, ScriptingClass* base);

// The value kinds of fields and array elements; named by their node type names.
enum ScriptFieldKind : int
{
    kScriptKindUInt8 = 0,
    kScriptKindInt,
    kScriptKindFloat,
    kScriptKindDouble,
    kScriptKindString,
    kScriptKindVector2,
    kScriptKindVector3,
    kScriptKindVector4,
    kScriptKindQuaternion,
    kScriptKindRect,
    kScriptKindMatrix4x4,
    kScriptKindAABB,
    kScriptKindColor,
    kScriptKindColor32,
    kScriptKindBitField,
    kScriptKindAnimationCurve,
    kScriptKindGradient,
    kScriptKindRectOffset,
    kScriptKindGUIStyle,
    kScriptKindPPtr,
    kScriptKindCount,
    kScriptKindNone = -1,
};
// The node type name of a kind ("UInt8", "int", ..., "GUIStyle"; "PPtr" for references).
const char* GetScriptFieldKindTypeName(ScriptFieldKind kind);
// The kind of a value class or element type code by the classification rules (booleans, bytes,
// ints, floats, doubles, strings, the engine's math and wrapper classes, enumerations over int and
// byte, classes derived from the engine's Object). kScriptKindNone for anything else; an
// enumeration over another type reports the unsupported-enum error (naming fieldName and
// declaringClass) when reportEnum is set.
ScriptFieldKind ClassifyScriptValueKind(ScriptingClass* klass, int typeCode, const CommonScriptingClasses* common,
                                        const char* fieldName, ScriptingClass* declaringClass, bool reportEnum);

// The single-field callbacks of the value kinds for pass index 0..3 (null: no command in that
// pass; in the remap pass only "GUIStyle" has one). kScriptKindPPtr comes from the providers below.
ScriptTransferCallback GetScriptValueFieldCallback(ScriptFieldKind kind, int passIndex);
// The type-tree element callback of an array of a value or wrapper kind: describes the whole field
// node ("vector", its "Array" and "data" element of the kind).
ScriptTransferCallback GetScriptValueArrayTypeTreeCallback(ScriptFieldKind kind);

// The callbacks the array and reference commands register (pass index 0..3 as above). The builder
// consults them while classifying; a null entry means no command.
struct ScriptFieldCommandProviders
{
    // The array command of each pass (the callback of every array and list field's command). It
    // must call the descriptor's elementCallback exactly once (also without data or content): an
    // array of nested types keeps its nestedCount commands after the array command, and the
    // element callback is what consumes them (TakeNestedScriptCommands).
    ScriptTransferCallback arrayCommand[kScriptTransferPassCount] = {};
    // Element callbacks of arrays of each kind and pass; the type-tree column defaults to the
    // value kinds' descriptions (GetScriptValueArrayTypeTreeCallback).
    ScriptTransferCallback arrayElement[kScriptTransferPassCount][kScriptKindCount] = {};
    // Element callback of arrays of nested classes and structs (read, write, remap; the type-tree
    // entry is the builder's own "Generic Mono" description unless set).
    ScriptTransferCallback genericMonoArrayElements[kScriptTransferPassCount] = {};
    // Single reference fields.
    ScriptTransferCallback pptrField[kScriptTransferPassCount] = {};
};
ScriptFieldCommandProviders& GetScriptFieldCommandProviders();

// Registers the field-transfer hooks of MonoBehaviour and the cache's table destroyer, and the
// array and reference providers. Idempotent.
void RegisterScriptFieldSerialization();

// The nested value of a nested field (or array element description when parent data is null).
ScriptTransferContext GetNestedScriptFieldData(const ScriptFieldDescriptor& descriptor, const ScriptTransferContext& parent);
// The callback of a nested command: runs the nestedCount commands after it on the nested value and
// advances the running cursor past them.
template <class T>
void RunGenericMonoFieldCommand(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);
// Forms the sub-cursor over the nestedCount commands after the running cursor's current command and
// advances the running cursor past them (for nested commands and arrays of nested types).
ScriptTransferCursor TakeNestedScriptCommands(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);
// True when running the commands in [first, last) in the read or write pass takes bytes of the
// stream: false only when every command there is a serialization callback or a nested command
// (whose own commands follow it in the range and are judged in turn), so a class without
// serialized fields, or whose nested classes have none, takes no bytes.
bool ScriptCommandsTakeStreamBytes(const ScriptTransferCommand* first, const ScriptTransferCommand* last);
// The serialization-callback command's callback.
template <class T>
void InvokeSerializationCallback(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);
