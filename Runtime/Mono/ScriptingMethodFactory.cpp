#include "Runtime/Mono/ScriptingMethodFactory.h"

#include <cstring>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
bool s_DirectCallsEnabled = false;
} // namespace

void SetScriptingDirectCallsEnabled(bool enabled) { s_DirectCallsEnabled = enabled; }

bool GetScriptingDirectCallsEnabled() { return s_DirectCallsEnabled; }

void* GetDirectEntry(ScriptingRuntimeMethodPtr method)
{
    if (method == nullptr || !s_DirectCallsEnabled)
        return nullptr;
    // The runtime's compiled code takes its arguments in its own convention (no exception slot),
    // and its public interface hands out no entry of the (object, exception slot) form; calling
    // compiled code as one would corrupt the call. So there is no direct entry on this runtime.
    return nullptr;
}

ScriptingMethod* ScriptingMethodFactory_Mono::FindMethod(ScriptingClass* klass, const char* name, int searchFlags)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(ToMonoClass(klass), &iterator))
    {
        if (std::strcmp(mono_method_get_name(method), name) == 0 && RuntimeMethodPassesSearchFlags(method, searchFlags))
            return CreateMethod(method);
    }
    return nullptr;
}

ScriptingMethod* ScriptingMethodFactory_Mono::CreateMethod(ScriptingRuntimeMethodPtr method)
{
    if (method == nullptr)
        return nullptr;
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
    {
        // The runtime keeps no public record of why the signature failed to load; the exception
        // names the method, which is what the reader needs to find the broken module.
        MonoClass* klass = mono_method_get_class(method);
        const std::string message =
            FormatString("Could not load the signature of method %s.%s", klass != nullptr ? mono_class_get_name(klass) : "",
                         mono_method_get_name(method));
        MonoException* exception =
            mono_exception_from_name_msg(mono_get_corlib(), "System", "TypeLoadException", message.c_str());
        LogManagedException(exception, 0);
        return nullptr;
    }
    auto* record = new ScriptingMethod();
    record->runtimeMethod = method;
    record->isInstance = mono_signature_is_instance(signature) ? 1 : 0;
    if (record->isInstance != 0 && mono_signature_get_param_count(signature) == 0)
        record->directEntry = reinterpret_cast<ScriptingMethod::DirectEntry>(GetDirectEntry(method));
    return record;
}

void ScriptingMethodFactory_Mono::ReleaseMethod(ScriptingMethod* method) { delete method; }
