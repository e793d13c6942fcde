#pragma once
// The stage floor's procedural material: a package "Stage Floor Package" holding an assembly of
// our procedural-texture kit (Platform/Procedural) made here in code, a pale ground blended with
// Perlin noise, whose blend weight is the input "Pattern Blend" (0 to 1, 0.35 as stored); the
// procedural texture "Stage Floor Pattern" of its one output (RGBA32, the full mip chain, 256 x
// 256 through "$outputsize"); and the procedural material "Stage Floor" of the built-in Diffuse
// shader showing it as "_MainTex", generated while its level loads. The texture's cached image is
// the "Stage Floor" parquet picture decoded from its PNG through the engine's image decoder: what
// the floor shows where no procedural worker runs or the package cannot be linked.
//
//     std::vector<Object*> made;
//     Material* floor = AddProceduralStageFloor(writer, nextLocalID, *diffuse, made);

#include <cstdint>
#include <vector>

class Material;
class Object;
class SerializedFileWriter;
class Shader;

// The input the game's FloorPattern script changes, and its stored value.
inline constexpr const char* kStageFloorBlendInput = "Pattern Blend";
inline constexpr float kStageFloorBlend = 0.35f;

// The floor's assembly bytes.
std::vector<uint8_t> MakeStageFloorAssembly();

// Adds the package, the texture and the material under nextLocalID (advanced); the made objects go
// to madeObjects for the caller to destroy after the write. Null (reported) when a class is
// missing or an object cannot be added.
Material* AddProceduralStageFloor(SerializedFileWriter& writer, int32_t& nextLocalID, Shader& diffuse, std::vector<Object*>& madeObjects);
