// The command lists of script field serialization: field selection, classification, the lists per
// class and pass, the cache's table, and running a list on an instance.

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptArrayFields.h"
#include "Runtime/Mono/Serialization/ScriptReferenceFields.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

// Turns the fields of a script class into flat command lists, one for each of the read, write,
// type-tree and remap passes, and runs such a list on a managed instance. Building appends base
// class fields before a class's own, filters and classifies each field, and puts the commands of a
// nested class directly behind the command of the field that holds it. Running moves one cursor
// through the list, and a nested command takes its share from that cursor before control returns
// to the outer loop. Lists are kept in a table on the script cache and published atomically, with
// a temporary list when the cache offers none. Registration has to come before building, because a
// field whose array or reference provider is missing gets no command.
static_assert(kScriptObjectHeaderSize == static_cast<int>(sizeof(MonoObject)), "object header size");

namespace
{
// The static, init-only and not-serialized values are single bits tested with a mask, while the
// access level is a number in the low bits and must be compared as a whole. Flags of 0x16, for
// example, mean static (0x10) plus access 6, which is public.
constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldInitOnly = 0x20;
constexpr uint32_t kFieldNotSerialized = 0x80;
constexpr uint32_t kFieldAccessMask = 0xF;
constexpr uint32_t kFieldPublic = 6;
constexpr uint32_t kTypeSerializable = 0x2000;
constexpr uint32_t kTypeAbstract = 0x80;
constexpr uint32_t kTypeInterface = 0x20;

// Null means there is no scripting manager. Building still works then, but it accepts public
// fields only, walks no base classes and adds no serialization callbacks.
const CommonScriptingClasses* GetCommonClassesPtr()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Callback tables are ordered read, write, type tree, remap, and PassIndex uses the same
// numbering. A change to one order has to be made in both functions and in each table. A pass that
// matches none gives null.
ScriptTransferCallback PassCallback(ScriptTransferCallback const (&table)[kScriptTransferPassCount], ScriptTransferPass pass)
{
    if (pass == kScriptReadPass)
        return table[0];
    if (pass == kScriptWritePass)
        return table[1];
    if (pass == kScriptTypeTreePass)
        return table[2];
    if (pass == kScriptRemapPass)
        return table[3];
    return nullptr;
}

// Returns -1 for an unknown pass, so callers test the sign before they index a provider table.
int PassIndex(ScriptTransferPass pass)
{
    if (pass == kScriptReadPass)
        return 0;
    if (pass == kScriptWritePass)
        return 1;
    if (pass == kScriptTypeTreePass)
        return 2;
    if (pass == kScriptRemapPass)
        return 3;
    return -1;
}

// Stores a reference into a managed location (a field of an object or of raw struct storage).
void StoreReference(void* address, ScriptingObjectPtr value)
{
    // The write barrier tells the collector about the new reference. With a plain pointer store a
    // generational collection could miss it and free or move the object behind the field's back.
    mono_gc_wbarrier_generic_store(address, static_cast<MonoObject*>(value));
}

ScriptingObjectPtr NewObjectWithConstructor(ScriptingClass* klass)
{
    MonoDomain* domain = mono_domain_get();
    if (klass == nullptr || domain == nullptr)
        return nullptr;
    MonoObject* object = mono_object_new(domain, ToMonoClass(klass));
    // mono_object_new only zeroes the memory. The default constructor has to run as well, or field
    // initialisers in the script would have no effect on the new object.
    if (object != nullptr)
        RunDefaultConstructorLogged(object);
    return object;
}

// The type-tree element callback of arrays of nested types: the field's node (type = the element
// class's name), its "Array" and one "Generic Mono" element described from the nested commands.
void DescribeGenericMonoArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    // Takes the element's commands off the outer cursor, so that they are described under the
    // "data" node and are not run again as fields of the array's owner.
    ScriptTransferCursor sub = TakeNestedScriptCommands(descriptor, context);
    // A parent without data sends GetNestedScriptFieldData down its branch for missing storage: a
    // class element gets a throwaway instance and a struct element gets null data.
    ScriptTransferContext parent;
    ScriptTransferContext element = GetNestedScriptFieldData(descriptor, parent);
    // The count is a placeholder. The tree describes the shape of one element, which is the same
    // however many elements an array holds.
    int32_t size = 0;
    transfer.BeginField(descriptor.name, descriptor.elementTypeName, nullptr, descriptor.metaFlags);
    transfer.BeginArray("Array", "Array", &size, 0);
    transfer.BeginField("data", "Generic Mono", nullptr, 0);
    RunScriptTransferCommands(sub, transfer, element);
    transfer.EndField();
    transfer.EndArray();
    transfer.EndField();
}

// The entries follow the order that PassCallback expects. ScriptCommandsTakeStreamBytes also
// recognises commands by finding their address in this table and the next one.
const ScriptTransferCallback kGenericMonoCallbacks[kScriptTransferPassCount] = {
    &RunGenericMonoFieldCommand<BinaryReadTransfer>,
    &RunGenericMonoFieldCommand<BinaryWriteTransfer>,
    &RunGenericMonoFieldCommand<TypeTreeBuildTransfer>,
    &RunGenericMonoFieldCommand<PPtrRemapTransfer>,
};
const ScriptTransferCallback kSerializationCallbacks[kScriptTransferPassCount] = {
    &InvokeSerializationCallback<BinaryReadTransfer>,
    &InvokeSerializationCallback<BinaryWriteTransfer>,
    &InvokeSerializationCallback<TypeTreeBuildTransfer>,
    &InvokeSerializationCallback<PPtrRemapTransfer>,
};

// A nested serializable class or struct: [Serializable], concrete, no generic parameter, from a
// loaded script or engine module (not the core library).
bool QualifiesAsNestedType(ScriptingClass* klass)
{
    if (klass == nullptr)
        return false;
    MonoClass* monoClass = ToMonoClass(klass);
    const uint32_t flags = mono_class_get_flags(monoClass);
    // Static C# classes are marked abstract in metadata, so this test refuses them along with
    // ordinary abstract classes and interfaces.
    if ((flags & kTypeSerializable) == 0 || (flags & (kTypeAbstract | kTypeInterface)) != 0)
        return false;
    const int typeCode = mono_type_get_type(mono_class_get_type(monoClass));
    if (typeCode == kScriptTypeGenericParameter || typeCode == kScriptTypeMethodGenericParameter)
        return false;
    MonoImage* image = mono_class_get_image(monoClass);
    // Core library types are refused even when they carry the serializable flag, as
    // System.DateTime does.
    if (image == mono_get_corlib())
        return false;
    // Without a MonoManager (a runtime without loaded script modules) every other module counts.
    MonoManager* manager = GetMonoManagerPtr();
    return manager == nullptr || manager->GetAssemblyIndexFromImage(image) >= 0;
}

// Appends the commands of a nested class at depth + 1 into a temporary list; returns it.
void BuildNestedCommands(ScriptingClass* klass, const ScriptFieldCandidate& candidate, int depth, ScriptTransferCommandList& out)
{
    // Builds in the same pass as the outer field. The growing depth ends the recursion for classes
    // that contain each other, because ShouldSerializeScriptField refuses class, array and list
    // fields at the maximum depth.
    ScriptTransferBuildContext nested;
    nested.klass = klass;
    nested.commonClasses = candidate.commonClasses;
    nested.depth = depth + 1;
    nested.pass = candidate.pass;
    // Passing false treats the nested class as a class of its own, so its serialization callbacks
    // surround its fields and count towards nestedCount.
    BuildScriptTransferCommands(nested, out, false);
}

// Fills the part that plain, nested and array fields have in common. Array builders call it first
// and then overwrite the element members.
void FillDescriptor(ScriptFieldDescriptor& descriptor, const ScriptFieldCandidate& candidate)
{
    descriptor = ScriptFieldDescriptor();
    descriptor.field = candidate.field;
    descriptor.name = candidate.name;
    descriptor.typeName = candidate.fieldClass != nullptr ? mono_class_get_name(ToMonoClass(candidate.fieldClass)) : "";
    descriptor.fieldClass = candidate.fieldClass;
    descriptor.typeCode = candidate.typeCode;
    // Mono counts the object header in this offset, even for a field declared in a struct, whose
    // raw storage has no header.
    descriptor.offset = static_cast<int32_t>(mono_field_get_offset(candidate.field));
    descriptor.metaFlags = candidate.metaFlags;
    // A field that is not an array is its own element. That lets GetNestedScriptFieldData and
    // ReadGenericMonoField use the element members without asking which sort of field they were
    // given.
    descriptor.elementClass = candidate.fieldClass;
    descriptor.elementTypeCode = candidate.typeCode;
}

void AddGenericMonoFieldCommand(ScriptFieldCandidate& candidate, ScriptTransferCommandList& list)
{
    if (!QualifiesAsNestedType(candidate.fieldClass))
        return;
    // The nested list is built apart from the outer one because its length decides whether the
    // field gets a command, and that command has to come first.
    ScriptTransferCommandList nested;
    BuildNestedCommands(candidate.fieldClass, candidate, candidate.depth, nested);
    const int n = nested.size();
    // A references-only pass drops a nested class that yields no commands. Other passes keep the
    // field even when it is empty: the type tree still shows its node and a read still gives a
    // null class field an object.
    if (candidate.pass.referencesOnly && n == 0)
        return;
    ScriptTransferCommand& command = AppendScriptTransferCommand(list);
    command.callback = PassCallback(kGenericMonoCallbacks, candidate.pass);
    FillDescriptor(command.descriptor, candidate);
    // Counts the whole flattened subtree, not just direct fields. A class with two ints and a
    // struct holding one int gives 2 + 1 + 1 = 4 commands when no callbacks are involved.
    command.descriptor.nestedCount = n;
    // The new command may have moved the list; the nested commands are appended after it.
    list.Append(nested.begin(), n);
}

void AddGenericMonoArrayFieldCommand(ScriptFieldCandidate& candidate, ScriptingClass* elementClass, int elementTypeCode,
                                     ScriptTransferCommandList& list)
{
    if (!QualifiesAsNestedType(elementClass))
        return;
    const ScriptFieldCommandProviders& providers = GetScriptFieldCommandProviders();
    const ScriptTransferCallback arrayCommand = PassCallback(providers.arrayCommand, candidate.pass);
    ScriptTransferCallback elementCallback = PassCallback(providers.genericMonoArrayElements, candidate.pass);
    // A provider's own type-tree callback takes precedence, and the local description fills in
    // when none was registered.
    if (elementCallback == nullptr && candidate.pass == kScriptTypeTreePass)
        elementCallback = &DescribeGenericMonoArray;
    // Without both callbacks the field is left out of this pass's list altogether, so no command
    // with a null callback can reach the run loop.
    if (arrayCommand == nullptr || elementCallback == nullptr)
        return;
    ScriptTransferCommandList nested;
    // The element is one level deeper than the array field.
    BuildNestedCommands(elementClass, candidate, candidate.depth + 1, nested);
    const int n = nested.size();
    if (candidate.pass.referencesOnly && n == 0)
        return;
    ScriptTransferCommand& command = AppendScriptTransferCommand(list);
    command.callback = arrayCommand;
    FillDescriptor(command.descriptor, candidate);
    // Replaces the array class that FillDescriptor stored, since nested data is created and
    // addressed by the element's class and type code.
    command.descriptor.elementClass = elementClass;
    command.descriptor.elementTypeCode = elementTypeCode;
    command.descriptor.elementTypeName = mono_class_get_name(ToMonoClass(elementClass));
    command.descriptor.elementCallback = elementCallback;
    command.descriptor.nestedCount = n;
    list.Append(nested.begin(), n);
}

void AddScriptArrayFieldCommand(ScriptFieldCandidate& candidate, ScriptTransferCommandList& list)
{
    ScriptingClass* elementClass = GetScriptArrayFieldElementClass(candidate.fieldClass);
    if (elementClass == nullptr)
        return;
    // The code is taken from the element, not the field, because it selects the transfer kind and
    // decides whether an element is a struct stored in place or a reference.
    const int elementTypeCode = mono_type_get_type(mono_class_get_type(ToMonoClass(elementClass)));
    const ScriptFieldKind kind = ClassifyScriptValueKind(elementClass, elementTypeCode, candidate.commonClasses,
                                                         candidate.name, candidate.declaringClass, true);
    if (kind == kScriptKindNone)
    {
        // Elements of another sort get no command. An int[][] field ends here, for instance,
        // because its element is itself an array.
        if (elementTypeCode == kScriptTypeValueType || elementTypeCode == kScriptTypeClass)
            AddGenericMonoArrayFieldCommand(candidate, elementClass, elementTypeCode, list);
        return;
    }
    // In a references-only pass, arrays of plain values such as int[] or Vector3[] are dropped,
    // and arrays of styles and engine objects stay.
    if (candidate.pass.referencesOnly && kind != kScriptKindGUIStyle && kind != kScriptKindPPtr)
        return;
    const ScriptFieldCommandProviders& providers = GetScriptFieldCommandProviders();
    const int passIndex = PassIndex(candidate.pass);
    if (passIndex < 0)
        return;
    ScriptTransferCallback elementCallback = providers.arrayElement[passIndex][kind];
    // Only the type-tree pass has a substitute for a missing element callback. In the other passes
    // the null is caught below and the field is dropped.
    if (elementCallback == nullptr && candidate.pass == kScriptTypeTreePass)
        elementCallback = GetScriptValueArrayTypeTreeCallback(kind);
    const ScriptTransferCallback arrayCommand = providers.arrayCommand[passIndex];
    if (arrayCommand == nullptr || elementCallback == nullptr)
        return;
    ScriptTransferCommand& command = AppendScriptTransferCommand(list);
    command.callback = arrayCommand;
    FillDescriptor(command.descriptor, candidate);
    // bool and byte elements share the UInt8 kind, so this flag is what still tells a bool[] from
    // a byte[].
    if (elementTypeCode == kScriptTypeBoolean)
        command.descriptor.metaFlags |= kScriptBoolMetaFlag;
    command.descriptor.elementClass = elementClass;
    command.descriptor.elementTypeCode = elementTypeCode;
    command.descriptor.elementCallback = elementCallback;
}

// Appends a command that calls the class's own implementation of an interface method. Each early
// return leaves the list unchanged, so a class without the interface has no callback command.
void AddSerializationCallbackCommand(ScriptingMethod* interfaceMethod, ScriptingClass* interfaceClass, ScriptingClass* klass,
                                     ScriptTransferCommandList& list, ScriptTransferPass pass, bool isAfter, bool isBefore)
{
    if (interfaceMethod == nullptr || interfaceMethod->runtimeMethod == nullptr || interfaceClass == nullptr || klass == nullptr)
        return;
    MonoClass* monoClass = ToMonoClass(klass);
    // Structs are left out even when they implement the interface, which matches
    // InvokeSerializationCallback: it refuses data that is not an object.
    if (mono_class_is_valuetype(monoClass) || !mono_class_implements_interface(monoClass, ToMonoClass(interfaceClass)))
        return;
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The interface method has to be resolved through the method table of a real object, so an
    // instance is made just for the lookup. The command keeps the method found and not the
    // instance.
    ScriptingObjectPtr probe = ScriptingInstantiateObject(klass);
    if (manager == nullptr || probe == nullptr)
        return;
    MonoMethod* implementation = mono_object_get_virtual_method(static_cast<MonoObject*>(probe), interfaceMethod->runtimeMethod);
    if (implementation == nullptr)
        return;
    ScriptingMethod* method = manager->GetScriptingMethodRegistry().GetMethodFromRuntimeMethod(implementation);
    if (method == nullptr)
        return;
    ScriptTransferCommand& command = AppendScriptTransferCommand(list);
    command.callback = PassCallback(kSerializationCallbacks, pass);
    // A callback command fills serializationCallback where a field command fills its descriptor.
    // InvokeSerializationCallback gets the data back through GetSerializationCallbackData.
    command.serializationCallback.method = method;
    command.serializationCallback.before = isBefore ? 1 : 0;
    command.serializationCallback.after = isAfter ? 1 : 0;
}

void ReportUnsupportedEnum(ScriptingClass* enumClass, const char* fieldName, ScriptingClass* declaringClass)
{
    ORVEL_ERROR("Unsupported enum type '%s' used for field '%s' in class '%s'",
                mono_class_get_name(ToMonoClass(enumClass)), fieldName != nullptr ? fieldName : "",
                declaringClass != nullptr ? mono_class_get_name(ToMonoClass(declaringClass)) : "");
}

// Compares the name and the exact namespace, so a script class of the same name in another
// namespace does not match.
bool IsEngineClassNamed(ScriptingClass* klass, const char* name)
{
    MonoClass* monoClass = ToMonoClass(klass);
    return std::strcmp(mono_class_get_name(monoClass), name) == 0 &&
           std::strcmp(mono_class_get_namespace(monoClass), "OrvelEngine") == 0;
}

// Filled by RegisterScriptFieldSerialization, with s_Registered making sure that this happens
// once.
ScriptFieldCommandProviders s_Providers;
std::atomic<bool> s_Registered{false};
} // namespace

// ---------------------------------------------------------------------------------------------
// The command list.

void ScriptTransferCommandList::Append(const ScriptTransferCommand* first, int count)
{
    // `first` may point into this list's own storage, which an append can move: such a source is
    // found again by its index after every append.
    const bool own = first >= begin() && first < end();
    const ptrdiff_t ownIndex = own ? first - begin() : 0;
    for (int i = 0; i < count; ++i)
    {
        // The command is copied out before the append, because growing the storage would leave a
        // reference to the source dangling.
        const ScriptTransferCommand copy = own ? m_Commands[ownIndex + i] : first[i];
        AppendScriptTransferCommand(*this) = copy;
    }
}

ScriptTransferCommand& AppendScriptTransferCommand(ScriptTransferCommandList& list)
{
    // The reference stays valid only until the next append to the same list. Callers therefore
    // finish filling a command before they add another.
    return list.m_Commands.emplace_back();
}

// ---------------------------------------------------------------------------------------------
// The table.

const ScriptTransferCommandList* FindScriptTransferCommands(const ScriptTransferCommandTable* table, ScriptTransferPass pass)
{
    if (table == nullptr)
        return nullptr;
    // A pass whose list is empty still gives a pointer to that list, not null.
    // TransferScriptFields relies on the difference: null makes it build a temporary list, an
    // empty list just runs nothing.
    for (int i = 0; i < table->count && i < ScriptTransferCommandTable::kSlotCount; ++i)
        if (table->slots[i].pass == pass)
            return &table->slots[i].commands;
    return nullptr;
}

// Builds the lists of the four passes in one go, so a published table never has to be extended. A
// null class gives four empty lists.
ScriptTransferCommandTable* CreateScriptTransferCommandTable(ScriptingClass* klass)
{
    // One block (label Mono, 16-byte aligned) for the count and every slot.
    void* block = ORVEL_MALLOC_ALIGNED(kMemMono, sizeof(ScriptTransferCommandTable), 16);
    if (block == nullptr)
        return nullptr; // the allocator has reported it
    // The constructor has to run on the raw block before its slots can be used, as each slot holds
    // a list object.
    auto* table = new (block) ScriptTransferCommandTable();
    const ScriptTransferPass passes[] = {kScriptReadPass, kScriptWritePass, kScriptTypeTreePass, kScriptRemapPass};
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    for (ScriptTransferPass pass : passes)
    {
        ScriptTransferCommandList list;
        if (klass != nullptr)
        {
            ScriptTransferBuildContext context;
            context.klass = klass;
            context.commonClasses = common;
            context.depth = 0;
            context.pass = pass;
            BuildScriptTransferCommands(context, list, false);
        }
        // The count doubles as the index of the next free slot and goes up once the slot is
        // filled.
        ScriptTransferCommandSlot& slot = table->slots[table->count];
        slot.pass = pass;
        slot.commands = std::move(list);
        ++table->count;
    }
    return table;
}

void DestroyScriptTransferCommandTable(ScriptTransferCommandTable* table)
{
    if (table == nullptr)
        return;
    // The table was made with placement new, so its destructor is called by hand to release the
    // lists, and the block then goes back under the label it was allocated with.
    table->~ScriptTransferCommandTable();
    ORVEL_FREE(kMemMono, table);
}

// Returns the cache's list for a pass and builds the table on first use. Several threads may get
// here at once: each may build a table, but only one is published and the others are destroyed by
// their builders.
const ScriptTransferCommandList* GetScriptCacheTransferCommands(MonoScriptCache* cache, ScriptTransferPass pass)
{
    if (cache == nullptr)
        return nullptr;
    // The cache holds a plain pointer, so access that may overlap with this code has to be atomic
    // too. The acquire load pairs with the exchange below, which ensures that a thread seeing the
    // pointer also sees the finished lists.
    std::atomic_ref<ScriptTransferCommandTable*> published(cache->transferCommands);
    ScriptTransferCommandTable* table = published.load(std::memory_order_acquire);
    if (table == nullptr)
    {
        // The cache destroys the table through the registered destroyer.
        SetScriptTransferCommandTableDestroyer(&DestroyScriptTransferCommandTable);
        ScriptTransferCommandTable* built = CreateScriptTransferCommandTable(cache->GetClass());
        if (built == nullptr)
            return nullptr; // nothing published: the next use tries again
        ScriptTransferCommandTable* expected = nullptr;
        // When the exchange fails, it writes the pointer that is already published into expected,
        // which is why the losing branch can use expected as its table.
        if (published.compare_exchange_strong(expected, built, std::memory_order_seq_cst))
        {
            table = built;
        }
        else
        {
            // Another thread published first: use its table.
            DestroyScriptTransferCommandTable(built);
            table = expected;
        }
    }
    return FindScriptTransferCommands(table, pass);
}

// ---------------------------------------------------------------------------------------------
// Building.

bool IsScriptClassOrSubclass(ScriptingClass* klass, ScriptingClass* base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    // The walk starts at the class itself, so a class counts as its own subclass. Interfaces are
    // not on the parent chain and are not found.
    for (MonoClass* current = ToMonoClass(klass); current != nullptr; current = mono_class_get_parent(current))
        if (current == ToMonoClass(base))
            return true;
    return false;
}

bool IsScriptGenericListClass(ScriptingClass* klass) { return ScriptingClassIsGenericList(klass); }

ScriptingClass* GetScriptArrayFieldElementClass(ScriptingClass* fieldClass)
{
    if (fieldClass == nullptr)
        return nullptr;
    MonoClass* monoClass = ToMonoClass(fieldClass);
    // SZArray means one dimension starting at zero. A field of type int[,] has another type code
    // and gives no element class here.
    if (mono_type_get_type(mono_class_get_type(monoClass)) == kScriptTypeSZArray)
        return FromMonoClass(mono_class_get_element_class(monoClass));
    // The element type of a generic list is read from its backing array: List<int> keeps an int[]
    // in its items field, which gives int.
    if (ScriptingFieldPtr items = GetGenericListItemsField(fieldClass))
    {
        MonoClass* itemsClass = mono_class_from_mono_type(mono_field_get_type(items));
        return itemsClass != nullptr ? FromMonoClass(mono_class_get_element_class(itemsClass)) : nullptr;
    }
    return nullptr;
}

bool ShouldSerializeScriptField(ScriptingClass* declaringClass, int depth, ScriptFieldCandidate& candidate,
                                const CommonScriptingClasses* common)
{
    // Set before the first return, so an accepted field has its flags whichever rule let it
    // through.
    candidate.metaFlags = kScriptFieldMetaFlag;
    // These refusals come before the access and attribute checks, so neither public access nor an
    // attribute brings a static or readonly field back.
    if ((candidate.fieldFlags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (candidate.typeCode == kScriptTypeClass && common != nullptr)
    {
        if (IsScriptClassOrSubclass(candidate.fieldClass, common->multicastDelegate))
            return false;
        // A class Node with a field Node next would nest without end, so a direct self-reference
        // is refused. Engine objects are exempt because they are stored as references. Longer
        // cycles, and a Node[] field inside Node, are ended by the depth limit instead.
        if (candidate.fieldClass == declaringClass && !IsScriptClassOrSubclass(candidate.fieldClass, common->engineObject))
            return false;
    }
    // At the limit, class, array and list fields are refused, engine object references included.
    // Numbers, strings and structs still pass; a struct cannot contain itself by value, so it
    // cannot recurse on its own.
    if (depth >= kScriptMaxSerializationDepth &&
        (candidate.typeCode == kScriptTypeClass || candidate.typeCode == kScriptTypeSZArray || IsScriptGenericListClass(candidate.fieldClass)))
        return false;
    if (candidate.name == nullptr || std::strchr(candidate.name, '.') != nullptr)
        return false;
    if ((candidate.fieldFlags & kFieldAccessMask) == kFieldPublic)
        return true;
    // A field that is not public needs an attribute, and the attribute classes are known only
    // through the common classes.
    if (common == nullptr)
        return false;
    // The attribute on the class admits each of its remaining private fields. Otherwise the field
    // itself must carry the serialize attribute.
    if (ScriptingClassHasAttribute(declaringClass, common->serializePrivateVariables))
        return true;
    return ScriptingFieldHasAttribute(declaringClass, candidate.field, common->serializeField);
}

// Maps a type to the kind of value that is transferred. None is not an error: callers go on to try
// the type as a nested class or struct. The order matters, from type codes to known structs,
// enums, known classes and finally engine object references.
ScriptFieldKind ClassifyScriptValueKind(ScriptingClass* klass, int typeCode, const CommonScriptingClasses* common,
                                        const char* fieldName, ScriptingClass* declaringClass, bool reportEnum)
{
    switch (typeCode)
    {
    // bool is transferred as one byte like UInt8. Callers add kScriptBoolMetaFlag to keep the
    // difference.
    case kScriptTypeBoolean:
    case kScriptTypeUInt8: return kScriptKindUInt8;
    case kScriptTypeInt32: return kScriptKindInt;
    case kScriptTypeFloat: return kScriptKindFloat;
    case kScriptTypeDouble: return kScriptKindDouble;
    case kScriptTypeString: return kScriptKindString;
    // Type codes such as short or long have no kind of their own and usually fall through to None.
    // Enums come this way too, since Mono reports them as value types.
    default: break;
    }
    if (klass == nullptr)
        return kScriptKindNone;
    // A common class that was not found (null) never matches.
    auto is = [klass](ScriptingClass* candidate) { return candidate != nullptr && candidate == klass; };
    if (common != nullptr)
    {
        if (is(common->vector3)) return kScriptKindVector3;
        if (is(common->vector2)) return kScriptKindVector2;
        if (is(common->vector4)) return kScriptKindVector4;
        if (is(common->rect)) return kScriptKindRect;
        if (is(common->quaternion)) return kScriptKindQuaternion;
        if (is(common->matrix4x4)) return kScriptKindMatrix4x4;
        if (is(common->bounds)) return kScriptKindAABB;
        if (is(common->color)) return kScriptKindColor;
        if (is(common->color32)) return kScriptKindColor32;
        if (is(common->layerMask)) return kScriptKindBitField;
    }
    MonoClass* monoClass = ToMonoClass(klass);
    if (mono_class_is_enum(monoClass))
    {
        MonoType* underlying = mono_class_enum_basetype(monoClass);
        // An enum takes the kind of its underlying type: a plain enum becomes Int and one declared
        // as byte becomes UInt8. One declared as short or long is reported, if the caller asked
        // for that, and gives None.
        const int underlyingCode = underlying != nullptr ? mono_type_get_type(underlying) : 0;
        if (underlyingCode == kScriptTypeInt32)
            return kScriptKindInt;
        if (underlyingCode == kScriptTypeUInt8)
            return kScriptKindUInt8;
        if (reportEnum)
            ReportUnsupportedEnum(klass, fieldName, declaringClass);
        return kScriptKindNone;
    }
    if (common != nullptr)
    {
        if (is(common->animationCurve)) return kScriptKindAnimationCurve;
        if (is(common->rectOffset)) return kScriptKindRectOffset;
        if (is(common->guiStyle)) return kScriptKindGUIStyle;
    }
    // The common table has no entry of its own for the gradient class.
    if (IsEngineClassNamed(klass, "Gradient"))
        return kScriptKindGradient;
    // Tested last, so that the known classes above keep their own transfer by value. A class
    // derived from the engine object class is stored as a reference.
    if (typeCode == kScriptTypeClass && common != nullptr && IsScriptClassOrSubclass(klass, common->engineObject))
        return kScriptKindPPtr;
    return kScriptKindNone;
}

void AddScriptFieldCommand(ScriptFieldCandidate& candidate, ScriptTransferCommandList& list)
{
    // Lists are classes too, so they have to be taken out before classification, where they could
    // be mistaken for a nested class.
    if (candidate.typeCode == kScriptTypeSZArray || IsScriptGenericListClass(candidate.fieldClass))
    {
        AddScriptArrayFieldCommand(candidate, list);
        return;
    }
    const ScriptFieldKind kind = ClassifyScriptValueKind(candidate.fieldClass, candidate.typeCode, candidate.commonClasses,
                                                         candidate.name, candidate.declaringClass, true);
    if (kind == kScriptKindNone)
    {
        // Only structs and classes can be nested. A field of another type without a kind, such as
        // a short, gets no command.
        if (candidate.typeCode == kScriptTypeValueType || candidate.typeCode == kScriptTypeClass)
            AddGenericMonoFieldCommand(candidate, list);
        return;
    }
    const int passIndex = PassIndex(candidate.pass);
    if (passIndex < 0)
        return;
    // Object references use a registered provider, while value kinds have callbacks of their own.
    // A null result leaves the field out of this pass without affecting the others.
    const ScriptTransferCallback callback = kind == kScriptKindPPtr ? GetScriptFieldCommandProviders().pptrField[passIndex]
                                                                    : GetScriptValueFieldCallback(kind, passIndex);
    if (callback == nullptr)
        return;
    ScriptTransferCommand& command = AppendScriptTransferCommand(list);
    command.callback = callback;
    FillDescriptor(command.descriptor, candidate);
    if (candidate.typeCode == kScriptTypeBoolean)
        command.descriptor.metaFlags |= kScriptBoolMetaFlag;
}

// Appends in the order before-callback, base class fields, own fields, after-callback. The read
// and write lists both get their field order from here, so changing it changes the layout of the
// data.
void BuildScriptTransferCommands(const ScriptTransferBuildContext& context, ScriptTransferCommandList& list, bool isBaseClass)
{
    if (context.klass == nullptr)
        return;
    const CommonScriptingClasses* common = context.commonClasses;
    // Base classes are built with isBaseClass set and add no callbacks. Otherwise an object would
    // be called once for each level of its inheritance.
    if (!isBaseClass && common != nullptr)
        AddSerializationCallbackCommand(common->onBeforeSerialize, common->iSerializationCallbackReceiver, context.klass, list,
                                        context.pass, false, true);

    MonoClass* monoClass = ToMonoClass(context.klass);
    if (MonoClass* parent = mono_class_get_parent(monoClass))
    {
        ScriptingClass* parentClass = FromMonoClass(parent);
        // The walk stops below the engine's base classes. For Enemy : Character : MonoBehaviour,
        // Enemy recurses into Character, whose parent stops it, so Character's fields come first
        // and Enemy's follow.
        const bool stop = common == nullptr || parentClass == common->monoBehaviour || parentClass == common->scriptableObject ||
                          parentClass == common->systemObject || parent == mono_get_object_class();
        if (!stop)
        {
            // The copy keeps depth and pass. Inherited fields belong to the same object, so they
            // do not count as a deeper level.
            ScriptTransferBuildContext base = context;
            base.klass = parentClass;
            BuildScriptTransferCommands(base, list, true);
        }
    }

    // Mono keeps its place in this pointer, which must start as null. The loop yields the fields
    // that the class itself declares, hence the separate walk over the parents.
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(monoClass, &iterator))
    {
        // A field whose type cannot be loaded (its class is gone from the module) gets no command.
        MonoType* type = mono_field_get_type(field);
        if (type == nullptr)
            continue;
        ScriptFieldCandidate candidate;
        candidate.field = field;
        candidate.type = type;
        candidate.typeCode = mono_type_get_type(type);
        candidate.fieldClass = FromMonoClass(mono_class_from_mono_type(type));
        candidate.fieldFlags = mono_field_get_flags(field);
        candidate.name = mono_field_get_name(field);
        candidate.pass = context.pass;
        candidate.metaFlags = 0;
        candidate.depth = context.depth;
        candidate.commonClasses = common;
        // While a base class is being built this is the base class, so attributes and the
        // self-reference rule are checked against the class that really declares the field.
        candidate.declaringClass = context.klass;
        if (ShouldSerializeScriptField(context.klass, context.depth, candidate, common))
            AddScriptFieldCommand(candidate, list);
    }

    // Added in each pass, including those where it does nothing; InvokeSerializationCallback
    // decides at run time. Being last, it runs after inherited and nested fields have been read.
    if (!isBaseClass && common != nullptr)
        AddSerializationCallbackCommand(common->onAfterDeserialize, common->iSerializationCallbackReceiver, context.klass, list,
                                        context.pass, true, false);
}

// ---------------------------------------------------------------------------------------------
// Running.

template <class T>
void RunScriptTransferCommands(ScriptTransferCursor& cursor, T& transfer, const ScriptTransferContext& context)
{
    // A fresh context ties the given data to this cursor and transfer, so a nested run works on
    // its own range and leaves the caller's context unchanged.
    ScriptTransferContext local;
    local.isObject = context.isObject;
    local.data = context.data;
    local.valueClass = context.valueClass;
    local.cursor = &cursor;
    local.transfer = &transfer;
    while (cursor.current < cursor.end)
    {
        // The cursor moves on before the call, so a nested field finds its commands at current. If
        // command 0 has a nestedCount of 3, current is 1 during the call, the callback takes 1 to
        // 3 and the loop goes on at 4.
        const ScriptTransferCommand* command = cursor.current++;
        cursor.remaining = static_cast<int32_t>(cursor.end - cursor.current);
        command->callback(command->descriptor, local);
    }
}

// Splits off the commands that belong to one nested field and moves the running cursor past them.
// Callers need this even when they skip the field, or its nested commands would run on the data of
// the outer object.
ScriptTransferCursor TakeNestedScriptCommands(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    ScriptTransferCursor sub;
    ScriptTransferCursor* running = context.cursor;
    if (running == nullptr)
        return sub;
    const int32_t available = static_cast<int32_t>(running->end - running->current);
    // Clamped to what is left, so the range cannot pass the end of the list: a count of 5 with 3
    // commands remaining gives 3, and a negative count gives an empty range.
    const int32_t count = descriptor.nestedCount < available ? descriptor.nestedCount : available;
    sub.begin = sub.current = running->current;
    sub.end = running->current + (count > 0 ? count : 0);
    sub.remaining = static_cast<int32_t>(sub.end - sub.current);
    running->current = sub.end;
    running->remaining = static_cast<int32_t>(running->end - running->current);
    return sub;
}

bool ScriptCommandsTakeStreamBytes(const ScriptTransferCommand* first, const ScriptTransferCommand* last)
{
    for (const ScriptTransferCommand* command = first; command < last; ++command)
    {
        // Callbacks and nested field commands move no bytes themselves. The commands of a nested
        // field lie in the same range and are tested in their turn, so a class made of empty
        // nested classes gives false, as does an empty range.
        const bool takesNoBytes =
            std::find(std::begin(kSerializationCallbacks), std::end(kSerializationCallbacks), command->callback) !=
                std::end(kSerializationCallbacks) ||
            std::find(std::begin(kGenericMonoCallbacks), std::end(kGenericMonoCallbacks), command->callback) !=
                std::end(kGenericMonoCallbacks);
        if (!takesNoBytes)
            return true;
    }
    return false;
}

ScriptTransferContext GetNestedScriptFieldData(const ScriptFieldDescriptor& descriptor, const ScriptTransferContext& parent)
{
    ScriptTransferContext child;
    child.arrayContent = nullptr;
    if (parent.data == nullptr)
    {
        // Only while a type tree describes an array element: no storage to reach.
        child.isObject = 1;
        child.data = descriptor.elementTypeCode == kScriptTypeValueType ? nullptr : ScriptingInstantiateObject(descriptor.elementClass);
        return child;
    }
    void* address = GetScriptFieldValueAddress(descriptor, parent);
    // A struct lies inside its owner, so the child works directly on the owner's storage. It has
    // no object header, which is why its class is passed along in valueClass.
    if (descriptor.elementTypeCode == kScriptTypeValueType)
    {
        child.isObject = 0;
        child.data = address;
        child.valueClass = descriptor.elementClass;
        return child;
    }
    ScriptingObjectPtr object = *static_cast<ScriptingObjectPtr*>(address);
    // A null class field is given a constructed object here, and the owner keeps it. Writing an
    // instance can thus change it: its null nested fields come out as default objects.
    if (object == nullptr)
    {
        object = NewObjectWithConstructor(descriptor.elementClass);
        if (object != nullptr)
            StoreReference(address, object);
    }
    child.isObject = 1;
    child.data = object;
    return child;
}

namespace
{
// The read pass of a nested field: a null class field receives its new object only when the read
// stayed sound, so that, as with every field kind, a failed read leaves the field as it was (its
// nested fields keep theirs by the same rule).
void ReadGenericMonoField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    BinaryReadTransfer& transfer = context.GetTransfer<BinaryReadTransfer>();
    // Taken before the early returns below, so the outer cursor is past the nested commands
    // whatever happens to this field.
    ScriptTransferCursor sub = TakeNestedScriptCommands(descriptor, context);
    void* address = GetScriptFieldValueAddress(descriptor, context);
    if (address == nullptr)
        return;
    ScriptTransferContext child;
    if (descriptor.elementTypeCode == kScriptTypeValueType)
    {
        child.isObject = 0;
        child.data = address;
        child.valueClass = descriptor.elementClass;
        RunScriptTransferCommands(sub, transfer, child);
        return;
    }
    ScriptingObjectPtr held = *static_cast<ScriptingObjectPtr*>(address);
    child.isObject = 1;
    // An existing object is filled in place and keeps its identity for other holders. A new one
    // stays local until the read is over.
    child.data = held != nullptr ? held : NewObjectWithConstructor(descriptor.elementClass);
    // A null class object that could not be made (its class is gone) keeps its commands skipped.
    if (child.data == nullptr)
        return;
    RunScriptTransferCommands(sub, transfer, child);
    // With a new object a failed read leaves the field null and drops the whole subtree that was
    // read into it.
    if (held == nullptr && !transfer.GetCachedReader().IsOutOfBounds())
        StoreReference(address, child.data);
}
} // namespace

template <class T>
void RunGenericMonoFieldCommand(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    // Reading has its own path because GetNestedScriptFieldData stores a new object at once,
    // before it is known whether the read will succeed.
    if constexpr (T::IsReading())
    {
        ReadGenericMonoField(descriptor, context);
        return;
    }
    else
    {
        ScriptTransferContext child = GetNestedScriptFieldData(descriptor, context);
        ScriptTransferCursor sub = TakeNestedScriptCommands(descriptor, context);
        T& transfer = context.GetTransfer<T>();
        // The type tree wraps nested fields in a node. The write pass adds nothing of its own to
        // the stream: the nested values follow one another directly, as ReadGenericMonoField
        // expects.
        if constexpr (T::IsBuildingTypeTree())
        {
            transfer.BeginField(descriptor.name, descriptor.typeName, nullptr, descriptor.metaFlags);
            RunScriptTransferCommands(sub, transfer, child);
            transfer.EndField();
        }
        else if constexpr (T::IsRemapPPtrTransfer())
        {
            // The field's flags apply to the references found below it, so they stay pushed for
            // the nested run. Push and pop test the same condition to remain paired.
            if (descriptor.metaFlags != 0)
                transfer.PushMetaFlag(descriptor.metaFlags);
            RunScriptTransferCommands(sub, transfer, child);
            if (descriptor.metaFlags != 0)
                transfer.PopMetaFlag();
        }
        else
        {
            // A null class object that could not be made (its class is gone) keeps its commands skipped.
            if (child.data != nullptr)
                RunScriptTransferCommands(sub, transfer, child);
        }
    }
}

template <class T>
void InvokeSerializationCallback(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    const ScriptSerializationCallbackData& data = GetSerializationCallbackData(descriptor);
    bool invoke = false;
    // Writing calls the before method and reading the after method. Remapping calls before, and
    // after only when changed references are written back into the object. Building a type tree
    // calls neither.
    if constexpr (T::IsWriting())
        invoke = data.before != 0;
    else if constexpr (T::IsReading())
        invoke = data.after != 0;
    else if constexpr (T::IsRemapPPtrTransfer())
        invoke = data.before != 0 || (data.after != 0 && context.GetTransfer<T>().IsWritingBack());
    // Callbacks need a managed object. Struct data is a raw address, and a null object has nothing
    // to call.
    if (!invoke || context.data == nullptr || !context.isObject || data.method == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(data.method);
    invocation.object = context.data;
    invocation.Invoke();
}

// Runs one pass over an instance. When the cache supplies a list, the list follows the cache's
// class, and klass is used only for the temporary one.
template <class T>
void TransferScriptFields(T& transfer, ScriptingObjectPtr instance, ScriptingClass* klass, MonoScriptCache* cache)
{
    constexpr ScriptTransferPass pass = ScriptTransferPassOf<T>::value;
    const ScriptTransferCommandList* commands = GetScriptCacheTransferCommands(cache, pass);
    // Declared outside the branch because the cursor points into its storage until the run has
    // ended.
    ScriptTransferCommandList temporary;
    if (commands == nullptr)
    {
        ScriptTransferBuildContext context;
        context.klass = klass;
        context.commonClasses = GetCommonClassesPtr();
        context.depth = 0;
        context.pass = pass;
        BuildScriptTransferCommands(context, temporary, false);
        commands = &temporary;
    }
    // The position is kept in this local cursor and not in the list, so one cached list can serve
    // many instances and nested runs.
    ScriptTransferCursor cursor;
    cursor.begin = cursor.current = commands->begin();
    cursor.end = commands->end();
    cursor.remaining = commands->size();
    ScriptTransferContext context;
    context.isObject = 1;
    context.data = instance;
    context.valueClass = nullptr;
    RunScriptTransferCommands(cursor, transfer, context);
}

// The template bodies are visible only here, so other source files link against these
// instantiations. A new transfer type needs a line below as well as entries in the callback
// tables.
#define ORVEL_INSTANTIATE_SCRIPT_TRANSFER(T)                                                                      \
    template void RunScriptTransferCommands<T>(ScriptTransferCursor&, T&, const ScriptTransferContext&);           \
    template void RunGenericMonoFieldCommand<T>(const ScriptFieldDescriptor&, ScriptTransferContext&);            \
    template void InvokeSerializationCallback<T>(const ScriptFieldDescriptor&, ScriptTransferContext&);           \
    template void TransferScriptFields<T>(T&, ScriptingObjectPtr, ScriptingClass*, MonoScriptCache*);
ORVEL_INSTANTIATE_SCRIPT_TRANSFER(BinaryReadTransfer)
ORVEL_INSTANTIATE_SCRIPT_TRANSFER(BinaryWriteTransfer)
ORVEL_INSTANTIATE_SCRIPT_TRANSFER(TypeTreeBuildTransfer)
ORVEL_INSTANTIATE_SCRIPT_TRANSFER(PPtrRemapTransfer)
#undef ORVEL_INSTANTIATE_SCRIPT_TRANSFER

// ---------------------------------------------------------------------------------------------
// Registration.

ScriptFieldCommandProviders& GetScriptFieldCommandProviders() { return s_Providers; }

namespace
{
template <class T>
void TransferBehaviourFields(MonoBehaviour& behaviour, T& transfer)
{
    // A behaviour without a managed instance transfers nothing, and no list is built for it.
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr)
        return;
    TransferScriptFields(transfer, instance, behaviour.GetClass(), behaviour.GetScriptCache());
}
} // namespace

void RegisterScriptFieldSerialization()
{
    SetScriptTransferCommandTableDestroyer(&DestroyScriptTransferCommandTable);
    // Starts from the hooks already set and replaces just the four field transfers, so hooks
    // installed elsewhere survive.
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    hooks.transferScriptFieldsRead = &TransferBehaviourFields<BinaryReadTransfer>;
    hooks.transferScriptFieldsWrite = &TransferBehaviourFields<BinaryWriteTransfer>;
    hooks.transferScriptFieldsRemap = &TransferBehaviourFields<PPtrRemapTransfer>;
    hooks.transferScriptFieldsTypeTree = &TransferBehaviourFields<TypeTreeBuildTransfer>;
    SetMonoBehaviourHooks(&hooks);
    // Styles that scripts make look their default font up among the built-in resources, which
    // the style's own library cannot reach.
    GUIStyle::SetBuiltinFontFinder(&FindBuiltinGUIFontInstanceID);
    // exchange returns the previous value, so only the first call fills the provider tables. The
    // hooks above are set again on each call.
    if (!s_Registered.exchange(true))
    {
        RegisterScriptArrayCommands(s_Providers);
        RegisterScriptReferenceCommands(s_Providers);
    }
}
