// Fuzzes the read passes of the procedural texture and the procedural material on stored bytes
// (a real record of the data builder's kind, overlaid with the fuzzed bytes from the offset the
// second byte gives, or the fuzzed bytes alone; the first byte's low bit picks the class). The
// reads must stay inside the stream; a texture keeps baked data only when it covers what its
// parameters describe, and keeps its format selector below 4; the bytes each writes back read
// into an object that writes the same bytes.
#include <cstddef>
#include <cstdint>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"

namespace
{
const dynamic_array<uint8_t>& RealTextureRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        auto* texture = static_cast<ProceduralTexture*>(Object::Produce(ProceduralTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetName("Pattern");
        texture->SetSubstanceTextureUIDs(uint64_t(10) << 32 | 10);
        texture->SetFormatSelector(1);
        texture->SetBakedData(std::vector<uint8_t>(4 * 4 * 4, 0x80), TextureParameters{4, 4, 1, kTexFormatRGBA32});
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*texture);
        Object::DestroySingleObject(texture);
        return bytes;
    }();
    return s_Record;
}

const dynamic_array<uint8_t>& RealMaterialRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        auto* material = static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        material->SetName("Floor");
        material->SetPrototypeName("Floor");
        SubstanceInput input;
        input.name = "Pattern Blend";
        input.flags |= SubstanceInput::kClamp;
        input.minimum = 0.0f;
        input.maximum = 1.0f;
        input.enumValues = {{1, "one"}};
        input.alteredTexturesUID = {10};
        material->GetInputs().push_back(input);
        material->SetTextureReferences({PPtr<ProceduralTexture>(12)});
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*material);
        Object::DestroySingleObject(material);
        return bytes;
    }();
    return s_Record;
}

void CheckTexture(const ProceduralTexture& texture)
{
    FuzzCheck(texture.GetFormatSelector() >= 0 && texture.GetFormatSelector() < 4);
    const TextureParameters& p = texture.GetBakedParameters();
    if (!texture.GetBakedData().empty())
        FuzzCheck(p.width > 0 && p.height > 0 && texture.GetBakedData().size() >= ComputeMipChainSize(p.width, p.height, p.textureFormat, p.mipLevels));
}

void CheckMaterial(const ProceduralMaterial& material)
{
    FuzzCheck(!material.GetPrototypeName().empty() || material.GetName()[0] == '\0');
    FuzzCheck((material.GetFlags() & ProceduralMaterial::kFlagOlderData) == 0);
    for (const SubstanceInput& input : material.GetInputs())
        FuzzCheck((input.flags & SubstanceInput::kSendToEngine) != 0 && (input.flags & SubstanceInput::kClearedAfterReading) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&SubstanceArchive::RegisterClassID, &ProceduralMaterial::RegisterClassID, &ProceduralTexture::RegisterClassID});
    if (size < 2)
        return 0;
    if ((data[0] & 1) == 0)
        FuzzStoredFormRoundTrip<ProceduralTexture>(StoredBytesFromFuzzInput(data + 1, size - 1, RealTextureRecord()), CheckTexture);
    else
        FuzzStoredFormRoundTrip<ProceduralMaterial>(StoredBytesFromFuzzInput(data + 1, size - 1, RealMaterialRecord()), CheckMaterial);
    return 0;
}
