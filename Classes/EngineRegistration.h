#pragma once
// The start-up's registration of the modules with the services below them (Runtime/Services,
// docs/upcalls.md), one function a start-up step, each calling the modules' registration
// functions (their …Registration.h) in a fixed order; the Unregister functions undo them in the
// reverse order.
//
// - RegisterPlayerSoundServices: once the run's sound has started (the player's RunApplication,
//   before the application launches): the audio module.
// - RegisterEngineServices: right before the class init callbacks (the player's InitializeEngine,
//   StartEngineObjects for the other programs): the player module, the textures, rendering, the
//   meshes, the particles, the UI; then the managed runtime (its script-behaviour entries go into
//   the bridge and the object hooks of the runtime's start-up, and its loading-thread entry after
//   the textures' and before the procedural system's). They run before the class init callbacks so that, in the tables that
//   several fill (PreloadManagerHooks, QualitySettingsHooks, PlayerLoopServices), they keep their
//   place before the classes and the shell that fill them later (the textures' quality entries
//   before the LOD groups', as the class ids ordered them); the class init callbacks read none of
//   what they fill. UnregisterEngineServices runs right after the class cleanup callbacks.
// - RegisterShaderRuntimeServices: once the graphics device and the built-in textures exist (the
//   shader runtime's start-up, InitializeShaderRuntime in GraphicsStartup.cpp): the shaders, then
//   the meshes' device step. The shader runtime's clean-up takes the meshes' buffer source out
//   with their buffers (ReleaseMeshVertexBuffers); the shaders' calls stay for the shaders alive.

void RegisterPlayerSoundServices();
void UnregisterPlayerSoundServices();

void RegisterEngineServices();
void UnregisterEngineServices();

void RegisterShaderRuntimeServices();
