#pragma once
// The stage's particle effects, simulated and drawn by the particle systems:
// - the particle set "Particle Set Sparks": a root whose direct children are two looping spark
//   fountains ("Sparks Left", "Sparks Right") at the back corners of the stage, each with its own
//   renderer (consecutive particle renderers, drawn as one dynamic batch), prewarmed so that the
//   first frame shows them full;
// - "Dancer Appear Burst" at the skinned dancer's feet: a burst of particles at the start of
//   every two-second cycle from the root and six child systems without renderers fanning outwards
//   and upwards (the root's renderer draws them all).
// All draw camera-facing billboards of a soft white dot ("Particle Dot", 32 x 32, its alpha
// falling off to the rim) tinted by each particle's colour, with the material "Stage Particles"
// of the built-in "Sprites/Default" shader.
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

TexturePixels MakeParticleDotPixels();

// Adds the texture, the material and the two effects' game objects (roots returned; the caller
// destroys them, and the objects in madeObjects, after the write). The shader must already be
// referable from the writer. Nothing (reported) without the particle classes.
std::vector<GameObject*> AddStageParticles(SerializedFileWriter& writer, Shader& spriteShader, int layer, std::vector<Object*>& madeObjects);
