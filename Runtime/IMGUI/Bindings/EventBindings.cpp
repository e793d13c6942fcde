/*
 * Implements the native functions behind a managed Event and exports them as a table of names and
 * function pointers. Each call on an Event reaches its InputEvent through the pointer in the
 * managed object's first field, then reads or writes that record in place. Init and InitCopy
 * allocate a record and register it in one process-wide set, while InitPtr stores a borrowed
 * address without registering it. Whenever the pointer is replaced or cleared, ReleaseOwned runs
 * first and uses the set to decide whether to delete.
 */
#include "Runtime/IMGUI/Bindings/EventBindings.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The first field of a managed handle object, right after the runtime's object header.
InputEvent*& Slot(MonoObject* self) { return *reinterpret_cast<InputEvent**>(reinterpret_cast<char*>(self) + sizeof(MonoObject)); }

// The records that managed Events own: Cleanup frees only these, so an Event that borrows a
// native record (InitPtr) never frees it, even when a script calls Cleanup on it.
std::unordered_set<InputEvent*>& OwnedEvents()
{
    // Built on first use and shared by every managed Event. The set has no lock, so calls that
    // change it must not run at the same time on different threads.
    static std::unordered_set<InputEvent*> s_Owned;
    return s_Owned;
}

// Erasing and deleting go together: erase returns 1 just for a registered address, so a borrowed
// record is merely forgotten.
void ReleaseOwned(MonoObject* self)
{
    InputEvent*& slot = Slot(self);
    if (slot != nullptr && OwnedEvents().erase(slot) != 0)
        delete slot;
    // Cleared in both cases, so a second Cleanup finds null and does nothing.
    slot = nullptr;
}

InputEvent& EventOrRaise(MonoObject* self) { return *GetRef<InputEvent>(self); }

void Event_Init(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullException("GetRef");
    // Init may run on an Event that already holds a record; without this an owned one would leak
    // and stay in the set.
    ReleaseOwned(self);
    InputEvent* event = new InputEvent();
    OwnedEvents().insert(event);
    Slot(self) = event;
}

void Event_Cleanup(MonoObject* self)
{
    if (self != nullptr)
        ReleaseOwned(self);
}

void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    const InputEvent& source = EventOrRaise(other);
    if (self == nullptr)
        RaiseNullException("GetRef");
    // The copy is made before the old record is released because other may be self, and then
    // source refers to the very record that ReleaseOwned deletes.
    InputEvent* event = new InputEvent(source);
    ReleaseOwned(self);
    OwnedEvents().insert(event);
    Slot(self) = event;
}

void Event_InitPtr(MonoObject* self, void* pointer)
{
    if (self == nullptr)
        RaiseNullException("GetRef");
    ReleaseOwned(self);
    // Not added to the set, so the record must outlive its use through this Event. A null pointer
    // leaves the Event without a record.
    Slot(self) = static_cast<InputEvent*>(pointer);
}

int Event_get_rawType(MonoObject* self) { return EventOrRaise(self).type; }
// Unlike get_rawType, the stored type goes through the GUI state, so the answer can differ from
// the field.
int Event_get_type(MonoObject* self) { return GetGUIState().GetEventType(EventOrRaise(self)); }
void Event_set_type(MonoObject* self, int type) { EventOrRaise(self).type = type; }
int Event_GetTypeForControl(MonoObject* self, int controlID) { return GetGUIState().GetEventTypeForControl(EventOrRaise(self), controlID); }
// Overwrites the type in the record itself, so everyone sharing a borrowed record sees the event
// as used, and get_rawType no longer gives the earlier type.
void Event_Use(MonoObject* self) { EventOrRaise(self).type = kGUIEventUsed; }

void Event_INTERNAL_CALL_Internal_SetMousePosition(MonoObject* self, const Vector2f* value)
{
    InputEvent& event = EventOrRaise(self);
    event.mousePosition[0] = value->x;
    event.mousePosition[1] = value->y;
}
void Event_Internal_GetMousePosition(MonoObject* self, Vector2f* value)
{
    const InputEvent& event = EventOrRaise(self);
    *value = Vector2f(event.mousePosition[0], event.mousePosition[1]);
}
void Event_INTERNAL_CALL_Internal_SetMouseDelta(MonoObject* self, const Vector2f* value)
{
    InputEvent& event = EventOrRaise(self);
    event.delta[0] = value->x;
    event.delta[1] = value->y;
}
void Event_Internal_GetMouseDelta(MonoObject* self, Vector2f* value)
{
    const InputEvent& event = EventOrRaise(self);
    *value = Vector2f(event.delta[0], event.delta[1]);
}

int Event_get_button(MonoObject* self) { return EventOrRaise(self).button; }
void Event_set_button(MonoObject* self, int value) { EventOrRaise(self).button = value; }
int Event_get_modifiers(MonoObject* self) { return EventOrRaise(self).modifiers; }
void Event_set_modifiers(MonoObject* self, int value) { EventOrRaise(self).modifiers = value; }
float Event_get_pressure(MonoObject* self) { return EventOrRaise(self).pressure; }
void Event_set_pressure(MonoObject* self, float value) { EventOrRaise(self).pressure = value; }
int Event_get_clickCount(MonoObject* self) { return EventOrRaise(self).clickCount; }
void Event_set_clickCount(MonoObject* self, int value) { EventOrRaise(self).clickCount = value; }
// The character and the key code are 16-bit: the low 16 bits are kept.
uint16_t Event_get_character(MonoObject* self) { return EventOrRaise(self).character; }
void Event_set_character(MonoObject* self, uint32_t value) { EventOrRaise(self).character = static_cast<uint16_t>(value & 0xFFFFu); }
int Event_get_keyCode(MonoObject* self) { return EventOrRaise(self).keycode; }
// For example, 0x10041 is stored as 0x41.
void Event_set_keyCode(MonoObject* self, int value) { EventOrRaise(self).keycode = static_cast<uint16_t>(value & 0xFFFF); }

MonoString* Event_get_commandName(MonoObject* self)
{
    const InputEvent& event = EventOrRaise(self);
    // The length is passed along, so the text does not depend on a terminating zero.
    return ScriptingStringFromUTF8Length(event.commandName.data(), event.commandName.size());
}
void Event_set_commandName(MonoObject* self, MonoString* value)
{
    InputEvent& event = EventOrRaise(self);
    // A null name is stored as an empty string, so the record cannot tell the two apart.
    event.commandName = value != nullptr ? ScriptingStringToStdString(value) : std::string();
}

// Just the address is kept: the record stays its owner's and must live as long as the GUI state
// points to it.
void Event_Internal_SetNativeEvent(void* pointer) { GetGUIState().m_CurrentEvent = static_cast<InputEvent*>(pointer); }

MonoBoolean Event_PopEvent(MonoObject* self)
{
    InputEvent& event = EventOrRaise(self);
    // The queue gets the record this Event already holds, so the Event's pointer and ownership
    // stay as they were.
    return GetInputEventQueue().TakeOldest(event) ? 1 : 0;
}

// One token makes both the script name and the function: EVENT_CALL(Use) pairs
// "OrvelEngine.Event::Use" with Event_Use. The cast drops the signature, so the compiler cannot
// check it against the managed declaration.
#define EVENT_CALL(name) {"OrvelEngine.Event::" #name, reinterpret_cast<const void*>(&Event_##name)}
const ScriptingInternalCall kEventInternalCalls[] = {
    EVENT_CALL(Init),
    EVENT_CALL(Cleanup),
    EVENT_CALL(InitCopy),
    EVENT_CALL(InitPtr),
    EVENT_CALL(get_rawType),
    EVENT_CALL(get_type),
    EVENT_CALL(set_type),
    EVENT_CALL(GetTypeForControl),
    EVENT_CALL(INTERNAL_CALL_Internal_SetMousePosition),
    EVENT_CALL(Internal_GetMousePosition),
    EVENT_CALL(INTERNAL_CALL_Internal_SetMouseDelta),
    EVENT_CALL(Internal_GetMouseDelta),
    EVENT_CALL(get_button),
    EVENT_CALL(set_button),
    EVENT_CALL(get_modifiers),
    EVENT_CALL(set_modifiers),
    EVENT_CALL(get_pressure),
    EVENT_CALL(set_pressure),
    EVENT_CALL(get_clickCount),
    EVENT_CALL(set_clickCount),
    EVENT_CALL(get_character),
    EVENT_CALL(set_character),
    EVENT_CALL(get_commandName),
    EVENT_CALL(set_commandName),
    EVENT_CALL(get_keyCode),
    EVENT_CALL(set_keyCode),
    EVENT_CALL(Internal_SetNativeEvent),
    EVENT_CALL(Use),
    EVENT_CALL(PopEvent),
};
#undef EVENT_CALL
} // namespace

ScriptingInternalCallTable GetEventInternalCalls()
{
    return {kEventInternalCalls, static_cast<int>(sizeof(kEventInternalCalls) / sizeof(kEventInternalCalls[0]))};
}

// A null object gives null instead of a script exception, and ownership does not pass to the
// caller.
InputEvent* GetScriptEventNative(ScriptingObjectPtr event) { return event != nullptr ? Slot(ToMonoObject(event)) : nullptr; }

// Borrowed records are not counted, as InitPtr does not register them.
int CountScriptOwnedEvents() { return static_cast<int>(OwnedEvents().size()); }
