#pragma once
// The value kinds of script fields whose managed value is a reference to a wrapper object of the
// engine's class library: "AnimationCurve", "Gradient", "RectOffset" and "GUIStyle". Their
// serialized value is a native value (the core's AnimationCurve and Gradient, the GUI's RectOffset
// and GUIStyle) and is transferred by the native value's own transfer in every pass. Offsets are
// exchanged with the wrapper's managed fields; a managed AnimationCurve, Gradient and GUIStyle
// hold their native value themselves (their first field, m_Ptr), which the exchange copies whole.
// The
// single-field commands use them (ScriptFieldValues.cpp, ScriptGUIStyleFields.cpp), and so do the
// element callbacks of arrays of these kinds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Services/ScriptingTypes.h"

template <class T> class AnimationCurveTpl;
using AnimationCurve = AnimationCurveTpl<float>;
class Gradient;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;

class GUIStyle;
struct RectOffset;
struct ScriptFieldDescriptor;
struct ScriptTransferContext;
template <class T> class dynamic_array;

// The four edge offsets of a "RectOffset" ("m_Left", "m_Right", "m_Top", "m_Bottom").
using ScriptRectOffset = RectOffset;

// Copies out of a wrapper (null gives the kind's default value) and into one. The copies into a
// wrapper return the wrapper that holds the value: the given one, or (for null) a new object of
// klass made with its parameterless constructor (a throwing constructor is logged; null is
// returned when no object could be made).
void CopyAnimationCurveFromManaged(ScriptingObjectPtr wrapper, AnimationCurve& value);
ScriptingObjectPtr CopyAnimationCurveToManaged(const AnimationCurve& value, ScriptingObjectPtr wrapper, ScriptingClass* klass);
void CopyGradientFromManaged(ScriptingObjectPtr wrapper, Gradient& value);
ScriptingObjectPtr CopyGradientToManaged(const Gradient& value, ScriptingObjectPtr wrapper, ScriptingClass* klass);
void CopyRectOffsetFromManaged(ScriptingObjectPtr wrapper, ScriptRectOffset& value);
ScriptingObjectPtr CopyRectOffsetToManaged(const ScriptRectOffset& value, ScriptingObjectPtr wrapper, ScriptingClass* klass);

// A managed GUIStyle's native style: the one its m_Ptr points at (null for a null wrapper or one
// without a style). GetOrCreate gives a wrapper without a style a new default one first (the
// wrapper's finalizer frees it); null only for a null wrapper or an object that is not an
// OrvelEngine.GUIStyle. Set stores a style (or null) into m_Ptr without releasing the one there;
// false when the object is not a style.
GUIStyle* GetScriptGUIStyleNative(ScriptingObjectPtr wrapper);
GUIStyle* GetOrCreateScriptGUIStyleNative(ScriptingObjectPtr wrapper);
bool SetScriptGUIStyleNative(ScriptingObjectPtr wrapper, GUIStyle* style);
// Stores a style (or null) into m_Ptr and frees the one it replaces, in one step against the
// finalizer thread; for an object that is not a style it frees the given style and gives false.
bool ReplaceScriptGUIStyleNative(ScriptingObjectPtr wrapper, GUIStyle* style);
// Once no managed code runs any more (the scripting runtime's end): frees every native style that
// a managed style still holds (their finalizers will not run) and clears those styles' m_Ptr.
void FreeScriptGUIStylesHeldByWrappers();
void CopyGUIStyleFromManaged(ScriptingObjectPtr wrapper, GUIStyle& value);
ScriptingObjectPtr CopyGUIStyleToManaged(const GUIStyle& value, ScriptingObjectPtr wrapper, ScriptingClass* klass);
// A new native style for a managed GUIStyle (its constructor's) and its release (its finalizer's).
GUIStyle* NewScriptGUIStyleNative(const GUIStyle* copyFrom);
void DeleteScriptGUIStyleNative(GUIStyle* style);

// The remap pass of a GUIStyle field: the field's style (a new wrapper with the default style
// when the field is null) has its nine references visited with the descriptor's meta flags pushed,
// is copied back and the wrapper stored into the field. fieldClass makes the new wrapper.
void RemapScriptGUIStyleField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context, ScriptingClass* fieldClass);
// The remap pass of the styles of a GUIStyle array, in order, with metaFlags pushed once.
void RemapScriptGUIStyleArray(dynamic_array<GUIStyle>& styles, PPtrRemapTransfer& transfer, uint32_t metaFlags);

// The native values' transfers (the same bytes and type-tree nodes as a field of that type; the
// caller opens and closes the field's own node in the type-tree pass).
// Each is defined for the read, write and type-tree passes; the style's also for the remap pass.
template <class TransferFunction>
void TransferScriptAnimationCurve(AnimationCurve& value, TransferFunction& transfer);
template <class TransferFunction>
void TransferScriptGradient(Gradient& value, TransferFunction& transfer);
template <class TransferFunction>
void TransferScriptRectOffset(ScriptRectOffset& value, TransferFunction& transfer);
template <class TransferFunction>
void TransferScriptGUIStyle(GUIStyle& value, TransferFunction& transfer);

// The four wrapper kinds, one trait each, shared by single fields and arrays: the native value,
// the stored type name, the smallest stored size of one value (an empty curve 12 bytes, a gradient
// 4, four offsets 16, a style with an empty name 312), and the copies and transfer above.
struct ScriptCurveKind
{
    using Native = AnimationCurve;
    static constexpr const char* kTypeName = "AnimationCurve";
    static constexpr size_t kMinimalSize = 12;
    static void From(ScriptingObjectPtr w, Native& v) { CopyAnimationCurveFromManaged(w, v); }
    static ScriptingObjectPtr To(const Native& v, ScriptingObjectPtr w, ScriptingClass* k) { return CopyAnimationCurveToManaged(v, w, k); }
    template <class T> static void Transfer(Native& v, T& t) { TransferScriptAnimationCurve(v, t); }
};
struct ScriptGradientKind
{
    using Native = Gradient;
    static constexpr const char* kTypeName = "GradientNEW";
    static constexpr size_t kMinimalSize = 4;
    static void From(ScriptingObjectPtr w, Native& v) { CopyGradientFromManaged(w, v); }
    static ScriptingObjectPtr To(const Native& v, ScriptingObjectPtr w, ScriptingClass* k) { return CopyGradientToManaged(v, w, k); }
    template <class T> static void Transfer(Native& v, T& t) { TransferScriptGradient(v, t); }
};
struct ScriptRectOffsetKind
{
    using Native = ScriptRectOffset;
    static constexpr const char* kTypeName = "RectOffset";
    static constexpr size_t kMinimalSize = 16;
    static void From(ScriptingObjectPtr w, Native& v) { CopyRectOffsetFromManaged(w, v); }
    static ScriptingObjectPtr To(const Native& v, ScriptingObjectPtr w, ScriptingClass* k) { return CopyRectOffsetToManaged(v, w, k); }
    template <class T> static void Transfer(Native& v, T& t) { TransferScriptRectOffset(v, t); }
};
struct ScriptGUIStyleKind
{
    using Native = GUIStyle;
    static constexpr const char* kTypeName = "GUIStyle";
    // An empty name (4), eight states (8 x 24), four offsets (64), the font (8), three ints (12),
    // two bools aligned (4), two ints (8), the content offset (8), two floats (8), two bools
    // aligned (4).
    static constexpr size_t kMinimalSize = 312;
    static void From(ScriptingObjectPtr w, Native& v) { CopyGUIStyleFromManaged(w, v); }
    static ScriptingObjectPtr To(const Native& v, ScriptingObjectPtr w, ScriptingClass* k) { return CopyGUIStyleToManaged(v, w, k); }
    template <class T> static void Transfer(Native& v, T& t) { TransferScriptGUIStyle(v, t); }
};

// The UTF-8 text of a managed string ("" for null) and a new managed string from UTF-8 text.
std::string ScriptManagedStringToUTF8(ScriptingStringPtr string);
