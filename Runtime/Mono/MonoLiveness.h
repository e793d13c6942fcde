#pragma once
// The managed-heap liveness walk: which managed objects can be reached from the static fields of
// the loaded classes and from given root objects. The unused-asset unload uses it to learn which
// engine objects scripts still reference (their wrappers are reached); see
// UnusedAssetsManagedWalk.h for that wiring.
//
// The runtime here is Debian's, used unchanged, so the walk runs on its public interface:
// - the object graph is read through reflection (each class's instance and static fields with
//   their offsets and element types, array element classes, sizes and lengths), with the reference
//   slots of every class flattened once into a list of offsets and kept;
// - visited objects are kept in a hash set instead of mark bits in the object headers, so nothing
//   in the managed heap is written and nothing has to be cleared afterwards; the set, the visited
//   list and the work stack are kept from walk to walk, so a walk allocates only when the heap has
//   outgrown what an earlier walk needed;
// - the static fields are read on a short-lived thread attached to the runtime for the read (the
//   runtime's static-field read leaves a handle on the calling thread's handle stack, which would
//   pile up on the main thread from walk to walk);
// - the collector is paused (no collection starts) from orvel_liveness_new to orvel_liveness_free,
//   so that no object the walk holds is freed under it; the Boehm collector never moves objects,
//   so the addresses it reports stay valid for that time. The world is not stopped: the
//   reflection queries take runtime locks that a stopped thread might hold.
//
// What the walk may miss, and so let an engine object go while a script still reaches it:
// - references that another thread running managed code (a thread the scripts started, the
//   finalizer thread, an attached sound thread) moves while the walk runs; the engine's own
//   threads that touch managed objects are parked during an unload;
// - thread-static and context-static fields (they have no static storage slot);
// - the static fields of the runtime's class library (the core library and the framework modules
//   beside it, skipped by design: they hold no script objects, and listing their classes would
//   load them all), of generic classes (Foo<int>.s_Field; only non-generic classes are listed),
//   and of classes whose static storage the runtime cannot make;
// - references held only by native code (pinned or weak handles that are not given as roots),
//   by locals on thread stacks, and inside TypedReference values.
//
// Main thread only; one walk at a time. Nothing between new and free may call managed code.

#include <cstdint>

#include "Runtime/Services/ScriptingTypes.h"

struct orvel_liveness;

// Receives reported objects in batches of at most 64: each entry is the object's address, with bit
// 0 set when its class was marked with orvel_liveness_mark_class_reported.
using orvel_liveness_callback = void (*)(void* const* objects, int count, void* userData);

// Starts a walk reporting the objects of the filter class and its subclasses (interfaces do not
// count), or every visited object when the filter is null, plus every object of a class marked
// reported. The capacity (at least 1000) sizes the visited set. Pauses the collector. Null when the
// runtime is not running.
orvel_liveness* orvel_liveness_new(ScriptingClass* filterClass, int initialCapacity, orvel_liveness_callback callback,
                                   void* userData);
// One step from the static fields of the classes of every loaded module outside the runtime's class
// library; reports the objects this step visited first.
void orvel_liveness_from_statics(orvel_liveness* state);
// One step from the root object: the root itself is followed but neither visited nor reported.
void orvel_liveness_from_root(ScriptingObjectPtr root, orvel_liveness* state);
// Ends the walk: resumes the collector and frees the state. Null is ignored.
void orvel_liveness_free(orvel_liveness* state);
// Objects of exactly this class are always reported, with bit 0 set. Never undone.
void orvel_liveness_mark_class_reported(ScriptingClass* klass);

// The number of objects visited so far (diagnostics and tests).
int orvel_liveness_visited_count(const orvel_liveness* state);
// Whether the object was visited by any step of the walk so far.
bool orvel_liveness_is_visited(const orvel_liveness* state, ScriptingObjectPtr object);

// ---------------------------------------------------------------------------------------------
// The engine's other small additions to the runtime: the switches the runtime's start-up sets
// and the bodies of three internal calls of the class library. Debian's class library declares
// none of those three methods (System.Environment's two getters, System.IO.OrvelLogWriter), so the
// bodies are not entered in the internal-call table: nothing could ever call them there.

// Stored for the runtime's core security checks; the engine sets 0.
void orvel_set_security_level(int level);
int orvel_get_security_level();
// The socket-security flag; the engine sets false. The getter is the body of
// System.Environment::get_SocketSecurityEnabled.
void orvel_socket_security_enabled_set(bool enabled);
bool orvel_socket_security_enabled_get();
// Body of System.Environment::get_EmbeddingHostName: a new managed string "mono".
ScriptingStringPtr orvel_get_embedding_host_name();
// Body of System.IO.OrvelLogWriter::WriteStringToOrvelLog: the string in UTF-8, written to standard
// output unchanged (no formatting) and flushed. Null writes nothing.
void orvel_write_string_to_log(ScriptingStringPtr string);
// True for an interface class (type attribute 0x20) or a generic parameter; false for null.
bool orvel_class_is_interface(ScriptingClass* klass);
// True for a class with the abstract type attribute (0x80); false for null.
bool orvel_class_is_abstract(ScriptingClass* klass);
