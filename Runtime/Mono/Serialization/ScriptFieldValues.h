#pragma once
// The value kinds of script fields whose managed value is a reference to a wrapper object of the
// engine's class library: "AnimationCurve", "Gradient", "RectOffset" and "GUIStyle". Their
// serialized value is a native value (the core's AnimationCurve and Gradient, ScriptRectOffset,
// SerializedGUIStyle), exchanged with the wrapper's managed fields, and transferred by the native
// value's own transfer in every pass. The single-field commands use them (ScriptFieldValues.cpp),
// and so do the element callbacks of arrays of these kinds.

#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

template <class T> class AnimationCurveTpl;
using AnimationCurve = AnimationCurveTpl<float>;
class Gradient;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;

// The four edge offsets of a "RectOffset" ("m_Left", "m_Right", "m_Top", "m_Bottom").
struct ScriptRectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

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

// The native values' transfers (the same bytes and type-tree nodes as a field of that type; the
// caller opens and closes the field's own node in the type-tree pass).
void TransferScriptAnimationCurve(AnimationCurve& value, BinaryReadTransfer& transfer);
void TransferScriptAnimationCurve(AnimationCurve& value, BinaryWriteTransfer& transfer);
void TransferScriptAnimationCurve(AnimationCurve& value, TypeTreeBuildTransfer& transfer);
void TransferScriptGradient(Gradient& value, BinaryReadTransfer& transfer);
void TransferScriptGradient(Gradient& value, BinaryWriteTransfer& transfer);
void TransferScriptGradient(Gradient& value, TypeTreeBuildTransfer& transfer);
void TransferScriptRectOffset(ScriptRectOffset& value, BinaryReadTransfer& transfer);
void TransferScriptRectOffset(ScriptRectOffset& value, BinaryWriteTransfer& transfer);
void TransferScriptRectOffset(ScriptRectOffset& value, TypeTreeBuildTransfer& transfer);

// The UTF-8 text of a managed string ("" for null) and a new managed string from UTF-8 text.
std::string ScriptManagedStringToUTF8(ScriptingStringPtr string);
