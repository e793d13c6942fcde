#pragma once
// The run's physics: the summary line (bodies, contacts, rays, joints, controllers) and --report
// physics, which lists each contact the stage's bodies start or end, each joint break and the
// first hit of a character controller on each collider during the first seconds of game time.

#include <string>

// Installs the contact log of --report physics (lines for the first seconds of game time); once
// the physics manager exists (asked each frame until it does).
void UpdatePhysicsContactReport(double seconds);
// "physics: 4 bodies, 9 fixed steps ..."; "" without a physics manager.
std::string DescribeStagePhysics();
