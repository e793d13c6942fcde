/*
 * Adapts the embedded Mono runtime for native code: it converts strings, reads arrays and
 * metadata, creates objects, raises managed exceptions and turns a caught one into log text.
 * Strings go out through StringFromUTF8Bytes and come back through MonoStringToStdString, each
 * trying a short ASCII path on the stack first. Wrapper access goes through two cached field
 * offsets. A logged exception passes from text extraction through trace clean-up and location
 * search to the log, and is counted under a mutex. The service table set by
 * SetScriptingManagerServices is consulted before the managed helpers are looked up by name, so it
 * decides which methods do the extraction and clean-up.
 */
#include "Runtime/Mono/ScriptingUtility.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/UTF8ToUTF16.h"

namespace
{
// Sizes the stack buffers of both directions: UTF-16 units in StringFromUTF8Bytes and bytes in
// MonoStringToStdString. Raising it costs stack on each of those calls, even for short strings.
constexpr int kAsciiFastPathLength = 256;
} // namespace

// The runtime's own decoder is laxer than the engine's contract (empty for anything malformed), so
// the engine decodes itself and hands the runtime UTF-16.
bool ConvertUTF8ToUTF16(const char* text, size_t length, std::vector<uint16_t>& out)
{
    // No sequence gives more units than it has bytes. A sequence cut off by the end of the text
    // makes the whole text malformed here, unlike in the general conversion, which drops it.
    out.resize(length);
    const auto* source = reinterpret_cast<const uint8_t*>(text);
    uint16_t* target = out.data();
    // The decoder advances target past the last unit written. Empty text skips the call, as the
    // vector's data pointer may then be null, and counts as success with no units.
    if (length > 0 && ConvertUTF8toUTF16Core(&source, source + length, &target, out.data() + length) != kConversionOK)
    {
        // Units written before the malformed byte are dropped, so a caller never sees half a text.
        out.clear();
        return false;
    }
    // Shrinks from the byte count to the units really written: the two bytes C3 A9 decode to the
    // single unit 00E9, so the size goes from 2 to 1.
    out.resize(static_cast<size_t>(target - out.data()));
    return true;
}

namespace
{
// Common end of the UTF-8 entry points. It gives null only when the thread has no domain or the
// runtime itself returns null; null text and malformed text both become the empty string, so
// callers cannot tell those from real empty input.
ScriptingStringPtr StringFromUTF8Bytes(const char* text, size_t length)
{
    MonoDomain* domain = mono_domain_get();
    if (domain == nullptr)
        return nullptr;
    if (text == nullptr)
        return mono_string_empty(domain);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Pure ASCII widens unit by unit without the general decoder's checks.
    uint16_t ascii[kAsciiFastPathLength];
    // A text of exactly 256 bytes still fits, because the length is passed on and no terminating
    // zero is stored.
    if (length <= kAsciiFastPathLength)
    {
        size_t i = 0;
        // Stops at the first byte of 128 or more. For "ab" followed by C3 A9, i ends at 2 while
        // length is 4, so the two widened units are abandoned and the whole text is decoded again
        // from its start below.
        while (i < length && bytes[i] < 0x80)
        {
            ascii[i] = bytes[i];
            ++i;
        }
        if (i == length)
            return mono_string_new_utf16(domain, ascii, static_cast<int32_t>(length));
    }
    std::vector<uint16_t> units;
    if (!ConvertUTF8ToUTF16(text, length, units))
        return mono_string_empty(domain);
    return mono_string_new_utf16(domain, units.data(), static_cast<int32_t>(units.size()));
}

// Offsets of the wrapper fields of the engine's managed Object class, found by name on first use
// (-1: not looked up yet). They are taken from that class itself, not from the first object asked
// about, so that a script class with a field of the same name cannot mislead the cache.
std::atomic<int> s_InstanceIDOffset{-1};
std::atomic<int> s_CachedPtrOffset{-1};

// Gives the byte offset of a field from the start of the object, or -1. Failures are not stored,
// so a call made before the engine module is loaded does not spoil later ones; once an offset is
// stored, the object is no longer looked at.
int WrapperFieldOffset(MonoObject* object, const char* name, std::atomic<int>& cache)
{
    // Relaxed order is enough: the offset is a single number that publishes no other data, and
    // threads racing through the first look-up store the same value.
    int offset = cache.load(std::memory_order_relaxed);
    if (offset >= 0)
        return offset;
    ScriptingClass* engineObject = GetLoadedEngineModuleClass("OrvelEngine", "Object");
    if (engineObject == nullptr)
        return -1;
    MonoClass* klass = mono_object_get_class(object);
    // Keeps a first call with an unrelated object from getting an offset that would point into
    // foreign fields. The last argument 0 leaves interfaces out of the test.
    if (!mono_class_is_subclass_of(klass, ToMonoClass(engineObject), 0))
        return -1;
    MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(engineObject), name);
    if (field == nullptr)
        return -1;
    // For a class the runtime counts this offset from the object header, so callers add it to the
    // object pointer as it is.
    offset = static_cast<int>(mono_field_get_offset(field));
    cache.store(offset, std::memory_order_relaxed);
    return offset;
}

// Holds a copy of the registered table; the entries used here are tested for null before they are
// called.
ScriptingManagerServices s_Services;

// A string read by a property getter of the exception (Message, StackTrace); empty on failure.
std::string ReadStringProperty(MonoObject* object, const char* propertyName)
{
    // The property is looked up on the runtime's base exception class, so one look-up serves
    // whichever exception class the object has.
    MonoProperty* property = mono_class_get_property_from_name(mono_get_exception_class(), propertyName);
    if (property == nullptr)
        return {};
    // Passing a place for the exception keeps a throwing getter from disturbing the log path: the
    // throw is swallowed and the text is just empty.
    MonoObject* thrown = nullptr;
    MonoObject* value = mono_property_get_value(property, object, nullptr, &thrown);
    if (thrown != nullptr || value == nullptr)
        return {};
    return MonoStringToStdString(reinterpret_cast<MonoString*>(value));
}

// Finds a static method of StackTraceUtility. A registered service entry has the last word, even
// when it returns null; otherwise the method is found by name and parameter count and its record
// is built in storage. The result may point into storage, so it must not outlive the caller's
// variable.
const ScriptingMethod* EngineModuleMethod(ScriptingMethod* (*serviceEntry)(), const char* methodName, int paramCount,
                                          ScriptingMethod& storage)
{
    if (serviceEntry != nullptr)
        return serviceEntry();
    ScriptingClass* klass = GetLoadedEngineModuleClass("OrvelEngine", "StackTraceUtility");
    if (klass == nullptr)
        return nullptr;
    MonoMethod* method = mono_class_get_method_from_name(ToMonoClass(klass), methodName, paramCount);
    if (method == nullptr)
        return nullptr;
    storage = MakeScriptingMethod(method);
    return &storage;
}

// The file of one "(at <file>:<line>)" entry starting at position at; false without a ':'.
bool ReadTraceEntry(const std::string& trace, size_t at, std::string& file, int& line, size_t& next)
{
    // Skips the four characters of "(at ". For "(at Assets/A.cs:12)" at position 0, start is 4,
    // the colon is at 15, the file is "Assets/A.cs", the line is 12 and next is 16.
    const size_t start = at + 4;
    const size_t colon = trace.find(':', start);
    if (colon == std::string::npos)
        return false;
    file = trace.substr(start, colon - start);
    // Back slashes become forward slashes so that the caller's tests for a leading '/' and for the
    // base folder see one form of path.
    for (char& c : file)
        if (c == '\\')
            c = '/';
    line = std::atoi(trace.c_str() + colon + 1);
    next = colon + 1;
    return true;
}
} // namespace

// --- Strings -----------------------------------------------------------------------------------

ScriptingStringPtr ScriptingStringFromUTF8(const char* text)
{
    return StringFromUTF8Bytes(text, text != nullptr ? std::strlen(text) : 0);
}

ScriptingStringPtr ScriptingStringNew(const char* text) { return ScriptingStringFromUTF8(text); }

// Uses the string's own size, so zeros inside it are kept, while the overload for const char* ends
// at the first zero.
ScriptingStringPtr ScriptingStringNew(const std::string& text) { return StringFromUTF8Bytes(text.data(), text.size()); }

ScriptingStringPtr ScriptingStringFromUTF8Length(const char* text, size_t byteLength)
{
    return StringFromUTF8Bytes(text, text != nullptr ? byteLength : 0);
}

ScriptingStringPtr ScriptingStringFromUTF16(const uint16_t* text)
{
    MonoDomain* domain = mono_domain_get();
    if (domain == nullptr)
        return nullptr;
    if (text == nullptr)
        return mono_string_empty(domain);
    int32_t length = 0;
    // Only the terminating zero is looked for. The units are not checked for paired surrogates,
    // unlike the UTF-8 entries, which reject malformed text.
    while (text[length] != 0)
        ++length;
    return mono_string_new_utf16(domain, text, length);
}

std::string MonoStringToStdString(ScriptingStringPtr string)
{
    if (string == nullptr)
        return {};
    const int length = mono_string_length(string);
    const uint16_t* units = mono_string_chars(string);
    // The empty string also takes this path: narrowing zero units succeeds and gives an empty
    // result. When a unit of 128 or more turns up, the partly filled buffer is left and the
    // runtime converts the whole string.
    if (length <= kAsciiFastPathLength)
    {
        char narrow[kAsciiFastPathLength];
        if (NarrowAsciiUTF16(narrow, units, length))
            return std::string(narrow, static_cast<size_t>(length));
    }
    MonoError error;
    char* utf8 = mono_string_to_utf8_checked(string, &error);
    // The error record may own memory, so it has to be cleaned up on failure before returning.
    if (!mono_error_ok(&error))
    {
        mono_error_cleanup(&error);
        return {};
    }
    if (utf8 == nullptr)
        return {};
    // The runtime allocated this buffer and the caller owns it, so the text is copied first and
    // the buffer then returned with mono_free, not free or delete.
    std::string result(utf8);
    mono_free(utf8);
    return result;
}

std::string ScriptingStringToStdString(ScriptingStringPtr string) { return MonoStringToStdString(string); }

bool ScriptingIsAsciiUTF16(const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
        if (units[i] >= 0x80)
            return false;
    return true;
}

bool NarrowAsciiUTF16(char* destination, const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}

// --- Arrays ------------------------------------------------------------------------------------

ScriptingArrayPtr ScriptingArrayNew(ScriptingClass* elementClass, int count)
{
    MonoDomain* domain = mono_domain_get();
    // A negative count must be stopped here: the cast to uintptr_t below would turn -1 into the
    // largest possible length.
    if (domain == nullptr || elementClass == nullptr || count < 0)
        return nullptr;
    return mono_array_new(domain, ToMonoClass(elementClass), static_cast<uintptr_t>(count));
}

int ScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? static_cast<int>(mono_array_length(array)) : 0;
}

int ScriptingArrayLengthUnchecked(ScriptingArrayPtr array) { return static_cast<int>(mono_array_length(array)); }

void* ScriptingArrayElementAddress(ScriptingArrayPtr array, int index, int elementSize)
{
    return mono_array_addr_with_size(array, elementSize, static_cast<uintptr_t>(index));
}

void ScriptingArraySetElement(ScriptingArrayPtr array, int index, ScriptingObjectPtr value)
{
    // A plain pointer store would hide the new reference from a generational collector, which
    // could then free or move a young object that only this array holds.
    mono_gc_wbarrier_set_arrayref(array, ScriptingArrayElementPtr(array, index), ToMonoObject(value));
}

void ScriptingArraySetObjectElement(ScriptingArrayPtr array, int index, ScriptingObjectPtr value)
{
    ScriptingArraySetElement(array, index, value);
}

ScriptingObjectPtr ScriptingArrayGetElement(ScriptingArrayPtr array, int index)
{
    // Reading a reference needs no barrier, so the slot is read directly. The array must hold
    // references, since the slot address is computed with pointer-sized steps.
    return *static_cast<void**>(ScriptingArrayElementPtr(array, index));
}

void* ScriptingArrayElementPtr(ScriptingArrayPtr array, int index)
{
    return ScriptingArrayElementAddress(array, index, static_cast<int>(sizeof(void*)));
}

// Nothing is checked: a caller must already know that the object is an array, or the length and
// element functions would read unrelated memory.
ScriptingArrayPtr ScriptingCastToArray(ScriptingObjectPtr object) { return static_cast<ScriptingArrayPtr>(object); }

// --- Classes, types, fields ----------------------------------------------------------------------

const char* ScriptingClassGetNameDirect(ScriptingClass* klass)
{
    return klass != nullptr ? mono_class_get_name(ToMonoClass(klass)) : "";
}

const char* ScriptingClassGetNamespaceDirect(ScriptingClass* klass)
{
    return klass != nullptr ? mono_class_get_namespace(ToMonoClass(klass)) : "";
}

bool ScriptingClassIsSubclassOfDirect(ScriptingClass* klass, ScriptingClass* baseClass)
{
    if (klass == nullptr || baseClass == nullptr)
        return false;
    // The last argument 1 makes interfaces count, so a class also matches an interface it
    // implements.
    return mono_class_is_subclass_of(ToMonoClass(klass), ToMonoClass(baseClass), 1) != 0;
}

const char* ScriptingClassGetAssemblyName(ScriptingClass* klass)
{
    if (klass == nullptr)
        return "";
    const char* name = mono_image_get_name(mono_class_get_image(ToMonoClass(klass)));
    return name != nullptr ? name : "";
}

ScriptingClass* ScriptingClassGetParent(ScriptingClass* klass)
{
    return klass != nullptr ? FromMonoClass(mono_class_get_parent(ToMonoClass(klass))) : nullptr;
}

bool ScriptingClassIsEnum(ScriptingClass* klass) { return klass != nullptr && mono_class_is_enum(ToMonoClass(klass)); }

bool ScriptingClassHasAttribute(ScriptingClass* klass, ScriptingClass* attributeClass)
{
    if (klass == nullptr || attributeClass == nullptr)
        return false;
    // The runtime gives null when the class carries no attributes. Otherwise the record belongs to
    // this function, which reads the answer before freeing it.
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(ToMonoClass(klass));
    if (attributes == nullptr)
        return false;
    const bool found = mono_custom_attrs_has_attr(attributes, ToMonoClass(attributeClass)) != 0;
    mono_custom_attrs_free(attributes);
    return found;
}

bool ScriptingFieldHasAttribute(ScriptingClass* klass, ScriptingFieldPtr field, ScriptingClass* attributeClass)
{
    if (klass == nullptr || field == nullptr || attributeClass == nullptr)
        return false;
    // The class goes along with the field because the runtime finds a field's attributes through
    // the class that declares it.
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(ToMonoClass(klass), field);
    if (attributes == nullptr)
        return false;
    const bool found = mono_custom_attrs_has_attr(attributes, ToMonoClass(attributeClass)) != 0;
    mono_custom_attrs_free(attributes);
    return found;
}

bool ScriptingClassIsGenericList(ScriptingClass* klass)
{
    if (klass == nullptr)
        return false;
    MonoClass* monoClass = ToMonoClass(klass);
    // The part after the backquote is the count of type parameters in the metadata name. Comparing
    // the image as well keeps out a script's own generic class called List.
    return std::strcmp(mono_class_get_name(monoClass), "List`1") == 0 && mono_class_get_image(monoClass) == mono_get_corlib();
}

ScriptingFieldPtr GetGenericListItemsField(ScriptingClass* klass)
{
    // The class library's List`1 declares its fields in another order than older ones did: the
    // item array is found by its name.
    if (!ScriptingClassIsGenericList(klass))
        return nullptr;
    return mono_class_get_field_from_name(ToMonoClass(klass), "_items");
}

ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClass* klass)
{
    MonoDomain* domain = mono_domain_get();
    if (klass == nullptr || domain == nullptr)
        return nullptr;
    // The runtime wants a type, not a class, so the class is first turned into its MonoType.
    return mono_type_get_object(domain, mono_class_get_type(ToMonoClass(klass)));
}

ScriptingClass* ScriptingTypeGetClass(ScriptingObjectPtr systemType)
{
    if (systemType == nullptr)
        return nullptr;
    MonoType* type = mono_reflection_type_get_type(static_cast<MonoReflectionType*>(systemType));
    return type != nullptr ? FromMonoClass(mono_class_from_mono_type(type)) : nullptr;
}

ScriptingClass* ScriptingFieldGetClass(ScriptingFieldPtr field)
{
    return field != nullptr ? FromMonoClass(mono_class_from_mono_type(mono_field_get_type(field))) : nullptr;
}

// The low four bits are compared as a whole, not tested as flags: 0x16 gives 6 and is public, 0x11
// gives 1 and is not.
bool ScriptingFieldIsPublic(uint32_t fieldAttributeFlags) { return (fieldAttributeFlags & 0xF) == 6; }

void ScriptingClassGetMethods(ScriptingClass* klass, std::vector<ScriptingMethod*>& outMethods)
{
    if (klass == nullptr || s_Services.getMethodFromRuntimeMethod == nullptr)
        return;
    // The runtime keeps its place in this variable. It must start as null, which means the first
    // method, and must not be changed between calls.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(ToMonoClass(klass), &iterator))
        if (ScriptingMethod* record = s_Services.getMethodFromRuntimeMethod(method))
            outMethods.push_back(record);
}

void FormatUnsupportedEnumTypeMessage(std::string& out, ScriptingFieldPtr field)
{
    // The type name is allocated for the caller and freed below, after formatting has copied it;
    // the field and class names belong to the runtime's metadata and must not be freed.
    char* typeName = mono_type_get_name(mono_field_get_type(field));
    out = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
                 mono_field_get_name(field), mono_class_get_name(mono_field_get_parent(field)));
    mono_free(typeName);
}

// --- Objects and wrappers --------------------------------------------------------------------------

ScriptingClass* ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return object != nullptr ? FromMonoClass(mono_object_get_class(ToMonoObject(object))) : nullptr;
}

ScriptingObjectPtr ScriptingInstantiateObject(ScriptingClass* klass)
{
    MonoDomain* domain = mono_domain_get();
    if (klass == nullptr || domain == nullptr)
        return nullptr;
    return mono_object_new(domain, ToMonoClass(klass));
}

// Neither pointer is tested, so object and exception must not be null. A null result in *exception
// does not prove that a constructor ran: it also stands for a class without one and for a thread
// that is not attached.
void RunDefaultConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    MonoClass* klass = mono_object_get_class(ToMonoObject(object));
    MonoMethod* constructor = nullptr;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        const char* name = mono_method_get_name(method);
        MonoMethodSignature* signature = mono_method_signature(method);
        // A method whose signature cannot be resolved is reported and passed over, so a usable
        // constructor declared after it is still found.
        if (signature == nullptr)
        {
            ORVEL_ERROR("Error looking up signature for method %s.%s", mono_class_get_name(klass), name);
            continue;
        }
        // The exact name matters: a static constructor also takes no parameters, but it is named
        // ".cctor".
        if (mono_signature_get_param_count(signature) == 0 && std::strcmp(name, ".ctor") == 0)
        {
            constructor = method;
            break;
        }
    }
    // The thread test comes second, so its report appears only when there is a constructor that
    // would have been run.
    if (constructor == nullptr || !CheckThreadAttachedToScriptingRuntime())
        return;
    MonoObject* thrown = nullptr;
    // With a place for the exception given, the runtime hands the throw back here instead of
    // leaving it unhandled.
    mono_runtime_invoke(constructor, object, nullptr, &thrown);
    *exception = thrown;
}

void RunDefaultConstructorLogged(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    RunDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogManagedException(exception);
}

// Returns the existing object untouched when the field is set. With store false each call on a
// null field makes another new object, so a caller that wants a lasting one passes true.
ScriptingObjectPtr GetOrCreateFieldObject(ScriptingFieldPtr field, void* data, bool isObject, bool store)
{
    // Field offsets count from the start of a boxed object; raw value storage has no header.
    const ptrdiff_t offset =
        static_cast<ptrdiff_t>(mono_field_get_offset(field)) - (isObject ? 0 : static_cast<ptrdiff_t>(sizeof(MonoObject)));
    // With a 16-byte object header, a field the runtime places at offset 24 lies at 24 in a boxed
    // object but at 8 in raw storage. A wrong isObject therefore reads a slot one header away.
    void** slot = reinterpret_cast<void**>(static_cast<char*>(data) + offset);
    if (*slot != nullptr)
        return *slot;
    ScriptingObjectPtr created = ScriptingInstantiateObject(ScriptingFieldGetClass(field));
    // Runs before the field is set, so the constructor cannot see itself through the field. If it
    // throws, the exception is logged and the object is still stored and returned.
    RunDefaultConstructorLogged(created);
    // The slot may lie inside a managed object, so the store goes through the write barrier. When
    // no object could be made, the field stays null.
    if (store && created != nullptr)
        mono_gc_wbarrier_generic_store(slot, ToMonoObject(created));
    return created;
}

bool ScriptingUnboxBoolean(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return false;
    MonoClass* klass = mono_object_get_class(ToMonoObject(object));
    // Only a real boxed boolean is unboxed; a boxed integer 1, for example, gives false and is not
    // reinterpreted.
    if (mono_type_get_type(mono_class_get_type(klass)) != MONO_TYPE_BOOLEAN)
        return false;
    return *static_cast<const uint8_t*>(mono_object_unbox(ToMonoObject(object))) != 0;
}

int ScriptingObjectGetInstanceID(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return 0;
    const int offset = WrapperFieldOffset(ToMonoObject(wrapper), "m_InstanceID", s_InstanceIDOffset);
    if (offset < 0)
        return 0;
    int32_t value;
    // Copying bytes reads the field without forming a typed pointer into the managed object. A
    // result of 0 can mean an ID of 0 as well as a failed look-up.
    std::memcpy(&value, static_cast<char*>(wrapper) + offset, sizeof(value));
    return value;
}

void* ScriptingObjectGetCachedPtr(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    const int offset = WrapperFieldOffset(ToMonoObject(wrapper), "m_CachedPtr", s_CachedPtrOffset);
    if (offset < 0)
        return nullptr;
    void* value;
    std::memcpy(&value, static_cast<char*>(wrapper) + offset, sizeof(value));
    return value;
}

void ScriptingObjectSetInstanceID(ScriptingObjectPtr wrapper, int instanceID)
{
    if (wrapper == nullptr)
        return;
    const int offset = WrapperFieldOffset(ToMonoObject(wrapper), "m_InstanceID", s_InstanceIDOffset);
    if (offset >= 0)
    {
        const int32_t value = instanceID;
        std::memcpy(static_cast<char*>(wrapper) + offset, &value, sizeof(value));
    }
}

void ScriptingObjectSetCachedPtr(ScriptingObjectPtr wrapper, void* cachedPtr)
{
    if (wrapper == nullptr)
        return;
    const int offset = WrapperFieldOffset(ToMonoObject(wrapper), "m_CachedPtr", s_CachedPtrOffset);
    // No write barrier is needed here, because the stored value is a native pointer that the
    // collector does not follow.
    if (offset >= 0)
        std::memcpy(static_cast<char*>(wrapper) + offset, &cachedPtr, sizeof(cachedPtr));
}

// --- Garbage-collector handles ---------------------------------------------------------------------

ScriptingGCHandle ScriptingGCHandleNewPinned(ScriptingObjectPtr object) { return mono_gchandle_new(ToMonoObject(object), 1); }

ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    // Handle 0 is the "no handle" value and is not passed to the runtime.
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    if (handle != 0)
        mono_gchandle_free(handle);
}

void ScriptingCollectAllGarbage()
{
    // Tests the root domain, not the thread's current one: the question is whether the runtime has
    // been started at all.
    if (mono_get_root_domain() != nullptr)
        mono_gc_collect(mono_gc_max_generation());
}

// --- Raising managed exceptions ---------------------------------------------------------------------

void FormatRaiseMessage(char (&buffer)[kRaiseMessageBufferSize], const char* format, va_list args)
{
    // At most 5119 characters are kept, since vsnprintf always ends the buffer with a zero.
    std::vsnprintf(buffer, kRaiseMessageBufferSize, format, args);
}

namespace
{
[[noreturn]] void RaiseFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    // The message becomes part of a managed object here, so the caller's stack buffer is no longer
    // needed when the stack is unwound.
    MonoException* exception = mono_exception_from_name_msg(image, nameSpace, className, message);
    mono_raise_exception(exception);
    // mono_raise_exception never comes back: it unwinds into the managed caller.
    std::abort();
}
} // namespace

void RaiseMonoExceptionV(const char* nameSpace, const char* className, const char* format, va_list args)
{
    // A plain array on the stack has no destructor that the unwind would skip.
    char buffer[kRaiseMessageBufferSize];
    FormatRaiseMessage(buffer, format, args);
    RaiseFromImage(mono_get_corlib(), nameSpace, className, buffer);
}

void RaiseMonoException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Control does not come back from this call, so no va_end follows it.
    RaiseMonoExceptionV(nameSpace, className, format, args);
}

void RaiseSystemExceptionV(const char* className, const char* format, va_list args)
{
    RaiseMonoExceptionV("System", className, format, args);
}

void RaiseOrvelException(const char* format, ...)
{
    char buffer[kRaiseMessageBufferSize];
    va_list args;
    va_start(args, format);
    FormatRaiseMessage(buffer, format, args);
    va_end(args);
    MonoImage* engine = GetLoadedEngineModuleImage();
    // The class is looked up before raising, so an engine module that lacks it also falls through
    // to System.Exception instead of asking the runtime for a missing class.
    if (engine != nullptr && mono_class_from_name(engine, "OrvelEngine", "OrvelException") != nullptr)
        RaiseFromImage(engine, "OrvelEngine", "OrvelException", buffer);
    RaiseFromImage(mono_get_corlib(), "System", "Exception", buffer);
}

// A variadic function cannot pass its "..." on to another, so each generated function opens the
// list itself and hands it to the va_list form.
#define ORVEL_RAISE_SYSTEM(function, className)            \
    void function(const char* format, ...)                 \
    {                                                      \
        va_list args;                                      \
        va_start(args, format);                            \
        RaiseSystemExceptionV(className, format, args);    \
    }

// The managed class is IndexOutOfRangeException, so a script that catches
// ArgumentOutOfRangeException does not catch what this raises.
ORVEL_RAISE_SYSTEM(RaiseOutOfRangeException, "IndexOutOfRangeException")
ORVEL_RAISE_SYSTEM(RaiseNullException, "NullReferenceException")
ORVEL_RAISE_SYSTEM(RaiseArgumentException, "ArgumentException")
#undef ORVEL_RAISE_SYSTEM

void RaiseNullExceptionNoMessage() { RaiseFromImage(mono_get_corlib(), "System", "NullReferenceException", ""); }

void* CheckNullPtrOrRaise(void* pointer)
{
    if (pointer == nullptr)
        RaiseNullException("(null)");
    return pointer;
}

int CheckNullIntOrRaise(int value)
{
    if (value == 0)
        RaiseNullException("(null)");
    return value;
}

// --- The text of a managed exception ---------------------------------------------------------------

void ExtractExceptionInfo(ScriptingExceptionPtr exception, ExceptionInfo& out)
{
    // Leaves out as the caller set it up; a fresh ExceptionInfo then keeps its empty strings and
    // line -1.
    if (exception == nullptr)
        return;
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    ScriptingMethod storage;
    const ScriptingMethod* extract =
        EngineModuleMethod(s_Services.getExtractStringFromExceptionInternal, "ExtractStringFromExceptionInternal", 3, storage);
    std::string messageText;
    std::string rawTrace;
    if (extract != nullptr)
    {
        // The exception is a reference and is passed as the object pointer itself. The two strings
        // are output parameters, so the addresses of the local variables are passed and the
        // managed method fills them in.
        void* arguments[3] = {exception, &message, &stackTrace};
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(extract->runtimeMethod, nullptr, arguments, &thrown);
        if (thrown != nullptr)
        {
            ORVEL_ERROR(
                "Couldn't extract exception string from exception (another exception of class '%s' was thrown while processing the stack trace)",
                mono_class_get_name(mono_object_get_class(thrown)));
            return;
        }
        messageText = MonoStringToStdString(message);
        rawTrace = MonoStringToStdString(stackTrace);
    }
    else
    {
        // Before the engine module is loaded (or without its StackTraceUtility) the exception's own
        // properties give the text, so that the log never loses what happened.
        MonoObject* object = ToMonoObject(exception);
        // Uses the bare class name without its namespace, giving text such as
        // "InvalidOperationException: message". A failed getter leaves only the part up to the
        // colon and space.
        messageText = std::string(mono_class_get_name(mono_object_get_class(object))) + ": " + ReadStringProperty(object, "Message");
        rawTrace = ReadStringProperty(object, "StackTrace");
    }

    // A method the engine called through its thunk (ScriptingMethodInvoke) lists the thunk as its
    // outermost frame; the thunk is the engine's entry, as the runtime's invoke is, whose frame the
    // runtime never lists: dropped, so that both ways of calling report the same trace.
    for (size_t at = rawTrace.find("(wrapper native-to-managed) "); at != std::string::npos;
         at = rawTrace.find("(wrapper native-to-managed) ", at))
    {
        // Finds the whole line around the match. With W for the thunk's line, "a()\nW\n" has begin
        // 3 and from 4, and erasing W with its line end leaves "a()\n". Without the final line
        // end, from moves back to 3 and "a()" remains.
        const size_t begin = rawTrace.rfind('\n', at);
        const size_t end = rawTrace.find('\n', at);
        size_t from = begin == std::string::npos ? 0 : begin + 1;
        if (end != std::string::npos)
            rawTrace.erase(from, end + 1 - from);
        else
        {
            // The last line, without a line end of its own (the exception's own trace text): its
            // separator from the line before goes with it.
            from = begin == std::string::npos ? 0 : begin;
            rawTrace.erase(from);
        }
        // The text after the erased line has moved up to this position, so the search goes on from
        // here and misses no neighbouring thunk line.
        at = from;
    }
    // The managed extractor always ends the trace with a line end (and the frames of its caller,
    // none when native code called it): a trace of white space only is no trace.
    if (rawTrace.find_first_not_of(" \t\r\n") == std::string::npos)
        rawTrace.clear();
    // The output is first touched here, after every early return, so a failed extraction leaves no
    // mixture of old and new values.
    out.message = messageText;
    out.rawStackTrace = rawTrace;
    out.errorNumber = 0;
    if (!rawTrace.empty())
    {
        // Set to the raw trace beforehand because PostprocessStacktrace leaves its output alone
        // when the managed method is missing or throws; the raw text is then what gets logged.
        out.processedStackTrace = rawTrace;
        PostprocessStacktrace(rawTrace.c_str(), out.processedStackTrace);
        // The search below writes nothing when the trace has no entry, so values from an earlier
        // use of out must be reset first.
        out.file.clear();
        out.line = -1;
        ExtractFileAndLineFromStackTrace(out.processedStackTrace, out.line, out.file);
    }
    else
    {
        out.processedStackTrace.clear();
        out.file.clear();
        out.line = -1;
    }
}

// The ways to fail differ: a missing method or a managed exception keeps the old content of out,
// while a thread that is not attached clears it.
void PostprocessStacktrace(const char* text, std::string& out)
{
    ScriptingMethod storage;
    const ScriptingMethod* postprocess = EngineModuleMethod(s_Services.getPostprocessStacktrace, "PostprocessStacktrace", 2, storage);
    if (postprocess == nullptr)
        return;
    if (!CheckThreadAttachedToScriptingRuntime())
    {
        out.clear();
        return;
    }
    MonoBoolean strip = 1;
    // The string goes in as the object itself, the boolean as the address of its value, as the
    // runtime's invoke expects for reference and value types.
    void* arguments[2] = {ScriptingStringFromUTF8(text), &strip};
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(postprocess->runtimeMethod, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        PrintToConsole("Failed to postprocess stacktrace\n");
        return;
    }
    // A null result from the managed method becomes an empty string, which replaces the old
    // content.
    out = MonoStringToStdString(reinterpret_cast<MonoString*>(result));
}

// Takes the first entry, then prefers a later relative path if the first is foreign. With base
// folder "/proj", a trace naming "/lib/List.cs:10" and then "Assets/A.cs:12" gives "Assets/A.cs"
// and 12.
void ExtractFileAndLineFromStackTrace(const std::string& trace, int& line, std::string& file)
{
    size_t at = trace.find("(at ");
    if (at == std::string::npos)
        return;
    // Separate variables keep the caller's values intact when an entry turns out to be malformed.
    std::string entryFile;
    int entryLine = 0;
    size_t next = 0;
    if (!ReadTraceEntry(trace, at, entryFile, entryLine, next))
        return;
    file = entryFile;
    line = entryLine;

    const std::string baseFolder = GetBaseFolder();
    const bool insideBase = !baseFolder.empty() && file.compare(0, baseFolder.size(), baseFolder) == 0;
    // A relative path, an empty one or one under the base folder is accepted at once. An empty
    // base folder counts as no match, so each absolute path then leads to the search below.
    if (insideBase || file.empty() || file[0] != '/')
        return;
    // An absolute path outside the project (the class library, the engine's own sources): the
    // first later entry with a relative path names the script.
    while ((at = trace.find("(at ", next)) != std::string::npos)
    {
        if (!ReadTraceEntry(trace, at, entryFile, entryLine, next))
            return;
        if (entryFile.empty() || entryFile[0] != '/')
        {
            file = entryFile;
            line = entryLine;
            return;
        }
    }
}

namespace
{
// The mutex guards both other fields. The text is written once, when count leaves 0, and stays the
// same for the rest of the run.
struct LoggedManagedExceptions
{
    std::mutex mutex;
    int count = 0;
    std::string first;
};
LoggedManagedExceptions& GetLoggedManagedExceptions()
{
    // Built on first use, so an exception logged while other static objects are still being
    // constructed finds it ready; the language makes this first construction happen once even with
    // several threads.
    static LoggedManagedExceptions s_Logged;
    return s_Logged;
}
} // namespace

int GetLoggedManagedExceptionCount()
{
    LoggedManagedExceptions& logged = GetLoggedManagedExceptions();
    std::lock_guard<std::mutex> lock(logged.mutex);
    return logged.count;
}

std::string GetFirstLoggedManagedException()
{
    LoggedManagedExceptions& logged = GetLoggedManagedExceptions();
    std::lock_guard<std::mutex> lock(logged.mutex);
    // Returns a copy made while the lock is held; a reference would let the caller read the text
    // outside the lock.
    return logged.first;
}

void LogManagedException(ScriptingExceptionPtr exception, int contextInstanceID, const char* prefix)
{
    if (exception == nullptr)
        return;
    ExceptionInfo info;
    // Done before the lock is taken, because it runs managed code of unknown length and a
    // std::mutex must not be locked twice by one thread. If extraction fails, info keeps its
    // defaults and the exception is still counted and logged, with only the prefix as text.
    ExtractExceptionInfo(exception, info);
    std::string message = info.message;
    if (prefix != nullptr && prefix[0] != '\0')
        message = prefix + message;
    {
        LoggedManagedExceptions& logged = GetLoggedManagedExceptions();
        std::lock_guard<std::mutex> lock(logged.mutex);
        // The old value is compared, so only the first exception enters while each one is counted.
        if (logged.count++ == 0)
        {
            const std::string& trace = info.processedStackTrace;
            // Message "E: x" with trace "A ()\nB ()" is kept as "E: x at A ()". A trace without a
            // line end is taken whole, since substr accepts npos as a length.
            logged.first = message + (trace.empty() ? std::string() : " at " + trace.substr(0, trace.find('\n')));
        }
    }
    // Points into info, which lives until the report call below has returned. An empty trace is
    // passed as "" in one argument and as null in the next.
    const char* trace = info.processedStackTrace.c_str();
    ReportLogMessageImpl(message.c_str(), trace, info.processedStackTrace.empty() ? nullptr : trace, info.errorNumber,
                         info.file.c_str(), info.line, kManagedExceptionLogMode, contextInstanceID, 0);
}

// --- Threads -----------------------------------------------------------------------------------------

bool IsThreadAttachedToScriptingRuntime() { return mono_domain_get() != nullptr; }

// Reports on each failing call, so code that only wants to ask uses
// IsThreadAttachedToScriptingRuntime instead.
bool CheckThreadAttachedToScriptingRuntime()
{
    if (IsThreadAttachedToScriptingRuntime())
        return true;
    ORVEL_REPORT(0x40001, 0, "Thread is not attached to scripting runtime");
    return false;
}

ScriptingDomainPtr ScriptingDomainGet() { return mono_domain_get(); }

// --- Scripting manager services ------------------------------------------------------------------------

void SetScriptingManagerServices(const ScriptingManagerServices* services)
{
    // The table is copied, so the caller's own need not stay alive. Null resets to a default table
    // instead of leaving the old entries in place.
    s_Services = services != nullptr ? *services : ScriptingManagerServices{};
}

// Refers to the stored table itself, so a reference kept by a caller shows the entries of a later
// registration.
const ScriptingManagerServices& GetScriptingManagerServices() { return s_Services; }

ScriptingImagePtr GetLoadedEngineModuleImage()
{
    // A thread without a domain gets null here, which makes look-ups that depend on the engine
    // module take their "not loaded" path.
    if (mono_domain_get() == nullptr)
        return nullptr;
    MonoAssemblyName* name = mono_assembly_name_new("OrvelEngine");
    if (name == nullptr)
        return nullptr;
    // Only finds an assembly that is already loaded and does not load one. The answer is not
    // cached, so a module loaded later is found by the next call.
    MonoAssembly* assembly = mono_assembly_loaded(name);
    // Frees the name's members only; the record itself is the caller's.
    mono_assembly_name_free(name);
    mono_free(name);
    return assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
}

ScriptingClass* GetLoadedEngineModuleClass(const char* nameSpace, const char* className)
{
    MonoImage* image = GetLoadedEngineModuleImage();
    // Searches by name on each call; code that runs often should keep what it derives from the
    // class, as WrapperFieldOffset does with its offsets.
    return image != nullptr ? FromMonoClass(mono_class_from_name(image, nameSpace, className)) : nullptr;
}
