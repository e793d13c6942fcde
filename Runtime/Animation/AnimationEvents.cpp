#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"

namespace
{
const CommonScriptingClasses* AnimationEventCommonClasses()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

MonoClassField* AnimationEventField(MonoObject* object, const char* name)
{
    return mono_class_get_field_from_name(mono_object_get_class(object), name);
}

// Points the managed event at the record (null unbinds it). With a record its fields also take the
// record's values, so that a handler reads the event it was called for.
void BindManagedAnimationEvent(MonoObject* managed, AnimationEvent* record)
{
    if (MonoClassField* pointer = AnimationEventField(managed, "m_Ptr"))
    {
        void* value = record;
        mono_field_set_value(managed, pointer, &value);
    }
    if (record == nullptr)
        return;
    auto setValue = [&](const char* name, void* value) {
        if (MonoClassField* field = AnimationEventField(managed, name))
            mono_field_set_value(managed, field, value);
    };
    setValue("m_Time", &record->time);
    setValue("m_FloatParameter", &record->floatParameter);
    setValue("m_IntParameter", &record->intParameter);
    setValue("m_FunctionName", ScriptingStringNew(record->functionName));
    setValue("m_StringParameter", ScriptingStringNew(record->stringParameter));
    setValue("m_ObjectReferenceParameter", GetOrCreateManagedWrapperDirect(record->objectReferenceParameter.Get()));
}

enum class EventArgument
{
    kNone,
    kFloat,
    kInt,
    kString,
    kEvent,
    kObject,
    kUnsupported,
};

EventArgument ChooseEventArgument(const ScriptingMethod* method, const CommonScriptingClasses& common)
{
    const int count = ScriptingMethodGetParameterCount(method);
    if (count == 0)
        return EventArgument::kNone;
    if (count != 1)
        return EventArgument::kUnsupported;
    ScriptingClass* parameter = ScriptingMethodGetFirstParameterClass(method);
    if (parameter == nullptr)
        return EventArgument::kUnsupported;
    if (parameter == common.floatSingle)
        return EventArgument::kFloat;
    if (parameter == common.int32)
        return EventArgument::kInt;
    if (parameter == common.systemString)
        return EventArgument::kString;
    if (common.animationEvent != nullptr && parameter == common.animationEvent)
        return EventArgument::kEvent;
    if (common.engineObject != nullptr && ScriptingClassIsSubclassOfDirect(parameter, common.engineObject))
        return EventArgument::kObject;
    if (ScriptingClassIsEnum(parameter))
        return EventArgument::kInt;
    return EventArgument::kUnsupported;
}
} // namespace

AnimationEvent* GetManagedAnimationEventRecord(ScriptingObjectPtr managedEvent)
{
    if (managedEvent == nullptr)
        return nullptr;
    auto* managed = static_cast<MonoObject*>(managedEvent);
    MonoClassField* pointer = AnimationEventField(managed, "m_Ptr");
    if (pointer == nullptr)
        return nullptr;
    void* value = nullptr;
    mono_field_get_value(managed, pointer, &value);
    return static_cast<AnimationEvent*>(value);
}

bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const CommonScriptingClasses* common = AnimationEventCommonClasses();
    if (common == nullptr)
        return true;

    // A handler may add or remove components: the count is read again for every step.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethod* method = behaviour->FindMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;

        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.logContext = behaviour->GetInstanceID();
        MonoObject* managedEvent = nullptr;
        switch (ChooseEventArgument(method, *common))
        {
        case EventArgument::kNone:
            break;
        case EventArgument::kFloat:
            invocation.arguments.AddFloat(event.floatParameter);
            break;
        case EventArgument::kInt:
            invocation.arguments.AddInt(event.intParameter);
            break;
        case EventArgument::kString:
            invocation.arguments.AddString(event.stringParameter.c_str());
            break;
        case EventArgument::kEvent:
            managedEvent = static_cast<MonoObject*>(ScriptingInstantiateObject(common->animationEvent));
            if (managedEvent != nullptr)
                BindManagedAnimationEvent(managedEvent, &event);
            invocation.arguments.AddObject(managedEvent);
            break;
        case EventArgument::kObject:
            invocation.arguments.AddObject(GetOrCreateManagedWrapperDirect(event.objectReferenceParameter.Get()));
            break;
        case EventArgument::kUnsupported:
            ORVEL_ERROR_OBJECT(behaviour->GetInstanceID(),
                               "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                               "parameters and the parameter can only be: string, float, int, enum, Object and "
                               "AnimationEvent.",
                               event.functionName.c_str(), behaviour->GetScriptClassName().c_str());
            continue;
        }

        // Objects the handler destroys go at the end of the frame, so that this walk over the
        // components stays valid.
        const bool wasDisabled = Object::GetDisableImmediateDestroy();
        Object::SetDisableImmediateDestroy(true);
        event.stateSender = state;
        ScriptingObjectPtr result = invocation.InvokeNoExceptionOut();
        Object::SetDisableImmediateDestroy(wasDisabled);
        if (result != nullptr && invocation.exception == nullptr)
        {
            // The behaviour may be gone if the handler destroyed it outright.
            if (Object::IDToPointer(invocation.logContext) == behaviour)
                behaviour->HandleCoroutineReturnValue(method, result);
        }
        event.stateSender = nullptr;
        if (managedEvent != nullptr)
            BindManagedAnimationEvent(managedEvent, nullptr);
    }
    return true;
}
