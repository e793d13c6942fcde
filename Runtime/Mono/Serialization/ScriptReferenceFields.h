#pragma once
// Script fields that refer to engine objects: a field (or an array or list element) whose declared
// class derives from OrvelEngine.Object. In memory it holds the managed wrapper of the object, or
// null; in the stream it is a reference (m_FileID, m_PathID), 32 bits each and unaligned: the
// serialized file's local pair when the pass has kTransferFileLocalPointers, otherwise
// (instance ID, 0). Reading and remapping end by turning the instance ID back into a wrapper
// (InstanceIDToScriptingObject); a wrapper whose class does not derive from the field's class
// (a corrupt or changed file) is stored as null, so that typed fields never hold a foreign class.
// In the type tree a reference is "PPtr<$" + the class name + ">" with "m_FileID" and "m_PathID".

#include <cstdint>
#include <string>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

class PPtrRemapTransfer;

// "PPtr<$" + the class name (without namespace) + ">"; "PPtr<$>" for null.
std::string MakeScriptPPtrTypeName(ScriptingClass* klass);

// The managed object for an instance ID: null for 0, for an object that cannot be found or loaded,
// for a script behaviour without instance, and for an object whose wrapper class does not derive
// from klass (not checked when klass is null). On the loading thread (loadingThread) the object is
// looked up under the instance-ID map lock and loaded through the persistent manager's threaded
// read; otherwise through the main-thread dereference.
ScriptingObjectPtr InstanceIDToScriptingObject(int instanceID, ScriptingClass* klass, bool loadingThread);

// One reference through the remap functor with metaFlags pushed around the call (when not 0);
// instanceID receives the answer when the transfer writes back.
void RemapScriptInstanceID(PPtrRemapTransfer& transfer, int& instanceID, uint32_t metaFlags);

// The command callbacks of a single reference field in pass T.
template <class T>
void TransferScriptPPtrField(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);
// The element callbacks of reference arrays and lists in pass T (content in context.arrayContent).
template <class T>
void TransferScriptPPtrArray(const ScriptFieldDescriptor& descriptor, ScriptTransferContext& context);

// Enters the reference field and reference array callbacks into the providers.
void RegisterScriptReferenceCommands(ScriptFieldCommandProviders& providers);
