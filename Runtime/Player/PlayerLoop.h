#pragma once
// PlayerLoop: one frame of the engine. The shell calls it once per display refresh while the
// player is not paused. Within the frame it advances time, runs as many fixed steps as the elapsed
// time allows, runs the script and engine updates in a fixed order, renders and finishes the
// frame (the order is written out step by step in PlayerLoop.cpp).
//
// Subsystems above the player (graphics device, rendering, particles, skinning, GUI, shaders, the
// shell, the script runtime) and the input manager take part through PlayerLoopServices; optional
// modules (animator, physics, navigation, canvas) through the ModuleCallbackTable; audio through
// its module holder. Every null entry is skipped, so the loop is whole with any set of them.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/FrameCount.h" // the engine's frame counter, which PlayerLoop advances
#include "Runtime/Services/PlayerLoopServices.h"

// Time spent in the parts of the frames since the last present, in ticks of GetPlayerLoopTicks
// (nanoseconds of the monotonic clock); PlayerPresentFrame zeroes it.
struct PlayerFrameTimes
{
    uint64_t fixedBehaviourTicks = 0; // the FixedUpdate pass of scripts
    uint64_t physicsTicks = 0;        // physicsFixedStep and physics2DFixedStep
    uint64_t behaviourTicks = 0;      // the Update and LateUpdate passes of scripts
    uint64_t delayedCallTicks = 0;    // the delayed-call passes with masks 4, 1 and 2
    uint64_t skinningTicks = 0;       // the skinned-mesh update
    uint64_t animationTicks = 0;      // animator and legacy-animation hooks, fixed and per frame
    uint64_t renderTicks = 0;         // render, end-of-frame delayed calls, end of frame, present
    int32_t fixedStepCount = 0;       // fixed steps of the last frame
};

// One frame. False when the frame was skipped because the device was lost; true otherwise, also
// for a call from inside a frame (reported, and nothing runs).
bool PlayerLoop();
// The render step: begins the device frame when needed, renders the cameras and the GUI, and
// marks the frame as waiting for its present. A device that stays lost skips it (reported).
void PlayerRender();
// Presents the drawn frame, clears the waiting mark and zeroes the frame times.
void PlayerPresentFrame();
// Presents when presentExternal is true, or when it is false and nothing was presented yet; then
// marks that a present happened.
void PlayerPresentIfNeeded(bool presentExternal);
// Tells the screen whether the mouse lies inside it (bounds included).
void UpdateCursorInsideWindow();
const PlayerFrameTimes& GetPlayerFrameTimes();

// Whether a frame is running (the recursion guard).
bool IsInsidePlayerLoop();
// Whether a frame was rendered and waits for its present.
bool IsFrameAwaitingPresent();

// The tick clock of the frame times: nanoseconds of CLOCK_MONOTONIC. Tests may replace the
// source (null restores the clock).
using PlayerLoopTickSource = uint64_t (*)();
uint64_t GetPlayerLoopTicks();
void SetPlayerLoopTickSource(PlayerLoopTickSource source);

// Forgets the frame flags, the frame times and resets the engine frame counter (engine shut-down).
void ResetPlayerLoopState();
