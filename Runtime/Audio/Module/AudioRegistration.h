#pragma once
// The audio module's registration with the services below it (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) once the run's sound has started:
// - IAudio: the audio module (AudioModule.h) in the player's holder;
// - IScriptAudioModule and MonoBehaviourHooks' filter deletion: the script audio filters
//   (RegisterScriptAudioFilters, which reads, modifies and writes the behaviours' table).
// UnregisterAudioServices takes the script audio filters out again (before the script runtime
// ends); the module itself stays in the holder for the quit's video step.

void RegisterAudioServices();
void UnregisterAudioServices();
