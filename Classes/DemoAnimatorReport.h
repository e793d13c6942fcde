#pragma once
// The main job's report of the scene's animation components: the animators (the lobby's dancer)
// and the legacy Animation components (the red lamp and the floor).
//
// Once, in the first frame, every animator of the loaded scene with what its scene binding bound:
// the values bound to scene objects (transform positions, rotations and scales, floats such as
// blend shapes, object references) and how many transform values are constant over every clip of
// its controller:
//   Orvel player: animator "Skinned Dancer" bound 9 values (2 constant)
// (or that the animator is not bound). Then in the first frame at or past each whole second of game
// time (frames 60 and 120 at 60 frames a second):
//   Orvel player: frame 60: animator "Skinned Dancer" in state "Dance", "Speed" 0.93, root at
//   (-2.19, -1.00, 3.99), root motion (-0.06, 0.00, -0.01) per second, no transition
//   Orvel player: frame 120: animator "Dancer Humanoid" in state "Groove", "Speed" 1.99, root at
//   (2.10, -1.00, 4.00), root motion (0.00, 0.00, 0.00) per second, transition "Groove -> Reach"
//   at 0.40, head at (2.10, 0.20, 3.98) facing (-0.47, -0.04, -0.88), left hand at (...), right
//   hand at (...), left foot at (2.17, -0.93, 4.00), right foot at (2.02, -0.93, 4.00)
// the state the first layer plays (named from the controller's table of strings), the float
// parameters of its controller, the animator's world position, the root motion it applied since
// the previous such line, per second of game time, the transition the first layer runs (its name
// and normalized time) and, for a humanoid, where its head is and which way its
// bone's z axis points, and where its hands and feet (ankles) are; and for each legacy Animation component
// the states it is playing, where they are in their clip (the wrapped time of the loop) and the
// current value of each property the clip animates, read back from the scene:
//   Orvel player: frame 60: legacy animation "Lamp Pulse" playing on "Red Lamp" at 0.45 s of 2.00:
//   m_Color.g 0.27
//
// Main thread only.

void ReportDemoAnimatorBindings();
// Called once a frame (frame counted from 1); prints in the first frame of each second of game time.
void ReportDemoAnimations(int frame);
// Forgets the accumulated root motion (the engine stops).
void ResetDemoAnimationReport();
