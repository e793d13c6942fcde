#pragma once
// SetScreenManagerFactory, SetScreenRotationCall: held and called by orvel_textures
// (ScreenManager.cpp); docs/upcalls.md lists who fills it and when.

class ScreenManager;

// The platform's screen manager: the shell registers how to make it before the engine starts
// (null: the base class).
void SetScreenManagerFactory(ScreenManager* (*factory)());
// The shell's call that lets the user interface re-evaluate its rotation (null: none).
void SetScreenRotationCall(void (*reevaluateRotation)());
