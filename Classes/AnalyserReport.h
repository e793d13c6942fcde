#pragma once
// The main job's account of the game scripts' music analysis and catalogue:
// - each frame, the scripts' spectrum analyser (the SpectrumAnalyser behaviour on the persistent
//   object "MessageLogger", read by field name from its script instance) is sampled: whether music
//   plays, its band levels, spread and peak count; with --report analyser once a second of game time
//     Orvel player: analyser at 2 s: music playing, bands 0.41 0.20 0.10 0.05 0.02 0.01 0.00 0.00,
//     spread -9.53, 31 peaks
// - the summary's lines
//     Orvel player: catalogue: 3 dancers (2 available), 3 dances, 2 stages; "Alpaca0000" on "EqualizerW0000"
//     Orvel player: analyser: music 59.8 of 60 s, band 0 mean 0.41 (peak 1.2)
//   (dancers without "random", available ones as the scripts are offered them; the chosen dancer
//   and stage of the saved data; music seconds of the game time, band 0's mean and peak while music
//   played).
//
// Main thread only.

// Samples the analyser after a player-loop pass; prints the second's line when reporting.
void SampleScriptAnalyser(double gameTime, bool report);
void PrintCatalogueSummary();
void PrintScriptAnalyserSummary(double gameTime);
