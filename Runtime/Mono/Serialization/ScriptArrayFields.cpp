#include "Runtime/Mono/Serialization/ScriptArrayFields.h"

#include <cstring>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The address of a runtime field's value inside a holder (a boxed object or raw value storage).
void* HolderFieldAddress(const ScriptTransferContext& holder, ScriptingFieldPtr field)
{
    if (holder.data == nullptr || field == nullptr)
        return nullptr;
    const int offset = static_cast<int>(mono_field_get_offset(field));
    return static_cast<char*>(holder.data) + offset - (holder.isObject ? 0 : kScriptObjectHeaderSize);
}

ScriptingObjectPtr LoadReference(void* address)
{
    return address != nullptr ? *static_cast<ScriptingObjectPtr*>(address) : nullptr;
}

void StoreReference(void* address, ScriptingObjectPtr value)
{
    if (address != nullptr)
        mono_gc_wbarrier_generic_store(address, ToMonoObject(value));
}

ScriptingClass* ElementClassOfArrayClass(ScriptingClass* arrayClass)
{
    if (arrayClass == nullptr || mono_class_get_rank(ToMonoClass(arrayClass)) != 1)
        return nullptr;
    return FromMonoClass(mono_class_get_element_class(ToMonoClass(arrayClass)));
}

// The element size of the array's class in the runtime (0 for null).
int ArrayElementSize(ScriptingArrayPtr array)
{
    if (array == nullptr)
        return 0;
    return mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(array)));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The view

bool InitScriptArrayView(ScriptArrayView& view, const ScriptTransferContext& context, const ScriptFieldDescriptor& descriptor)
{
    view = ScriptArrayView();
    if (descriptor.typeCode == kScriptTypeSZArray)
    {
        view.arrayField = descriptor.field;
        view.holder.isObject = context.isObject;
        view.holder.data = context.data;
        view.holder.valueClass = context.valueClass;
        view.isPlainArray = true;
        view.elementClass = ElementClassOfArrayClass(descriptor.fieldClass);
        return view.elementClass != nullptr;
    }

    ScriptingClass* listClass = descriptor.fieldClass;
    view.isPlainArray = false;
    view.listField = descriptor.field;
    view.owner.isObject = context.isObject;
    view.owner.data = context.data;
    view.owner.valueClass = context.valueClass;
    view.arrayField = GetGenericListItemsField(listClass);
    view.listCountField =
        view.arrayField != nullptr ? mono_class_get_field_from_name(ToMonoClass(listClass), "_size") : nullptr;
    if (view.arrayField == nullptr || view.listCountField == nullptr)
        return false;
    view.elementClass = ElementClassOfArrayClass(ScriptingFieldGetClass(view.arrayField));
    if (view.elementClass == nullptr)
        return false;

    view.holder.isObject = 1;
    if (context.data == nullptr)
        return true;
    ScriptingObjectPtr list = LoadReference(GetScriptFieldValueAddress(descriptor, context));
    if (list == nullptr)
    {
        // Not stored into the field here: only the passes that store the content do.
        list = ScriptingInstantiateObject(listClass);
        if (list == nullptr)
            return false;
        RunDefaultConstructorLogged(list);
        view.listIsNew = true;
    }
    view.holder.data = list;
    return true;
}

ScriptArrayContent GetScriptArrayContent(const ScriptArrayView& view)
{
    ScriptArrayContent content;
    auto array = static_cast<ScriptingArrayPtr>(LoadReference(HolderFieldAddress(view.holder, view.arrayField)));
    if (array == nullptr)
        return content;
    content.array = array;
    const int32_t length = ScriptingArrayLengthUnchecked(array);
    if (view.isPlainArray)
    {
        content.count = length;
        return content;
    }
    int32_t count = 0;
    std::memcpy(&count, HolderFieldAddress(view.holder, view.listCountField), sizeof(count));
    // A list never counts more than its backing array holds; a broken count is not followed.
    content.count = count < 0 ? 0 : (count > length ? length : count);
    return content;
}

void SetScriptArrayContent(const ScriptArrayView& view, const ScriptArrayContent& content)
{
    if (view.holder.data == nullptr)
        return;
    StoreReference(HolderFieldAddress(view.holder, view.arrayField), content.array);
    if (view.isPlainArray)
        return;
    const int32_t count = content.count < 0 ? 0 : content.count;
    std::memcpy(HolderFieldAddress(view.holder, view.listCountField), &count, sizeof(count));
    StoreReference(HolderFieldAddress(view.owner, view.listField), view.holder.data);
}

ScriptingArrayPtr NewScriptArray(ScriptingClass* elementClass, int32_t count)
{
    return ScriptingArrayNew(elementClass, count < 0 ? 0 : count);
}

void PrepareScriptArrayContentForRead(ScriptArrayContent& content, ScriptingClass* elementClass, int32_t count)
{
    if (content.array != nullptr && content.count == count)
        return;
    content.array = NewScriptArray(elementClass, count);
    content.count = content.array != nullptr ? count : -1;
}

// ---------------------------------------------------------------------------------------------
// The array command

template <class T>
void RunScriptArrayFieldCommand(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    ScriptArrayView view;
    const bool usable = InitScriptArrayView(view, context, descriptor);
    ScriptArrayContent content;
    if (usable && context.data != nullptr)
        content = GetScriptArrayContent(view);
    if constexpr (T::IsWriting() || T::IsRemapPPtrTransfer())
    {
        if (context.data == nullptr || content.count == -1)
        {
            content.array = NewScriptArray(view.elementClass, 0);
            content.count = content.array != nullptr ? 0 : -1;
        }
    }

    // The element callback always runs, so that the stream stays in step even for a field that
    // cannot take the content.
    ScriptArrayContent* const outerContent = context.arrayContent;
    context.arrayContent = &content;
    if (descriptor.elementCallback != nullptr)
        descriptor.elementCallback(descriptor, context);
    context.arrayContent = outerContent;
    if constexpr (T::IsReading())
    {
        // A read that failed here or earlier (a count or length the data could not hold, or the
        // end of the data; the reader reported it): the field keeps what it held, as every field
        // kind does. The element callbacks leave a held array alone then.
        if (context.GetTransfer<T>().GetCachedReader().IsOutOfBounds())
            return;
    }

    if (!usable || content.count == -1)
        return;
    if constexpr (T::IsReading())
        SetScriptArrayContent(view, content);
    else if constexpr (T::IsRemapPPtrTransfer())
    {
        if (context.GetTransfer<PPtrRemapTransfer>().IsWritingBack())
            SetScriptArrayContent(view, content);
    }
}

template void RunScriptArrayFieldCommand<BinaryReadTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);
template void RunScriptArrayFieldCommand<BinaryWriteTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);
template void RunScriptArrayFieldCommand<PPtrRemapTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);
template void RunScriptArrayFieldCommand<TypeTreeBuildTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);

// ---------------------------------------------------------------------------------------------
// Arrays of nested serializable classes and structs

template <class T>
void RunGenericMonoArrayElements(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    ScriptTransferCursor nested = TakeNestedScriptCommands(descriptor, context);
    ScriptArrayContent& content = *context.arrayContent;
    ScriptingClass* elementClass = descriptor.elementClass;
    T& transfer = context.GetTransfer<T>();

    if constexpr (T::IsReading())
    {
        CachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            // The elements are not in this stream: the array keeps its content.
            uint32_t ignored = 0;
            reader.ReadResourceImageArray(0, ignored);
            return;
        }
        int32_t count = 0;
        // Every element takes at least one byte unless its class has no serialized field (only
        // serialization callbacks, or nested classes without fields): then the bytes left bound
        // nothing and a fixed maximum bounds the count instead.
        const bool sound = ScriptCommandsTakeStreamBytes(nested.begin, nested.end)
                               ? reader.ReadCheckedCount(count, 1)
                               : reader.ReadCheckedCountOfEmptyElements(count, kMaxScriptArrayEmptyElementCount);
        // A refused count, or a stream that failed before it: the field keeps what it held.
        if (!sound || reader.IsOutOfBounds())
            return;
        PrepareScriptArrayContentForRead(content, elementClass, count);
    }
    else if constexpr (T::IsWriting())
    {
        int32_t count = content.count < 0 ? 0 : content.count;
        transfer.TransferBasicData(count);
    }

    if (content.array == nullptr || content.count <= 0 || elementClass == nullptr)
        return;
    const bool isValueType = mono_class_is_valuetype(ToMonoClass(elementClass)) != 0;
    const int elementSize = ArrayElementSize(content.array);
    if constexpr (T::IsRemapPPtrTransfer())
    {
        if (descriptor.metaFlags != 0)
            transfer.PushMetaFlag(descriptor.metaFlags);
    }
    for (int32_t index = 0; index < content.count; ++index)
    {
        // Every element runs the same nested commands.
        nested.current = nested.begin;
        nested.remaining = static_cast<int32_t>(nested.end - nested.begin);
        void* storage = ScriptingArrayElementAddress(content.array, index, elementSize);
        ScriptTransferContext element;
        if (isValueType)
        {
            element.isObject = 0;
            element.data = storage;
            element.valueClass = elementClass;
        }
        else
        {
            ScriptingObjectPtr object = LoadReference(storage);
            if (object == nullptr)
            {
                object = ScriptingInstantiateObject(elementClass);
                if (object == nullptr)
                    continue;
                RunDefaultConstructorLogged(object);
                ScriptingArraySetElement(content.array, index, object);
            }
            element.isObject = 1;
            element.data = object;
        }
        RunScriptTransferCommands<T>(nested, transfer, element);
    }
    if constexpr (T::IsRemapPPtrTransfer())
    {
        if (descriptor.metaFlags != 0)
            transfer.PopMetaFlag();
    }
}

template void RunGenericMonoArrayElements<BinaryReadTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);
template void RunGenericMonoArrayElements<BinaryWriteTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);
template void RunGenericMonoArrayElements<PPtrRemapTransfer>(const ScriptFieldDescriptor&, ScriptTransferContext&);
