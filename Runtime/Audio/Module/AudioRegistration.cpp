/*
 * Puts the audio module and script filters in place at start-up, and later takes out the filters
 * alone.
 */
#include "Runtime/Audio/Module/AudioRegistration.h"

#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Audio/ScriptFilter/AudioCustomFilter.h"
#include "Runtime/Services/IAudio.h"

void RegisterAudioServices()
{
    SetAudioModule(&GetAudioModuleInstance());
    RegisterScriptAudioFilters();
}

void UnregisterAudioServices() { UnregisterScriptAudioFilters(); }
