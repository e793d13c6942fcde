#pragma once
// IAudio: what the engine core asks of the audio module. The audio module registers its
// implementation at start-up (SetAudioModule, below); while none is registered,
// GetAudioModule answers null and the player loop, pausing, quitting and level switches skip the
// audio work.
//
// The first six operations are the ones the player calls, in this order; the audio module's own
// eight follow them: clips made from downloads, the format query, the script audio filters' units
// and the audio manager's after-load step. Those eight answer "nothing" (null, false) in a stand-in
// that does not override them.
//
// Main thread only.

class AudioClip;
class AudioCustomFilter;
class AudioDownloadStream;
class MonoBehaviour;
struct AudioFilterDSP;

class IAudio
{
public:
    // The application was paused (true) or resumed (false).
    virtual void SetPause(bool paused) = 0;
    // Once per fixed step, before the fixed script updates.
    virtual void FixedUpdate() = 0;
    // Once per frame, after the late script updates.
    virtual void Update() = 0;
    // At quit: stops every playing video texture.
    virtual void StopVideoTextures() = 0;
    // Once per frame before rendering: advances the playing video textures.
    virtual void UpdateVideoTextures() = 0;
    // At a level switch: pauses the playing video textures.
    virtual void PauseVideoTextures() = 0;

    // A new clip read from the download (3D or not, streamed or not, the sound type: 0 from the
    // URL's extension); null when the download cannot give one (the clip is destroyed).
    virtual AudioClip* CreateAudioClipFromStream(AudioDownloadStream* /*stream*/, bool /*is3D*/, bool /*streamed*/, int /*type*/)
    {
        return nullptr;
    }
    // The sound track of a downloaded movie, named after the URL's last path component.
    virtual AudioClip* CreateAudioClipFromMovie(AudioDownloadStream* /*stream*/) { return nullptr; }
    // Whether the file name's extension gives a known sound type other than Ogg Vorbis.
    virtual bool IsFormatSupported(const char* /*fileName*/) { return false; }
    // The script filter's unit, made when missing.
    virtual AudioFilterDSP* GetOrCreateAudioCustomFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    // A new script filter for the behaviour.
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* /*behaviour*/) { return nullptr; }
    // The script filter's unit, or null.
    virtual AudioFilterDSP* GetAudioCustomFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    virtual void SetDSPBypass(AudioFilterDSP* /*unit*/, bool /*bypass*/) {}
    // The audio manager's after-load step (the project's audio settings applied).
    virtual void AudioManagerAwakeAfterLoad(int /*mode*/) {}

protected:
    ~IAudio() = default;
};

// The holder (Runtime/Player/ModuleInterfaces.cpp): the audio module stores its instance at start-
// up (not owned; null clears); null while none is stored.
IAudio* GetAudioModule();
void SetAudioModule(IAudio* audio);
