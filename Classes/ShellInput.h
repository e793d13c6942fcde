#pragma once
// The shell's device input each tick: the motion sensors read and the touch snapshot taken
// before the player loop runs (ShellUpdateInput, from OrvelUpdateInput), the GUI's pending input
// events taken in the player loop's GUI step, and the run's account of what was fed.
//
// Headless the touches, sensors and payloads come from the input file's lines; with --window the
// left mouse button is finger 1 and SDL's game controllers are the joysticks.
//
// Main thread only.

// With the first level loaded: the touch table, the sensors over the input feed's provider (the
// accelerometer at the player settings' frequency), the content orientation for the vectors, the
// game controllers (the window's, or none), OpenURL's mode, the GUI event entries.
void StartShellInput(bool window);
void ShellUpdateInput();
void StopShellInput();
// One line for the run's summary: the touches, the accelerometer's samples and peak, the GUI
// events, the notifications fed.
void PrintShellInputSummary();
