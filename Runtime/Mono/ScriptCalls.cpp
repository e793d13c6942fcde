/*
 * Calls managed script methods from native code, by method and by message name.
 * InvokeScriptMethodWithArgument first asks PrepareScriptArgument to fit the argument to the
 * parameter, and hands the call to the managed InvokeMember when no rule fits. The send, broadcast
 * and upwards forms find the receiving behaviours and let each MonoBehaviour make the call,
 * holding instance IDs between calls because a receiver can destroy what the walk is standing on.
 * The functions at the end take a managed wrapper, turn it into a native object or raise, and pass
 * on to the forms above or to the behaviour.
 */
#include "Runtime/Mono/ScriptCalls.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Only these three codes take part in conversion. A long or a byte given to an int parameter is
// not converted here, and PrepareScriptArgument returns false for it.
bool IsConvertibleNumber(int typeCode)
{
    return typeCode == MONO_TYPE_I4 || typeCode == MONO_TYPE_R4 || typeCode == MONO_TYPE_R8;
}

// The numeric value of a boxed int, float or double.
double ReadNumber(MonoObject* boxed, int typeCode)
{
    // The caller must have passed typeCode through IsConvertibleNumber, since the default branch
    // reads the value as a double. A double holds each int32 and float exactly, so this step loses
    // nothing.
    void* value = mono_object_unbox(boxed);
    switch (typeCode)
    {
    case MONO_TYPE_I4:
        return *static_cast<int32_t*>(value);
    case MONO_TYPE_R4:
        return *static_cast<float*>(value);
    default:
        return *static_cast<double*>(value);
    }
}

void ReportParameterCountMismatch(ScriptingObjectPtr instance, const ScriptingMethod* method, bool withArgument,
                                  int parameterCount, int logContext)
{
    const char* name = ScriptingMethodGetName(method);
    const char* className = ScriptingClassGetNameDirect(ScriptingObjectGetClass(instance));
    const std::string message =
        FormatString("Failed to call function %s of class %s\n", name, className) +
        (withArgument ? FormatString("Calling function %s with 1 parameter but the function requires %d.", name, parameterCount)
                      : FormatString("Calling function %s with no parameters but the function requires %d.", name, parameterCount));
    ORVEL_ERROR_OBJECT(logContext, "%s", message.c_str());
}

const CommonScriptingClasses* GetCommonClassesOrNull()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}
} // namespace

int32_t TruncateToInt32(double value)
{
    // NaN has to be tested first: it fails both comparisons below and would reach the cast, which
    // is undefined for it. The range tests guard the same cast, so 3e9 gives 2147483647, -3e9
    // gives -2147483648 and -7.9 gives -7.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool PrepareScriptArgument(const ScriptingMethod* method, ScriptingObjectPtr argument, PreparedScriptArgument& out)
{
    out.pointer = nullptr;
    MonoMethodSignature* signature = method != nullptr && method->runtimeMethod != nullptr ? mono_method_signature(method->runtimeMethod) : nullptr;
    if (signature == nullptr || argument == nullptr || mono_signature_get_param_count(signature) < 1)
        return false;
    void* iterator = nullptr;
    MonoType* parameter = mono_signature_get_params(signature, &iterator);
    if (parameter == nullptr || mono_type_is_byref(parameter))
        return false;

    MonoObject* object = ToMonoObject(argument);
    MonoClass* argumentClass = mono_object_get_class(object);
    const int parameterCode = mono_type_get_type(parameter);
    // Relies on the runtime numbering the primitives from bool to double without a gap. An enum
    // parameter has the value type code and so takes the switch below, not this branch.
    if (parameterCode >= MONO_TYPE_BOOLEAN && parameterCode <= MONO_TYPE_R8)
    {
        const int argumentCode = mono_type_get_type(mono_class_get_type(argumentClass));
        if (argumentCode == parameterCode)
        {
            // Points into the boxed object itself with no copy, so the result is good only while
            // the argument is alive.
            out.pointer = mono_object_unbox(object);
            return true;
        }
        if (!IsConvertibleNumber(parameterCode) || !IsConvertibleNumber(argumentCode))
            return false;
        // Goes through double whatever the pair. With a boxed float of 2.9 and an int parameter,
        // value is about 2.9 and the int member gets 2. The pointer then refers to storage inside
        // out, so out must outlive the call.
        const double value = ReadNumber(object, argumentCode);
        if (parameterCode == MONO_TYPE_I4)
            out.converted.i32 = TruncateToInt32(value);
        else if (parameterCode == MONO_TYPE_R4)
            out.converted.f32 = static_cast<float>(value);
        else
            out.converted.f64 = value;
        out.pointer = &out.converted;
        return true;
    }
    switch (parameterCode)
    {
    case MONO_TYPE_STRING:
        if (argumentClass != mono_get_string_class())
            return false;
        out.pointer = object;
        return true;
    case MONO_TYPE_OBJECT:
        out.pointer = object;
        return true;
    case MONO_TYPE_VALUETYPE:
        // Value types have no derived types to allow for, and a different one would have its bytes
        // read under the wrong layout.
        if (argumentClass != mono_class_from_mono_type(parameter))
            return false;
        out.pointer = mono_object_unbox(object);
        return true;
    case MONO_TYPE_CLASS:
        if (!ScriptingClassIsSubclassOfDirect(FromMonoClass(argumentClass), FromMonoClass(mono_class_from_mono_type(parameter))))
            return false;
        out.pointer = object;
        return true;
    default:
        return false;
    }
}

ScriptingObjectPtr InvokeScriptMethodWithArgument(ScriptingObjectPtr instance, const ScriptingMethod* method,
                                                  ScriptingObjectPtr argument, ScriptingExceptionPtr* exception,
                                                  int logContext)
{
    *exception = nullptr;
    if (!CheckThreadAttachedToScriptingRuntime())
        return nullptr;
    if (instance == nullptr || method == nullptr)
        return nullptr;

    const int parameterCount = ScriptingMethodGetParameterCount(method);
    if (parameterCount == 0)
        return ScriptingMethodInvoke(method, instance, nullptr, exception);
    // By here the count is at least 1. One parameter without an argument is reported as "no
    // parameters but the function requires 1", and two parameters with an argument as "1 parameter
    // but the function requires 2".
    if (parameterCount > 1 || argument == nullptr)
    {
        ReportParameterCountMismatch(instance, method, argument != nullptr, parameterCount, logContext);
        return nullptr;
    }

    // Has to live until the invoke returns, since a converted number is stored inside it.
    PreparedScriptArgument prepared;
    if (PrepareScriptArgument(method, argument, prepared))
    {
        ScriptingArguments arguments;
        arguments.pointers[0] = prepared.pointer;
        arguments.kinds[0] = ScriptingArguments::kObject;
        arguments.count = 1;
        return ScriptingMethodInvoke(method, instance, &arguments, exception);
    }

    // No conversion of our own: the managed reflection binder gets its chance.
    const CommonScriptingClasses* common = GetCommonClassesOrNull();
    const ScriptingMethod* invokeMember = common != nullptr ? common->invokeMember : nullptr;
    if (invokeMember == nullptr)
    {
        ORVEL_ERROR_OBJECT(
            logContext,
            "Failed to call function %s of class %s\nThe argument does not match the parameter and SetupCoroutine.InvokeMember is not loaded.",
            ScriptingMethodGetName(method), ScriptingClassGetNameDirect(ScriptingObjectGetClass(instance)));
        return nullptr;
    }
    // InvokeMember is called with a null instance, and the real instance travels as the first
    // argument, followed by the method name and the argument. Only the name of the method is
    // passed, not the method itself.
    ScriptingArguments arguments;
    arguments.AddObject(instance);
    arguments.AddString(ScriptingMethodGetName(method));
    arguments.AddObject(argument);
    return ScriptingMethodInvoke(invokeMember, nullptr, &arguments, exception);
}

// --- SendMessage ------------------------------------------------------------------------------------------

namespace
{
GameObject* GameObjectFromID(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == GameObject::kClassID ? static_cast<GameObject*>(object) : nullptr;
}

bool SendToScriptsOf(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActiveInHierarchy())
        return false;
    const int gameObjectID = gameObject.GetInstanceID();
    bool found = false;
    // The count is re-read every step: a receiver may add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(i));
        ScriptingMethod* method = behaviour != nullptr ? behaviour->FindMethod(methodName) : nullptr;
        if (method == nullptr)
            continue;
        // The result and any exception are not looked at here, so found means that a receiver had
        // the method, not that its call succeeded.
        behaviour->InvokeMethodOrCoroutine(method, argument);
        found = true;
        // Must run before the loop condition touches gameObject again. If the receiver destroyed
        // it, the answer is true because this receiver counts as found.
        if (GameObjectFromID(gameObjectID) == nullptr)
            return true;
    }
    return found;
}

// Takes an ID and not a reference, since an earlier receiver may have destroyed the object. For A
// with children B and C, and D under B, the order is A, B, D, C. An inactive object gets no
// message itself, yet its children are still visited and tested on their own.
bool BroadcastFrom(int gameObjectID, const char* methodName, ScriptingObjectPtr argument)
{
    GameObject* gameObject = GameObjectFromID(gameObjectID);
    if (gameObject == nullptr)
        return false;
    bool found = SendToScriptsOf(*gameObject, methodName, argument);
    // Looked up a second time because the object's own receivers have just run. The child list is
    // read after them, so a child they added to it is included.
    gameObject = GameObjectFromID(gameObjectID);
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return found;
    // The children as they are now; each is looked up again when its turn comes, since an earlier
    // receiver may have destroyed it.
    std::vector<int> children;
    children.reserve(static_cast<size_t>(transform->GetChildrenCount()));
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChildGameObject(i))
            children.push_back(child->GetInstanceID());
    // The |= does not short-circuit, so later children are still visited after one has received
    // the message.
    for (int childID : children)
        found |= BroadcastFrom(childID, methodName, argument);
    return found;
}
} // namespace

bool GameObjectSendMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr)
        return false;
    return SendToScriptsOf(gameObject, methodName, argument);
}

bool GameObjectBroadcastMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr)
        return false;
    return BroadcastFrom(gameObject.GetInstanceID(), methodName, argument);
}

bool GameObjectSendMessageUpwards(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr)
        return false;
    // The chain as it is when the message starts, held by instance ID.
    std::vector<int> chain;
    // The object itself comes first, then parent by parent. Because the list is complete before
    // the first call, a receiver that reparents something does not change who is next.
    chain.push_back(gameObject.GetInstanceID());
    Transform* transform = gameObject.GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
        if (GameObject* owner = parent->GetGameObjectPtr())
            chain.push_back(owner->GetInstanceID());
    bool found = false;
    for (int id : chain)
        if (GameObject* target = GameObjectFromID(id))
            found |= SendToScriptsOf(*target, methodName, argument);
    return found;
}

bool GameObjectSendMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr)
        return false;
    // Keeps the characters alive for the whole call. Passing c_str() also picks the const char*
    // overload, so this does not call itself.
    const std::string name = MonoStringToStdString(methodName);
    return GameObjectSendMessage(gameObject, name.c_str(), argument);
}

bool GameObjectBroadcastMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr)
        return false;
    const std::string name = MonoStringToStdString(methodName);
    return GameObjectBroadcastMessage(gameObject, name.c_str(), argument);
}

bool GameObjectSendMessageUpwards(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument)
{
    if (methodName == nullptr)
        return false;
    const std::string name = MonoStringToStdString(methodName);
    return GameObjectSendMessageUpwards(gameObject, name.c_str(), argument);
}

// --- Internal calls -----------------------------------------------------------------------------------------

namespace
{
Object* WrapperTarget(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // A pointer cached in the wrapper wins and is used without a look-up; the instance ID is the
    // way in when none is cached. A null result makes the callers below raise.
    if (void* cached = ScriptingObjectGetCachedPtr(wrapper))
        return static_cast<Object*>(cached);
    return Object::IDToPointer(ScriptingObjectGetInstanceID(wrapper));
}

GameObject* GameObjectOrRaise(MonoObject* self)
{
    Object* object = WrapperTarget(self);
    // The code below relies on RaiseNullException leaving the function, here and in the two
    // helpers that follow.
    if (object == nullptr || object->GetClassID() != GameObject::kClassID)
        RaiseNullException("The GameObject has been destroyed but you are still trying to access it.");
    return static_cast<GameObject*>(object);
}

GameObject* ComponentGameObjectOrRaise(MonoObject* self)
{
    Object* object = WrapperTarget(self);
    // Components come in many classes, so this asks for derivation where the GameObject and
    // MonoBehaviour helpers compare one exact class ID.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Component::kClassID))
        RaiseNullException("The Component has been destroyed but you are still trying to access it.");
    GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseNullException("The Component is not attached to a GameObject.");
    return gameObject;
}

MonoBehaviour* BehaviourOrRaise(MonoObject* self)
{
    Object* object = WrapperTarget(self);
    if (object == nullptr || object->GetClassID() != MonoBehaviour::kClassID)
        RaiseNullException("The MonoBehaviour has been destroyed but you are still trying to access it.");
    return static_cast<MonoBehaviour*>(object);
}
} // namespace

void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float delay)
{
    BehaviourOrRaise(self)->InvokeDelayed(methodName, delay, 0.0F);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float delay, float repeatRate)
{
    BehaviourOrRaise(self)->InvokeDelayed(methodName, delay, repeatRate);
}

void MonoBehaviour_Internal_CancelInvoke(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour* behaviour = BehaviourOrRaise(self);
    // A null name ends here because nullptr is what the cancel-all call passes to the same native
    // method; it must not turn into cancelling more than was asked.
    if (methodName == nullptr)
        return;
    const std::string name = MonoStringToStdString(methodName);
    behaviour->CancelInvoke(name.c_str());
}

void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self) { BehaviourOrRaise(self)->CancelInvoke(nullptr); }

uint8_t MonoBehaviour_Internal_IsInvoking(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour* behaviour = BehaviourOrRaise(self);
    if (methodName == nullptr)
        return 0;
    const std::string name = MonoStringToStdString(methodName);
    return behaviour->IsInvoking(name.c_str()) ? 1 : 0;
}

uint8_t MonoBehaviour_Internal_IsInvokingAll(MonoObject* self) { return BehaviourOrRaise(self)->IsInvoking(nullptr) ? 1 : 0; }

void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    GameObjectSendMessage(*GameObjectOrRaise(self), methodName, value);
}

void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    GameObjectSendMessageUpwards(*GameObjectOrRaise(self), methodName, value);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    GameObjectBroadcastMessage(*GameObjectOrRaise(self), methodName, value);
}

void Component_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    // The message goes to the whole game object of the component, so the sender and its sibling
    // behaviours can receive it too.
    GameObjectSendMessage(*ComponentGameObjectOrRaise(self), methodName, value);
}

void Component_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    GameObjectSendMessageUpwards(*ComponentGameObjectOrRaise(self), methodName, value);
}

void Component_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    GameObjectBroadcastMessage(*ComponentGameObjectOrRaise(self), methodName, value);
}
