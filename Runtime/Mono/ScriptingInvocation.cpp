#include "Runtime/Mono/ScriptingInvocation.h"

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

ScriptingObjectPtr ScriptingMethodInvoke(const ScriptingMethod* method, ScriptingObjectPtr object, ScriptingArguments* arguments,
                                         ScriptingExceptionPtr* exception)
{
    if (method->directEntry != nullptr)
        return method->directEntry(object, exception);
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method->runtimeMethod, object, arguments != nullptr ? arguments->InArray() : nullptr, &thrown);
    *exception = thrown;
    return result;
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
