// MonoBehaviour's calls into its script beyond the lifecycle: calls with an argument, built-in
// engine messages, OnGUI, image effects, OnRenderObject and the script audio filter.
//
// Every path saves the behaviour's instance ID before it calls into the script and looks it up
// afterwards: the script may destroy its own object, and then `this` is gone.
#include "Runtime/Mono/MonoBehaviour.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// Looks the ID up instead of testing a pointer, because after a script call the pointer may refer
// to a deleted object. The ID must have been saved before the call.
bool ObjectExists(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

// The script method of a built-in message; null for a message without index.
ScriptingMethod* MessageMethod(const MonoBehaviour& behaviour, const MessageIdentifier& message)
{
    // Built-in messages sit behind the fixed methods in the method table: message index 3 is slot
    // kFixedMethodCount + 3. Without the sign test, a negative index would land on a slot below
    // that offset and return an unrelated method.
    return message.m_MessageIndex >= 0 ? behaviour.GetMethod(kFixedMethodCount + message.m_MessageIndex) : nullptr;
}

// Without a registry the answer is false, so the message is still delivered to a disabled
// behaviour.
bool MessageSkipsDisabled(int messageIndex)
{
    const MessageHandlerRegistry* registry = GetMessageHandlerRegistry();
    return registry != nullptr &&
           registry->GetMessageIdentifierByIndex(messageIndex).HasOption(MessageIdentifier::kDontSendToDisabled);
}

const CommonScriptingClasses* CommonClassesOrNull()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Finds a component of the camera class, or of a class derived from it, on the behaviour's own
// game object. Null without a game object or such a component.
Component* CameraOf(MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentDerivedFrom(kCameraClassID) : nullptr;
}
} // namespace

// --- Calls with an argument ---------------------------------------------------------------------------

ScriptingObjectPtr MonoBehaviour::InvokeWithArgument(ScriptingMethod* method, ScriptingObjectPtr argument,
                                                     ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    // The exception is handed back to the caller, which must pass a valid pointer: it is written
    // unconditionally, and cleared first so that a stale value is not taken for a failure.
    return InvokeScriptMethodWithArgument(GetInstance(), method, argument, exception, GetInstanceID());
}

// Calls the method and, if it is declared to return an enumerator, runs the result as a coroutine.
// Null does not mean failure alone: it also stands for a plain method, a behaviour destroyed
// during the call, and a coroutine that ended in its first step.
Coroutine* MonoBehaviour::InvokeMethodOrCoroutine(ScriptingMethod* method, ScriptingObjectPtr argument)
{
    const int instanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        // Uses the saved ID, since the script may have destroyed this object before it threw.
        LogManagedException(exception, instanceID);
        return nullptr;
    }
    // The existence test has to precede the next call, which is a member call and would attach a
    // coroutine record to this behaviour.
    if (result == nullptr || !ObjectExists(instanceID))
        return nullptr;
    // The declared return class decides, not the object's own class: a method declared to return
    // object runs as a plain call even if it hands back an enumerator.
    return HandleCoroutineReturnValue(method, result);
}

ScriptingMethod* MonoBehaviour::FindMethod(const char* name) const
{
    // Without an instance there is nothing to call a method on, so the look-up reports none even
    // if the script class has one.
    if (name == nullptr || GetInstance() == nullptr || m_ScriptCache == nullptr)
        return nullptr;
    return m_ScriptCache->FindMethodByName(name);
}

// --- Built-in messages ------------------------------------------------------------------------------------

void MonoBehaviour::ForwardMessage(Object* receiver, int messageIndex, MessageData& data)
{
    // The receiver is cast and used without a check, so the caller must pass a live MonoBehaviour.
    auto* behaviour = static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (instance == nullptr || messageIndex < 0)
        return;
    ScriptingMethod* method = behaviour->GetMethod(kFixedMethodCount + messageIndex);
    if (method == nullptr)
        return;
    // Being disabled does not stop a message by itself; only messages registered with
    // kDontSendToDisabled are dropped here.
    if (!behaviour->GetEnabled() && MessageSkipsDisabled(messageIndex))
        return;

    const int instanceID = behaviour->GetInstanceID();
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.logContext = instanceID;
    // The parameter class ID says how the message's payload is to be read. Reading it with the
    // wrong getter would reinterpret its bits, so each kind has its own case.
    switch (data.m_ParameterClassID)
    {
    case kMessageParameterNone:
        break;
    case kMessageParameterInt:
        invocation.arguments.AddInt(data.GetInt());
        break;
    case kMessageParameterBool:
        invocation.arguments.AddBoolean(data.GetBool());
        break;
    case kMessageParameterFloat:
        // The message record carries the float's own bits (MessageData::SetFloat).
        invocation.arguments.AddFloat(data.GetFloat());
        break;
    case kMessageParameterControllerColliderHit:
    {
        // This payload is already a managed object, so its class is compared with the method's
        // first parameter before the call. If either class is unknown the comparison is skipped
        // and the object is passed on.
        ScriptingObjectPtr value = data.m_ScriptingObject;
        ScriptingClass* given = ScriptingObjectGetClass(value);
        ScriptingClass* expected = ScriptingMethodGetFirstParameterClass(method);
        if (given != nullptr && expected != nullptr && !ScriptingClassIsSubclassOfDirect(given, expected))
        {
            ORVEL_ERROR_OBJECT(instanceID, "%s couldn't be called because the expected parameter %s doesn't match %s.",
                               ScriptingMethodGetName(method), ScriptingClassGetNameDirect(expected),
                               ScriptingClassGetNameDirect(given));
            return;
        }
        invocation.arguments.AddObject(value);
        break;
    }
    case kMessageParameterCollision:
    {
        IScriptCollisionModule* physics = GetScriptCollisionModule();
        // The native collision record is turned into a managed object by the physics module.
        // Without the module a null argument is still added, which keeps the argument count right
        // for a method with one parameter.
        invocation.arguments.AddObject(physics != nullptr ? physics->CreateManagedCollision(data.GetPointer<void>()) : nullptr);
        break;
    }
    case kMessageParameterCollision2D:
    {
        IScriptCollisionModule* physics = GetScriptCollisionModule();
        invocation.arguments.AddObject(physics != nullptr ? physics->CreateManagedCollision2D(data.GetPointer<void>()) : nullptr);
        break;
    }
    default:
        // Engine objects only: the other pseudo classes are native records that have no managed
        // form and never reach scripts.
        if (data.m_ParameterClassID > 0 && data.m_ParameterClassID < kFirstMessageParameterPseudoClassID)
            invocation.arguments.AddObject(GetOrCreateManagedWrapperDirect(data.GetPointer<Object>()));
        break;
    }
    invocation.AdjustArgumentsToMatchMethod();
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    // Counted after the adjustment, so the test sees what would really be passed. A message with
    // kMessageParameterNone adds nothing; a method with one parameter then gives 0 < 1 and is not
    // called.
    if (invocation.arguments.count < parameterCount)
    {
        // A sender that gave no value for the method's parameter: the runtime would read an
        // argument that is not there.
        ORVEL_ERROR_OBJECT(instanceID, "%s couldn't be called because the message carries no value for its parameter.",
                           ScriptingMethodGetName(method));
        return;
    }

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // The ID is tested before the behaviour pointer is used again, since the method may have
    // destroyed its object.
    if (exception != nullptr || result == nullptr || !ObjectExists(instanceID))
        return;
    // This lets a message method declared as an enumerator run as a coroutine. The returned record
    // is not used: no managed Coroutine object is made for it.
    behaviour->HandleCoroutineReturnValue(method, result);
}

// Tests for an instance and a method only. ForwardMessage may still drop a message accepted here,
// for a disabled behaviour or an argument that does not fit.
bool MonoBehaviour::CanHandleMessage(Object* receiver, int messageIndex, MessageData& /*data*/)
{
    auto* behaviour = static_cast<MonoBehaviour*>(receiver);
    return messageIndex >= 0 && behaviour->GetInstance() != nullptr &&
           behaviour->GetMethod(kFixedMethodCount + messageIndex) != nullptr;
}

// Builds the mask from the methods the script has, so a sender can tell which kinds of message
// matter to it. Related messages can share a bit: a script with only the collision exit method
// reports kSupportsCollisionEnterExit and nothing else. Without an instance the mask is 0.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    uint32_t mask = 0;
    if (MessageMethod(*this, kStayCollision) != nullptr)
        mask |= kSupportsCollisionStay;
    if (MessageMethod(*this, kEnterCollision) != nullptr || MessageMethod(*this, kExitCollision) != nullptr)
        mask |= kSupportsCollisionEnterExit;
    if (MessageMethod(*this, kWillRenderObject) != nullptr)
        mask |= kSupportsWillRenderObject;
    if (MessageMethod(*this, kAnimatorMove) != nullptr)
        mask |= kSupportsAnimatorMove;
    if (MessageMethod(*this, kAnimatorIK) != nullptr)
        mask |= kSupportsAnimatorIK;
    // Unlike the 3D messages, where stay has its own bit, the three 2D collision messages share
    // one.
    if (MessageMethod(*this, kEnterCollision2D) != nullptr || MessageMethod(*this, kExitCollision2D) != nullptr ||
        MessageMethod(*this, kStayCollision2D) != nullptr)
        mask |= kSupportsCollision2D;
    return mask;
}

// --- OnGUI ---------------------------------------------------------------------------------------------------

bool MonoBehaviour::DoGUI(int layoutMode, int skinMode)
{
    // Runs one GUI pass and returns whether the script used the current event. The order is fixed:
    // start the script, open the clip and select the state, managed begin, OnGUI, then managed end
    // and closing of both. A script without OnGUI leaves before anything is opened.
    if (GetInstance() == nullptr || GetMethod(kSlotGUI) == nullptr)
        return false;
    const int instanceID = GetInstanceID();
    // This can run script code, so the existence test follows and the instance and method are read
    // again below instead of being kept from the first check.
    CallStart();
    if (!ObjectExists(instanceID))
        return false;
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethod* onGUI = GetMethod(kSlotGUI);
    if (instance == nullptr || onGUI == nullptr)
        return false;

    IScriptGUIModule* gui = GetScriptGUIModule();
    if (gui != nullptr)
    {
        // Each path after this must close the clip, with EndGUIClip after a normal pass or
        // EndGUIClipAfterException after a throw.
        gui->BeginGUIClip();
        // The state is created on the first pass and kept in the behaviour, so later passes select
        // the same one.
        if (m_ObjectGUIState == nullptr)
            m_ObjectGUIState = gui->CreateObjectGUIState();
        if (m_ObjectGUIState != nullptr)
            gui->SetCurrentObjectGUIState(*m_ObjectGUIState);
    }

    const CommonScriptingClasses* common = CommonClassesOrNull();
    if (common != nullptr && common->beginGUI != nullptr)
    {
        // The arguments go by position: skin mode, instance ID, layout mode. The managed end call
        // takes only the layout mode.
        ScriptingInvocation begin(common->beginGUI);
        begin.arguments.AddInt(skinMode);
        begin.arguments.AddInt(instanceID);
        begin.arguments.AddInt(layoutMode);
        begin.logException = false;
        begin.Invoke();
    }

    ScriptingInvocationNoArgs call(onGUI);
    call.object = instance;
    call.logContext = instanceID;
    // Logging is held back because an exception may just be the GUI's early exit; a real fault is
    // logged at the end of this method.
    call.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);

    // OnGUI may have destroyed this object, yet no existence test follows: from here on only
    // locals are used. Code added below must not touch members without testing the instance ID
    // first.
    if (exception == nullptr)
    {
        if (common != nullptr && common->endGUI != nullptr)
        {
            ScriptingInvocation end(common->endGUI);
            end.arguments.AddInt(layoutMode);
            end.logContext = instanceID;
            end.Invoke();
        }
        // Without the GUI module no event can be asked about, so the pass reports false although
        // OnGUI ran.
        if (gui == nullptr)
            return false;
        gui->ReleaseCurrentObjectGUIState();
        gui->EndGUIClip();
        return gui->IsCurrentEventUsed();
    }

    // The GUI leaves a pass early by throwing its own exception; the managed side tells it apart
    // from a script's fault and unwinds its layout state.
    void* arguments[] = {exception};
    ScriptingObjectPtr handled = CallStaticMethodInEngine("GUIUtility", "EndGUIFromException", arguments);
    if (gui != nullptr)
        gui->EndGUIClipAfterException();
    const bool wasGUIExit = ScriptingUnboxBoolean(handled);
    if (gui != nullptr)
        gui->ReleaseCurrentObjectGUIState();
    // An early exit counts as a normal pass and reports the event's state. A script fault is
    // logged instead and reports false, even if the event was used before the throw.
    if (wasGUIExit)
        return gui != nullptr && gui->IsCurrentEventUsed();
    LogManagedException(exception, instanceID);
    return false;
}

// --- Image effects, OnRenderObject ---------------------------------------------------------------------------

void MonoBehaviour::RegisterImageEffectAndAudioFilter()
{
    ScriptingMethod* onRenderImage = GetMethod(kSlotRenderImage);
    IScriptCameraModule* cameras = GetScriptCameraModule();
    // The camera is looked up only if the script has the method and the camera module exists, so a
    // null camera covers each reason for not registering.
    Component* camera = onRenderImage != nullptr && cameras != nullptr ? CameraOf(*this) : nullptr;
    if (camera != nullptr)
    {
        const CommonScriptingClasses* common = CommonClassesOrNull();
        ScriptImageEffect filter;
        // The behaviour and callback together identify the entry: EraseImageEffect passes the same
        // pair to remove it, so a change of callback must be made in both places.
        filter.behaviour = this;
        filter.callback = &MonoBehaviour::RenderImageFilter;
        // Both flags come from attributes on the script's method and stay 0 if the common classes
        // are not available.
        filter.transformsToLDR =
            common != nullptr && ScriptingMethodHasAttribute(onRenderImage, common->imageEffectTransformsToLDR) ? 1 : 0;
        filter.afterOpaque = common != nullptr && ScriptingMethodHasAttribute(onRenderImage, common->imageEffectOpaque) ? 1 : 0;
        cameras->InsertImageFilter(*camera, filter);
    }
    // Done whether or not an image effect was registered. It also creates the audio filter on
    // first use, through GetAudioCustomFilterDSP.
    SetAudioFilterBypass(false);
}

// Mirrors the registration: a behaviour without the render image method was never inserted, so the
// camera is not searched for it.
void EraseImageEffect(MonoBehaviour& behaviour)
{
    IScriptCameraModule* cameras = GetScriptCameraModule();
    if (cameras == nullptr || behaviour.GetMethod(kSlotRenderImage) == nullptr)
        return;
    if (Component* camera = CameraOf(behaviour))
        cameras->EraseImageFilter(*camera, &behaviour, &MonoBehaviour::RenderImageFilter);
}

// Callback stored with the camera's filter entry, hence static with the behaviour as its receiver.
// It passes the native source and destination to the script as managed wrappers.
void MonoBehaviour::RenderImageFilter(Object* receiver, Object* source, Object* destination)
{
    auto* behaviour = static_cast<MonoBehaviour*>(receiver);
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
        return;
    const int instanceID = behaviour->GetInstanceID();
    // A first start may destroy the object or change it, so existence is tested next and the
    // method and instance are fetched only afterwards.
    behaviour->CallStart();
    if (!ObjectExists(instanceID))
        return;
    ScriptingMethod* onRenderImage = behaviour->GetMethod(kSlotRenderImage);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (onRenderImage == nullptr || instance == nullptr)
        return;
    ScriptingInvocation invocation(onRenderImage);
    invocation.object = instance;
    invocation.logContext = instanceID;
    invocation.arguments.AddObject(GetOrCreateManagedWrapperDirect(source));
    invocation.arguments.AddObject(GetOrCreateManagedWrapperDirect(destination));
    invocation.Invoke();
}

void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr)
        return;
    const int instanceID = GetInstanceID();
    // Runs before the method is looked up, so a script without OnRenderObject is started here too.
    CallStart();
    if (!ObjectExists(instanceID))
        return;
    ScriptingMethod* onRenderObject = GetMethod(kSlotRenderObject);
    GameObject* gameObject = GetGameObjectPtr();
    // The active state is read after the start call, because the script may have deactivated its
    // object there.
    if (onRenderObject != nullptr && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        CallMethod(onRenderObject);
}

// --- Audio filter ---------------------------------------------------------------------------------------------

AudioFilterDSP* MonoBehaviour::GetAudioCustomFilterDSP()
{
    IScriptAudioModule* audio = GetScriptAudioModule();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        // These conditions guard only the creation. Once the filter exists it is used even if the
        // game object has become inactive.
        if (GetMethod(kSlotAudioFilterRead) == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            return nullptr;
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(*this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateAudioCustomFilterDSP(*m_AudioCustomFilter);
}

// Never creates anything, unlike GetAudioCustomFilterDSP, so it suits a caller that only wants to
// know what is there.
AudioFilterDSP* MonoBehaviour::GetExistingAudioCustomFilterDSP() const
{
    IScriptAudioModule* audio = GetScriptAudioModule();
    if (audio == nullptr || m_AudioCustomFilter == nullptr)
        return nullptr;
    return audio->GetAudioCustomFilterDSP(*m_AudioCustomFilter);
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    IScriptAudioModule* audio = GetScriptAudioModule();
    if (audio == nullptr)
        return;
    // Uses the creating getter, so even a request to bypass can create the filter. For a script
    // without the audio read method and no filter yet, it gets null and nothing happens.
    if (AudioFilterDSP* dsp = GetAudioCustomFilterDSP())
        audio->SetDSPBypass(*dsp, bypass);
}
