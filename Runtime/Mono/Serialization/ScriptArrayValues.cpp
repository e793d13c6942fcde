// The element streams of arrays and lists of value and wrapper kinds: a signed 32-bit count, then
// the elements. Fixed-size kinds are exchanged with the managed array as their bytes (the managed
// element and the native element have the same layout), strings as UTF-8 text, the wrapper kinds
// (curves, gradients, offsets, styles) through their native values. Each read goes through one
// native vector from TempAlloc sized exactly to the checked count. Style arrays are the one kind
// with a remap pass: their styles' references.

#include <cstring>
#include <string>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptArrayFields.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// Bytes of one element of a fixed-size kind, in memory and in the stream.
constexpr int32_t FixedKindSize(ScriptFieldKind kind)
{
    switch (kind)
    {
    case kScriptKindUInt8: return 1;
    case kScriptKindInt:
    case kScriptKindFloat:
    case kScriptKindColor32:
    case kScriptKindBitField: return 4;
    case kScriptKindDouble:
    case kScriptKindVector2: return 8;
    case kScriptKindVector3: return 12;
    case kScriptKindVector4:
    case kScriptKindQuaternion:
    case kScriptKindRect:
    case kScriptKindColor: return 16;
    case kScriptKindAABB: return 24;
    case kScriptKindMatrix4x4: return 64;
    default: return 0;
    }
}

// A matrix is stored row by row (e00, e01, e02, e03, e10, ...); in memory element (r, c) is at
// index r + 4c. Stream position k = 4r + c holds memory index r + 4c.
constexpr int MatrixMemoryIndex(int streamIndex) { return streamIndex / 4 + 4 * (streamIndex % 4); }

// The managed array's element size, checked against the kind's: a mismatch (an element class the
// kind does not describe) leaves the array untouched rather than copying the wrong bytes.
bool ElementSizeMatches(ScriptingArrayPtr array, int32_t size)
{
    return array != nullptr &&
           mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(array))) == size;
}

// Reads the count of an element stream; false (nothing to read) for an array whose bytes lie in
// the resource image (the count and offset are consumed) and for a count the data cannot hold.
bool ReadElementCount(BinaryReadTransfer& transfer, size_t minimalElementSize, int32_t& count)
{
    count = 0;
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.GetActiveResourceImage() != nullptr)
    {
        uint32_t ignored = 0;
        reader.ReadResourceImageArray(minimalElementSize, ignored);
        return false;
    }
    return reader.ReadCheckedCount(count, minimalElementSize);
}

int32_t ContentCount(const ScriptArrayContent& content)
{
    return content.array != nullptr && content.count > 0 ? content.count : 0;
}

// --- Fixed-size kinds ---

template <ScriptFieldKind Kind>
void ReadFixedArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    constexpr int32_t size = FixedKindSize(Kind);
    auto& transfer = context.GetTransfer<BinaryReadTransfer>();
    CachedReader& reader = transfer.GetCachedReader();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    int32_t count = 0;
    if (ReadElementCount(transfer, size, count) && count > 0)
    {
        bytes.resize_uninitialized(static_cast<size_t>(count) * size);
        if constexpr (Kind == kScriptKindMatrix4x4)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                float* element = reinterpret_cast<float*>(bytes.data() + static_cast<size_t>(i) * size);
                for (int k = 0; k < 16; ++k)
                    reader.Read(element[MatrixMemoryIndex(k)]);
            }
        }
        else
        {
            reader.Read(bytes.data(), bytes.size());
        }
    }
    if constexpr (Kind == kScriptKindUInt8)
        transfer.Align();
    // A failed read leaves the held array alone (it may be filled in place).
    if (reader.IsOutOfBounds())
        return;

    ScriptArrayContent& content = *context.arrayContent;
    PrepareScriptArrayContentForRead(content, descriptor.elementClass, count);
    if (count == 0 || !ElementSizeMatches(content.array, size))
        return;
    auto* target = static_cast<uint8_t*>(ScriptingArrayElementAddress(content.array, 0, size));
    std::memcpy(target, bytes.data(), bytes.size());
    if constexpr (Kind == kScriptKindUInt8)
    {
        // A managed bool holds 0 or 1; any other stored byte is true.
        if (descriptor.elementTypeCode == kScriptTypeBoolean)
        {
            for (int32_t i = 0; i < count; ++i)
                target[i] = target[i] != 0 ? 1 : 0;
        }
    }
}

template <ScriptFieldKind Kind>
void WriteFixedArray(const ScriptFieldDescriptor& /*descriptor*/, ScriptTransferContext& context)
{
    constexpr int32_t size = FixedKindSize(Kind);
    auto& transfer = context.GetTransfer<BinaryWriteTransfer>();
    const ScriptArrayContent& content = *context.arrayContent;
    int32_t count = ElementSizeMatches(content.array, size) ? ContentCount(content) : 0;
    transfer.TransferBasicData(count);
    if (count > 0)
    {
        const auto* source = static_cast<const uint8_t*>(ScriptingArrayElementAddress(content.array, 0, size));
        if constexpr (Kind == kScriptKindMatrix4x4)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const float* element = reinterpret_cast<const float*>(source + static_cast<size_t>(i) * size);
                for (int k = 0; k < 16; ++k)
                {
                    float value = element[MatrixMemoryIndex(k)];
                    transfer.TransferBasicData(value);
                }
            }
        }
        else
        {
            // The elements' bytes are the native-order values the transfer writes one by one.
            transfer.GetCachedWriter().Write(source, static_cast<size_t>(count) * size);
        }
    }
    if constexpr (Kind == kScriptKindUInt8)
        transfer.Align();
}

// --- Strings ---

void ReadStringArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryReadTransfer>();
    // The engine's own string sequence: checked counts and lengths, alignment after each string.
    dynamic_array<std::string> strings(kMemTempAlloc);
    transfer.TransferSTLStyleArray(strings);
    if (transfer.GetCachedReader().IsOutOfBounds())
        return;
    const int32_t count = static_cast<int32_t>(strings.size());
    ScriptArrayContent& content = *context.arrayContent;
    PrepareScriptArrayContentForRead(content, descriptor.elementClass, count);
    if (content.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(content.array, i, ScriptingStringFromUTF8Length(strings[i].data(), strings[i].size()));
}

void WriteStringArray(const ScriptFieldDescriptor& /*descriptor*/, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryWriteTransfer>();
    const ScriptArrayContent& content = *context.arrayContent;
    const int32_t count = ContentCount(content);
    dynamic_array<std::string> strings(kMemTempAlloc);
    strings.resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        strings[i] = ScriptManagedStringToUTF8(static_cast<ScriptingStringPtr>(ScriptingArrayGetElement(content.array, i)));
    transfer.TransferSTLStyleArray(strings);
}

// --- Wrapper kinds ---

// Every element's wrapper (or a new one for a null element) receives its style back.
template <class Kind>
void CopyWrapperValuesToContent(const dynamic_array<typename Kind::Native>& values, ScriptArrayContent& content,
                                ScriptingClass* elementClass)
{
    const int32_t count = static_cast<int32_t>(values.size());
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetElement(content.array, i);
        ScriptingObjectPtr filled = Kind::To(values[i], element, elementClass);
        if (filled != element)
            ScriptingArraySetElement(content.array, i, filled);
    }
}

template <class Kind>
void ReadWrapperArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryReadTransfer>();
    int32_t count = 0;
    dynamic_array<typename Kind::Native> values(kMemTempAlloc);
    if (ReadElementCount(transfer, Kind::kMinimalSize, count) && count > 0)
    {
        values.resize_initialized(static_cast<size_t>(count));
        for (auto& value : values)
            Kind::Transfer(value, transfer);
    }
    if (transfer.GetCachedReader().IsOutOfBounds())
        return;
    ScriptArrayContent& content = *context.arrayContent;
    PrepareScriptArrayContentForRead(content, descriptor.elementClass, count);
    if (content.array == nullptr)
        return;
    CopyWrapperValuesToContent<Kind>(values, content, descriptor.elementClass);
}

template <class Kind>
void WriteWrapperArray(const ScriptFieldDescriptor& /*descriptor*/, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<BinaryWriteTransfer>();
    const ScriptArrayContent& content = *context.arrayContent;
    int32_t count = ContentCount(content);
    dynamic_array<typename Kind::Native> values(kMemTempAlloc);
    values.resize_initialized(static_cast<size_t>(count));
    // A null element is written as the kind's default value; no wrapper is made for it.
    for (int32_t i = 0; i < count; ++i)
    {
        if (ScriptingObjectPtr element = ScriptingArrayGetElement(content.array, i))
            Kind::From(element, values[i]);
    }
    transfer.TransferBasicData(count);
    for (auto& value : values)
        Kind::Transfer(value, transfer);
}

// The styles of the array, remapped in one native vector and copied back in place: a null element
// receives a new wrapper holding the default style.
void RemapGUIStyleArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    auto& transfer = context.GetTransfer<PPtrRemapTransfer>();
    ScriptArrayContent& content = *context.arrayContent;
    const int32_t count = ContentCount(content);
    dynamic_array<GUIStyle> styles(kMemTempAlloc);
    styles.resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        if (ScriptingObjectPtr element = ScriptingArrayGetElement(content.array, i))
            CopyGUIStyleFromManaged(element, styles[i]);
    }
    RemapScriptGUIStyleArray(styles, transfer, descriptor.metaFlags);
    if (count > 0)
        CopyWrapperValuesToContent<ScriptGUIStyleKind>(styles, content, descriptor.elementClass);
}

constexpr int kRead = ScriptTransferPassOf<BinaryReadTransfer>::index;
constexpr int kWrite = ScriptTransferPassOf<BinaryWriteTransfer>::index;
constexpr int kRemap = ScriptTransferPassOf<PPtrRemapTransfer>::index;
constexpr int kTypeTree = ScriptTransferPassOf<TypeTreeBuildTransfer>::index;

template <ScriptFieldKind Kind>
void RegisterFixedKind(ScriptFieldCommandProviders& providers)
{
    providers.arrayElement[kRead][Kind] = &ReadFixedArray<Kind>;
    providers.arrayElement[kWrite][Kind] = &WriteFixedArray<Kind>;
}

template <class Kind>
void RegisterWrapperKind(ScriptFieldCommandProviders& providers, ScriptFieldKind kind)
{
    providers.arrayElement[kRead][kind] = &ReadWrapperArray<Kind>;
    providers.arrayElement[kWrite][kind] = &WriteWrapperArray<Kind>;
}
} // namespace

void RegisterScriptArrayCommands(ScriptFieldCommandProviders& providers)
{
    providers.arrayCommand[kRead] = &RunScriptArrayFieldCommand<BinaryReadTransfer>;
    providers.arrayCommand[kWrite] = &RunScriptArrayFieldCommand<BinaryWriteTransfer>;
    providers.arrayCommand[kTypeTree] = &RunScriptArrayFieldCommand<TypeTreeBuildTransfer>;
    providers.arrayCommand[kRemap] = &RunScriptArrayFieldCommand<PPtrRemapTransfer>;

    RegisterFixedKind<kScriptKindUInt8>(providers);
    RegisterFixedKind<kScriptKindInt>(providers);
    RegisterFixedKind<kScriptKindFloat>(providers);
    RegisterFixedKind<kScriptKindDouble>(providers);
    RegisterFixedKind<kScriptKindVector2>(providers);
    RegisterFixedKind<kScriptKindVector3>(providers);
    RegisterFixedKind<kScriptKindVector4>(providers);
    RegisterFixedKind<kScriptKindQuaternion>(providers);
    RegisterFixedKind<kScriptKindRect>(providers);
    RegisterFixedKind<kScriptKindMatrix4x4>(providers);
    RegisterFixedKind<kScriptKindAABB>(providers);
    RegisterFixedKind<kScriptKindColor>(providers);
    RegisterFixedKind<kScriptKindColor32>(providers);
    RegisterFixedKind<kScriptKindBitField>(providers);
    providers.arrayElement[kRead][kScriptKindString] = &ReadStringArray;
    providers.arrayElement[kWrite][kScriptKindString] = &WriteStringArray;
    RegisterWrapperKind<ScriptCurveKind>(providers, kScriptKindAnimationCurve);
    RegisterWrapperKind<ScriptGradientKind>(providers, kScriptKindGradient);
    RegisterWrapperKind<ScriptRectOffsetKind>(providers, kScriptKindRectOffset);
    RegisterWrapperKind<ScriptGUIStyleKind>(providers, kScriptKindGUIStyle);
    providers.arrayElement[kRemap][kScriptKindGUIStyle] = &RemapGUIStyleArray;

    providers.genericMonoArrayElements[kRead] = &RunGenericMonoArrayElements<BinaryReadTransfer>;
    providers.genericMonoArrayElements[kWrite] = &RunGenericMonoArrayElements<BinaryWriteTransfer>;
    providers.genericMonoArrayElements[kRemap] = &RunGenericMonoArrayElements<PPtrRemapTransfer>;
}
