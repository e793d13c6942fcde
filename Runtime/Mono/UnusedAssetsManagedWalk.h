#pragma once
// The script runtime's part of the unused-asset unload (Runtime/Serialization/Loading/UnloadUnusedAssets.h):
// the walk of the managed heap (MonoLiveness.h) that tells the collector which engine objects
// scripts still reach, and the script-behaviour entries it follows them by.
//
// The walk reports the managed wrappers of engine objects (the filter is the engine's managed
// Object class) that are reached from the static fields of the loaded classes and from the roots
// the engine holds handles for: the script instance of every followed script behaviour and the
// enumerators of its running coroutines. A wrapper held only by its own engine object's pinned
// handle is not a root, so an asset that no script reaches can still go.
//
// Objects of a class registered with RegisterLivenessReportedClass are reported as well: their first
// instance field holds the address of a native record, whose references the class's function hands
// to the collector.

#include "Runtime/Services/ScriptingTypes.h"

class PPtrRemapTransfer;

// Hands every engine-object reference of the native record to transfer.RemapInstanceID-style
// marking (the collector's reference pass).
using LivenessReportedRecordTransfer = void (*)(void* nativeRecord, PPtrRemapTransfer& transfer);

// Enters the managed walk and the script-behaviour entries into the unload's scripting hooks,
// keeping any entry another part of the engine filled. Called by the runtime's start-up; the unload
// walks the managed heap from then on.
void RegisterUnusedAssetsManagedWalk();
// Removes the entries again (clears the hooks when nothing else is left in them).
void UnregisterUnusedAssetsManagedWalk();

// Objects of exactly this class are reported with their native record (see above); null class or
// function is ignored.
void RegisterLivenessReportedClass(ScriptingClass* klass, LivenessReportedRecordTransfer transfer);
