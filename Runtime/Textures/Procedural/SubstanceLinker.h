#pragma once
// Linking procedural materials: their packages' assemblies are pushed into the kit's linker, the
// outputs their textures need are declared with their format, mip count and channel order, the
// built-in inputs may be fixed as constants, and one block of linked data is made, on which the
// kit's engine opens one engine handle that every material linked together shares
// (SubstanceLinkedData, ProceduralMaterial.h).
//
// PackSubstances runs one at a time: on the procedural worker for the loading queue, and on the
// main thread from ProceduralMaterial::SetInputValue; both hold the procedural input lock around
// it, since the material being packed (whose outputs and inputs the linker's rename callback
// updates) is one engine-wide pointer. A material leaves the call either holding the shared
// record or broken (flag 0x800), which is final; every failure is reported.

#include <cstdint>
#include <vector>

class ProceduralMaterial;
class ProceduralTexture;
struct SubstanceInput;
struct SubstanceLinkerHandle;

void PackSubstances(std::vector<ProceduralMaterial*>& materials);
// Declares the outputs of one material's textures; the kit's status (0 success).
int ShuffleOutputs(SubstanceLinkerHandle* handle, const std::vector<ProceduralTexture*>& textures, std::vector<SubstanceInput>& inputs);
// The rename callback of the linker context (kind 0 outputs, 1 inputs).
void ProceduralLinkerUIDChanged(SubstanceLinkerHandle* ignored, uint32_t kind, uint32_t oldIdentifier, uint32_t newIdentifier);
// The kit output format of a texture format.
uint32_t GetSubstanceOutputFormat(int textureFormat);
