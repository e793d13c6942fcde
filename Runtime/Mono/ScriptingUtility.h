#pragma once
// Free functions through which native code handles managed values: strings, arrays, classes and
// fields, objects and wrappers, garbage-collector handles, managed exceptions raised from native
// code, and the text of a managed exception for the log. Each is a small adapter over the embedded
// runtime with the engine's conventions added: null-tolerant readers, empty strings instead of
// null, a 5120-byte message buffer for raised exceptions, and the stack-trace clean-up done by the
// engine's managed StackTraceUtility class.
//
// Everything here runs on the calling thread, which must be attached to the runtime; only
// RunDefaultConstructor and PostprocessStacktrace test it (see IsThreadAttachedToScriptingRuntime).
//
// The object model already declares the null-safe ScriptingClassGetName, ScriptingClassGetNamespace
// and ScriptingClassIsSubclassOf (Runtime/Objects/ScriptingBridge.h), which reach the runtime
// through the bridge; the runtime's bodies of those bridge entries are the ...Direct functions below.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Services/ScriptingManagerServices.h"

// ---------------------------------------------------------------------------------------------
// Strings. The conversions never give null once the runtime runs (before start-up there is no
// domain to make a string in): a failed conversion gives an empty string.

// A new managed string from zero-terminated UTF-8; an empty managed string for null text or text
// that is not valid UTF-8 (overlong forms, surrogate code points, truncated sequences included).
ScriptingStringPtr ScriptingStringFromUTF8(const char* text);
ScriptingStringPtr ScriptingStringNew(const char* text);
ScriptingStringPtr ScriptingStringNew(const std::string& text);
// From that many UTF-8 bytes (embedded zeros are kept); empty when the bytes are not valid UTF-8.
ScriptingStringPtr ScriptingStringFromUTF8Length(const char* text, size_t byteLength);
// From zero-terminated UTF-16; empty for null text.
ScriptingStringPtr ScriptingStringFromUTF16(const uint16_t* text);
// The string in UTF-8; empty for null. Short ASCII strings (at most 256 units) are narrowed on the
// stack; any other string goes through the runtime's conversion, and a string the runtime cannot
// convert (an unpaired surrogate) gives an empty string.
std::string MonoStringToStdString(ScriptingStringPtr string);
std::string ScriptingStringToStdString(ScriptingStringPtr string);
// True when all count units are below 128.
bool ScriptingIsAsciiUTF16(const uint16_t* units, int count);
// The strict UTF-8 decoding of ScriptingStringFromUTF8, without the runtime: false for bytes that
// are not well-formed UTF-8 (overlong forms, surrogate code points, values above U+10FFFF,
// truncated or stray sequences); out holds the UTF-16 units when true.
bool ConvertUTF8ToUTF16(const char* text, size_t byteLength, std::vector<uint16_t>& out);
// Copies the units as bytes while they are below 128; false at the first unit of 128 or more (the
// bytes before it are already written); true for count 0. Writes no terminating zero.
bool NarrowAsciiUTF16(char* destination, const uint16_t* units, int count);

// ---------------------------------------------------------------------------------------------
// Arrays. Element addresses come from the runtime, never from a fixed header size.

// A new one-dimensional array of count elements of the class, zeroed.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClass* elementClass, int count);
// Element count; 0 for null.
int ScriptingArrayLength(ScriptingArrayPtr array);
// Element count of an array that is not null.
int ScriptingArrayLengthUnchecked(ScriptingArrayPtr array);
// Address of element index for elements of elementSize bytes; no bounds check.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, int index, int elementSize);
// Stores a reference at element index of an array of references (through the runtime's write
// barrier); no bounds check.
void ScriptingArraySetElement(ScriptingArrayPtr array, int index, ScriptingObjectPtr value);
void ScriptingArraySetObjectElement(ScriptingArrayPtr array, int index, ScriptingObjectPtr value);
// The reference at element index of an array of references.
ScriptingObjectPtr ScriptingArrayGetElement(ScriptingArrayPtr array, int index);
// Address of element index of an array of references.
void* ScriptingArrayElementPtr(ScriptingArrayPtr array, int index);
// The object itself, seen as an array.
ScriptingArrayPtr ScriptingCastToArray(ScriptingObjectPtr object);

// ---------------------------------------------------------------------------------------------
// Classes, types, fields.

// The class's name and namespace ("" for the global namespace); "" for null.
const char* ScriptingClassGetNameDirect(ScriptingClass* klass);
const char* ScriptingClassGetNamespaceDirect(ScriptingClass* klass);
// True when the class is the base or derives from it, interfaces included; false for null.
bool ScriptingClassIsSubclassOfDirect(ScriptingClass* klass, ScriptingClass* baseClass);
// The name of the class's module as the runtime reports it (no extension); "" for null.
const char* ScriptingClassGetAssemblyName(ScriptingClass* klass);
// The base class; null for none.
ScriptingClass* ScriptingClassGetParent(ScriptingClass* klass);
bool ScriptingClassIsEnum(ScriptingClass* klass);
// True when the runtime lists a custom attribute of attributeClass on the class / on the field.
bool ScriptingClassHasAttribute(ScriptingClass* klass, ScriptingClass* attributeClass);
bool ScriptingFieldHasAttribute(ScriptingClass* klass, ScriptingFieldPtr field, ScriptingClass* attributeClass);
// True when the class is the core library's List`1 (any element type).
bool ScriptingClassIsGenericList(ScriptingClass* klass);
// The item array field of a List`1 class (found by name); null for any other class.
ScriptingFieldPtr GetGenericListItemsField(ScriptingClass* klass);
// The System.Type object of the class in the current domain; null for null.
ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClass* klass);
// The class a System.Type object stands for; null for null.
ScriptingClass* ScriptingTypeGetClass(ScriptingObjectPtr systemType);
// The class of the field's type.
ScriptingClass* ScriptingFieldGetClass(ScriptingFieldPtr field);
// True when the access bits of the field's attribute flags say public.
bool ScriptingFieldIsPublic(uint32_t fieldAttributeFlags);
// Appends the method record of every method the class itself declares (not its bases), in
// declaration order, as the scripting manager's method registry gives it; methods without a record
// (or all, when no registry is registered) are skipped.
void ScriptingClassGetMethods(ScriptingClass* klass, std::vector<ScriptingMethod*>& outMethods);
// "Unsupported enum type '<type>' used for field '<field>' in class '<declaring class>'".
void FormatUnsupportedEnumTypeMessage(std::string& out, ScriptingFieldPtr field);

// ---------------------------------------------------------------------------------------------
// Objects and wrappers.

// The object's class; null for null.
ScriptingClass* ScriptingObjectGetClass(ScriptingObjectPtr object);
// A new object of the class in the current domain, fields zero, no constructor run; null for a
// null class or when the runtime cannot make one.
ScriptingObjectPtr ScriptingInstantiateObject(ScriptingClass* klass);
// Runs the parameterless ".ctor" that the object's class itself declares (base classes are not
// searched). No constructor sets *exception to null. A thrown exception lands in *exception.
void RunDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
// Nothing for null; otherwise RunDefaultConstructor, logging a thrown exception without context.
void RunDefaultConstructorLogged(ScriptingObjectPtr object);
// The object held by a reference field of a script value at data: data is a boxed object when
// isObject is true, else the raw value storage without an object header. A null field gets a new
// object of the field's class (its default constructor run), stored in the field when store is
// true; the object is returned either way.
ScriptingObjectPtr GetOrCreateFieldObject(ScriptingFieldPtr field, void* data, bool isObject, bool store);
// True when the object is a boxed boolean whose value is true; false for null.
bool ScriptingUnboxBoolean(ScriptingObjectPtr object);
// The wrapper's instance-ID field ("m_InstanceID") and native-object field ("m_CachedPtr") of the
// engine's managed Object class; 0 / null for a null wrapper. The fields are looked up by name on
// that class (in the loaded engine module) on first use and their offsets kept; until the engine
// module is loaded, and for an object that is no wrapper while nothing is kept yet, reads give 0
// and writes do nothing. Callers pass wrappers: after the first look-up the class is not checked.
int ScriptingObjectGetInstanceID(ScriptingObjectPtr wrapper);
void* ScriptingObjectGetCachedPtr(ScriptingObjectPtr wrapper);
void ScriptingObjectSetInstanceID(ScriptingObjectPtr wrapper, int instanceID);
void ScriptingObjectSetCachedPtr(ScriptingObjectPtr wrapper, void* cachedPtr);
inline ScriptingObjectPtr ScriptingNullObject() { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Garbage-collector handles.

ScriptingGCHandle ScriptingGCHandleNewPinned(ScriptingObjectPtr object);
// The object, or null once it was collected (or for handle 0).
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle);
// Frees the handle; 0 is ignored.
void ScriptingGCHandleFree(ScriptingGCHandle handle);
// A full collection of the managed heap (the collector's highest generation). Does nothing
// before the runtime is started.
void ScriptingCollectAllGarbage();

// ---------------------------------------------------------------------------------------------
// Raising managed exceptions from native code (inside an internal call). These do not return:
// the runtime unwinds from the native frame to the managed caller without running C++ destructors,
// so a caller holds no lock and no owned resource (no std::string, no vector) across them. The
// message is formatted with vsnprintf into a 5120-byte buffer; longer messages are cut.

inline constexpr int kRaiseMessageBufferSize = 5120;

// That class of the core library.
[[noreturn]] void RaiseMonoExceptionV(const char* nameSpace, const char* className, const char* format, va_list args);
[[noreturn]] void RaiseMonoException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Namespace "System" of the core library.
[[noreturn]] void RaiseSystemExceptionV(const char* className, const char* format, va_list args);
// "OrvelException" of the namespace "OrvelEngine" in the engine module; "System.Exception" when
// the engine module is not loaded.
[[noreturn]] void RaiseOrvelException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The standard failure of a script API call given a dead or null engine object.
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionNoMessage();
// The argument when it is not null / not zero; otherwise RaiseNullException("(null)").
void* CheckNullPtrOrRaise(void* pointer);
int CheckNullIntOrRaise(int value);
// Formats into the raise buffer (a cut copy of a longer message); exposed for tests.
void FormatRaiseMessage(char (&buffer)[kRaiseMessageBufferSize], const char* format, va_list args);

// ---------------------------------------------------------------------------------------------
// The text of a managed exception for the log.

struct ExceptionInfo
{
    std::string message;
    std::string processedStackTrace;
    std::string rawStackTrace;
    int errorNumber = 0;
    std::string file;
    int line = -1;
};

// Message, stack traces and the script location of an exception, through the managed
// StackTraceUtility.ExtractStringFromExceptionInternal (its Message and StackTrace properties when
// the engine module is not loaded). An exception thrown while doing so is reported once and leaves
// out unchanged.
void ExtractExceptionInfo(ScriptingExceptionPtr exception, ExceptionInfo& out);
// The managed StackTraceUtility.PostprocessStacktrace of the text; out unchanged when that method
// is not available or throws.
void PostprocessStacktrace(const char* text, std::string& out);
// The file and line of the first "(at <file>:<line>)" entry of the trace; when that file is an
// absolute path outside the base folder, of the first later entry with a relative path. Unchanged
// when the trace has no entry.
void ExtractFileAndLineFromStackTrace(const std::string& trace, int& line, std::string& file);
// Logs the exception (message, processed stack trace, location) with mode flags 0x20104 and the
// context object's instance ID; a non-empty prefix goes in front of the message.
void LogManagedException(ScriptingExceptionPtr exception, int contextInstanceID = 0, const char* prefix = "");
inline constexpr uint32_t kManagedExceptionLogMode = 0x20104;
// The managed exceptions logged so far by LogManagedException (any thread), and the first one's
// message with the first line of its processed trace (empty before any), for the run's summary.
int GetLoggedManagedExceptionCount();
std::string GetFirstLoggedManagedException();

// ---------------------------------------------------------------------------------------------
// Threads.

// True when the calling thread is attached to the runtime (it has a current domain).
bool IsThreadAttachedToScriptingRuntime();
// Reports "Thread is not attached to scripting runtime" (mode flags 0x40001) and returns false
// when the calling thread is not attached.
bool CheckThreadAttachedToScriptingRuntime();
// The current domain (the root domain: the engine uses no other); null before start-up and on
// threads that are not attached.
ScriptingDomainPtr ScriptingDomainGet();

// The loaded engine module ("OrvelEngine") and a class of it; null when it is not loaded.
ScriptingImagePtr GetLoadedEngineModuleImage();
ScriptingClass* GetLoadedEngineModuleClass(const char* nameSpace, const char* className);
