#pragma once
// InputManager (class id 13, a global manager in context slot 1): the state of keys, mouse
// buttons, mouse position and movement and joystick axes, and the named virtual axes that scripts
// read by name.
//
// The shell feeds it (SetKeyState, SetJoystickPosition, the mouse fields); the player loop calls
// ProcessFrameStart at the start of a frame, which combines the joysticks and updates every axis
// by the time manager's delta time, and ClearFrameState at its end, which forgets the keys that
// went down or up during the frame and the mouse movement. The class's init callback builds the
// key-name table and enters those calls in the player loop's input entries; its cleanup callback
// removes them and frees the table.
//
// Key codes run from 0 (no key) to 569; mouse button b is 323 + b, joystick button b is 330 + b
// and button b of joystick j (1 to 11) is 330 + 20 j + b. StringToKey and KeyToString convert
// between codes and the key names ("left ctrl", "joystick 11 button 19", "[+]").
//
// Stored form after the GlobalGameManager part: "m_Axes", a "vector" (meta flag 0x800) of
// "InputAxis" records (version 3) with the buttons stored as key names (see InputAxis::Transfer).
// Reading replaces the whole axis list; a button name not in the table reads as key 0.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Core/dynamic_bitset.h"

class InputManager;
struct PlayerEngineServices;

// The key codes that the code refers to by name.
enum KeyCode : int
{
    kKeyNone = 0,
    kKeyCodeCount = 570,
    kKeyMouse0 = 323,
    kMouseButtonCount = 7,
    kKeyJoystickButton0 = 330,
    kJoystickButtonCount = 20,
};

// The code of a key name, 0 for a name not in the table (names are matched exactly).
int StringToKey(std::string_view name);
// The name of a key code, "" for a code not in the table.
std::string KeyToString(int keyCode);
// How many names the table holds (478).
int GetKeyNameCount();

// One virtual axis.
class InputAxis
{
public:
    enum Type : int32_t
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis() = default;
    explicit InputAxis(std::string name) : m_Name(std::move(name)) {}

    // One frame: the new value and raw value from the manager's state, moving button axes by
    // deltaTime seconds.
    void Update(const InputManager& input, float deltaTime);

    const std::string& GetName() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    float GetValue() const { return m_Value; }
    float GetValueRaw() const { return m_ValueRaw; }
    void ResetValue() { m_Value = m_ValueRaw = 0.0F; }

    static const char* GetTypeString() { return "InputAxis"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton = kKeyNone;
    int32_t negativeButton = kKeyNone;
    int32_t altPositiveButton = kKeyNone;
    int32_t altNegativeButton = kKeyNone;
    int32_t joyNum = 0;  // 0 every joystick (the combined row), 1 to 11 one joystick
    int32_t type = kKeyOrMouseButton;
    int32_t axis = 0;    // mouse: 0 x, 1 y, other the wheel; joystick: the axis column 0 to 19
    float gravity = 0.0F;
    float dead = 0.001F;
    float sensitivity = 0.1F;
    bool snap = false;
    bool invert = false;

private:
    float m_Value = 0.0F;
    float m_ValueRaw = 0.0F;
};

class InputManager : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 13.
    // RegisterClassID, the registration stub: class 13 with its register, init and cleanup
    // callbacks.
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)

    static constexpr int kJoystickRows = 12;    // row 0 combined, rows 1 to 11 one joystick each
    static constexpr int kJoystickAxes = 20;

    // Made with the default axes.
    InputManager(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // The consistency check clears the input state (ResetInputState).
    void CheckConsistency() override;
    // Removes every axis, empties the composition string and makes the default axes.
    void Reset() override;

    // --- Per frame ---
    // Combines the joysticks into row 0 (per axis the value farthest from 0) and updates every
    // axis in order.
    void ProcessFrameStart();
    // Forgets the keys that went down or up this frame and the mouse movement.
    void ClearFrameState();
    // Every axis value, every key bit, every joystick position and the mouse movement to 0.
    void ResetInputState();

    // --- Keys ---
    // A key going down (when not held) marks it down this frame, going up (when held) marks it up
    // this frame; then the held state becomes down. Codes outside [0, 570) are ignored.
    void SetKeyState(int keyCode, bool down);
    // Held now, or went down this frame (a press and release within one frame counts).
    bool GetKey(int keyCode) const;
    bool GetKeyDown(int keyCode) const { return m_KeysDownThisFrame.test(static_cast<size_t>(keyCode)); }
    bool GetKeyUp(int keyCode) const { return m_KeysUpThisFrame.test(static_cast<size_t>(keyCode)); }
    bool GetMouseButton(int button) const { return IsMouseButton(button) && GetKey(kKeyMouse0 + button); }
    bool GetMouseButtonDown(int button) const { return IsMouseButton(button) && GetKeyDown(kKeyMouse0 + button); }
    bool GetMouseButtonUp(int button) const { return IsMouseButton(button) && GetKeyUp(kKeyMouse0 + button); }

    // --- Axes ---
    // Among the axes of that name, the value of greatest magnitude (the first on ties); 0 when none
    // has the name.
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;
    bool HasAxis(std::string_view name) const;
    // The buttons of the axes of that name (their positive, negative and alternative keys): one
    // is held (or went down this frame), one went down this frame, one went up this frame. False
    // when no axis has the name.
    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;
    // Some key or mouse button is held (or went down this frame); some went down this frame.
    bool GetAnyKey() const { return m_KeysHeld.any() || m_KeysDownThisFrame.any(); }
    bool GetAnyKeyDown() const { return m_KeysDownThisFrame.any(); }
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    // The fifteen axes every project starts with (keys, mouse and the combined joystick).
    static std::vector<InputAxis> MakeDefaultAxes();

    // --- Joysticks ---
    // Rows and columns out of range are ignored (set) or read as 0 (get).
    void SetJoystickPosition(int row, int axis, float value);
    float GetJoystickPosition(int row, int axis) const;

    // --- Plain fields of the shell and the script calls ---
    float m_MouseDelta[3] = {0.0F, 0.0F, 0.0F}; // x, y and scroll-wheel movement of this frame
    float m_MousePosition[2] = {0.0F, 0.0F};
    std::string m_CompositionString;
    // The text typed during this frame (UTF-8), cleared with the per-frame state.
    std::string m_InputString;
    float m_CompositionCursorPos[2] = {0.0F, 0.0F};
    bool m_TextFieldInput = false;
    bool m_QuitRequested = false;
    bool m_MouseFromTouches = true;

    // Builds the key-name table; the cleanup empties it.
    static void InitializeClass();
    static void CleanupClass();
    // The player loop's input entries (PlayerLoopServices), entered and taken out by the player
    // module's registration (PlayerRegistration.h); the removal takes only the entries that are
    // still the manager's (the shell may have put its own in front of them).
    static void InstallPlayerLoopInput();
    static void RemovePlayerLoopInput();

private:
    template <class KeyTest>
    bool AnyAxisButton(std::string_view name, KeyTest test) const;
    static bool IsMouseButton(int button) { return button >= 0 && button < kMouseButtonCount; }

    std::vector<InputAxis> m_Axes;
    dynamic_bitset m_KeysHeld;
    dynamic_bitset m_KeysDownThisFrame;
    dynamic_bitset m_KeysUpThisFrame;
    float m_Joysticks[kJoystickRows][kJoystickAxes] = {};
};

// The input manager of context slot 1, or null while the slot is empty.
InputManager* GetInputManager();

// The quit-requested flag kept by the input manager ("Application"."Quit" sets it, "CancelQuit"
// clears it, a closed window sets it); while no input manager exists a flag of its own stands in.
bool GetInputQuitRequested();
void SetInputQuitRequested(bool requested);
// Points the player's quit-requested entries at the flag above.
void FillInputQuitServices(PlayerEngineServices& services);
