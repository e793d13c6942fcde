/*
 * Moves references to engine objects between managed fields or arrays and the transfer streams,
 * with the instance ID as the form in between. Writing turns the held wrapper into its ID and
 * streams that; reading takes the ID from the stream and resolves it to a wrapper, which is then
 * stored. Remapping does both halves around a call to the remap functor, and the type-tree pass
 * only describes the layout with placeholder values. Single fields load and store through the
 * field's address, while arrays work on context.arrayContent, which must be set before an array
 * callback runs. The registration function at the end enters the callbacks into tables indexed by
 * pass.
 */
#include "Runtime/Mono/Serialization/ScriptReferenceFields.h"

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptArrayFields.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// The stored size of one reference: two 32-bit values.
constexpr size_t kStoredReferenceSize = 8;

// A field without an address reads as null, so the write and remap passes treat it like an empty
// reference.
ScriptingObjectPtr ReadFieldReference(const ScriptFieldDescriptor& descriptor, const ScriptTransferContext& context)
{
    void* address = GetScriptFieldValueAddress(descriptor, context);
    return address != nullptr ? *static_cast<ScriptingObjectPtr*>(address) : nullptr;
}

// The store goes through the collector's write barrier because the target is a managed reference:
// a plain pointer write could leave the collector unaware of it. Without an address the value is
// dropped.
void StoreFieldReference(const ScriptFieldDescriptor& descriptor, const ScriptTransferContext& context,
                         ScriptingObjectPtr value)
{
    if (void* address = GetScriptFieldValueAddress(descriptor, context))
        mono_gc_wbarrier_generic_store(address, ToMonoObject(value));
}

bool IsLoadingThreadTransfer(const TransferBase& transfer) { return transfer.HasFlag(kTransferLoadingThread); }

// The instance IDs of the content's elements (0 for null ones), in a vector sized exactly.
void FillInstanceIDs(const ScriptArrayContent& content, dynamic_array<int32_t>& ids)
{
    // A null array and a zero or negative count are all treated as an empty array.
    const int32_t count = content.array != nullptr && content.count > 0 ? content.count : 0;
    ids.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(ScriptingObjectGetInstanceID(ScriptingArrayGetElement(content.array, i)));
}

// The content after a read or a remap: exactly ids.size() elements, each resolved from its ID.
void InstanceIDsToContent(const dynamic_array<int32_t>& ids, ScriptArrayContent& content, ScriptingClass* elementClass,
                          bool loadingThread)
{
    const int32_t count = static_cast<int32_t>(ids.size());
    // Runs even for a count of 0, so that an empty result replaces the old content instead of
    // leaving its elements in place.
    PrepareScriptArrayContentForRead(content, elementClass, count);
    if (content.array == nullptr)
        return;
    // An ID that does not resolve stores null at its own index, so the array keeps its length and
    // the later elements keep their positions.
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(content.array, i, InstanceIDToScriptingObject(ids[i], elementClass, loadingThread));
}
} // namespace

std::string MakeScriptPPtrTypeName(ScriptingClass* klass)
{
    std::string name = "PPtr<$";
    name += ScriptingClassGetNameDirect(klass);
    name += '>';
    return name;
}

// Both paths end in the same class check. The field's class itself and classes derived from it
// pass: a field of class Texture accepts a Texture2D wrapper but gets null for a GameObject one.
// Interfaces do not count, since the last argument of the check is false.
ScriptingObjectPtr InstanceIDToScriptingObject(int instanceID, ScriptingClass* klass, bool loadingThread)
{
    // 0 stands for the null reference, so it returns before any lock is taken or any load is
    // tried.
    if (instanceID == 0)
        return nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    if (loadingThread)
    {
        // Only the look-up holds the map's lock; loading takes the persistent manager's own.
        Object::LockInstanceIDMap();
        Object* object = Object::IDToPointerNoLock(instanceID);
        Object::UnlockInstanceIDMap();
        if (object == nullptr)
        {
            // Reached when the object is not in memory yet. The map lock has been released by now,
            // and object stays null if there is no manager or the load fails.
            if (PersistentManager* manager = GetPersistentManager())
                object = manager->ReadObjectThreaded(instanceID);
        }
        wrapper = GetOrCreateManagedWrapperDirect(object);
    }
    else
    {
        wrapper = GetOrCreateManagedWrapperFromInstanceID(instanceID);
    }
    // A typed field never receives a wrapper of another class: native bindings would take its
    // native pointer for the field's class.
    if (wrapper != nullptr && klass != nullptr &&
        !mono_class_is_subclass_of(mono_object_get_class(ToMonoObject(wrapper)), ToMonoClass(klass), false))
        return nullptr;
    return wrapper;
}

void RemapScriptInstanceID(PPtrRemapTransfer& transfer, int& instanceID, uint32_t metaFlags)
{
    if (metaFlags != 0)
        transfer.PushMetaFlag(metaFlags);
    // The functor is called even when nothing is written back, so a pass that only visits
    // references still sees this one; its answer is then dropped.
    const int remapped = transfer.RemapInstanceID(instanceID);
    if (transfer.IsWritingBack())
        instanceID = remapped;
    if (metaFlags != 0)
        transfer.PopMetaFlag();
}

// ---------------------------------------------------------------------------------------------
// Single fields

template <>
void TransferScriptPPtrField<TypeTreeBuildTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    const std::string typeName = MakeScriptPPtrTypeName(descriptor.elementClass);
    // A placeholder: this pass records names and types, so the field's real reference is never
    // read.
    int instanceID = 0;
    transfer.BeginField(descriptor.name, typeName.c_str(), GetScriptFieldValueAddress(descriptor, context),
                        descriptor.metaFlags);
    TransferPPtrInstanceID(instanceID, transfer);
    transfer.EndField();
}

template <>
void TransferScriptPPtrField<BinaryReadTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryReadTransfer>();
    int instanceID = 0;
    // Both stored values are consumed before the bounds check, and an ID from a failed read is
    // never resolved, so it cannot trigger a load.
    TransferPPtrInstanceID(instanceID, transfer);
    // After a failed read the field keeps the reference it held.
    if (transfer.GetCachedReader().IsOutOfBounds())
        return;
    StoreFieldReference(descriptor, context,
                        InstanceIDToScriptingObject(instanceID, descriptor.elementClass, IsLoadingThreadTransfer(transfer)));
}

template <>
void TransferScriptPPtrField<BinaryWriteTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryWriteTransfer>();
    int instanceID = ScriptingObjectGetInstanceID(ReadFieldReference(descriptor, context));
    TransferPPtrInstanceID(instanceID, transfer);
}

template <>
void TransferScriptPPtrField<PPtrRemapTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<PPtrRemapTransfer>();
    // A null field is visited as well, with the ID its null reference gives.
    int instanceID = ScriptingObjectGetInstanceID(ReadFieldReference(descriptor, context));
    RemapScriptInstanceID(transfer, instanceID, descriptor.metaFlags);
    // Stored with or without write-back: without it the field is re-resolved from its own ID.
    StoreFieldReference(descriptor, context,
                        InstanceIDToScriptingObject(instanceID, descriptor.elementClass, IsLoadingThreadTransfer(transfer)));
}

// ---------------------------------------------------------------------------------------------
// Arrays and lists

template <>
void TransferScriptPPtrArray<TypeTreeBuildTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    const std::string typeName = MakeScriptPPtrTypeName(descriptor.elementClass);
    int32_t size = 0;
    int instanceID = 0;
    // The nodes nest as vector, Array, data and then the reference's own two values. The element
    // is described once, whatever the array's length, and each Begin needs its matching End in
    // reverse order.
    transfer.BeginField(descriptor.name, "vector", GetScriptFieldValueAddress(descriptor, context), descriptor.metaFlags);
    transfer.BeginArray("Array", "Array", &size, 0);
    transfer.BeginField("data", typeName.c_str(), &instanceID, 0);
    TransferPPtrInstanceID(instanceID, transfer);
    transfer.EndField();
    transfer.EndArray();
    transfer.EndField();
}

template <>
void TransferScriptPPtrArray<BinaryReadTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryReadTransfer>();
    ScriptArrayContent& content = *context.arrayContent;
    // The element size passed here is the smallest space one element can take, so a count of 1000
    // stands for 8000 bytes of references.
    int32_t count = 0;
    // A count that cannot be right is reported (the read is marked failed) and read as 0.
    transfer.GetCachedReader().ReadCheckedCount(count, kStoredReferenceSize);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Sized only after the count was checked, so a corrupt count does not turn into a huge
    // allocation.
    ids.resize_initialized(static_cast<size_t>(count), 0);
    // All IDs are read before the first one is resolved. A stream that ends halfway is therefore
    // noticed while the managed array is still untouched.
    for (int32_t& id : ids)
        TransferPPtrInstanceID(id, transfer);
    // A failed read leaves the held array alone (it may be filled in place).
    if (transfer.GetCachedReader().IsOutOfBounds())
        return;
    InstanceIDsToContent(ids, content, descriptor.elementClass, IsLoadingThreadTransfer(transfer));
}

template <>
void TransferScriptPPtrArray<BinaryWriteTransfer>(const ScriptFieldDescriptor& /*descriptor*/, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryWriteTransfer>();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FillInstanceIDs(*context.arrayContent, ids);
    // The count goes first, then the references without padding: three elements take 4 + 3 x 8 =
    // 28 bytes, and an empty or null array just the 4 bytes of its count.
    int32_t count = static_cast<int32_t>(ids.size());
    transfer.TransferBasicData(count);
    for (int32_t& id : ids)
        TransferPPtrInstanceID(id, transfer);
}

template <>
void TransferScriptPPtrArray<PPtrRemapTransfer>(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<PPtrRemapTransfer>();
    ScriptArrayContent& content = *context.arrayContent;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // The IDs are a copy, so the functor works on plain numbers and the managed array changes only
    // after the whole loop is done.
    FillInstanceIDs(content, ids);
    // The flags once for the whole array, not per element.
    if (descriptor.metaFlags != 0)
        transfer.PushMetaFlag(descriptor.metaFlags);
    for (int32_t& id : ids)
    {
        const int remapped = transfer.RemapInstanceID(id);
        if (transfer.IsWritingBack())
            id = remapped;
    }
    if (descriptor.metaFlags != 0)
        transfer.PopMetaFlag();
    // Runs without write-back too, resolving the unchanged IDs again. An element whose object can
    // no longer be found or has the wrong class becomes null here.
    InstanceIDsToContent(ids, content, descriptor.elementClass, IsLoadingThreadTransfer(transfer));
}

// Single fields are looked up by pass alone, arrays by pass and then by element kind. A new pass
// needs an entry in both tables, along with its two specializations above.
void RegisterScriptReferenceCommands(ScriptFieldCommandProviders& providers)
{
    providers.pptrField[ScriptTransferPassOf<BinaryReadTransfer>::index] = &TransferScriptPPtrField<BinaryReadTransfer>;
    providers.pptrField[ScriptTransferPassOf<BinaryWriteTransfer>::index] = &TransferScriptPPtrField<BinaryWriteTransfer>;
    providers.pptrField[ScriptTransferPassOf<TypeTreeBuildTransfer>::index] = &TransferScriptPPtrField<TypeTreeBuildTransfer>;
    providers.pptrField[ScriptTransferPassOf<PPtrRemapTransfer>::index] = &TransferScriptPPtrField<PPtrRemapTransfer>;
    providers.arrayElement[ScriptTransferPassOf<BinaryReadTransfer>::index][kScriptKindPPtr] =
        &TransferScriptPPtrArray<BinaryReadTransfer>;
    providers.arrayElement[ScriptTransferPassOf<BinaryWriteTransfer>::index][kScriptKindPPtr] =
        &TransferScriptPPtrArray<BinaryWriteTransfer>;
    providers.arrayElement[ScriptTransferPassOf<TypeTreeBuildTransfer>::index][kScriptKindPPtr] =
        &TransferScriptPPtrArray<TypeTreeBuildTransfer>;
    providers.arrayElement[ScriptTransferPassOf<PPtrRemapTransfer>::index][kScriptKindPPtr] =
        &TransferScriptPPtrArray<PPtrRemapTransfer>;
}
