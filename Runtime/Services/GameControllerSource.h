#pragma once
// SetUpGameControllers (a GameControllerSource): held and called by orvel_player
// (GameControllers.cpp (UpdateJoysticks)); docs/upcalls.md lists who fills it and when.

struct GameControllerState;

// Fills up to maxCount connected controllers in their order and answers how many there are.
using GameControllerSource = int (*)(GameControllerState* out, int maxCount);
// The look-up of the platform's controllers, once per process; null: no controller framework
// (UpdateJoysticks does nothing).
void SetUpGameControllers(GameControllerSource source);
