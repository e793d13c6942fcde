/*
 * Builds the stage floor's procedural objects and adds them to the level's writer.
 * MakeStageFloorAssembly writes the pattern's graph as bytes, and AddProceduralStageFloor wraps
 * them in a package, ties a texture and a material to it and fills the texture's cached image
 * through DecodeParquet. The identifiers below join the graph's inputs and output to the texture
 * and the material, so both functions must use the same ones.
 */
#include "Tools/ProceduralFloorBuild.h"

#include <string>

#include "Platform/Procedural/ProceduralGraph.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/StagePicturesBuild.h"

namespace
{
constexpr uint32_t kOutputSizeID = 1;
constexpr uint32_t kRandomSeedID = 2;
constexpr uint32_t kBlendID = 3;
constexpr uint32_t kFloorOutputID = 10;
constexpr int kOutputSizeLog2 = 8; // 256 x 256

// The parquet decoded from its PNG as RGBA32 bytes (one level), the texture's cached image.
bool DecodeParquet(std::vector<uint8_t>& outPixels, TextureParameters& outParameters)
{
    const std::vector<uint8_t> file = EncodeStageFloorPNG();
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        return false;
    texture->Reset();
    texture->SetIsReadable(true);
    // The texture starts at 1 x 1 and the picture is loaded into it, so the size is read only
    // after the load. The parameters say RGBA32 because GetPixels32 delivers the pixels in that
    // order, whatever the texture's own format is.
    bool decoded = texture->InitTexture(1, 1, kTexFormatARGB32, 0, 1) && LoadMemoryImageIntoTexture(*texture, file.data(), file.size(), false) &&
                   texture->GetPixels32(0, outPixels);
    if (decoded)
        outParameters = TextureParameters{texture->GetDataWidth(), texture->GetDataHeight(), 1, kTexFormatRGBA32};
    // Destroyed whether or not the decoding worked; by now the pixels and the size have been
    // copied out.
    Object::DestroySingleObject(texture);
    return decoded;
}

// The identifier is the input's ID in the assembly, the index its place in the material's input
// list. The name serves as the label too, and y stays 0 for inputs of one component.
SubstanceInput MakeInput(const char* name, uint32_t identifier, uint32_t index, int internalType, float x, float y = 0.0f)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.internalType = internalType;
    input.internalIndex = index;
    input.internalIdentifier = identifier;
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    return input;
}
} // namespace

std::vector<uint8_t> MakeStageFloorAssembly()
{
    SubstanceAssemblyWriter writer;
    // The order of the three inputs, their type codes (8, 4, 0) and their values come back in the
    // material's input list in AddProceduralStageFloor; change both together.
    writer.AddInput(kOutputSizeID, "$outputsize", 8, kOutputSizeLog2, kOutputSizeLog2);
    writer.AddInput(kRandomSeedID, "$randomseed", 4, 0);
    writer.AddInput(kBlendID, kStageFloorBlendInput, 0, kStageFloorBlend);
    // A pale warm ground (near white, so that the lamps' colours still show on it), and Perlin
    // noise brought into a mid grey to light grey band, mixed by the blend weight.
    const uint32_t ground = writer.AddConstant(0.95f, 0.9f, 0.78f, 1.0f);
    const uint32_t noise = writer.AddNoise(7.0f, 4, 0.0f, kRandomSeedID);
    const uint32_t band = writer.AddLevels(noise, 0.25f, 0.75f, 0.15f, 0.95f);
    // The constant is the weight as stored, and the input kBlendID is what changes it later.
    const uint32_t floor = writer.AddBlend(ground, band, kStageFloorBlend, kBlendID);
    writer.AddOutput(kFloorOutputID, floor);
    return writer.Write();
}

Material* AddProceduralStageFloor(SerializedFileWriter& writer, int32_t& nextLocalID, Shader& diffuse, std::vector<Object*>& madeObjects)
{
    auto* package = dynamic_cast<SubstanceArchive*>(Object::Produce(SubstanceArchive::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* texture = dynamic_cast<ProceduralTexture*>(Object::Produce(ProceduralTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* material = dynamic_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Recorded before the null check, so that when one class is missing the caller can still
    // destroy the objects that were made.
    for (Object* object : {static_cast<Object*>(package), static_cast<Object*>(texture), static_cast<Object*>(material)})
        if (object != nullptr)
            madeObjects.push_back(object);
    if (package == nullptr || texture == nullptr || material == nullptr)
    {
        ORVEL_ERROR("Data build: the procedural classes are missing; the stage floor has no procedural material");
        return nullptr;
    }

    package->SetName("Stage Floor Package");
    package->SetData(MakeStageFloorAssembly());

    texture->Reset();
    texture->SetName("Stage Floor Pattern");
    // The shift binds tighter than the or, so the output's ID fills both halves: 10 gives 10 *
    // 2^32 + 10 = 42949672970.
    texture->SetSubstanceTextureUIDs(uint64_t(kFloorOutputID) << 32 | kFloorOutputID);
    texture->SetFormatSelector(1); // RGBA32
    texture->SetMipmapCountAsked(0);
    texture->GetSettings().m_FilterMode = 2;
    texture->SetSubstanceMaterialPPtr(PPtr<ProceduralMaterial>(material));
    std::vector<uint8_t> parquet;
    TextureParameters parameters;
    // A failed decode is reported but does not stop the build: the floor keeps its procedural
    // material and only lacks the cached image.
    if (DecodeParquet(parquet, parameters))
        texture->SetBakedData(std::move(parquet), parameters);
    else
        ORVEL_ERROR("Data build: the parquet could not be decoded; the floor's procedural texture has no cached image");

    material->Reset();
    material->SetName("Stage Floor");
    material->SetShader(&diffuse);
    material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // The material reaches the texture twice, as the shader's "_MainTex" here and in its list of
    // procedural textures below, while the texture points back at the material.
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture->GetInstanceID());
    material->SetSubstancePackage(package);
    material->SetPrototypeName("Stage Floor");
    material->SetSubstanceSize(kOutputSizeLog2, kOutputSizeLog2);
    material->SetLoadingBehavior(ProceduralMaterial::kGenerate);
    material->SetTextureReferences({PPtr<ProceduralTexture>(texture)});
    // The one input meant to be changed: clamped to 0 to 1 in steps of 0.05, and listed with the
    // output that it alters.
    SubstanceInput blend = MakeInput(kStageFloorBlendInput, kBlendID, 2, 0, kStageFloorBlend);
    blend.flags |= SubstanceInput::kClamp;
    blend.minimum = 0.0f;
    blend.maximum = 1.0f;
    blend.step = 0.05f;
    blend.group = "Pattern";
    blend.alteredTexturesUID.insert(kFloorOutputID);
    // The list's order must match the indices 0, 1 and 2 given to the inputs.
    material->GetInputs() = {MakeInput("$outputsize", kOutputSizeID, 0, 8, kOutputSizeLog2, kOutputSizeLog2),
                             MakeInput("$randomseed", kRandomSeedID, 1, 4, 0), blend};

    // The three take consecutive IDs: starting from 40 they get 40, 41 and 42 and leave 43. An ID
    // is used up even when its object is refused, and objects added before the refusal are not
    // taken out of the writer.
    for (Object* object : {static_cast<Object*>(package), static_cast<Object*>(texture), static_cast<Object*>(material)})
        if (!writer.AddObject(object, nextLocalID++))
        {
            ORVEL_ERROR("Data build: the stage floor's procedural objects could not be added to \"mainData\"");
            return nullptr;
        }
    return material;
}
