#pragma once
// The stage's particle effects, simulated and drawn by the particle systems:
// - the particle set "Particle Set Sparks": a root whose direct children are two looping spark
//   fountains ("Sparks Left", "Sparks Right") at the back corners of the stage, each with its own
//   renderer (consecutive particle renderers, drawn as one dynamic batch), prewarmed so that the
//   first frame shows them full;
// - "Dancer Appear Burst" at the skinned dancer's feet: a burst of particles at the start of
//   every two-second cycle from the root and six child systems without renderers fanning outwards
//   and upwards (the root's renderer draws them all). Each of the root's particles throws out
//   three sparks when it dies ("Burst Sparks", its death sub-emitter, simulated in the world),
//   which a downward force pulls to the stage floor, where they bounce off a collision plane
//   ("Burst Floor Plane") until their life runs out.
// - "Beat Sparkles" over the stage's middle: the legacy particles (an ellipsoid emitter, its
//   animator and its particle renderer), emitted only by its BeatSparkles script, which the data
//   builder adds: bursts of gold sparks that fall and fade to rose, the sheet's four shapes played
//   over each spark's life.
// All draw camera-facing billboards from a texture sheet of white shapes ("Particle Sheet",
// 64 x 64: 2 x 2 frames of a soft dot, a harder dot, a glowing ring and a sparkle, their alpha
// falling off to the rim) tinted by each particle's colour, with the material "Stage Particles"
// of the built-in "Sprites/Default" shader. Their modules: the fountains emit from narrow cones,
// shrink, fade in their last third and run through the whole sheet twice; the burst's root puffs
// out of a small dome and its rays out of narrow cones, growing, fading in the second half of
// their lives, each particle showing one row of the sheet picked by its seed.
//
//     std::vector<GameObject*> made = AddStageParticles(writer, spriteShader, layer, madeObjects);

#include <vector>

#include "Tools/TextureBuild.h"

class GameObject;
class Object;
class SerializedFileWriter;
class Shader;

inline constexpr const char* kStageSparksSetName = "Particle Set Sparks";
inline constexpr const char* kDancerBurstName = "Dancer Appear Burst";
inline constexpr const char* kBurstSparksName = "Burst Sparks";
inline constexpr const char* kBurstFloorPlaneName = "Burst Floor Plane";
inline constexpr const char* kBeatSparklesName = "Beat Sparkles";

TexturePixels MakeParticleSheetPixels();

// Adds the texture, the material and the two effects' game objects (roots returned; the caller
// destroys them, and the objects in madeObjects, after the write). The shader must already be
// referable from the writer. Nothing (reported) without the particle classes.
std::vector<GameObject*> AddStageParticles(SerializedFileWriter& writer, Shader& spriteShader, int layer, std::vector<Object*>& madeObjects);
