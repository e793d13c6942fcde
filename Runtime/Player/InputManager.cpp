/*
 * Turns key, mouse and joystick state into named axes and buttons. Device code writes state
 * through SetKeyState and SetJoystickPosition; ProcessFrameStart then merges the joysticks and
 * advances each InputAxis, and queries by name read the results. ClearFrameState has to follow
 * once per frame to drop the key edges and mouse movement, while ResetInputState drops held keys
 * and axis values too. A shared table translates key names and codes for the serialized axes and
 * the defaults. The player loop reaches all this through function pointers that look the manager
 * up on each call.
 */
#include "Runtime/Player/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{

// Two-way map between key codes and key names, filled once by BuildKeyNameTable and only read
// afterwards.
struct KeyNameTable
{
    std::vector<std::string> names; // by key code, "" for codes without a name
    std::unordered_map<std::string, int> codes;
    // The number of codes that have a name, not the size of the names vector.
    int count = 0;
};

// A pointer rather than a static object, so CleanupClass can free the table and a later lookup can
// build it again.
KeyNameTable* s_KeyNames = nullptr;

void Name(KeyNameTable& table, int code, std::string name) { table.names[static_cast<size_t>(code)] = std::move(name); }

// Fills the forward table range by range, then derives the reverse map from it. Sizing the vector
// first matters, because Name writes by index without growing it.
KeyNameTable* BuildKeyNameTable()
{
    auto* table = new KeyNameTable;
    table->names.resize(kKeyCodeCount);
    const std::pair<int, const char*> control[] = {{8, "backspace"}, {9, "tab"},   {12, "clear"},
                                                   {13, "return"},   {19, "pause"}, {27, "escape"}};
    for (const auto& [code, name] : control)
        Name(*table, code, name);
    Name(*table, 32, "space");
    // Printable characters are named by themselves; the percent sign has no key.
    for (int c = 33; c <= 64; ++c)
        if (c != '%')
            Name(*table, c, std::string(1, static_cast<char>(c)));
    // Codes 65 to 90, the capital letters, are left without a name. StringToKey("a") gives 97,
    // while "A" is not found.
    for (int c = 91; c <= 122; ++c)
        Name(*table, c, std::string(1, static_cast<char>(c)));
    Name(*table, 127, "delete");
    char buffer[32];
    for (int i = 0; i < 96; ++i)
    {
        // Covers codes 160 to 255, ending just below the keypad range.
        std::snprintf(buffer, sizeof(buffer), "world %d", i);
        Name(*table, 160 + i, buffer);
    }
    const char* const keypad[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]",
                                  "[8]", "[9]", "[.]", "[/]", "[*]", "[-]", "[+]"};
    // The brackets keep the keypad apart from the main row: "1" is code 49, "[1]" is 257. A
    // repeated name would leave one of the two codes unreachable in the reverse map.
    for (int i = 0; i < 15; ++i)
        Name(*table, 256 + i, keypad[i]);
    const char* const navigation[] = {"enter",  "equals", "up",  "down",    "right",    "left",
                                      "insert", "home",   "end", "page up", "page down"};
    // Codes 271 to 281, directly between the keypad and the function keys. The position in the
    // array decides the code, so entries cannot be reordered.
    for (int i = 0; i < 11; ++i)
        Name(*table, 271 + i, navigation[i]);
    for (int i = 0; i < 15; ++i)
    {
        // Names count from 1: "f1" is 282 and "f15" is 296.
        std::snprintf(buffer, sizeof(buffer), "f%d", i + 1);
        Name(*table, 282 + i, buffer);
    }
    const char* const modifiers[] = {"numlock",   "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
                                     "left ctrl", "right alt", "left alt",    "right cmd",   "left cmd",   "left super",
                                     "right super", "alt gr",  "compose",     "help",        "print screen", "sys req",
                                     "break",     "menu",      "power",       "euro",        "undo"};
    for (int i = 0; i < 23; ++i)
        Name(*table, 300 + i, modifiers[i]);
    for (int b = 0; b < kMouseButtonCount; ++b)
    {
        std::snprintf(buffer, sizeof(buffer), "mouse %d", b);
        Name(*table, kKeyMouse0 + b, buffer);
    }
    // Names without a joystick number; the numbered joysticks follow in blocks of the same size.
    for (int b = 0; b < kJoystickButtonCount; ++b)
    {
        std::snprintf(buffer, sizeof(buffer), "joystick button %d", b);
        Name(*table, kKeyJoystickButton0 + b, buffer);
    }
    // Joystick j starts j blocks after the unnumbered one, so "joystick 2 button 3" lies 2 *
    // kJoystickButtonCount + 3 above kKeyJoystickButton0.
    for (int j = 1; j <= 11; ++j)
    {
        for (int b = 0; b < kJoystickButtonCount; ++b)
        {
            std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", j, b);
            Name(*table, kKeyJoystickButton0 + kJoystickButtonCount * j + b, buffer);
        }
    }
    // The reverse map comes from the forward one, so each name has exactly its one code.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string& name = table->names[static_cast<size_t>(code)];
        // Nameless codes stay out of the reverse map, so an empty name finds nothing and
        // StringToKey answers kKeyNone.
        if (name.empty())
            continue;
        table->codes[name] = code;
        ++table->count;
    }
    return table;
}

// Built at class initialization; code that converts names before that (tools, parsers) builds it
// on first use.
const KeyNameTable& KeyNames()
{
    if (s_KeyNames == nullptr)
        s_KeyNames = BuildKeyNameTable();
    return *s_KeyNames;
}

bool IsKeyCode(int keyCode) { return keyCode >= 0 && keyCode < kKeyCodeCount; }

// Buttons are stored by name rather than by code. A code without a name is written as empty text
// and comes back as kKeyNone; so does a stored name the table does not know.
template <class TransferFunction>
void TransferButton(TransferFunction& transfer, int32_t& keyCode, const char* name)
{
    std::string keyName;
    if constexpr (!TransferFunction::IsReading())
        keyName = KeyToString(keyCode);
    transfer.Transfer(keyName, name, kMetaSimpleEditor);
    if constexpr (TransferFunction::IsReading())
        keyCode = StringToKey(keyName);
}

// --- The player loop's input entries ---
void LoopProcessFrameStart()
{
    // Without an input manager the loop entry simply does nothing, so the frame goes on without
    // input.
    if (InputManager* input = GetInputManager())
        input->ProcessFrameStart();
}
void LoopClearFrameState()
{
    if (InputManager* input = GetInputManager())
        input->ClearFrameState();
}
void LoopResetState()
{
    if (InputManager* input = GetInputManager())
        input->ResetInputState();
}
bool LoopGetTextFieldInput()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->m_TextFieldInput;
}
bool LoopGetMousePosition(float* outX, float* outY)
{
    const InputManager* input = GetInputManager();
    // On false the two outputs are left untouched, so the caller must look at the result before
    // using them.
    if (input == nullptr)
        return false;
    *outX = input->m_MousePosition[0];
    *outY = input->m_MousePosition[1];
    return true;
}

// Builds an axis driven by keys. Gravity and sensitivity are rates per second: sensitivity moves
// the value towards the pressed side, gravity brings it back to 0.
InputAxis ButtonAxis(const char* name, const char* positive, const char* negative, const char* altPositive,
                     const char* altNegative, float gravity, float sensitivity, bool snap)
{
    InputAxis axis(name);
    axis.type = InputAxis::kKeyOrMouseButton;
    axis.positiveButton = StringToKey(positive);
    axis.negativeButton = StringToKey(negative);
    axis.altPositiveButton = StringToKey(altPositive);
    axis.altNegativeButton = StringToKey(altNegative);
    axis.gravity = gravity;
    axis.dead = 0.001F;
    axis.sensitivity = sensitivity;
    axis.snap = snap;
    return axis;
}

InputAxis MovementAxis(const char* name, int type, int which, float dead, float sensitivity, bool invert)
{
    InputAxis axis(name);
    axis.type = type;
    axis.axis = which;
    axis.gravity = 0.0F;
    axis.dead = dead;
    axis.sensitivity = sensitivity;
    axis.invert = invert;
    // Joystick 0 is the merged row, so the axis follows whichever joystick is pushed furthest.
    axis.joyNum = 0;
    return axis;
}
} // namespace

// The match is exact, including case and spaces.
int StringToKey(std::string_view name)
{
    const KeyNameTable& table = KeyNames();
    const auto it = table.codes.find(std::string(name));
    return it != table.codes.end() ? it->second : kKeyNone;
}

std::string KeyToString(int keyCode)
{
    return IsKeyCode(keyCode) ? KeyNames().names[static_cast<size_t>(keyCode)] : std::string();
}

int GetKeyNameCount() { return KeyNames().count; }

// --- InputAxis ---

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // m_Value is stored with the inversion applied, but the steps below work on the plain value,
    // so it is undone here and redone at the end. Without this an inverted key axis would take its
    // own last value for the opposite direction.
    if (invert)
        m_Value = -m_Value;

    if (type == kJoystickAxis)
    {
        m_ValueRaw = input.GetJoystickPosition(joyNum, axis);
        // Sensitivity applies before the dead zone. What lies beyond the dead zone is stretched to
        // start at 0 and still reach 1: with dead 0.19 and sensitivity 1, a stick at 0.1 gives 0,
        // and one at 0.595 gives 0.405 / 0.81 = 0.5.
        const float v = m_ValueRaw * sensitivity;
        if (v > 1.0F)
            m_Value = 1.0F;
        else if (v < -1.0F)
            m_Value = -1.0F;
        else if (!(dead < 1.0F))
            m_Value = 0.0F; // a dead zone of 1 or more leaves nothing to stretch (and would divide by 0)
        else if (-dead < v && v < dead)
            m_Value = 0.0F;
        else if (v > 0.0F)
            m_Value = (v - dead) / (1.0F - dead);
        else
            m_Value = -((-v - dead) / (1.0F - dead));
    }
    else if (type == kMouseMovement)
    {
        // Axis 0 is x and 1 is y; any other number reads the third delta, which the default "Mouse
        // ScrollWheel" axis uses.
        m_ValueRaw = input.m_MouseDelta[axis == 0 ? 0 : axis == 1 ? 1 : 2];
        // The delta is already the movement of this frame, so it is neither scaled by time nor
        // clamped to 1.
        m_Value = m_ValueRaw * sensitivity;
    }
    else
    {
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        // Starts at 0, so holding both directions reads as raw 0 although the smoothed value keeps
        // its place.
        m_ValueRaw = 0.0F;
        if (positive && negative)
        {
            // Both held: the value stays where it is.
        }
        else if (positive)
        {
            // With snap, a change of direction spends this frame on the jump to 0, and the value
            // starts to grow in the next one.
            if (snap && m_Value < 0.0F)
                m_Value = 0.0F;
            else
            {
                // Without snap, gravity helps while the value is still on the other side. From
                // -0.5 with a time step of 0.1 and both rates at 3, it goes to -0.2 and then to
                // 0.1.
                m_Value += deltaTime * sensitivity;
                if (m_Value < 0.0F)
                    m_Value += deltaTime * gravity;
            }
            // Only the upper bound needs clamping, since this branch moves the value upwards. The
            // raw value takes the full 1 at once, without the ramp.
            m_Value = std::min(m_Value, 1.0F);
            m_ValueRaw = 1.0F;
        }
        else if (negative)
        {
            // Mirror image of the positive case, with the lower bound clamped instead.
            if (snap && m_Value > 0.0F)
                m_Value = 0.0F;
            else
            {
                m_Value -= deltaTime * sensitivity;
                if (m_Value > 0.0F)
                    m_Value -= deltaTime * gravity;
            }
            m_Value = std::max(m_Value, -1.0F);
            m_ValueRaw = -1.0F;
        }
        else if (gravity != 0.0F)
        {
            // The return stops at 0 instead of swinging past it: 0.04 with a step of 0.06 gives 0.
            // With gravity 0 this branch is not entered and the axis keeps its last value after
            // release.
            const float step = deltaTime * gravity;
            if (m_Value > 0.0F)
                m_Value = std::max(m_Value - step, 0.0F);
            else if (m_Value < 0.0F)
                m_Value = std::min(m_Value + step, 0.0F);
        }
    }

    if (invert)
    {
        // The raw value was computed afresh without inversion, so it changes sign only here, while
        // m_Value gets back the sign removed at the top.
        m_Value = -m_Value;
        m_ValueRaw = -m_ValueRaw;
    }
}

template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    // Each negative button is stored before its positive one, the reverse of the parameter order
    // in ButtonAxis. Swapping the lines would exchange the two directions in data already written.
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kMetaSimpleEditor);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // Two flags end here; the padding keeps the integers that follow at the place the stored form
    // expects.
    transfer.Align();
    transfer.Transfer(type, "type", kMetaSimpleEditor);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// --- InputManager ---

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(MakeDefaultAxes()), m_KeysHeld(kKeyCodeCount),
      m_KeysDownThisFrame(kKeyCodeCount), m_KeysUpThisFrame(kKeyCodeCount)
{
}

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Nothing here is a reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Only the axis definitions are stored. Held keys, joystick positions and mouse movement
    // belong to the running session.
    transfer.Transfer(m_Axes, "m_Axes", kMetaSimpleEditor);
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager)

void InputManager::CheckConsistency() { ResetInputState(); }

// Puts the axis list back to the defaults. Key bits and joystick positions are not touched here;
// ResetInputState clears those.
void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    m_Axes = MakeDefaultAxes();
}

// Names repeat on purpose: "Horizontal", "Vertical", "Fire1" to "Fire3" and "Jump" each have a
// keyboard or mouse entry and a joystick entry. The queries go through all entries of a name, so
// either device can drive it.
std::vector<InputAxis> InputManager::MakeDefaultAxes()
{
    std::vector<InputAxis> axes;
    axes.reserve(15);
    axes.push_back(ButtonAxis("Horizontal", "right", "left", "d", "a", 3.0F, 3.0F, true));
    axes.push_back(ButtonAxis("Vertical", "up", "down", "w", "s", 3.0F, 3.0F, true));
    // A rate of 1000 makes the button practically a switch: with a frame time of 0.02 the step is
    // 20, which is clamped to 1 in the first frame.
    axes.push_back(ButtonAxis("Fire1", "left ctrl", "", "mouse 0", "", 1000.0F, 1000.0F, false));
    axes.push_back(ButtonAxis("Fire2", "left alt", "", "mouse 1", "", 1000.0F, 1000.0F, false));
    axes.push_back(ButtonAxis("Fire3", "left cmd", "", "mouse 2", "", 1000.0F, 1000.0F, false));
    axes.push_back(ButtonAxis("Jump", "space", "", "", "", 1000.0F, 1000.0F, false));
    axes.push_back(MovementAxis("Mouse X", InputAxis::kMouseMovement, 0, 0.0F, 0.1F, false));
    axes.push_back(MovementAxis("Mouse Y", InputAxis::kMouseMovement, 1, 0.0F, 0.1F, false));
    axes.push_back(MovementAxis("Mouse ScrollWheel", InputAxis::kMouseMovement, 2, 0.0F, 0.1F, false));
    axes.push_back(MovementAxis("Horizontal", InputAxis::kJoystickAxis, 0, 0.19F, 1.0F, false));
    // Joystick rows count down as positive, so the axis is inverted to make pushing up positive,
    // as with the "up" key.
    axes.push_back(MovementAxis("Vertical", InputAxis::kJoystickAxis, 1, 0.19F, 1.0F, true));
    axes.push_back(ButtonAxis("Fire1", "joystick button 0", "", "", "", 1000.0F, 1000.0F, false));
    axes.push_back(ButtonAxis("Fire2", "joystick button 1", "", "", "", 1000.0F, 1000.0F, false));
    axes.push_back(ButtonAxis("Fire3", "joystick button 2", "", "", "", 1000.0F, 1000.0F, false));
    axes.push_back(ButtonAxis("Jump", "joystick button 3", "", "", "", 1000.0F, 1000.0F, false));
    return axes;
}

// Merges the joysticks before it updates the axes, because axes with joyNum 0 read the merged row.
// Joystick positions written after this call reach the axes only at the next one.
void InputManager::ProcessFrameStart()
{
    // Row 0 is derived data: whatever SetJoystickPosition put there is overwritten on each call.
    float* combined = m_Joysticks[0];
    for (int column = 0; column < kJoystickAxes; ++column)
        combined[column] = 0.0F;
    for (int row = 1; row < kJoystickRows; ++row)
    {
        for (int column = 0; column < kJoystickAxes; ++column)
        {
            // The largest deflection wins and keeps its sign: 0.3 and -0.7 merge to -0.7. On equal
            // size the lower row stays.
            if (std::fabs(m_Joysticks[row][column]) > std::fabs(combined[column]))
                combined[column] = m_Joysticks[row][column];
        }
    }
    const TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0, so key axes do not ramp, while joystick and mouse
    // axes, which use no time, still follow their devices.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0F;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Ends the life of everything that counts for one frame; held keys stay. If it were skipped,
// GetKey would go on reporting a key that was tapped and released.
void InputManager::ClearFrameState()
{
    m_KeysDownThisFrame.reset();
    m_KeysUpThisFrame.reset();
    m_InputString.clear();
    // Otherwise the mouse axes would repeat the last movement in each frame without a new event.
    m_MouseDelta[0] = m_MouseDelta[1] = m_MouseDelta[2] = 0.0F;
}

// Forgets held keys without marking them as released, so no key-up edge appears. A key that is
// still physically down counts as newly pressed when the next down event arrives. The mouse
// position is kept.
void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValue();
    m_KeysHeld.reset();
    m_KeysDownThisFrame.reset();
    m_KeysUpThisFrame.reset();
    m_InputString.clear();
    for (auto& row : m_Joysticks)
        for (float& value : row)
            value = 0.0F;
    m_MouseDelta[0] = m_MouseDelta[1] = m_MouseDelta[2] = 0.0F;
}

// Records edges by comparing with the held state, so a repeated down event does not count as a new
// press. A press and a release within one frame leave both edge bits set and the key not held.
void InputManager::SetKeyState(int keyCode, bool down)
{
    if (!IsKeyCode(keyCode))
        return;
    const size_t bit = static_cast<size_t>(keyCode);
    const bool held = m_KeysHeld.test(bit);
    if (down && !held)
        m_KeysDownThisFrame.set(bit);
    if (!down && held)
        m_KeysUpThisFrame.set(bit);
    m_KeysHeld.set(bit, down);
}

bool InputManager::GetKey(int keyCode) const
{
    const size_t bit = static_cast<size_t>(keyCode);
    // The press edge counts as held, so a tap shorter than a frame is still seen. The range test
    // stands first so that no bit beyond the sets is read.
    return IsKeyCode(keyCode) && (m_KeysHeld.test(bit) || m_KeysDownThisFrame.test(bit));
}

// Of several axes with the same name the one furthest from 0 decides: a keyboard value of 0.4 and
// a stick at -0.9 give -0.9. An unknown name also gives 0; HasAxis tells the two cases apart.
float InputManager::GetAxis(std::string_view name) const
{
    float best = 0.0F;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name == name && std::fabs(axis.GetValue()) > std::fabs(best))
            best = axis.GetValue();
    }
    return best;
}

// Chooses by raw size, so another entry may win here than in GetAxis. Raw values carry no
// sensitivity, dead zone or ramp, but inversion is applied.
float InputManager::GetAxisRaw(std::string_view name) const
{
    float best = 0.0F;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name == name && std::fabs(axis.GetValueRaw()) > std::fabs(best))
            best = axis.GetValueRaw();
    }
    return best;
}

// Shared search of the three button queries: the caller supplies the key test, and the first bound
// key that passes it ends the search.
template <class KeyTest>
bool InputManager::AnyAxisButton(std::string_view name, KeyTest test) const
{
    for (const InputAxis& axis : m_Axes)
    {
        // Mouse and joystick movement axes never act as buttons, even if key codes are stored in
        // them.
        if (axis.m_Name != name || axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        // The negative keys count as well, so "left" makes the button "Horizontal" true.
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
        {
            if (key != kKeyNone && test(key))
                return true;
        }
    }
    return false;
}

bool InputManager::GetButton(std::string_view name) const
{
    return AnyAxisButton(name, [this](int key) { return GetKey(key); });
}

bool InputManager::GetButtonDown(std::string_view name) const
{
    return AnyAxisButton(name, [this](int key) { return GetKeyDown(key); });
}

// Keys are tested one by one, so releasing one of two bound keys can answer true while the other
// is still down.
bool InputManager::GetButtonUp(std::string_view name) const
{
    return AnyAxisButton(name, [this](int key) { return GetKeyUp(key); });
}

bool InputManager::HasAxis(std::string_view name) const
{
    for (const InputAxis& axis : m_Axes)
        if (axis.m_Name == name)
            return true;
    return false;
}

void InputManager::SetJoystickPosition(int row, int axis, float value)
{
    // Positions for rows or axes beyond the table are dropped, so a device with more of them than
    // the table holds needs no check by its caller.
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return;
    m_Joysticks[row][axis] = value;
}

float InputManager::GetJoystickPosition(int row, int axis) const
{
    // An axis set to a joystick or axis number outside the table therefore rests at 0.
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0.0F;
    return m_Joysticks[row][axis];
}

void InputManager::RegisterClass()
{
    // The parent class has to be registered before its child, and only once.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(InputManager),
                              &ProduceObjectOfClass<InputManager>, false);
}

// Called for its side effect: the name table is built now rather than during the first lookup.
void InputManager::InitializeClass() { KeyNames(); }

// Fills in the input entries of the player loop's services. The loop calls them through pointers;
// RemovePlayerLoopInput takes them out again.
void InputManager::InstallPlayerLoopInput()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.inputProcessFrameStart = &LoopProcessFrameStart;
    loop.inputClearFrameState = &LoopClearFrameState;
    loop.inputResetState = &LoopResetState;
    loop.inputGetTextFieldInput = &LoopGetTextFieldInput;
    loop.inputGetMousePosition = &LoopGetMousePosition;
}

void InputManager::RemovePlayerLoopInput()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // Only the entries that are still ours: the shell may have put its own in front of them.
    if (loop.inputProcessFrameStart == &LoopProcessFrameStart)
        loop.inputProcessFrameStart = nullptr;
    if (loop.inputClearFrameState == &LoopClearFrameState)
        loop.inputClearFrameState = nullptr;
    if (loop.inputResetState == &LoopResetState)
        loop.inputResetState = nullptr;
    if (loop.inputGetTextFieldInput == &LoopGetTextFieldInput)
        loop.inputGetTextFieldInput = nullptr;
    if (loop.inputGetMousePosition == &LoopGetMousePosition)
        loop.inputGetMousePosition = nullptr;
}

void InputManager::CleanupClass()
{
    delete s_KeyNames;
    // Cleared so that a later KeyNames call builds a new table instead of using freed memory.
    s_KeyNames = nullptr;
}

void InputManager::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &InputManager::RegisterClass, &InputManager::InitializeClass, nullptr,
                           &InputManager::CleanupClass);
}

InputManager* GetInputManager()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kInputManager);
    // The slot only promises a GameManager, so the class id must be tested before the unchecked
    // cast.
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), InputManager::kClassID))
        return nullptr;
    return static_cast<InputManager*>(manager);
}

namespace
{
// Holds the quit request while no input manager exists. It is not handed over when one appears;
// from then on the manager's own flag counts.
bool s_QuitRequestedWithoutManager = false;
} // namespace

bool GetInputQuitRequested()
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->m_QuitRequested : s_QuitRequestedWithoutManager;
}

// Chooses the place to write by the same test the getter uses, so a request is read back from
// where it was stored as long as the manager does not come or go in between.
void SetInputQuitRequested(bool requested)
{
    if (InputManager* input = GetInputManager())
        input->m_QuitRequested = requested;
    else
        s_QuitRequestedWithoutManager = requested;
}

// Hands out the free functions rather than a manager pointer, so quitting also works without an
// input manager.
void FillInputQuitServices(PlayerEngineServices& services)
{
    services.getQuitRequested = &GetInputQuitRequested;
    services.setQuitRequested = &SetInputQuitRequested;
}
