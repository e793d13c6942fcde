/*
 * Gives managed GUIStyle, GUIStyleState and RectOffset objects their native records and reads and
 * writes those records for scripts. The GUIStyle_Internal_ calls tolerate a style without a
 * record: reads fall back to a default style and writes are dropped. The calls in the table at the
 * end go through StyleOrRaise or GetRef instead. A managed RectOffset or GUIStyleState holds a
 * pointer in its first field, and that pointer is either a record it owns or a view into a style's
 * own record. A locked table of owned records tells the two apart, so Init, Cleanup and the
 * cleanup at the runtime's end free just what is listed there.
 */
#include "Runtime/Mono/GUIStyleBindings.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/UnusedAssetsManagedWalk.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Serialization/ScriptReferenceFields.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

namespace
{
// These numbers arrive as the plain int argument of GUIStyle_Internal_GetInt and
// GUIStyle_Internal_SetInt, so the order is a contract with the callers. They count up from 0 to
// kStretchHeight at 8; a new selector belongs at the end, since one put in the middle would shift
// those after it.
enum IntSelector
{
    kFontSize = 0,
    kFontStyle,
    kAlignment,
    kWordWrap,
    kRichText,
    kClipping,
    kImagePosition,
    kStretchWidth,
    kStretchHeight,
};

// The style of a managed style, or null (no record, or not a style).
GUIStyle* StyleOf(MonoObject* self) { return GetScriptGUIStyleNative(self); }

// For reads alone: the fallback is one shared const style, so callers must not cast the const
// away. Setters call StyleOf and return on null, which keeps the shared default unchanged.
const GUIStyle& StyleOrDefault(MonoObject* self)
{
    static const GUIStyle s_Default;
    const GUIStyle* style = StyleOf(self);
    return style != nullptr ? *style : s_Default;
}

// Guards GetState and GetOffset against an index from a script. The exception texts in
// GUIStyle_GetStyleStatePtr and GUIStyle_GetRectOffsetPtr spell these ranges out as numbers, so a
// changed count means changing the texts too.
bool IsStateIndex(int state) { return state >= 0 && state < GUIStyle::kStateCount; }
bool IsOffsetIndex(int which) { return which >= 0 && which < GUIStyle::kOffsetCount; }

// The wrapper of the object an instance ID names, when it is of the engine module's class
// className (or derives from it); null otherwise, and when the module has no such class.
MonoObject* WrapperOfClass(int instanceID, const char* className)
{
    ScriptingClass* klass = GetLoadedEngineModuleClass("OrvelEngine", className);
    if (klass == nullptr || instanceID == 0)
        return nullptr;
    return ToMonoObject(InstanceIDToScriptingObject(instanceID, klass, false));
}
} // namespace

// The constructors and the finalizer replace the record: the new one goes in first, and the one
// it replaces (none for a new object) is released only once nothing points at it.
namespace
{
// A null style is allowed and leaves the object without a record, which is how GUIStyle_Cleanup
// uses it.
void ReplaceStyle(MonoObject* self, GUIStyle* style) { ReplaceScriptGUIStyleNative(self, style); }
} // namespace

void GUIStyle_Init(MonoObject* self)
{
    if (self != nullptr)
        ReplaceStyle(self, NewScriptGUIStyleNative(nullptr));
}

void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    // The copy is made while the arguments are evaluated, before the old record is released, so a
    // style copied onto itself still reads a live source. An other without a record passes null,
    // the same call GUIStyle_Init makes.
    if (self != nullptr)
        ReplaceStyle(self, NewScriptGUIStyleNative(GetScriptGUIStyleNative(other)));
}

void GUIStyle_Cleanup(MonoObject* self)
{
    if (self != nullptr)
        ReplaceStyle(self, nullptr);
}

MonoString* GUIStyle_Internal_GetName(MonoObject* self)
{
    const std::string& name = StyleOrDefault(self).m_Name;
    // The length is passed along, so a name with a zero character inside is not cut off there.
    return ScriptingStringFromUTF8Length(name.data(), name.size());
}

void GUIStyle_Internal_SetName(MonoObject* self, MonoString* value)
{
    if (GUIStyle* style = StyleOf(self))
        style->m_Name = ScriptManagedStringToUTF8(value);
}

int GUIStyle_Internal_GetInt(MonoObject* self, int which)
{
    // Flags come back as 1 or 0, the other settings as their stored int. An unknown selector gives
    // 0, which a caller cannot tell from a real 0.
    const GUIStyle& style = StyleOrDefault(self);
    switch (which)
    {
    case kFontSize: return style.m_FontSize;
    case kFontStyle: return style.m_FontStyle;
    case kAlignment: return style.m_Alignment;
    case kWordWrap: return style.m_WordWrap ? 1 : 0;
    case kRichText: return style.m_RichText ? 1 : 0;
    case kClipping: return style.m_TextClipping;
    case kImagePosition: return style.m_ImagePosition;
    case kStretchWidth: return style.m_StretchWidth ? 1 : 0;
    case kStretchHeight: return style.m_StretchHeight ? 1 : 0;
    default: return 0;
    }
}

void GUIStyle_Internal_SetInt(MonoObject* self, int which, int value)
{
    GUIStyle* style = StyleOf(self);
    if (style == nullptr)
        return;
    // Flags take any non-zero value as true, so writing 2 to kWordWrap reads back as 1. An unknown
    // selector changes nothing.
    switch (which)
    {
    case kFontSize: style->m_FontSize = value; break;
    case kFontStyle: style->m_FontStyle = value; break;
    case kAlignment: style->m_Alignment = value; break;
    case kWordWrap: style->m_WordWrap = value != 0; break;
    case kRichText: style->m_RichText = value != 0; break;
    case kClipping: style->m_TextClipping = value; break;
    case kImagePosition: style->m_ImagePosition = value; break;
    case kStretchWidth: style->m_StretchWidth = value != 0; break;
    case kStretchHeight: style->m_StretchHeight = value != 0; break;
    default: break;
    }
}

float GUIStyle_Internal_GetFloat(MonoObject* self, int which)
{
    const GUIStyle& style = StyleOrDefault(self);
    // Selector 0 is the width and 1 the height, matching GUIStyle_Internal_SetFloat; any other
    // selector reads as 0.
    return which == 0 ? style.m_FixedWidth : which == 1 ? style.m_FixedHeight : 0.0f;
}

void GUIStyle_Internal_SetFloat(MonoObject* self, int which, float value)
{
    GUIStyle* style = StyleOf(self);
    if (style == nullptr)
        return;
    if (which == 0)
        style->m_FixedWidth = value;
    else if (which == 1)
        style->m_FixedHeight = value;
}

void GUIStyle_Internal_GetContentOffset(MonoObject* self, Vector2f* value)
{
    if (value != nullptr)
        *value = StyleOrDefault(self).m_ContentOffset;
}

void GUIStyle_Internal_SetContentOffset(MonoObject* self, const Vector2f* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && value != nullptr)
        style->m_ContentOffset = *value;
}

void GUIStyle_Internal_GetRectOffset(MonoObject* self, int which, MonoObject* target)
{
    // An index out of range leaves the target as it was, while a style without a record still
    // fills it, from the default style's offset.
    if (target != nullptr && IsOffsetIndex(which))
        CopyRectOffsetToManaged(StyleOrDefault(self).GetOffset(which), target, nullptr);
}

void GUIStyle_Internal_SetRectOffset(MonoObject* self, int which, MonoObject* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && IsOffsetIndex(which))
        CopyRectOffsetFromManaged(value, style->GetOffset(which));
}

MonoObject* GUIStyle_Internal_GetFont(MonoObject* self)
{
    return WrapperOfClass(StyleOrDefault(self).m_Font.GetInstanceID(), "Font");
}

void GUIStyle_Internal_SetFont(MonoObject* self, MonoObject* value)
{
    // The style refers to the font by instance ID, and GUIStyle_Internal_GetFont looks the wrapper
    // up again from that ID on each read.
    if (GUIStyle* style = StyleOf(self))
        style->m_Font = PPtr<GUIStyleFontClass>(ScriptingObjectGetInstanceID(value));
}

void GUIStyle_Internal_GetTextColor(MonoObject* self, int state, ColorRGBAf* value)
{
    // The value is written for a bad index too, with the colour of a newly made state, so the
    // caller does not go on with whatever its variable held before.
    if (value != nullptr)
        *value = IsStateIndex(state) ? StyleOrDefault(self).GetState(state).m_TextColor : GUIStyleState().m_TextColor;
}

void GUIStyle_Internal_SetTextColor(MonoObject* self, int state, const ColorRGBAf* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && value != nullptr && IsStateIndex(state))
        style->GetState(state).m_TextColor = *value;
}

MonoObject* GUIStyle_Internal_GetBackground(MonoObject* self, int state)
{
    if (!IsStateIndex(state))
        return nullptr;
    // Asks for the base class Texture, so a background of a derived class, such as Texture2D, is
    // returned as well.
    return WrapperOfClass(StyleOrDefault(self).GetState(state).m_Background.GetInstanceID(), "Texture");
}

void GUIStyle_Internal_SetBackground(MonoObject* self, int state, MonoObject* value)
{
    GUIStyle* style = StyleOf(self);
    if (style != nullptr && IsStateIndex(state))
        style->GetState(state).m_Background = PPtr<GUIStyleTextureClass>(ScriptingObjectGetInstanceID(value));
}

int FindBuiltinGUIFontInstanceID(const char* name)
{
    // 0 stands for a font that was not found; WrapperOfClass likewise treats ID 0 as no object.
    Object* font = GetBuiltinResource(GUIStyleFontClass::kClassID, name);
    return font != nullptr ? font->GetInstanceID() : 0;
}

// --- The handles of the style's parts ---

namespace
{
// The first instance field of the managed object, which lies right after the object header. It is
// returned by reference so that callers can both read and replace the pointer. The managed class
// must keep its native pointer as its first field, and the caller must name the right Record, as
// neither is checked here.
template <class Record>
Record*& HandleSlot(MonoObject* self)
{
    return *reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
}

// The records that managed RectOffsets and GUIStyleStates own, each with the function that frees
// it. Finalizers run on the runtime's finalizer thread, hence the lock.
struct OwnedParts
{
    // Guards the table together with the handle slots that InitPart and CleanupPart change, so
    // that a slot and its table entry change as one step.
    std::mutex mutex;
    // Keyed by the record's address. RectOffset and GUIStyleState records share the table, so the
    // stored function keeps the type that the void pointer has lost.
    std::unordered_map<void*, void (*)(void*)> records;
};
OwnedParts& GetOwnedParts()
{
    // Built on first use, so it does not depend on the order in which the static objects of
    // different source files are constructed.
    static OwnedParts s_Parts;
    return s_Parts;
}

template <class Record>
void DeletePart(void* record)
{
    // The cast brings the real type back; deleting through a void pointer would be undefined.
    delete static_cast<Record*>(record);
}

// The runtime runs no finalizer at exit, so the records that live managed objects still own are
// freed at the runtime's end. A finalizer that ran later would find its record gone from the table
// and free nothing.
void FreeOwnedStyleParts()
{
    std::unordered_map<void*, void (*)(void*)> records;
    {
        OwnedParts& parts = GetOwnedParts();
        std::lock_guard<std::mutex> lock(parts.mutex);
        // Taking the whole table under the lock leaves it empty, so a Cleanup that comes later
        // erases nothing and frees nothing. The records themselves are then freed outside the
        // lock.
        records.swap(parts.records);
    }
    // Here free is the function stored with the record, not the C library's free.
    for (const auto& [record, free] : records)
        free(record);
}

// Nothing to do at initialization, hence the null first argument; the parts table is built when it
// is first used.
RegisterRuntimeInitializeAndCleanup s_FreeOwnedStyleParts(nullptr, &FreeOwnedStyleParts);

// Gives the managed object a new record of its own and frees the one it had, if it owned that one.
// Calling it again on the same object therefore does not leak the first record.
template <class Record>
void InitPart(MonoObject* self)
{
    // Raised before anything is allocated or locked, so an exception here neither loses a record
    // nor leaves the mutex held. The code below relies on the raise not returning.
    if (self == nullptr)
        RaiseNullException("GetRef");
    // Made while the previous record is still alive, so the two addresses differ and the emplace
    // below cannot meet the old key.
    Record* record = new Record();
    Record* previous = nullptr;
    {
        OwnedParts& parts = GetOwnedParts();
        std::lock_guard<std::mutex> lock(parts.mutex);
        // Whether the old pointer was owned is decided by the erase: a count of 1 means it was in
        // the table and must be deleted, a count of 0 means it must be left alone.
        previous = HandleSlot<Record>(self);
        if (previous != nullptr && parts.records.erase(previous) == 0)
            previous = nullptr; // a view into a style: not ours to free
        parts.records.emplace(record, &DeletePart<Record>);
        HandleSlot<Record>(self) = record;
    }
    // Null when there was no record or it was a view, and deleting null does nothing.
    delete previous;
}

// Detaches the object from its record and frees the record if the object owned it. For a state
// whose pointer came from GUIStyle_GetStyleStatePtr the erase finds nothing, so the slot is
// cleared and the style's memory stays untouched.
template <class Record>
void CleanupPart(MonoObject* self)
{
    if (self == nullptr)
        return;
    Record* owned = nullptr;
    {
        OwnedParts& parts = GetOwnedParts();
        std::lock_guard<std::mutex> lock(parts.mutex);
        Record* record = HandleSlot<Record>(self);
        if (record != nullptr && parts.records.erase(record) != 0)
            owned = record;
        // Cleared for owned records and views alike, so a second Cleanup finds null and has
        // nothing to free.
        HandleSlot<Record>(self) = nullptr;
    }
    delete owned;
}

void RectOffset_Init(MonoObject* self) { InitPart<RectOffset>(self); }
void RectOffset_Cleanup(MonoObject* self) { CleanupPart<RectOffset>(self); }
// The accessors work on the record itself, so setting a side of an offset that is a view into a
// style changes that style directly.
int RectOffset_get_left(MonoObject* self) { return GetRef<RectOffset>(self)->left; }
void RectOffset_set_left(MonoObject* self, int value) { GetRef<RectOffset>(self)->left = value; }
int RectOffset_get_right(MonoObject* self) { return GetRef<RectOffset>(self)->right; }
void RectOffset_set_right(MonoObject* self, int value) { GetRef<RectOffset>(self)->right = value; }
int RectOffset_get_top(MonoObject* self) { return GetRef<RectOffset>(self)->top; }
void RectOffset_set_top(MonoObject* self, int value) { GetRef<RectOffset>(self)->top = value; }
int RectOffset_get_bottom(MonoObject* self) { return GetRef<RectOffset>(self)->bottom; }
void RectOffset_set_bottom(MonoObject* self, int value) { GetRef<RectOffset>(self)->bottom = value; }
// 32-bit sums that wrap like the managed ints they come from.
int RectOffset_get_horizontal(MonoObject* self)
{
    // Added as unsigned because signed overflow is undefined in C++. A left of 2147483647 and a
    // right of 1 give -2147483648.
    const RectOffset& o = *GetRef<RectOffset>(self);
    return static_cast<int>(static_cast<uint32_t>(o.left) + static_cast<uint32_t>(o.right));
}
int RectOffset_get_vertical(MonoObject* self)
{
    const RectOffset& o = *GetRef<RectOffset>(self);
    return static_cast<int>(static_cast<uint32_t>(o.top) + static_cast<uint32_t>(o.bottom));
}
// The managed Rect passed by reference and the four ints of the managed RectOffset's record.
static_assert(sizeof(Rectf) == 16 && offsetof(Rectf, height) == 12, "Rectf is the managed Rect: x, y, width, height");
static_assert(sizeof(RectOffset) == 16 && offsetof(RectOffset, bottom) == 12, "RectOffset is left, right, top, bottom");

Rectf RectOffset_INTERNAL_CALL_Add(MonoObject* self, const Rectf* rect)
{
    const RectOffset& o = *GetRef<RectOffset>(self);
    const float l = static_cast<float>(o.left), r = static_cast<float>(o.right), t = static_cast<float>(o.top),
                b = static_cast<float>(o.bottom);
    // Grows the rectangle outwards. With left 2, right 3, top 4, bottom 5, the rectangle (10, 20,
    // 100, 50) becomes (8, 16, 105, 59). The brackets fix the order of the float additions, which
    // can affect the last digit of the result.
    return Rectf(rect->x - l, rect->y - t, (l + rect->width) + r, (t + rect->height) + b);
}
Rectf RectOffset_INTERNAL_CALL_Remove(MonoObject* self, const Rectf* rect)
{
    const RectOffset& o = *GetRef<RectOffset>(self);
    const float l = static_cast<float>(o.left), r = static_cast<float>(o.right), t = static_cast<float>(o.top),
                b = static_cast<float>(o.bottom);
    // The reverse of Add: the same offsets turn (8, 16, 105, 59) back into (10, 20, 100, 50).
    // Sizes are not clamped, so a width of 4 with left 2 and right 3 comes out as -1.
    return Rectf(rect->x + l, rect->y + t, (rect->width - l) - r, (rect->height - t) - b);
}

void GUIStyleState_Init(MonoObject* self) { InitPart<GUIStyleState>(self); }
void GUIStyleState_Cleanup(MonoObject* self) { CleanupPart<GUIStyleState>(self); }
void GUIStyleState_INTERNAL_set_textColor(MonoObject* self, const ColorRGBAf* value) { GetRef<GUIStyleState>(self)->m_TextColor = *value; }
void GUIStyleState_INTERNAL_get_textColor(MonoObject* self, ColorRGBAf* value) { *value = GetRef<GUIStyleState>(self)->m_TextColor; }
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    return WrapperOfClass(GetRef<GUIStyleState>(self)->m_Background.GetInstanceID(), "Texture");
}
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* value)
{
    GUIStyleState& state = *GetRef<GUIStyleState>(self);
    state.m_Background = PPtr<GUIStyleTextureClass>(ScriptingObjectGetInstanceID(value));
}

// --- The style's calls by its own names: a style without a record raises "GetRef" ---

GUIStyle& StyleOrRaise(MonoObject* self)
{
    // The strict counterpart of StyleOrDefault, which also gives the setters a record they may
    // write to. The dereference below relies on the raise not returning.
    GUIStyle* style = StyleOf(self);
    if (style == nullptr)
        RaiseNullException("GetRef");
    return *style;
}

MonoString* GUIStyle_get_name(MonoObject* self)
{
    const GUIStyle& style = StyleOrRaise(self);
    return ScriptingStringFromUTF8Length(style.m_Name.data(), style.m_Name.size());
}
void GUIStyle_set_name(MonoObject* self, MonoString* value)
{
    // The style is resolved before the string is converted, so a raise happens while no native
    // string exists yet.
    GUIStyle& style = StyleOrRaise(self);
    style.m_Name = ScriptManagedStringToUTF8(value);
}

// The index is checked: a script that reaches these with another index gets an exception, not an
// address outside the record.
void* GUIStyle_GetStyleStatePtr(MonoObject* self, int index)
{
    GUIStyle& style = StyleOrRaise(self);
    if (!IsStateIndex(index))
        RaiseOutOfRangeException("GUIStyle state index %d is outside 0 to 7", index);
    // The address lies inside the style's record, so it is valid only until GUIStyle_Init,
    // GUIStyle_InitCopy or GUIStyle_Cleanup replaces that record. It is not entered in the table
    // of owned parts, which is why CleanupPart never deletes it.
    return &style.GetState(index);
}
void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int index)
{
    GUIStyle& style = StyleOrRaise(self);
    if (!IsOffsetIndex(index))
        RaiseOutOfRangeException("GUIStyle rect offset index %d is outside 0 to 3", index);
    // Like the state pointer, a view that lives no longer than the style's record.
    return &style.GetOffset(index);
}

int GUIStyle_get_imagePosition(MonoObject* self) { return StyleOrRaise(self).m_ImagePosition; }
MonoBoolean GUIStyle_get_wordWrap(MonoObject* self) { return StyleOrRaise(self).m_WordWrap ? 1 : 0; }
void GUIStyle_INTERNAL_get_contentOffset(MonoObject* self, Vector2f* value) { *value = StyleOrRaise(self).m_ContentOffset; }
void GUIStyle_INTERNAL_set_contentOffset(MonoObject* self, const Vector2f* value) { StyleOrRaise(self).m_ContentOffset = *value; }
void GUIStyle_INTERNAL_set_Internal_clipOffset(MonoObject* self, const Vector2f* value) { StyleOrRaise(self).m_ClipOffset = *value; }
void GUIStyle_set_imagePosition(MonoObject* self, int value) { StyleOrRaise(self).m_ImagePosition = value; }
void GUIStyle_set_wordWrap(MonoObject* self, uint32_t value) { StyleOrRaise(self).m_WordWrap = ScriptingBoolArgument(value); }
void GUIStyle_set_fixedWidth(MonoObject* self, float value) { StyleOrRaise(self).m_FixedWidth = value; }
void GUIStyle_set_fixedHeight(MonoObject* self, float value) { StyleOrRaise(self).m_FixedHeight = value; }
float GUIStyle_get_fixedWidth(MonoObject* self) { return StyleOrRaise(self).m_FixedWidth; }
float GUIStyle_get_fixedHeight(MonoObject* self) { return StyleOrRaise(self).m_FixedHeight; }
MonoBoolean GUIStyle_get_stretchWidth(MonoObject* self) { return StyleOrRaise(self).m_StretchWidth ? 1 : 0; }
void GUIStyle_set_stretchWidth(MonoObject* self, uint32_t value) { StyleOrRaise(self).m_StretchWidth = ScriptingBoolArgument(value); }
MonoBoolean GUIStyle_get_stretchHeight(MonoObject* self) { return StyleOrRaise(self).m_StretchHeight ? 1 : 0; }
void GUIStyle_set_stretchHeight(MonoObject* self, uint32_t value) { StyleOrRaise(self).m_StretchHeight = ScriptingBoolArgument(value); }

// The liveness walk of the unused-asset unload reports a registered class's objects with their
// native record: a style's record hands over the textures and the font it names, so that a texture
// only a script's style references is not unloaded.
void TransferStyleReferences(void* record, PPtrRemapTransfer& transfer) { static_cast<GUIStyle*>(record)->Transfer(transfer); }

void GUIStyle_RegisterObjectForAssetGarbageCollection(MonoObject* object)
{
    if (object == nullptr)
        return;
    static std::unordered_set<MonoClass*> s_Registered;
    // The object's exact class, so a class derived from GUIStyle is registered separately from
    // GUIStyle itself.
    MonoClass* klass = mono_object_get_class(object);
    // The insert reports true just the first time a class is seen, so a hundred styles of one
    // class register it once.
    if (s_Registered.insert(klass).second)
        RegisterLivenessReportedClass(FromMonoClass(klass), &TransferStyleReferences);
}

// HANDLE_CALL(RectOffset, get_left) gives the name "OrvelEngine.RectOffset::get_left" and the
// address of RectOffset_get_left, so a function must be named class, underscore, method. The cast
// drops the signature: a parameter list that disagrees with the managed declaration still
// compiles.
#define HANDLE_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
// A function added above can be reached through this table only once it has a row here.
// GUIStyle_Init, GUIStyle_InitCopy, GUIStyle_Cleanup and the GUIStyle_Internal_ functions are not
// in it.
const ScriptingInternalCall kGUIStyleHandleInternalCalls[] = {
    HANDLE_CALL(GUIStyleState, Init),
    HANDLE_CALL(GUIStyleState, Cleanup),
    HANDLE_CALL(GUIStyleState, INTERNAL_set_textColor),
    HANDLE_CALL(GUIStyleState, INTERNAL_get_textColor),
    HANDLE_CALL(GUIStyleState, GetBackgroundInternal),
    HANDLE_CALL(GUIStyleState, SetBackgroundInternal),
    HANDLE_CALL(RectOffset, Init),
    HANDLE_CALL(RectOffset, Cleanup),
    HANDLE_CALL(RectOffset, get_left),
    HANDLE_CALL(RectOffset, set_left),
    HANDLE_CALL(RectOffset, get_right),
    HANDLE_CALL(RectOffset, set_right),
    HANDLE_CALL(RectOffset, get_top),
    HANDLE_CALL(RectOffset, set_top),
    HANDLE_CALL(RectOffset, get_bottom),
    HANDLE_CALL(RectOffset, set_bottom),
    HANDLE_CALL(RectOffset, get_horizontal),
    HANDLE_CALL(RectOffset, get_vertical),
    HANDLE_CALL(RectOffset, INTERNAL_CALL_Add),
    HANDLE_CALL(RectOffset, INTERNAL_CALL_Remove),
    HANDLE_CALL(GUIStyle, RegisterObjectForAssetGarbageCollection),
    HANDLE_CALL(GUIStyle, get_name),
    HANDLE_CALL(GUIStyle, set_name),
    HANDLE_CALL(GUIStyle, GetStyleStatePtr),
    HANDLE_CALL(GUIStyle, GetRectOffsetPtr),
    HANDLE_CALL(GUIStyle, get_imagePosition),
    HANDLE_CALL(GUIStyle, get_wordWrap),
    HANDLE_CALL(GUIStyle, INTERNAL_get_contentOffset),
    HANDLE_CALL(GUIStyle, INTERNAL_set_contentOffset),
    HANDLE_CALL(GUIStyle, INTERNAL_set_Internal_clipOffset),
    HANDLE_CALL(GUIStyle, set_imagePosition),
    HANDLE_CALL(GUIStyle, set_wordWrap),
    HANDLE_CALL(GUIStyle, set_fixedWidth),
    HANDLE_CALL(GUIStyle, set_fixedHeight),
    HANDLE_CALL(GUIStyle, get_fixedWidth),
    HANDLE_CALL(GUIStyle, get_fixedHeight),
    HANDLE_CALL(GUIStyle, get_stretchWidth),
    HANDLE_CALL(GUIStyle, set_stretchWidth),
    HANDLE_CALL(GUIStyle, get_stretchHeight),
    HANDLE_CALL(GUIStyle, set_stretchHeight),
};
#undef HANDLE_CALL
} // namespace

ScriptingInternalCallTable GetGUIStyleHandleInternalCalls()
{
    // The count follows from the array, so adding a row needs no change here. The array is static,
    // so the returned pointer stays valid.
    return {kGUIStyleHandleInternalCalls, static_cast<int>(sizeof(kGUIStyleHandleInternalCalls) / sizeof(kGUIStyleHandleInternalCalls[0]))};
}

RectOffset* GetScriptRectOffsetNative(ScriptingObjectPtr offset)
{
    // May be null after a Cleanup, and may be an owned record or a view into a style; either way
    // the caller must not free it.
    return offset != nullptr ? HandleSlot<RectOffset>(ToMonoObject(offset)) : nullptr;
}

int CountScriptOwnedStyleParts()
{
    OwnedParts& parts = GetOwnedParts();
    std::lock_guard<std::mutex> lock(parts.mutex);
    // Counts RectOffset and GUIStyleState records together. Views into styles are not in the table
    // and so are not counted.
    return static_cast<int>(parts.records.size());
}
