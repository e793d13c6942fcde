#pragma once
// Array and list fields of scripts: a field that holds a one-dimensional managed array, or the
// core library's List<T>, of values the script-field serialization knows (numbers, strings, the
// engine's math and wrapper classes, references to engine objects, nested serializable classes and
// structs).
//
// Every array or list field has one array command per pass (RunScriptArrayFieldCommand<T>). The
// command reaches the managed array behind the field through a ScriptArrayView, hands its content
// {array, count} to the element callback of the element kind, and stores what the callback leaves
// back into the field (read pass; remap pass when it writes back). A list's backing array and
// count are the list class's own fields, found by name ("_items", "_size") in the installed class
// library. The element stream of every kind is a signed 32-bit count, then the elements.
//
// Reading never trusts a stored count: a count below 0, or one whose elements cannot fit in the
// bytes left (for elements of a class without serialized fields, which take no bytes: one above
// kMaxScriptArrayEmptyElementCount), is reported as a corrupted file (the read is marked failed);
// the same holds for the length of every string element. As with every field kind, a field whose
// read failed, and every field read after the read was marked failed, keeps what it held. (An
// array of nested classes or structs read in place, its stored count being the held one, keeps
// what each of its elements' fields kept.)
//
// Element callbacks of value and wrapper kinds go through one temporary native vector (TempAlloc)
// sized exactly to the element count; arrays of nested classes and structs run the nested
// commands once per element, in place inside the array's storage for structs.

#include <cstdint>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

// The content of an array or list field while its command runs: the managed array (the list's
// backing array for a list field) and the number of elements in use; count -1 when there is none.
struct ScriptArrayContent
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1;
};

// Where the array of an array or list field lives, built afresh for every run of an array command.
struct ScriptArrayView
{
    // The runtime field that holds the array: the script field itself, or the list's "_items".
    ScriptingFieldPtr arrayField = nullptr;
    // The object (or raw value storage) that holds arrayField; cursor and transfer are unused.
    ScriptTransferContext holder;
    ScriptingClass* elementClass = nullptr;
    bool isPlainArray = true;
    // List fields only: the script field, the list's "_size" field and the list object's owner
    // (the command's own context), to which a new list object is stored back.
    ScriptingFieldPtr listField = nullptr;
    ScriptingFieldPtr listCountField = nullptr;
    ScriptTransferContext owner;
    // List fields only: the list object is a new one, not yet stored into listField.
    bool listIsNew = false;
};

// Sets the view up for the descriptor's field in the context. A list field that is null gets a new
// list object (its constructor run), which is not stored into the field here. False when the
// field is neither an array nor a list of a usable element class (or the list could not be made).
bool InitScriptArrayView(ScriptArrayView& view, const ScriptTransferContext& context, const ScriptFieldDescriptor& descriptor);
// The content the view's holder has now ({null, -1} without data or array).
ScriptArrayContent GetScriptArrayContent(const ScriptArrayView& view);
// Stores the content's array into the holder; for a list also its count, and the list object into
// the owner's field.
void SetScriptArrayContent(const ScriptArrayView& view, const ScriptArrayContent& content);

// The callback of every array and list field's command in pass T (BinaryReadTransfer,
// BinaryWriteTransfer, PPtrRemapTransfer, TypeTreeBuildTransfer).
template <class T>
void RunScriptArrayFieldCommand(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);

// The element callback of arrays of nested serializable classes and structs in pass T (read,
// write, remap): runs the nestedCount commands that follow the array command once per element,
// replacing a null class element by a new default object first.
template <class T>
void RunGenericMonoArrayElements(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);

// The most elements a stored array of a class without serialized fields may count (its elements
// take no bytes, so the bytes left cannot bound it).
inline constexpr int32_t kMaxScriptArrayEmptyElementCount = 1 << 20;

// A new managed array of count elements of the class (0 for a negative count); null when the
// runtime cannot make one.
ScriptingArrayPtr NewScriptArray(ScriptingClass* elementClass, int32_t count);
// Makes content hold exactly count elements: a new array when its count differs (the existing one
// is kept and filled in place otherwise).
void PrepareScriptArrayContentForRead(ScriptArrayContent& content, ScriptingClass* elementClass, int32_t count);

// Enters the array command, the element callbacks of the value and wrapper kinds and the nested
// element loops into the providers.
void RegisterScriptArrayCommands(ScriptFieldCommandProviders& providers);
