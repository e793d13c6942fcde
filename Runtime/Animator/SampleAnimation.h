#pragma once
// Posing a game object with one clip at one time, outside any playing animation. The game object's
// Animator gets the clip first; when there is none, or it does not take the clip, the clip's legacy
// curves are written into the hierarchy directly through the legacy binding cache.

#include "Runtime/Mono/MonoRuntime.h"

class AnimationClip;
class GameObject;

// The clip is sampled at time wrapped into its range by wrapMode (the Animator gets the time as
// given). Returns 1 when the Animator took the clip, else 0. Only curves of at least two keys whose
// path and attribute bind below the game object are written; object-reference curves are not
// sampled.
int SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);

// The script call "OrvelEngine.GameObject::SampleAnimation" (Managed/Engine/GameObject.SampleAnimation.cs);
// the table lives as long as the process.
ScriptingInternalCallTable GetSampleAnimationInternalCalls();
