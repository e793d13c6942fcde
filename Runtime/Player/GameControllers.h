#pragma once
// Game controllers: joystick axes and buttons polled once per frame (UpdateJoysticks, from
// InputProcess) from the controllers a GameControllerSource reports, onto the input manager's
// joysticks: controller j (1-based) moves joystick row j, and each button sets both the key
// "joystick j button b" and "joystick button b".
//
// An extended gamepad gives axes 0 and 1 (left stick x and minus y), 2 and 3 (right stick), a
// standard one axes 0 and 1 from its direction pad. Buttons: 4 up, 5 right, 6 down, 7 left, 14 A,
// 13 B, 12 Y, 15 X, 8 and 9 the shoulders, and on an extended gamepad 10 and 11 the triggers.
// Button 0 is the pause button: a press toggles the controller's pause flag (the first four
// controllers keep one), which shows as button 0 for one frame and is then cleared.
//
// Main thread only.

#include "Runtime/Services/GameControllerSource.h"

struct GameControllerState
{
    bool extended = true;
    float leftStick[2] = {};  // x right, y up
    float rightStick[2] = {};
    float directionPad[2] = {};
    bool up = false, right = false, down = false, left = false;
    bool buttonA = false, buttonB = false, buttonX = false, buttonY = false;
    bool leftShoulder = false, rightShoulder = false, leftTrigger = false, rightTrigger = false;
    // Presses of the pause button since the last poll.
    int pausePresses = 0;
};

bool AreGameControllersLookedUp();
void UpdateJoysticks();
// Forgets the source and the pause flags (tests, shut-down).
void ResetGameControllers();

inline constexpr int kMaxGameControllers = 11;
