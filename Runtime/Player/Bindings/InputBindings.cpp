#include "Runtime/Player/Bindings/InputBindings.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/MotionSensors.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
// Managed value types passed by reference.
struct ManagedVector2
{
    float x;
    float y;
};
struct ManagedVector3
{
    float x;
    float y;
    float z;
};

constexpr size_t kNameBufferSize = 256;

std::string ToStdString(MonoString* text) { return text != nullptr ? MonoStringToStdString(text) : std::string(); }

// The key code of a key name, 0 for a name not in the key table; the name (cut to the buffer) is
// kept for the message. The raise functions unwind past the native frames without running
// destructors, so no std::string may be alive where a raise can happen: this returns first.
int KeyFromName(MonoString* name, char (&buffer)[kNameBufferSize])
{
    const std::string value = ToStdString(name);
    std::strncpy(buffer, value.c_str(), kNameBufferSize - 1);
    buffer[kNameBufferSize - 1] = '\0';
    // The whole name, NUL characters included, is looked up: a cut one could name another key.
    return StringToKey(value);
}

// Raises ArgumentException for a name not in the key table.
int KeyFromNameOrRaise(MonoString* name)
{
    char buffer[kNameBufferSize];
    const int key = KeyFromName(name, buffer);
    if (key == kKeyNone)
        RaiseArgumentException("Unknown key name '%s'", buffer);
    return key;
}

// Key codes 1..569 are keys; 0 is no key (never pressed); any other raises.
bool IsKeyOrRaise(int key)
{
    if (key < 0 || key >= kKeyCodeCount)
        RaiseOrvelException("Invalid KeyCode enum.");
    return key != kKeyNone;
}

// The axis queries never raise.
template <class Query>
bool QueryAxisName(MonoString* name, Query query)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && query(*input, ToStdString(name));
}

// An axis value by name. Scripts read several axes every frame, and their names are short ASCII
// texts: those are narrowed on the stack; any other name goes through the UTF-8 conversion.
template <class Read>
float ReadAxisByName(MonoString* name, Read read)
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return 0.0F;
    if (name != nullptr)
    {
        const int length = mono_string_length(name);
        const mono_unichar2* chars = mono_string_chars(name);
        char narrow[64];
        bool ascii = length <= static_cast<int>(sizeof(narrow));
        for (int i = 0; ascii && i < length; ++i)
        {
            ascii = chars[i] < 0x80;
            narrow[i] = static_cast<char>(chars[i]);
        }
        if (ascii)
            return read(*input, std::string_view(narrow, static_cast<size_t>(length)));
    }
    return read(*input, ToStdString(name));
}

float Input_GetAxis(MonoString* name)
{
    return ReadAxisByName(name, [](const InputManager& input, std::string_view axis) { return input.GetAxis(axis); });
}

float Input_GetAxisRaw(MonoString* name)
{
    return ReadAxisByName(name, [](const InputManager& input, std::string_view axis) { return input.GetAxisRaw(axis); });
}

MonoBoolean Input_GetButton(MonoString* name)
{
    return QueryAxisName(name, [](const InputManager& input, const std::string& axis) { return input.GetButton(axis); });
}

MonoBoolean Input_GetButtonDown(MonoString* name)
{
    return QueryAxisName(name,
                         [](const InputManager& input, const std::string& axis) { return input.GetButtonDown(axis); });
}

MonoBoolean Input_GetButtonUp(MonoString* name)
{
    return QueryAxisName(name, [](const InputManager& input, const std::string& axis) { return input.GetButtonUp(axis); });
}

MonoBoolean Input_GetKeyInt(int key)
{
    const InputManager* input = GetInputManager();
    return IsKeyOrRaise(key) && input != nullptr && input->GetKey(key);
}

MonoBoolean Input_GetKeyDownInt(int key)
{
    const InputManager* input = GetInputManager();
    return IsKeyOrRaise(key) && input != nullptr && input->GetKeyDown(key);
}

MonoBoolean Input_GetKeyUpInt(int key)
{
    const InputManager* input = GetInputManager();
    return IsKeyOrRaise(key) && input != nullptr && input->GetKeyUp(key);
}

MonoBoolean Input_GetKeyString(MonoString* name)
{
    const int key = KeyFromNameOrRaise(name);
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetKey(key);
}

MonoBoolean Input_GetKeyDownString(MonoString* name)
{
    const int key = KeyFromNameOrRaise(name);
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetKeyDown(key);
}

MonoBoolean Input_GetKeyUpString(MonoString* name)
{
    const int key = KeyFromNameOrRaise(name);
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetKeyUp(key);
}

MonoBoolean Input_GetMouseButton(int button)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetMouseButton(button);
}

MonoBoolean Input_GetMouseButtonDown(int button)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetMouseButtonDown(button);
}

MonoBoolean Input_GetMouseButtonUp(int button)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetMouseButtonUp(button);
}

ManagedVector3 Input_get_mousePosition()
{
    const InputManager* input = GetInputManager();
    return {input != nullptr ? input->m_MousePosition[0] : 0.0F, input != nullptr ? input->m_MousePosition[1] : 0.0F,
            0.0F};
}

void Input_INTERNAL_get_mouseScrollDelta(ManagedVector2* value)
{
    // The wheel moves along y; this input has no horizontal wheel.
    const InputManager* input = GetInputManager();
    *value = {0.0F, input != nullptr ? input->m_MouseDelta[2] : 0.0F};
}

MonoBoolean Input_get_anyKey()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetAnyKey();
}

MonoBoolean Input_get_anyKeyDown()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetAnyKeyDown();
}

MonoString* Input_get_inputString()
{
    const InputManager* input = GetInputManager();
    return ScriptingStringNew(input != nullptr ? input->m_InputString : std::string());
}

MonoString* Input_get_compositionString()
{
    const InputManager* input = GetInputManager();
    return ScriptingStringNew(input != nullptr ? input->m_CompositionString : std::string());
}

void Input_INTERNAL_set_compositionCursorPos(const ManagedVector2* value)
{
    if (InputManager* input = GetInputManager())
    {
        input->m_CompositionCursorPos[0] = value->x;
        input->m_CompositionCursorPos[1] = value->y;
    }
}

void Input_ResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ResetInputState();
}

// --- Touches and motion ---
int Input_get_touchCount() { return GetTouchCount(); }

MonoBoolean Input_INTERNAL_GetTouch(int index, Touch* out)
{
    *out = Touch();
    return GetTouch(index, *out);
}

// The record by value; an index outside the snapshot raises, and so does a valid index that the
// touch table cannot answer (it would be an engine fault, not the script's).
// The snapshot is walked once for a good index; the count is taken only to tell the two failures
// apart.
Touch Input_GetTouch(int index)
{
    Touch touch;
    if (index >= 0 && GetTouch(index, touch))
        return touch;
    if (index < 0 || index >= GetTouchCount())
        RaiseOrvelException("Index out of bounds.");
    RaiseOrvelException("Internal error.");
    return touch;
}

MonoBoolean Input_get_simulateMouseWithTouches()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->m_MouseFromTouches;
}

void Input_set_simulateMouseWithTouches(MonoBoolean value)
{
    if (InputManager* input = GetInputManager())
        input->m_MouseFromTouches = value != 0;
}

ManagedVector3 Input_get_acceleration()
{
    const MotionVector3 acceleration = GetAcceleration();
    return {acceleration.x, acceleration.y, acceleration.z};
}

int Input_get_accelerationEventCount() { return GetAccelerationEventCount(); }

void Input_INTERNAL_get_gyroRotationRate(ManagedVector3* value)
{
    const MotionVector3& rate = GetMotionReadings().rotationRate;
    *value = {rate.x, rate.y, rate.z};
}

float Input_get_compassMagneticHeading() { return GetLastHeading().magneticHeading; }

// This player has one gyroscope, the device's.
int Input_mainGyroIndex_Internal() { return 0; }

// The attitude the sensor code keeps (identity without a gyroscope); every index reads it.
MotionQuaternion Gyroscope_attitude_Internal(int /*index*/) { return GetMotionReadings().attitude; }

void Application_Quit() { SetInputQuitRequested(true); }

void Application_CancelQuit() { SetInputQuitRequested(false); }

template <class Function> const void* Entry(Function* function) { return reinterpret_cast<const void*>(function); }

const ScriptingInternalCall kInputInternalCalls[] = {
    {"OrvelEngine.Input::GetAxis", Entry(&Input_GetAxis)},
    {"OrvelEngine.Input::GetAxisRaw", Entry(&Input_GetAxisRaw)},
    {"OrvelEngine.Input::GetButton", Entry(&Input_GetButton)},
    {"OrvelEngine.Input::GetButtonDown", Entry(&Input_GetButtonDown)},
    {"OrvelEngine.Input::GetButtonUp", Entry(&Input_GetButtonUp)},
    {"OrvelEngine.Input::GetKeyInt", Entry(&Input_GetKeyInt)},
    {"OrvelEngine.Input::GetKeyDownInt", Entry(&Input_GetKeyDownInt)},
    {"OrvelEngine.Input::GetKeyUpInt", Entry(&Input_GetKeyUpInt)},
    {"OrvelEngine.Input::GetKeyString", Entry(&Input_GetKeyString)},
    {"OrvelEngine.Input::GetKeyDownString", Entry(&Input_GetKeyDownString)},
    {"OrvelEngine.Input::GetKeyUpString", Entry(&Input_GetKeyUpString)},
    {"OrvelEngine.Input::GetMouseButton", Entry(&Input_GetMouseButton)},
    {"OrvelEngine.Input::GetMouseButtonDown", Entry(&Input_GetMouseButtonDown)},
    {"OrvelEngine.Input::GetMouseButtonUp", Entry(&Input_GetMouseButtonUp)},
    {"OrvelEngine.Input::get_mousePosition", Entry(&Input_get_mousePosition)},
    {"OrvelEngine.Input::INTERNAL_get_mouseScrollDelta", Entry(&Input_INTERNAL_get_mouseScrollDelta)},
    {"OrvelEngine.Input::get_anyKey", Entry(&Input_get_anyKey)},
    {"OrvelEngine.Input::get_anyKeyDown", Entry(&Input_get_anyKeyDown)},
    {"OrvelEngine.Input::get_inputString", Entry(&Input_get_inputString)},
    {"OrvelEngine.Input::get_compositionString", Entry(&Input_get_compositionString)},
    {"OrvelEngine.Input::INTERNAL_set_compositionCursorPos", Entry(&Input_INTERNAL_set_compositionCursorPos)},
    {"OrvelEngine.Input::ResetInputAxes", Entry(&Input_ResetInputAxes)},
    {"OrvelEngine.Input::get_touchCount", Entry(&Input_get_touchCount)},
    {"OrvelEngine.Input::INTERNAL_GetTouch", Entry(&Input_INTERNAL_GetTouch)},
    {"OrvelEngine.Input::GetTouch", Entry(&Input_GetTouch)},
    {"OrvelEngine.Input::get_simulateMouseWithTouches", Entry(&Input_get_simulateMouseWithTouches)},
    {"OrvelEngine.Input::set_simulateMouseWithTouches", Entry(&Input_set_simulateMouseWithTouches)},
    {"OrvelEngine.Input::get_acceleration", Entry(&Input_get_acceleration)},
    {"OrvelEngine.Input::get_accelerationEventCount", Entry(&Input_get_accelerationEventCount)},
    {"OrvelEngine.Input::INTERNAL_get_gyroRotationRate", Entry(&Input_INTERNAL_get_gyroRotationRate)},
    {"OrvelEngine.Input::get_compassMagneticHeading", Entry(&Input_get_compassMagneticHeading)},
    {"OrvelEngine.Input::mainGyroIndex_Internal", Entry(&Input_mainGyroIndex_Internal)},
    {"OrvelEngine.Gyroscope::attitude_Internal", Entry(&Gyroscope_attitude_Internal)},
    {"OrvelEngine.Application::Quit", Entry(&Application_Quit)},
    {"OrvelEngine.Application::CancelQuit", Entry(&Application_CancelQuit)},
};
} // namespace

ScriptingInternalCallTable GetInputInternalCalls()
{
    return {kInputInternalCalls, static_cast<int>(sizeof(kInputInternalCalls) / sizeof(kInputInternalCalls[0]))};
}

void RegisterInputInternalCalls() { AddInternalCallTable(kInputInternalCalls); }
