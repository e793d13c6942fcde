#pragma once
// Animation events: a named script call that a clip makes at a clip time. When playback passes the
// time, every script behaviour of the animated game object whose script has a method of that name
// gets it called, with at most one argument taken from the event (a float, an int, a string, an
// enum value, an object or the event itself).

#include <string>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

class AnimationState;
class Component;

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    // Stored and transferred; the dispatch does not read it.
    int32_t messageOptions = 0;
    // The legacy animation state firing the event, set only while its handlers run.
    AnimationState* stateSender = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    // Stored form: time, functionName, data (the string parameter), objectReferenceParameter,
    // floatParameter, intParameter, messageOptions; each string aligned to 4 after its characters.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(stringParameter, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// Time, two empty strings, the reference and three numbers.
template <>
struct SerializeTraits<AnimationEvent>
{
    static const char* GetTypeString() { return AnimationEvent::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimalByteSize = 32;

    template <class TransferFunction>
    static void Transfer(AnimationEvent& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Calls the event's method on every script behaviour of the component's game object, in component
// order, with state as the sender during the calls. False (nothing called) when the game object is
// not active in the hierarchy. A handler whose signature cannot take the event is reported with the
// behaviour as context and skipped; a name no script defines calls nothing and reports nothing.
bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Component& component);

// The native record a managed AnimationEvent points at: its own, or the clip's event while a
// handler runs (null for a null event or one without a record).
AnimationEvent* GetManagedAnimationEventRecord(ScriptingObjectPtr managedEvent);

// The records managed events own: made for a script's new event (or as the copy a handler's event
// keeps after the call), freed by the event's finalizer through ReleaseOwnedAnimationEventRecord,
// which frees only records made here (a lent clip event, or one already released, is left alone).
// What finalizers have not freed when the program's runtime ends is freed then.
AnimationEvent* NewOwnedAnimationEventRecord(const AnimationEvent* copyFrom);
void ReleaseOwnedAnimationEventRecord(AnimationEvent* record);
int GetOwnedAnimationEventRecordCount();
