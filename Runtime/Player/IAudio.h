#pragma once
// IAudio: what the engine core asks of the audio module. The audio module registers its
// implementation at start-up (SetAudioModule, ModuleInterfaces.h); while none is registered,
// GetAudioModule answers null and the player loop, pausing, quitting and level switches skip the
// audio work.
//
// The first six operations are the ones the player calls, in this order; the audio module's own
// operations (clips, formats, script audio filters, the audio manager's after-load step) follow
// them when the module adds them.
//
// Main thread only.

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

protected:
    ~IAudio() = default;
};
