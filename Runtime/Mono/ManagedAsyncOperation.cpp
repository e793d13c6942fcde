/*
 * Wraps a native operation in a new managed object by writing the native pointer straight into the
 * memory that follows the object's header.
 */
#include "Runtime/Mono/ManagedAsyncOperation.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialization/AsyncOperation.h"

ScriptingObjectPtr NewManagedAsyncOperation(AsyncOperation* operation, const char* className)
{
    MonoImage* engine = static_cast<MonoImage*>(GetLoadedEngineModuleImage());
    MonoClass* klass = engine != nullptr ? mono_class_from_name(engine, "OrvelEngine", className) : nullptr;
    if (klass == nullptr || operation == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = ScriptingInstantiateObject(FromMonoClass(klass));
    if (managed == nullptr)
        return nullptr;
    // Taken only once the managed object exists, so the early returns leave the operation's
    // references unchanged.
    operation->Retain();
    *reinterpret_cast<AsyncOperation**>(static_cast<char*>(managed) + sizeof(MonoObject)) = operation;
    return managed;
}
