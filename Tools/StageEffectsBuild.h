#pragma once
// The stage's music-driven effects (Managed/Game/Effects), as the data builder places them:
// - in "mainData", which stays under every stage: the effects' monitor, which keeps the run's
//   account for the summary;
// - in a stage's level (the default stage's whole set, the other stage a smaller one): a light
//   over the stage whose intensity follows the dancers' beat between 0.3 and 1.0 and its red the
//   treble (whole set only), the
//   equalizer ring round the dancer's place (rows of 16 bars with their peak markers, built at
//   run time from two inactive templates), props that bob and swell with the beat, two of them
//   changing colour (a named-material tint, a blend of two materials), sparks spawned
//   on beat rises that fade away, a particle set switcher over two sets of particle systems with
//   a beat cue that draws a new set, and a latch that feeds the beat into the scene's camera rail
//   (the rail is found at run time; without one the latch does nothing).
// The level's behaviours are the game's scripts, whose assets "mainData" holds (referred to
// across the files by their local IDs there); the built-in quad, sphere and shaders by theirs.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameObject;
class MonoScript;
class Object;
class SerializedFileWriter;
struct DefaultResources;

inline constexpr const char* kDrivenLightName = "Stage Effect Light";
inline constexpr const char* kEqualizerRingName = "Equalizer Ring";
inline constexpr const char* kParticleSwitcherName = "Particle Set Switcher";

// Adds the monitor's object, whose game object goes to made; its script is among scripts.
bool AddEffectsMonitor(SerializedFileWriter& writer, const std::vector<Object*>& scripts, std::vector<GameObject*>& made);

// Adds a stage's effects to the level's writer under ascending local IDs from nextLocalID
// (advanced): the whole set, or the smaller one (one equalizer row, one prop). Made game objects
// go to roots, other made objects to assets, for the caller to destroy after the write. Nothing
// (and true) without the classes the objects are made of; false (reported) when a script asset or
// a built-in object is missing.
bool AddStageEffectsContent(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                            const std::map<std::string, int32_t>& scripts, bool wholeSet, std::vector<GameObject*>& roots,
                            std::vector<Object*>& assets);
