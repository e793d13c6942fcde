// Fuzzes the Sprite read pass on the stored bytes of a Sprite record (a real record of a quad
// sprite, overlaid with the fuzzed bytes from the first byte's offset on, or the fuzzed bytes
// alone). The read must stay inside the stream and leave a mesh whose every index names one of
// its vertices (or an empty mesh), in whole triangles of at most 65,535 vertices; the bytes it
// writes back read into a sprite that writes the same bytes.
#include <cstddef>
#include <cstdint>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
// The stored record of a 2 x 1 unit quad sprite, the overlay's base.
const dynamic_array<uint8_t>& RealRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        sprite->SetName("Quad");
        sprite->SetRect({0, 0, 200, 100});
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.vertices = {{{-1.0f, -0.5f, 0.0f}}, {{1.0f, -0.5f, 0.0f}}, {{1.0f, 0.5f, 0.0f}}, {{-1.0f, 0.5f, 0.0f}}};
        rd.indices = {0, 1, 2, 0, 2, 3};
        rd.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*sprite);
        Object::DestroySingleObject(sprite);
        return bytes;
    }();
    return s_Record;
}

void CheckSafe(const Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    FuzzCheck(rd.vertices.size() <= SpriteRenderData::kMaxVertices);
    FuzzCheck(rd.indices.size() % 3 == 0);
    for (uint16_t index : rd.indices)
        FuzzCheck(index < rd.vertices.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Sprite::RegisterClassID});
    if (size < 1)
        return 0;
    FuzzStoredFormRoundTrip<Sprite>(StoredBytesFromFuzzInput(data, size, RealRecord()), CheckSafe);
    return 0;
}
