#pragma once
// The main job's report of the scene's animation components: the animators (the lobby's dancer)
// and the legacy Animation components (the red lamp and the floor).
//
// Once, in the first frame, every animator of the loaded scene with what its scene binding bound:
// the values bound to scene objects (transform positions, rotations and scales, floats such as
// blend shapes, object references) and how many transform values are constant over every clip of
// its controller:
//   Orvel player: animator "Skinned Dancer" bound 9 values (2 constant)
// (or that the animator is not bound). Then every 60 frames (each second at 60 frames a second):
//   Orvel player: frame 60: animator "Skinned Dancer" in state "Dance", "Speed" 0.93, root at
//   (-2.19, -1.00, 3.99), root motion (-0.06, 0.00, -0.01) per second
// the state the first layer plays (named from the controller's table of strings), the first float
// parameter of its controller, the animator's world position and the root motion it applied
// since the previous such line, per second of game time; and for each legacy Animation component
// the states it is playing, where they are in their clip (the wrapped time of the loop) and the
// current value of each property the clip animates, read back from the scene:
//   Orvel player: frame 60: legacy animation "Lamp Pulse" playing on "Red Lamp" at 0.45 s of 2.00:
//   m_Color.g 0.27
//
// Main thread only.

void ReportDemoAnimatorBindings();
// Called once a frame (frame counted from 1); prints on every 60th.
void ReportDemoAnimations(int frame);
// Forgets the accumulated root motion (the engine stops).
void ResetDemoAnimationReport();
