#pragma once
// SetMotionOrientationSource: held and called by orvel_player (MotionSensors.cpp,
// Classes/InputFeed/InputFeedPlatform.cpp); docs/upcalls.md lists who fills it and when.

// The content orientation the motion sensors' values are turned into (the shell's engine view); null: 1.
void SetMotionOrientationSource(int (*contentOrientation)());
