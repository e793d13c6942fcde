#pragma once
// The stage's sound effects: the beat's clicks sound through a source on the object that holds the
// BeatClicker script, shaped by a gentle low-pass filter (cutoff 12 kHz: the click's 2 kHz tone
// passes, its edge is softened).

class GameObject;

inline constexpr float kStageClickCutoffFrequency = 12000.0f;

// Adds the AudioSource (not playing on awake, no clip: the script gives it its click) and the
// AudioLowPassFilter to the object; false (reported) when the audio classes are not registered.
bool AddStageClickSound(GameObject& gameObject);
