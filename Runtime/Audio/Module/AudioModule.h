#pragma once
// AudioModule: the audio subsystem's face to the engine core, the implementation of IAudio that
// the player's holder keeps (Runtime/Services/IAudio.h). It has no state of its own: the player
// loop's, pause's, quit's and level switch's calls reach the audio manager and the video textures
// (Runtime/Video) through it, the download and format operations reach the clips, and the four
// script-filter slots reach the script audio filters (Runtime/Audio/ScriptFilter).
//
// The audio classes register with the others (Classes/RegisterAllClasses.cpp); RegisterAudioServices
// (AudioRegistration.h) stores the module in the holder and enters the script audio filters.
//
// Main thread only.

#include "Runtime/Services/IAudio.h"

class AudioModule final : public IAudio
{
public:
    void SetPause(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void StopVideoTextures() override;
    void UpdateVideoTextures() override;
    void PauseVideoTextures() override;

    AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, bool is3D, bool streamed, int type) override;
    AudioClip* CreateAudioClipFromMovie(AudioDownloadStream* stream) override;
    bool IsFormatSupported(const char* fileName) override;
    AudioFilterDSP* GetOrCreateAudioCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override;
    AudioFilterDSP* GetAudioCustomFilterDSP(AudioCustomFilter* filter) override;
    void SetDSPBypass(AudioFilterDSP* unit, bool bypass) override;
    void AudioManagerAwakeAfterLoad(int mode) override;
};

AudioModule& GetAudioModuleInstance();
