#pragma once
// The main job's first-frame report of the demo avatars it loaded: every avatar that
// "mainData"'s resource manager lists under "demo avatars", in the stored order, one line each
// with its bone count (the skeleton's nodes below the avatar's root) and, for a humanoid, its
// human bone slots, how many of them are bound, its hands and its muscles:
//   Orvel player: avatar "Dancer Generic": 4 bones, generic
//   Orvel player: avatar "Dancer Humanoid": 34 bones, human with 54 bone slots (33 bound, hands: left, right), 92 muscles
// or one line saying that there is none.
//
// Main thread only.

void ReportDemoAvatars();
