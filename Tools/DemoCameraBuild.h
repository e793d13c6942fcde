#pragma once
// The demo's camera: a small video file that the player's --camera option makes its device
// camera (run.sh passes it), which the CameraScreen script shows on a screen beside the stage.
// Every frame is a warm orange field with a teal bar that moves down a row of eight places, one
// place a frame, so a screenshot of the screen shows orange and teal whatever frame arrived.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kDemoCameraFileName = "camera.mp4";
inline constexpr int kDemoCameraWidth = 160;
inline constexpr int kDemoCameraHeight = 120;
inline constexpr int kDemoCameraFramesPerSecond = 10;
inline constexpr int kDemoCameraFrames = 8;

// Frame n as RGBA rows, top first.
std::vector<uint8_t> MakeDemoCameraFrame(int frame);
// Writes the camera's video (H.264 in MP4); false (reported) when it cannot.
bool WriteDemoCameraFile(const std::string& path);
