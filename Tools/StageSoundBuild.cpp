/*
 * Gives a game object its sound: one source and one low-pass filter, made together and added as a
 * pair or not at all.
 */
#include "Tools/StageSoundBuild.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/GameObject.h"

bool AddStageClickSound(GameObject& gameObject)
{
    // Both classes are checked before either object is made, so a missing one leaves the game
    // object untouched.
    if (Object::ClassIDToClassRecord(AudioSource::kClassID) == nullptr ||
        Object::ClassIDToClassRecord(AudioLowPassFilter::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the audio classes are not registered; the beat's click is not filtered");
        return false;
    }
    auto* source = static_cast<AudioSource*>(Object::Produce(AudioSource::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* filter =
        static_cast<AudioLowPassFilter*>(Object::Produce(AudioLowPassFilter::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (source == nullptr || filter == nullptr)
        return false;
    // Both are set up before they join the game object, so it never holds them half configured.
    source->SetPlayOnAwake(false);
    filter->SetCutoffFrequency(kStageClickCutoffFrequency);
    gameObject.AddComponentInternal(source);
    gameObject.AddComponentInternal(filter);
    return true;
}
