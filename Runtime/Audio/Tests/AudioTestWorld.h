/*
 * Starts the shared object world for the audio test suites and registers the scene and audio
 * classes the tests build objects from. A static flag makes repeated calls harmless, so each suite
 * can call it from its own set-up.
 */
#pragma once
// The object model with the audio classes, started once per test program (every suite of the
// program asks for it).
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

inline void StartAudioTestWorld()
{
    // The function is inline, so all test sources linked into one program share this single flag.
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // A class missing from this list is not registered here; a test that needs another component
    // type has to add it.
    StartTestWorld({[] {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Transform::RegisterClassID();
        AudioClip::RegisterClassID();
        AudioBehaviour::RegisterClassID();
        AudioSource::RegisterClassID();
        AudioListener::RegisterClassID();
        AudioFilter::RegisterClassID();
        AudioLowPassFilter::RegisterClassID();
        AudioHighPassFilter::RegisterClassID();
        AudioEchoFilter::RegisterClassID();
        AudioChorusFilter::RegisterClassID();
        AudioDistortionFilter::RegisterClassID();
        AudioReverbFilter::RegisterClassID();
        AudioReverbZone::RegisterClassID();
    }});
}
