/*
 * Copies the state of the reported game controllers into the input manager as joystick positions
 * and key states. SetUpGameControllers stores the source once; UpdateJoysticks then asks it for a
 * snapshot on each call, and does nothing while there is no source or input manager.
 * ResetGameControllers makes a new set-up possible.
 */
#include "Runtime/Player/GameControllers.h"

#include <cstdio>

#include "Runtime/Player/InputManager.h"

namespace
{
GameControllerSource s_Source = nullptr;
// Kept apart from the pointer because a set-up with a null source counts as done too.
bool s_LookedUp = false;
bool s_PauseFlags[4] = {};

void SetControllerButton(InputManager& input, int joystick, int button, bool down)
{
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    input.SetKeyState(StringToKey(name), down);
    std::snprintf(name, sizeof(name), "joystick button %d", button);
    input.SetKeyState(StringToKey(name), down);
}
} // namespace

void SetUpGameControllers(GameControllerSource source)
{
    if (s_LookedUp)
        return;
    s_Source = source;
    s_LookedUp = true;
}

bool AreGameControllersLookedUp() { return s_LookedUp; }

void UpdateJoysticks()
{
    InputManager* input = GetInputManager();
    if (s_Source == nullptr || input == nullptr)
        return;
    GameControllerState controllers[kMaxGameControllers];
    int count = s_Source(controllers, kMaxGameControllers);
    // The source may report more controllers than the array holds; the rest are dropped.
    count = count < kMaxGameControllers ? count : kMaxGameControllers;
    for (int index = 0; index < count; ++index)
    {
        const GameControllerState& pad = controllers[index];
        // Row 0 is left free: the input manager fills it with the strongest value of the other
        // rows.
        const int j = index + 1;
        bool paused = false;
        if (index < 4)
        {
            // An odd number of presses since the last poll leaves the flag set, an even number
            // cancels out.
            for (int press = 0; press < pad.pausePresses; ++press)
                s_PauseFlags[index] = !s_PauseFlags[index];
            paused = s_PauseFlags[index];
            s_PauseFlags[index] = false;
        }
        if (pad.extended)
        {
            input->SetJoystickPosition(j, 0, pad.leftStick[0]);
            // Joystick rows count down as positive while the pad counts up, so y changes sign.
            input->SetJoystickPosition(j, 1, -pad.leftStick[1]);
            input->SetJoystickPosition(j, 2, pad.rightStick[0]);
            input->SetJoystickPosition(j, 3, -pad.rightStick[1]);
        }
        else
        {
            input->SetJoystickPosition(j, 0, pad.directionPad[0]);
            input->SetJoystickPosition(j, 1, -pad.directionPad[1]);
        }
        SetControllerButton(*input, j, 4, pad.up);
        SetControllerButton(*input, j, 5, pad.right);
        SetControllerButton(*input, j, 6, pad.down);
        SetControllerButton(*input, j, 7, pad.left);
        SetControllerButton(*input, j, 14, pad.buttonA);
        SetControllerButton(*input, j, 13, pad.buttonB);
        SetControllerButton(*input, j, 12, pad.buttonY);
        SetControllerButton(*input, j, 15, pad.buttonX);
        SetControllerButton(*input, j, 8, pad.leftShoulder);
        SetControllerButton(*input, j, 9, pad.rightShoulder);
        if (pad.extended)
        {
            SetControllerButton(*input, j, 10, pad.leftTrigger);
            SetControllerButton(*input, j, 11, pad.rightTrigger);
        }
        // Written on each poll, so the false of the next poll releases the key. From the fifth
        // controller on it stays false.
        SetControllerButton(*input, j, 0, paused);
    }
}

void ResetGameControllers()
{
    s_Source = nullptr;
    s_LookedUp = false;
    for (bool& flag : s_PauseFlags)
        flag = false;
}
