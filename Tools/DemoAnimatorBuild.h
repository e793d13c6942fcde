#pragma once
// The lobby's animated dancer: an Animator (class 95) on the skinned dancer (SkinnedDancerBuild.h)
// that plays the demo controller ("Dancer Controller", DemoControllerBuild.h) over the dancer's
// generic avatar ("Dancer Generic", DemoAvatarsBuild.h). The controller's clips name the dancer's
// bones by their paths below the dancer ("Hips", "Hips/Head", ...) and its face by the renderer's
// blend shapes, so the scene binding finds them all. Update mode normal, always animated (culling
// 0), root motion applied, full transform hierarchy. The dancer's DancerController script then
// only sets the controller's "Speed" parameter.

class Avatar;
class AnimatorController;
class GameObject;
class SerializedFileWriter;

// Adds the animator to the dancer and to the file. False (reported) when the Animator class is not
// registered or the component cannot be added; the dancer then keeps its script-driven sway.
// applyRootMotion false: the dances' motion stays in the pose (a dancer on its spot).
bool AddDancerAnimator(SerializedFileWriter& writer, GameObject& dancer, Avatar* avatar, AnimatorController* controller,
                       bool applyRootMotion = true);
