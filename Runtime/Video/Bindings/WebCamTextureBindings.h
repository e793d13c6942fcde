#pragma once
// The script side of the webcam texture: the internal calls behind the managed WebCamTexture
// (Managed/Engine/WebCamTexture.cs): creating a camera texture for a named device with a requested
// size and frame rate, Play and Stop, the device list as WebCamDevice values (name, flags with
// bit 0 for front-facing) and whether a new image arrived this frame. The shell adds the table
// with AddInternalCallTable before the runtime starts.
//
// Self is resolved to a WebCamTexture with raising: a null or destroyed texture raises
// NullReferenceException with an empty message (so does another kind of texture, whose record is
// not a camera's).

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetWebCamTextureInternalCalls();
