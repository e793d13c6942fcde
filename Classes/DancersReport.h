#pragma once
// The main job's account of the dance manager (the DanceManager behaviour on the persistent object
// "Dance Manager", read by field name from its script instance):
// - with --report dancers, after each player-loop pass: a set-up it finished since the last pass,
//   and once a second of game time every dancer's animator speed, its bounce's size factor and
//   whether it is still hidden
//     Orvel player: dancers: set-up 1: "Alpaca0000" with "Groove0000", 1 dancer, in 41 ms
//     Orvel player: dancers at 2 s: speeds 0.00 (hidden, size 0.10)
// - the summary's line
//     Orvel player: dancers: "Alpaca0000" with "Groove0000", 1 dancer, set up in 41 ms, 2 models preloaded
//   (the last successful set-up; "no dancers set up" when none succeeded, with the failed ones).
//
// Main thread only.

// Samples the manager after a player-loop pass; prints the set-ups and, when reporting, the
// second's speeds.
void SampleDanceManager(double gameTime, bool report);
void PrintDanceManagerSummary();
