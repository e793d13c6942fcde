#pragma once
// AudioModule: the audio subsystem's face to the engine core, the implementation of IAudio that
// the player's holder keeps (ModuleInterfaces.h). It has no state of its own: the player loop's,
// pause's, quit's and level switch's calls reach the audio manager and the video textures
// (Runtime/Video) through it, and the download and format operations reach the clips. The
// script-filter slots keep the interface's answers (no script filters: null).
//
// The audio classes register with the others (Classes/RegisterAllClasses.cpp); RegisterAudioModule
// stores the module in the holder.
//
// Main thread only.

#include "Runtime/Player/IAudio.h"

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
    void AudioManagerAwakeAfterLoad(int mode) override;
};

AudioModule& GetAudioModuleInstance();
// Stores the module in the player's audio holder.
void RegisterAudioModule();
