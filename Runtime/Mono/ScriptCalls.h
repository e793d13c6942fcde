#pragma once
// Calls of script methods by name with one optional argument, as SendMessage and the script
// behaviours' message paths make them.
//
// A method of one parameter gets the argument prepared by the parameter's type: a value of the
// same primitive type as it is, a number converted between int, float and double (float to int
// truncates, saturating at the int range; NaN gives 0), a string for a string, anything for
// object, a value of exactly the parameter's value type, an object of the parameter's class or a
// class derived from it. Any other argument goes through the managed
// SetupCoroutine.InvokeMember, whose reflection binder makes the call (or throws).
//
// SendMessage walks the script behaviours of a game object in component order (and its
// descendants or ancestors for the broadcast forms); a receiver may destroy objects on the way,
// so the walks hold instance IDs, never pointers, across a call.
//
// Main thread only. InvokeScriptMethodWithArgument also refuses, with a report, a thread that is
// not attached to the runtime.

#include <cstdint>

#include "Runtime/Services/ScriptingTypes.h"

class GameObject;
class MonoBehaviour;

// The bits of a script behaviour's message mask (MonoBehaviour::GetSupportedMessages), which the
// game object ORs into its own: which built-in messages the script has a method for.
enum ScriptSupportedMessages : uint32_t
{
    kSupportsCollisionStay = 0x1,
    kSupportsCollisionEnterExit = 0x2,
    kSupportsWillRenderObject = 0x10,
    kSupportsAnimatorMove = 0x40,
    kSupportsAnimatorIK = 0x80,
    kSupportsCollision2D = 0x100,
};

// The argument as the runtime receives it for a method's one parameter. Holds its converted value
// itself, so it is not copied.
struct PreparedScriptArgument
{
    PreparedScriptArgument() = default;
    PreparedScriptArgument(const PreparedScriptArgument&) = delete;
    PreparedScriptArgument& operator=(const PreparedScriptArgument&) = delete;

    // A pointer to a value, or the managed reference itself.
    void* pointer = nullptr;
    union
    {
        int32_t i32;
        float f32;
        double f64;
    } converted = {0};
};

// Prepares the argument (not null) for the first parameter of the method (see the header's
// comment); false when no rule applies and the call must go through InvokeMember.
bool PrepareScriptArgument(const ScriptingMethod* method, ScriptingObjectPtr argument, PreparedScriptArgument& out);

// The int a float argument gives an int parameter: truncated toward zero, saturated at the int
// range, 0 for NaN.
int32_t TruncateToInt32(double value);

// Calls the method on the instance with the optional argument, as a script behaviour does
// (MonoBehaviour::InvokeWithArgument): no parameters, the argument is ignored; one parameter and
// an argument, the prepared argument or the InvokeMember path; otherwise the two-line
// "Failed to call function %s of class %s" error with logContext and no call. The thrown exception
// is left in *exception (not logged). Refused with null on a thread not attached to the runtime.
ScriptingObjectPtr InvokeScriptMethodWithArgument(ScriptingObjectPtr instance, const ScriptingMethod* method,
                                                  ScriptingObjectPtr argument, ScriptingExceptionPtr* exception,
                                                  int logContext);

// Calls the method of that name of every script behaviour of the game object that has it (see
// the header's comment); whether any had it. Nothing for a game object that is not active in its
// hierarchy. The walk stops when a receiver destroyed the game object.
bool GameObjectSendMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
// The game object, then its descendants depth first in child order.
bool GameObjectBroadcastMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
// The game object, then each of its ancestors up to the root.
bool GameObjectSendMessageUpwards(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
// The same with the name as a managed string (a null string is no name: nothing receives it).
bool GameObjectSendMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument);
bool GameObjectBroadcastMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument);
bool GameObjectSendMessageUpwards(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument);

// Takes the behaviour's image effect off its camera (the other half of
// MonoBehaviour::RegisterImageEffectAndAudioFilter, run when the behaviour leaves its managers).
void EraseImageEffect(MonoBehaviour& behaviour);

// --- Bodies of the internal calls (MonoInternalCalls.cpp). self is the script's managed object;
// a dead one raises the null-reference exception. They may raise: no owned resource is alive at
// that point.
void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float delay);
void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float delay, float repeatRate);
void MonoBehaviour_Internal_CancelInvoke(MonoObject* self, MonoString* methodName);
void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self);
uint8_t MonoBehaviour_Internal_IsInvoking(MonoObject* self, MonoString* methodName);
uint8_t MonoBehaviour_Internal_IsInvokingAll(MonoObject* self);
// options (SendMessageOptions) has no effect: a message nobody receives is not reported.
void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options);
void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int options);
void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options);
void Component_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options);
void Component_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int options);
void Component_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options);
