#pragma once
// The stage's screen: the card "Stage Screen" up at the left of the back wall plays the demo video
// ("demo.mp4" of the data folder) over and over through a video texture. A VideoPlayer reads the
// movie on the game clock, so that a captured run shows the same frames every time; the texture of
// the frame for the time is handed to the material "Stage Screen" as its _MainTex through a
// Texture2D that wraps the video sampling's GL texture (re-registered each frame, since the
// sampling alternates between two). The run summary names the frames shown.
//
// Main thread only, with the engine's context current.

#include <string>

// Loads the movie; false (reported, no screen) when it cannot be made ready.
bool StartStageScreen(const std::string& moviePath);
// Once per frame before the player loop: the movie's next frame onto the screen's material.
void UpdateStageScreen();
void StopStageScreen();
// "stage screen: demo.mp4 256 x 144, 3.00 s, 61 frames shown, 0 loops" (empty without a screen).
std::string DescribeStageScreen();
