#pragma once
// The demo's scripted input file, which the player feeds with --input (Classes/InputFeed/InputFeed.h gives
// the format): keys that drive the default "Horizontal" axis through its rise, freeze, snap and
// fall, a jump tap, mouse movement and the wheel, a joystick past and inside its dead zone, a
// mouse button, and one line naming a key that does not exist, which the player reports and
// skips.

#include <string>

inline constexpr const char* kDemoInputFileName = "demo.input";

// Writes the file through the atomic writer; false (reported) when it cannot be written.
bool WriteDemoInputFile(const std::string& path);
