#pragma once
// The stage's 2D confetti: small cubes under 2D physics (a Rigidbody2D and a BoxCollider2D
// each, bouncy) that fall in front of the stage, to the right of the dancer, onto a static strip
// with its own 2D floor, and bounce and settle there. The layer wraps the 2D module's fixed step
// in the player loop so that it makes its pieces again after a level load took them; the run
// summary gets a 2D physics line.
//
// Main thread only.

#include <string>

// Makes the pieces and the floor and takes the loop's 2D fixed step; false without the 2D module.
bool StartStageConfetti2D();
void StopStageConfetti2D();
// "2D physics: 12 bodies (4 awake at the end), 14 contacts at most; confetti fell 1.85 and bounced
// on its floor" (or "has not reached its floor"); empty without the layer.
std::string DescribeStageConfetti2D();
