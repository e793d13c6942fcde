#include "Runtime/Mono/ScriptingInvocation.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
MonoMethodSignature* SignatureOf(const ScriptingMethod* method)
{
    return method != nullptr && method->runtimeMethod != nullptr ? mono_method_signature(method->runtimeMethod) : nullptr;
}

// The static call of the calls by name: refused on a thread that is not attached, exceptions
// logged without context.
ScriptingObjectPtr InvokeStaticLogged(MonoMethod* method, void** arguments)
{
    if (!CheckThreadAttachedToScriptingRuntime())
        return nullptr;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        LogManagedException(thrown);
        return nullptr;
    }
    return result;
}
} // namespace

// --- ScriptingMethod ---------------------------------------------------------------------------------

ScriptingMethod MakeScriptingMethod(ScriptingRuntimeMethodPtr runtimeMethod)
{
    ScriptingMethod method;
    method.runtimeMethod = runtimeMethod;
    MonoMethodSignature* signature = runtimeMethod != nullptr ? mono_method_signature(runtimeMethod) : nullptr;
    method.isInstance = signature != nullptr && mono_signature_is_instance(signature) ? 1 : 0;
    return method;
}

bool ScriptingMethodGetIsInstance(const ScriptingMethod* method) { return method->isInstance != 0; }

const char* ScriptingMethodGetName(const ScriptingMethod* method) { return mono_method_get_name(method->runtimeMethod); }

int ScriptingMethodGetParameterCount(const ScriptingMethod* method)
{
    MonoMethodSignature* signature = SignatureOf(method);
    return signature != nullptr ? static_cast<int>(mono_signature_get_param_count(signature)) : 0;
}

ScriptingClass* ScriptingMethodGetReturnClass(const ScriptingMethod* method)
{
    MonoMethodSignature* signature = SignatureOf(method);
    MonoType* type = signature != nullptr ? mono_signature_get_return_type(signature) : nullptr;
    if (type == nullptr || mono_type_get_type(type) == MONO_TYPE_VOID)
        return nullptr;
    return FromMonoClass(mono_class_from_mono_type(type));
}

ScriptingClass* ScriptingMethodGetFirstParameterClass(const ScriptingMethod* method)
{
    MonoMethodSignature* signature = SignatureOf(method);
    if (signature == nullptr || mono_signature_get_param_count(signature) == 0)
        return nullptr;
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(signature, &iterator);
    if (type == nullptr)
        return nullptr;
    const ScriptingManagerServices& services = GetScriptingManagerServices();
    if (services.getClassFromRuntimeType != nullptr)
        return services.getClassFromRuntimeType(type);
    return FromMonoClass(mono_class_from_mono_type(type));
}

bool ScriptingMethodHasAttribute(const ScriptingMethod* method, ScriptingClass* attributeClass)
{
    if (method == nullptr || method->runtimeMethod == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method->runtimeMethod);
    if (attributes == nullptr)
        return false;
    const bool found = mono_custom_attrs_has_attr(attributes, ToMonoClass(attributeClass)) != 0;
    mono_custom_attrs_free(attributes);
    return found;
}

ScriptingMethod* ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, const ScriptingMethod* method)
{
    const ScriptingManagerServices& services = GetScriptingManagerServices();
    if (object == nullptr || method == nullptr || services.getMethodFromRuntimeMethod == nullptr)
        return nullptr;
    MonoMethod* implementation = mono_object_get_virtual_method(ToMonoObject(object), method->runtimeMethod);
    return implementation != nullptr ? services.getMethodFromRuntimeMethod(implementation) : nullptr;
}

namespace
{
// The runtime's thunks take the arguments of the managed signature (`this` first for an instance
// method) and an exception slot last, which they clear or fill; a reference result is returned as
// it is, nothing for a void method.
using InstanceThunk = MonoObject* (*)(MonoObject* self, MonoException** exception);
using StaticThunk = MonoObject* (*)(MonoException** exception);
using InstanceVoidThunk = void (*)(MonoObject* self, MonoException** exception);
using StaticVoidThunk = void (*)(MonoException** exception);
// A bool result comes back as the managed bool itself, one byte.
using InstanceBooleanThunk = MonoBoolean (*)(MonoObject* self, MonoException** exception);
using StaticBooleanThunk = MonoBoolean (*)(MonoException** exception);

// ECMA-335 method attributes and implementation attributes.
constexpr uint32_t kMethodAttributeAbstract = 0x0400;
constexpr uint32_t kMethodAttributePInvoke = 0x2000;
constexpr uint32_t kMethodImplCodeTypeMask = 0x0003;
constexpr uint32_t kMethodImplInternalCall = 0x1000;

constexpr uint32_t kMethodImplAggressiveInlining = 0x0100;
constexpr uint32_t kMethodImplNoInlining = 0x0008;
// The runtime's own size below which it may inline a method's IL into its caller, unless
// MONO_INLINELIMIT sets another.
constexpr uint32_t kRuntimeInlineLimit = 20;

uint32_t RuntimeInlineLimit()
{
    static const uint32_t s_Limit = [] {
        const char* setting = std::getenv("MONO_INLINELIMIT");
        const long value = setting != nullptr ? std::strtol(setting, nullptr, 10) : 0;
        return value > static_cast<long>(kRuntimeInlineLimit) ? static_cast<uint32_t>(value) : kRuntimeInlineLimit;
    }();
    return s_Limit;
}

// Whether the runtime compiles the method into its thunk instead of calling it there. The invoke
// calls the method's own compiled code, so a thrown exception's trace starts at the method; a
// method compiled into the thunk would throw from the thunk's frame, with another trace. The
// runtime inlines only a short body without exception clauses (and never one marked not to be
// inlined); a body that is a lone return cannot throw, so inlining it changes nothing.
bool ThunkKeepsTheMethodsFrame(MonoMethod* method, uint32_t implementation)
{
    if ((implementation & kMethodImplNoInlining) != 0)
        return true;
    if ((implementation & kMethodImplAggressiveInlining) != 0)
        return false;
    MonoMethodHeader* header = mono_method_get_header(method);
    if (header == nullptr)
        return false;
    uint32_t size = 0;
    uint32_t maxStack = 0;
    const unsigned char* code = mono_method_header_get_code(header, &size, &maxStack);
    constexpr unsigned char kReturnOpcode = 0x2A;
    const bool keeps = size >= RuntimeInlineLimit() || mono_method_header_get_num_clauses(header) > 0 ||
                       (size == 1 && code != nullptr && code[0] == kReturnOpcode);
    mono_metadata_free_mh(header);
    return keeps;
}

// Whether calls without arguments may go through the method's thunk: a method with IL of its own
// (not abstract, no platform call, no internal or runtime call) of a reference class that is no
// generic definition, with no parameters and a void, reference or bool result (any other
// value-type result would come back unboxed, where the invoke boxes it; a bool thunk serves only
// the calls that want the bool itself), whose thunk keeps the method's frame.
bool ThunkFits(MonoMethod* method, MonoMethodSignature* signature)
{
    if (signature == nullptr || mono_signature_get_param_count(signature) != 0)
        return false;
    MonoType* result = mono_signature_get_return_type(signature);
    if (result == nullptr || (mono_type_get_type(result) != MONO_TYPE_VOID && mono_type_get_type(result) != MONO_TYPE_BOOLEAN &&
                              !mono_type_is_reference(result)))
        return false;
    uint32_t implementation = 0;
    const uint32_t flags = mono_method_get_flags(method, &implementation);
    if ((flags & (kMethodAttributeAbstract | kMethodAttributePInvoke)) != 0 ||
        (implementation & (kMethodImplCodeTypeMask | kMethodImplInternalCall)) != 0)
        return false;
    MonoClass* klass = mono_method_get_class(method);
    if (klass == nullptr || mono_class_is_valuetype(klass))
        return false;
    for (MonoClass* level = klass; level != nullptr; level = mono_class_get_nesting_type(level))
    {
        const char* name = mono_class_get_name(level);
        if (name != nullptr && std::strchr(name, '`') != nullptr)
            return false;
    }
    return ThunkKeepsTheMethodsFrame(method, implementation);
}

// The method's thunk, made at its first call, and the kind of its result in *kind; null when the
// method has none. Two threads making it at once get the runtime's one wrapper of the method.
void* ThunkOf(const ScriptingMethod* method, uint8_t* kind)
{
    uint8_t state = __atomic_load_n(&method->thunkState, __ATOMIC_ACQUIRE);
    if (state == ScriptingMethod::kThunkUnknown)
    {
        if (method->runtimeMethod == nullptr)
            return nullptr;
        MonoMethodSignature* signature = mono_method_signature(method->runtimeMethod);
        void* thunk = nullptr;
        if (ThunkFits(method->runtimeMethod, signature))
            thunk = mono_method_get_unmanaged_thunk(method->runtimeMethod);
        state = ScriptingMethod::kThunkNone;
        if (thunk != nullptr)
        {
            const int result = mono_type_get_type(mono_signature_get_return_type(signature));
            state = result == MONO_TYPE_VOID      ? ScriptingMethod::kThunkReturnsVoid
                    : result == MONO_TYPE_BOOLEAN ? ScriptingMethod::kThunkReturnsBoolean
                                                  : ScriptingMethod::kThunkReturnsReference;
        }
        __atomic_store_n(&method->thunk, thunk, __ATOMIC_RELAXED);
        __atomic_store_n(&method->thunkState, state, __ATOMIC_RELEASE);
    }
    if (state == ScriptingMethod::kThunkNone)
        return nullptr;
    *kind = state;
    return __atomic_load_n(&method->thunk, __ATOMIC_RELAXED);
}
} // namespace

ScriptingObjectPtr ScriptingMethodInvoke(const ScriptingMethod* method, ScriptingObjectPtr object, ScriptingArguments* arguments,
                                         ScriptingExceptionPtr* exception)
{
    if (method->directEntry != nullptr)
        return method->directEntry(object, exception);
    if (arguments == nullptr || arguments->count == 0)
    {
        uint8_t kind = ScriptingMethod::kThunkNone;
        void* thunk = ThunkOf(method, &kind);
        // A bool thunk's result is no boxed object: such a method goes through the invoke here.
        if (thunk != nullptr && kind != ScriptingMethod::kThunkReturnsBoolean)
        {
            const bool returnsVoid = kind == ScriptingMethod::kThunkReturnsVoid;
            MonoException* thrown = nullptr;
            MonoObject* result = nullptr;
            // A void method's result is null, as the invoke gives it.
            if (returnsVoid)
            {
                if (method->isInstance != 0)
                    reinterpret_cast<InstanceVoidThunk>(thunk)(ToMonoObject(object), &thrown);
                else
                    reinterpret_cast<StaticVoidThunk>(thunk)(&thrown);
            }
            else if (method->isInstance != 0)
                result = reinterpret_cast<InstanceThunk>(thunk)(ToMonoObject(object), &thrown);
            else
                result = reinterpret_cast<StaticThunk>(thunk)(&thrown);
            *exception = reinterpret_cast<MonoObject*>(thrown);
            return thrown != nullptr ? nullptr : result;
        }
    }
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method->runtimeMethod, object, arguments != nullptr ? arguments->InArray() : nullptr, &thrown);
    *exception = thrown;
    return result;
}

bool ScriptingMethodInvokeBoolean(const ScriptingMethod* method, ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
{
    if (method->directEntry != nullptr)
    {
        // A direct entry returns the boolean in the result word itself.
        ScriptingObjectPtr result = method->directEntry(object, exception);
        return *exception == nullptr && result != nullptr;
    }
    uint8_t kind = ScriptingMethod::kThunkNone;
    void* thunk = ThunkOf(method, &kind);
    if (thunk != nullptr && kind == ScriptingMethod::kThunkReturnsBoolean)
    {
        MonoException* thrown = nullptr;
        const MonoBoolean result = method->isInstance != 0
                                       ? reinterpret_cast<InstanceBooleanThunk>(thunk)(ToMonoObject(object), &thrown)
                                       : reinterpret_cast<StaticBooleanThunk>(thunk)(&thrown);
        *exception = reinterpret_cast<MonoObject*>(thrown);
        return thrown == nullptr && result != 0;
    }
    ScriptingObjectPtr result = ScriptingMethodInvoke(method, object, nullptr, exception);
    return *exception == nullptr && ScriptingUnboxBoolean(result);
}

// --- ScriptingArguments --------------------------------------------------------------------------------

ScriptingArguments::ScriptingArguments() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void ScriptingArguments::AddBoolean(bool value)
{
    values[count] = value ? 1 : 0;
    pointers[count] = &values[count];
    kinds[count] = kBoolean;
    ++count;
}

void ScriptingArguments::AddInt(int value)
{
    values[count] = value;
    pointers[count] = &values[count];
    kinds[count] = kInt;
    ++count;
}

void ScriptingArguments::AddFloat(float value)
{
    static_assert(sizeof(float) == sizeof(int32_t));
    std::memcpy(&values[count], &value, sizeof(value));
    pointers[count] = &values[count];
    kinds[count] = kFloat;
    ++count;
}

void ScriptingArguments::AddString(const char* text)
{
    pointers[count] = ScriptingStringFromUTF8(text);
    kinds[count] = kString;
    ++count;
}

void ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    pointers[count] = object;
    kinds[count] = kObject;
    ++count;
}

void ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    pointers[count] = array;
    kinds[count] = kArray;
    ++count;
}

void ScriptingArguments::AdjustArgumentsToMatchMethod(const ScriptingMethod* method)
{
    const int parameters = ScriptingMethodGetParameterCount(method);
    if (parameters < count)
        count = parameters;
}

bool ScriptingArguments::MatchesMethod(const ScriptingMethod* method) const
{
    MonoMethodSignature* signature = SignatureOf(method);
    if (signature == nullptr || static_cast<int>(mono_signature_get_param_count(signature)) != count)
        return false;
    // Only object arguments are checked against their parameters: the walk over the signature's
    // parameters is skipped when there is none.
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (kinds[i] == kObject && pointers[i] != nullptr)
            last = i;
    void* iterator = nullptr;
    for (int i = 0; i <= last; ++i)
    {
        MonoType* parameter = mono_signature_get_params(signature, &iterator);
        if (kinds[i] != kObject || pointers[i] == nullptr)
            continue;
        MonoClass* argumentClass = mono_object_get_class(static_cast<MonoObject*>(pointers[i]));
        if (!mono_class_is_subclass_of(argumentClass, mono_class_from_mono_type(parameter), 0))
            return false;
    }
    return true;
}

// --- ScriptingInvocationNoArgs ----------------------------------------------------------------------------

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs() = default;

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs(const ScriptingMethod* method_) : method(method_) {}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeWithArguments(ScriptingArguments* arguments, ScriptingExceptionPtr* slot)
{
    *slot = nullptr;
    exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(method, object, arguments, slot);
    if (*slot != nullptr)
    {
        exception = *slot;
        if (logException)
            LogManagedException(exception, logContext);
        return nullptr;
    }
    return result;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingExceptionPtr* slot)
{
    // Never written: a shared empty block saves clearing one per call.
    static ScriptingArguments s_NoArguments;
    return InvokeWithArguments(&s_NoArguments, slot);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke()
{
    ScriptingExceptionPtr slot = nullptr;
    return Invoke(&slot);
}

bool ScriptingInvocationNoArgs::Check()
{
    if (method == nullptr)
    {
        ORVEL_ERROR("Failed to call function because it was null");
        return false;
    }
    const bool isInstance = ScriptingMethodGetIsInstance(method);
    if (isInstance && object == nullptr)
    {
        ORVEL_ERROR_OBJECT(logContext, "Failed to call instance function %s because the no object was provided",
                           ScriptingMethodGetName(method));
        return false;
    }
    if (!isInstance && object != nullptr)
    {
        ORVEL_ERROR_OBJECT(logContext, "Failed to call static function %s because an object was provided",
                           ScriptingMethodGetName(method));
        return false;
    }
    return true;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeChecked()
{
    if (!Check())
        return nullptr;
    return Invoke();
}

bool ScriptingInvocationNoArgs::InvokeBoolean(ScriptingExceptionPtr* slot)
{
    *slot = nullptr;
    exception = nullptr;
    const bool result = ScriptingMethodInvokeBoolean(method, object, slot);
    if (*slot != nullptr)
    {
        exception = *slot;
        if (logException)
            LogManagedException(exception, logContext);
        return false;
    }
    return result;
}

// --- ScriptingInvocation ------------------------------------------------------------------------------------

ScriptingInvocation::ScriptingInvocation() = default;

ScriptingInvocation::ScriptingInvocation(const ScriptingMethod* method_) : ScriptingInvocationNoArgs(method_) {}

ScriptingInvocation::ScriptingInvocation(ScriptingClass* klass, const char* methodName)
{
    const ScriptingManagerServices& services = GetScriptingManagerServices();
    if (services.getMethod != nullptr && klass != nullptr)
        method = services.getMethod(klass, methodName, 0);
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* slot) { return InvokeWithArguments(&arguments, slot); }

bool ScriptingInvocation::Check()
{
    if (!ScriptingInvocationNoArgs::Check())
        return false;
    return arguments.MatchesMethod(method);
}

ScriptingObjectPtr ScriptingInvocation::InvokeNoExceptionOut()
{
    ScriptingExceptionPtr slot = nullptr;
    return Invoke(&slot);
}

bool ScriptingInvocation::InvokeBoolean(ScriptingExceptionPtr* slot)
{
    if (arguments.count == 0)
        return ScriptingInvocationNoArgs::InvokeBoolean(slot);
    ScriptingObjectPtr result = Invoke(slot);
    if (*slot != nullptr)
        return false;
    // A direct entry returns the boolean in the result word itself; the runtime's invoke boxes it.
    if (method->directEntry != nullptr)
        return result != nullptr;
    return ScriptingUnboxBoolean(result);
}

void ScriptingInvocation::AdjustArgumentsToMatchMethod() { arguments.AdjustArgumentsToMatchMethod(method); }

// --- Calls by name ------------------------------------------------------------------------------------------

ScriptingObjectPtr ScriptingCallMethodByName(ScriptingClass* klass, const char* methodName, void** arguments)
{
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(ToMonoClass(klass), methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ORVEL_ERROR("Couldn't call method %s in class %s because it wasn't found.", methodName,
                    klass != nullptr ? mono_class_get_name(ToMonoClass(klass)) : "");
        return nullptr;
    }
    return InvokeStaticLogged(method, arguments);
}

ScriptingObjectPtr CallStaticMethodInEngine(const char* className, const char* methodName, void** arguments)
{
    const ScriptingManagerServices& services = GetScriptingManagerServices();
    MonoMethod* method = nullptr;
    if (services.findStaticMethodInEngineNamespaces != nullptr)
        method = services.findStaticMethodInEngineNamespaces(className, methodName);
    else if (ScriptingClass* klass = GetLoadedEngineModuleClass("OrvelEngine", className))
        method = mono_class_get_method_from_name(ToMonoClass(klass), methodName, -1);
    if (method == nullptr)
    {
        ORVEL_ERROR("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className);
        return nullptr;
    }
    return InvokeStaticLogged(method, arguments);
}
