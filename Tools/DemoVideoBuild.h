#pragma once
// The demo video: the data builder draws it frame by frame and encodes it as an MP4 file with
// H.264 video and AAC sound ("demo.mp4" of the data folder), which the stage's screen plays. It is
// 3 seconds of 256 × 144 at 25 frames a second: a sweep of colour bands behind a bright disc that
// circles the picture, a bar along the bottom that fills with the time and a frame counter of
// dots, over a rising three-note chime. Every frame differs from the one before.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kDemoVideoFileName = "demo.mp4";
inline constexpr int kDemoVideoWidth = 256;
inline constexpr int kDemoVideoHeight = 144;
inline constexpr int kDemoVideoFramesPerSecond = 25;
inline constexpr int kDemoVideoFrames = 75;
inline constexpr int kDemoVideoSoundRate = 44100;

// Frame i of the demo video as RGBA, rows top first.
std::vector<uint8_t> MakeDemoVideoFrame(int frame);
// Writes the movie; false with the reason reported (a missing encoder names it).
bool WriteDemoVideoFile(const std::string& path);
