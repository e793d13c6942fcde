#pragma once
// The main job's report of the demo dances it loaded: every animation clip that "mainData"'s
// resource manager lists under "demo dances", in the resource manager's order (by name), one line
// each with its length, its curves by kind, its events and, for an animator clip, its animator
// data's curves:
//   Orvel player: clip "Sway" length 2.00 s, 8 curves (4 rotation, 2 position, 2 float), 2 events, animator data of 25 curves (23 streamed, 2 dense)
// or one line saying that there is none.
//
// Main thread only.

void ReportDemoDances();
