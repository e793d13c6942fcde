#pragma once
// Device identity and model: a stable unique identifier, the system's name and version, the
// hardware machine name, the device generation derived from it, the screen's dots per inch and
// the rendering size a target-resolution setting asks for. Every answer but the target size is
// worked out once and kept for the process.
//
// On Linux the system name and version and the machine name come from uname; the identifier is a
// random UUID made on first use and kept with the player preferences ("OrvelDeviceIdentifier"),
// so it stays the same from run to run.
//
// Main thread only.

#include <string>
#include <string_view>

std::string DeviceUniqueIdentifier();
std::string DeviceSystemName();
std::string DeviceSystemVersion();
std::string DeviceMachineName();
// The generation of the machine name (DeviceGenerationOf), kept once it is not 0.
int DeviceGeneration();
float DeviceScreenDPI();
// The main display's size scaled for the player's target-resolution setting (3 to 7).
void DeviceTargetResolutionSize(int setting, int screenWidth, int screenHeight, int& outWidth, int& outHeight);

// --- The rules, on given facts ---
// The generation table: exact names and prefixes of phones, players and tablets in order; any
// other phone 10001, tablet 10002, player 10003, anything else 0.
int DeviceGenerationOf(std::string_view machineName);
// 160, or for a tablet 130 (163 for generation 15), times the screen scale.
float DeviceScreenDPIOf(std::string_view machineName, int generation, float screenScale);
void DeviceTargetResolutionSizeOf(int setting, int generation, int screenWidth, int screenHeight, int& outWidth, int& outHeight);
// The main screen's scale (points to pixels) the DPI is multiplied by; 1 until the shell sets it.
void SetDeviceScreenScale(float scale);
// Forgets what was worked out (tests).
void ResetDeviceInfoCache();

inline constexpr char kDeviceIdentifierPreference[] = "OrvelDeviceIdentifier";
