/*
 * Keeps one process-wide pointer for each of four modules: a setter overwrites its slot and the
 * matching getter reads it back. The slots start out null and nothing here deletes a module, so
 * callers have to allow for null until one is set.
 */
#include "Runtime/Services/ScriptCallModules.h"

namespace
{
IScriptCameraModule* s_CameraModule = nullptr;
IScriptGUIModule* s_GUIModule = nullptr;
IScriptAudioModule* s_AudioModule = nullptr;
IScriptCollisionModule* s_CollisionModule = nullptr;
} // namespace

IScriptCameraModule* GetScriptCameraModule() { return s_CameraModule; }
void SetScriptCameraModule(IScriptCameraModule* module) { s_CameraModule = module; }
IScriptGUIModule* GetScriptGUIModule() { return s_GUIModule; }
void SetScriptGUIModule(IScriptGUIModule* module) { s_GUIModule = module; }
IScriptAudioModule* GetScriptAudioModule() { return s_AudioModule; }
void SetScriptAudioModule(IScriptAudioModule* module) { s_AudioModule = module; }
IScriptCollisionModule* GetScriptCollisionModule() { return s_CollisionModule; }
void SetScriptCollisionModule(IScriptCollisionModule* module) { s_CollisionModule = module; }
