// The value kinds of script fields: the single-field commands of every pass (a style field's
// remap command included), the type-tree description of arrays of value and wrapper kinds, and the
// exchange between the engine's wrapper classes (curves, gradients, rect offsets) and their native
// values (a style's is in ScriptGUIStyleFields.cpp; a gradient's native record is the one its
// managed gradient owns, GradientBindings.h).
//
// Fixed-size values are transferred in place at the field's address through small record types
// that carry the stored type names, versions and child names. The offset holds its values in
// managed fields (its four ints), so the exchange reads and writes those fields by name; a
// managed curve's keys and wrap modes are in its native curve (AnimationCurveBindings.h) and a
// gradient's keys in its native record, each copied whole. A value of any kind that a read could not
// take whole (the reader reported the data as damaged, here or in an earlier field) leaves the
// field as it was.

#include "Runtime/Mono/Serialization/ScriptFieldValues.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/AnimationCurveBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/GradientBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// --- Records of the fixed-size kinds (their memory layout is the managed value's) ---

// The managed Vector2, Vector3, Quaternion, Rect, Matrix4x4, Bounds and Color values are read and
// written as the engine's own records, whose layouts match them (checked below).

struct ScriptVector4
{
    float x, y, z, w;
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class T> void Transfer(T& transfer)
    {
        transfer.AddMetaFlag(kMetaFlowMappingStyle);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct ScriptColor32
{
    uint8_t rgba[4];
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        uint32_t word;
        std::memcpy(&word, rgba, 4);
        transfer.Transfer(word, "rgba", kMetaHideInEditor);
        std::memcpy(rgba, &word, 4);
    }
};

struct ScriptBitField
{
    uint32_t bits;
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", 0x400000u | kMetaHideInEditor);
    }
};

struct ScriptKeyframe
{
    float time = 0, value = 0, inSlope = 0, outSlope = 0;
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kMightContainPPtr = false;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(ScriptVector4) == 16 && sizeof(Quaternionf) == 16 &&
                  sizeof(Rectf) == 16 && sizeof(Matrix4x4f) == 64 && sizeof(AABB) == 24 && sizeof(ColorRGBAf) == 16 &&
                  sizeof(ScriptColor32) == 4 && sizeof(ScriptBitField) == 4,
              "the records have the managed values' layout");
static_assert(offsetof(Rectf, y) == 4 && offsetof(Rectf, width) == 8 && offsetof(Rectf, height) == 12,
              "Rectf has the managed Rect's layout");
static_assert(offsetof(AABB, m_Center) == 0 && offsetof(AABB, m_Extent) == 12, "AABB has the managed Bounds' layout");
static_assert(offsetof(ColorRGBAf, g) == 4 && offsetof(ColorRGBAf, b) == 8 && offsetof(ColorRGBAf, a) == 12,
              "ColorRGBAf has the managed Color's layout");
static_assert(offsetof(Quaternionf, y) == 4 && offsetof(Quaternionf, z) == 8 && offsetof(Quaternionf, w) == 12,
              "Quaternionf has the managed Quaternion's layout");

} // namespace

// --- Native value transfers of the wrapper kinds ---

template <class T>
void TransferScriptAnimationCurve(AnimationCurve& value, T& transfer)
{
    transfer.SetVersion(2);
    std::vector<ScriptKeyframe> keys;
    if constexpr (!T::IsReading())
    {
        for (const auto& key : value.GetKeys())
            keys.push_back({key.time, key.value, key.inSlope, key.outSlope});
    }
    transfer.Transfer(keys, "m_Curve", kMetaHideInEditor);
    int32_t pre = value.GetStoredPreInfinity();
    int32_t post = value.GetStoredPostInfinity();
    transfer.Transfer(pre, "m_PreInfinity");
    transfer.Transfer(post, "m_PostInfinity");
    if constexpr (T::IsReading())
    {
        auto& stored = value.GetStoredKeys();
        stored.clear();
        for (const ScriptKeyframe& key : keys)
            stored.push_back(Keyframe(key.time, key.value, key.inSlope, key.outSlope));
        value.SetStoredPreInfinity(pre);
        value.SetStoredPostInfinity(post);
        value.ValidateAfterRead();
    }
}

template <class T>
void TransferScriptGradient(Gradient& value, T& transfer)
{
    static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
    for (int i = 0; i < 8; ++i)
    {
        const ColorRGBA32 key = value.GetKey(i);
        ScriptColor32 color{{key.r, key.g, key.b, key.a}};
        transfer.Transfer(color, kKeys[i], kMetaHideInEditor);
        if constexpr (T::IsReading())
            value.SetKey(i, ColorRGBA32(color.rgba[0], color.rgba[1], color.rgba[2], color.rgba[3]));
    }
    for (int i = 0; i < 8; ++i)
    {
        uint16_t time = value.GetColorTime(i);
        transfer.Transfer(time, kColorTimes[i], kMetaHideInEditor);
        if constexpr (T::IsReading())
            value.SetColorTime(i, time);
    }
    for (int i = 0; i < 8; ++i)
    {
        uint16_t time = value.GetAlphaTime(i);
        transfer.Transfer(time, kAlphaTimes[i], kMetaHideInEditor);
        if constexpr (T::IsReading())
            value.SetAlphaTime(i, time);
    }
    uint8_t colorCount = value.GetNumColorKeys();
    uint8_t alphaCount = value.GetNumAlphaKeys();
    transfer.Transfer(colorCount, "m_NumColorKeys", kMetaHideInEditor);
    transfer.Transfer(alphaCount, "m_NumAlphaKeys", kMetaHideInEditor);
    transfer.Align();
    if constexpr (T::IsReading())
    {
        value.SetNumColorKeys(colorCount);
        value.SetNumAlphaKeys(alphaCount);
        value.ValidateAfterRead();
    }
}

template <class T>
void TransferScriptRectOffset(ScriptRectOffset& value, T& transfer)
{
    transfer.Transfer(value.left, "m_Left");
    transfer.Transfer(value.right, "m_Right");
    transfer.Transfer(value.top, "m_Top");
    transfer.Transfer(value.bottom, "m_Bottom");
}

// The passes a wrapper kind's native value travels through (the remap pass has no references to visit).
#define ORVEL_WRAPPER_VALUE_PASS(Pass)                                                                                 \
    template void TransferScriptAnimationCurve(AnimationCurve&, Pass&);                                                \
    template void TransferScriptGradient(Gradient&, Pass&);                                                            \
    template void TransferScriptRectOffset(ScriptRectOffset&, Pass&);
ORVEL_WRAPPER_VALUE_PASS(BinaryReadTransfer)
ORVEL_WRAPPER_VALUE_PASS(BinaryWriteTransfer)
ORVEL_WRAPPER_VALUE_PASS(TypeTreeBuildTransfer)
#undef ORVEL_WRAPPER_VALUE_PASS

namespace
{
// --- Managed fields of the wrappers ---

MonoClassField* FieldOf(ScriptingObjectPtr object, const char* name)
{
    return mono_class_get_field_from_name(mono_object_get_class(static_cast<MonoObject*>(object)), name);
}

void* FieldAddress(ScriptingObjectPtr object, MonoClassField* field)
{
    return static_cast<char*>(object) + mono_field_get_offset(field);
}

MonoArray* GetArrayField(ScriptingObjectPtr object, const char* name)
{
    MonoClassField* field = FieldOf(object, name);
    return field != nullptr ? *static_cast<MonoArray**>(FieldAddress(object, field)) : nullptr;
}

void SetArrayField(ScriptingObjectPtr object, const char* name, MonoArray* array)
{
    if (MonoClassField* field = FieldOf(object, name))
        mono_gc_wbarrier_generic_store(FieldAddress(object, field), reinterpret_cast<MonoObject*>(array));
}

// A new array of the element class of the wrapper's array field.
MonoArray* NewArrayForField(ScriptingObjectPtr object, const char* name, int count)
{
    MonoClassField* field = FieldOf(object, name);
    if (field == nullptr)
        return nullptr;
    MonoClass* arrayClass = mono_class_from_mono_type(mono_field_get_type(field));
    return ScriptingArrayNew(FromMonoClass(mono_class_get_element_class(arrayClass)), count);
}

ScriptingObjectPtr WrapperForCopy(ScriptingObjectPtr wrapper, ScriptingClass* klass)
{
    if (wrapper != nullptr)
        return wrapper;
    MonoDomain* domain = mono_domain_get();
    if (klass == nullptr || domain == nullptr)
        return nullptr;
    MonoObject* object = mono_object_new(domain, ToMonoClass(klass));
    if (object != nullptr)
        RunDefaultConstructorLogged(object);
    return object;
}

// The native record a managed RectOffset holds in its m_Ptr field (null for none).
ScriptRectOffset* RectOffsetRecord(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoClassField* field = FieldOf(wrapper, "m_Ptr");
    if (field == nullptr)
        return nullptr;
    ScriptRectOffset* record = nullptr;
    std::memcpy(&record, FieldAddress(wrapper, field), sizeof(record));
    return record;
}

// --- Single-field commands ---

// Scratch storage for describing a value that has no storage (a type tree of an array element).
struct alignas(16) Scratch
{
    unsigned char bytes[64] = {};
};

template <class Record, class T>
void TransferRecordField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    T& transfer = context.GetTransfer<T>();
    Scratch scratch;
    void* address = GetScriptFieldValueAddress(descriptor, context);
    if constexpr (T::IsReading())
    {
        // Read aside and stored only when the read stayed sound: a value past the end of the data,
        // or after the read was marked failed, would be zeros.
        Record value{};
        transfer.Transfer(value, descriptor.name, descriptor.metaFlags);
        if (address == nullptr || transfer.GetCachedReader().IsOutOfBounds())
            return;
        if constexpr (std::is_same_v<Record, uint8_t>)
        {
            // A managed bool is 0 or 1; any other stored byte reads as true.
            if (descriptor.typeCode == kScriptTypeBoolean)
                value = value != 0 ? 1 : 0;
        }
        std::memcpy(address, &value, sizeof(Record));
    }
    else
    {
        if (address == nullptr)
            address = scratch.bytes;
        transfer.Transfer(*static_cast<Record*>(address), descriptor.name, descriptor.metaFlags);
    }
}

template <class T>
void TransferUInt8Field(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    TransferRecordField<uint8_t, T>(descriptor, context);
    context.GetTransfer<T>().Align();
}

template <class T>
void TransferStringField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    T& transfer = context.GetTransfer<T>();
    void* address = GetScriptFieldValueAddress(descriptor, context);
    std::string text;
    if constexpr (T::IsWriting())
    {
        if (address != nullptr)
            text = ScriptManagedStringToUTF8(*static_cast<ScriptingStringPtr*>(address));
    }
    transfer.Transfer(text, descriptor.name, descriptor.metaFlags);
    if constexpr (T::IsReading())
    {
        // Always a new string, also when the text is unchanged; none after a failed read.
        if (address != nullptr && !transfer.GetCachedReader().IsOutOfBounds())
            mono_gc_wbarrier_generic_store(address, reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8Length(text.data(), text.size())));
    }
}

template <class Ops, class T>
void TransferWrapperField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    T& transfer = context.GetTransfer<T>();
    typename Ops::Native value;
    void* address = GetScriptFieldValueAddress(descriptor, context);
    if constexpr (T::IsBuildingTypeTree())
    {
        // Described from a default value; the field's object is not read.
        transfer.BeginField(descriptor.name, Ops::kTypeName, &value, descriptor.metaFlags);
        Ops::Transfer(value, transfer);
        transfer.EndField();
    }
    else if constexpr (T::IsWriting())
    {
        if (address != nullptr)
            Ops::From(*static_cast<ScriptingObjectPtr*>(address), value);
        Ops::Transfer(value, transfer);
    }
    else if constexpr (T::IsReading())
    {
        Ops::Transfer(value, transfer);
        // A value the data could not hold (a corrupt count or string length, or the end of the
        // data, here or in an earlier field; the reader reported it and marked the read failed) is
        // not stored: the field keeps what it held instead of a value made of zeros.
        if (transfer.GetCachedReader().IsOutOfBounds())
            return;
        if (address != nullptr)
        {
            ScriptingObjectPtr wrapper = Ops::To(value, *static_cast<ScriptingObjectPtr*>(address), descriptor.elementClass);
            mono_gc_wbarrier_generic_store(address, static_cast<MonoObject*>(wrapper));
        }
    }
}

template <class T>
struct ValueCallbacks
{
    static ScriptTransferCallback Get(ScriptFieldKind kind)
    {
        switch (kind)
        {
        case kScriptKindUInt8: return &TransferUInt8Field<T>;
        case kScriptKindInt: return &TransferRecordField<int32_t, T>;
        case kScriptKindFloat: return &TransferRecordField<float, T>;
        case kScriptKindDouble: return &TransferRecordField<double, T>;
        case kScriptKindString: return &TransferStringField<T>;
        case kScriptKindVector2: return &TransferRecordField<Vector2f, T>;
        case kScriptKindVector3: return &TransferRecordField<Vector3f, T>;
        case kScriptKindVector4: return &TransferRecordField<ScriptVector4, T>;
        case kScriptKindQuaternion: return &TransferRecordField<Quaternionf, T>;
        case kScriptKindRect: return &TransferRecordField<Rectf, T>;
        case kScriptKindMatrix4x4: return &TransferRecordField<Matrix4x4f, T>;
        case kScriptKindAABB: return &TransferRecordField<AABB, T>;
        case kScriptKindColor: return &TransferRecordField<ColorRGBAf, T>;
        case kScriptKindColor32: return &TransferRecordField<ScriptColor32, T>;
        case kScriptKindBitField: return &TransferRecordField<ScriptBitField, T>;
        case kScriptKindAnimationCurve: return &TransferWrapperField<ScriptCurveKind, T>;
        case kScriptKindGradient: return &TransferWrapperField<ScriptGradientKind, T>;
        case kScriptKindRectOffset: return &TransferWrapperField<ScriptRectOffsetKind, T>;
        case kScriptKindGUIStyle: return &TransferWrapperField<ScriptGUIStyleKind, T>;
        default: return nullptr;
        }
    }
};

// --- Type trees of arrays: "vector" > "Array" > "data" of the kind ---

template <class Element>
void DescribeArrayOf(const ScriptFieldDescriptor& descriptor, TypeTreeBuildTransfer& transfer, bool alignBytes)
{
    int32_t size = 0;
    Element element{};
    transfer.BeginField(descriptor.name, "vector", nullptr, descriptor.metaFlags);
    transfer.BeginArray("Array", "Array", &size, 0);
    transfer.Transfer(element, "data");
    transfer.EndArray();
    if (alignBytes)
        transfer.Align();
    transfer.EndField();
}

template <class Element>
void DescribeArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    DescribeArrayOf<Element>(descriptor, context.GetTransfer<TypeTreeBuildTransfer>(), std::is_same_v<Element, uint8_t>);
}

// The one value kind with a remap command: a style's nine references.
void RemapGUIStyleFieldCommand(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    RemapScriptGUIStyleField(descriptor, context, descriptor.elementClass);
}

template <class Ops>
void DescribeWrapperArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t size = 0;
    typename Ops::Native value;
    transfer.BeginField(descriptor.name, "vector", nullptr, descriptor.metaFlags);
    transfer.BeginArray("Array", "Array", &size, 0);
    transfer.BeginField("data", Ops::kTypeName, &value, 0);
    Ops::Transfer(value, transfer);
    transfer.EndField();
    transfer.EndArray();
    transfer.EndField();
}
} // namespace

// ---------------------------------------------------------------------------------------------

const char* GetScriptFieldKindTypeName(ScriptFieldKind kind)
{
    static const char* const kNames[kScriptKindCount] = {
        "UInt8",  "int",        "float",      "double", "string",    "Vector2f",       "Vector3f",
        "Vector4f", "Quaternionf", "Rectf",    "Matrix4x4f", "AABB", "ColorRGBA",   "ColorRGBA",
        "BitField", "AnimationCurve", "GradientNEW", "RectOffset", "GUIStyle", "PPtr"};
    return kind >= 0 && kind < kScriptKindCount ? kNames[kind] : "";
}

ScriptTransferCallback GetScriptValueFieldCallback(ScriptFieldKind kind, int passIndex)
{
    switch (passIndex)
    {
    case 0: return ValueCallbacks<BinaryReadTransfer>::Get(kind);
    case 1: return ValueCallbacks<BinaryWriteTransfer>::Get(kind);
    case 2: return ValueCallbacks<TypeTreeBuildTransfer>::Get(kind);
    // Of the value kinds only a style holds references.
    case 3: return kind == kScriptKindGUIStyle ? &RemapGUIStyleFieldCommand : nullptr;
    default: return nullptr;
    }
}

ScriptTransferCallback GetScriptValueArrayTypeTreeCallback(ScriptFieldKind kind)
{
    switch (kind)
    {
    case kScriptKindUInt8: return &DescribeArray<uint8_t>;
    case kScriptKindInt: return &DescribeArray<int32_t>;
    case kScriptKindFloat: return &DescribeArray<float>;
    case kScriptKindDouble: return &DescribeArray<double>;
    case kScriptKindString: return &DescribeArray<std::string>;
    case kScriptKindVector2: return &DescribeArray<Vector2f>;
    case kScriptKindVector3: return &DescribeArray<Vector3f>;
    case kScriptKindVector4: return &DescribeArray<ScriptVector4>;
    case kScriptKindQuaternion: return &DescribeArray<Quaternionf>;
    case kScriptKindRect: return &DescribeArray<Rectf>;
    case kScriptKindMatrix4x4: return &DescribeArray<Matrix4x4f>;
    case kScriptKindAABB: return &DescribeArray<AABB>;
    case kScriptKindColor: return &DescribeArray<ColorRGBAf>;
    case kScriptKindColor32: return &DescribeArray<ScriptColor32>;
    case kScriptKindBitField: return &DescribeArray<ScriptBitField>;
    case kScriptKindAnimationCurve: return &DescribeWrapperArray<ScriptCurveKind>;
    case kScriptKindGradient: return &DescribeWrapperArray<ScriptGradientKind>;
    case kScriptKindRectOffset: return &DescribeWrapperArray<ScriptRectOffsetKind>;
    case kScriptKindGUIStyle: return &DescribeWrapperArray<ScriptGUIStyleKind>;
    default: return nullptr;
    }
}

std::string ScriptManagedStringToUTF8(ScriptingStringPtr string)
{
    return string != nullptr ? ScriptingStringToStdString(string) : std::string();
}

// A managed curve holds its native curve itself (AnimationCurveBindings.h): copying out and in
// assigns that curve whole, its keys and both wrap modes.
void CopyAnimationCurveFromManaged(ScriptingObjectPtr wrapper, AnimationCurve& value)
{
    const AnimationCurve* native = GetScriptAnimationCurve(wrapper);
    value = native != nullptr ? *native : AnimationCurve();
    value.InvalidateCache();
}

ScriptingObjectPtr CopyAnimationCurveToManaged(const AnimationCurve& value, ScriptingObjectPtr wrapper, ScriptingClass* klass)
{
    wrapper = WrapperForCopy(wrapper, klass);
    if (AnimationCurve* native = GetOrCreateScriptAnimationCurve(wrapper))
    {
        *native = value;
        native->InvalidateCache();
    }
    return wrapper;
}

void CopyGradientFromManaged(ScriptingObjectPtr wrapper, Gradient& value)
{
    // A null field, or a managed gradient without its native one, writes the default gradient.
    const Gradient* native = GetScriptGradientNative(wrapper);
    value = native != nullptr ? *native : Gradient();
}

ScriptingObjectPtr CopyGradientToManaged(const Gradient& value, ScriptingObjectPtr wrapper, ScriptingClass* klass)
{
    wrapper = WrapperForCopy(wrapper, klass);
    if (wrapper == nullptr)
        return nullptr;
    // The constructor made the native gradient; one that threw (logged) leaves it to be made here.
    if (Gradient* native = GetOrCreateScriptGradientNative(wrapper))
        *native = value;
    return wrapper;
}

void CopyRectOffsetFromManaged(ScriptingObjectPtr wrapper, ScriptRectOffset& value)
{
    value = ScriptRectOffset();
    if (const ScriptRectOffset* record = RectOffsetRecord(wrapper))
        value = *record;
}

ScriptingObjectPtr CopyRectOffsetToManaged(const ScriptRectOffset& value, ScriptingObjectPtr wrapper, ScriptingClass* klass)
{
    wrapper = WrapperForCopy(wrapper, klass);
    if (wrapper == nullptr)
        return nullptr;
    // The constructor made the record (one that threw, logged, leaves the values unset).
    if (ScriptRectOffset* record = RectOffsetRecord(wrapper))
        *record = value;
    return wrapper;
}
