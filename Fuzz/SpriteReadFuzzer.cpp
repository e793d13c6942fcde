// Fuzzes the Sprite read pass on the stored bytes of a Sprite record (a real record of a quad
// sprite, overlaid with the fuzzed bytes from the first byte's offset on, or the fuzzed bytes
// alone). The read must stay inside the stream and leave a mesh whose every index names one of
// its vertices (or an empty mesh), in whole triangles of at most 65,535 vertices; the bytes it
// writes back read into a sprite that writes the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
Sprite* NewSprite() { return static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread)); }

void ReadSprite(Sprite& sprite, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    sprite.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

dynamic_array<uint8_t> WriteSprite(Sprite& sprite)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    sprite.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// The stored record of a 2 x 1 unit quad sprite, the overlay's base.
const dynamic_array<uint8_t>& RealRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        Sprite* sprite = NewSprite();
        sprite->SetName("Quad");
        sprite->SetRect({0, 0, 200, 100});
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.vertices = {{{-1.0f, -0.5f, 0.0f}}, {{1.0f, -0.5f, 0.0f}}, {{1.0f, 0.5f, 0.0f}}, {{-1.0f, 0.5f, 0.0f}}};
        rd.indices = {0, 1, 2, 0, 2, 3};
        rd.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
        dynamic_array<uint8_t> bytes = WriteSprite(*sprite);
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
    static bool s_Started = false;
    if (!s_Started)
    {
        s_Started = true;
        StartRuntimeForFuzzing();
        Sprite::RegisterClassID();
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
    }
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    if ((data[0] & 0x80) != 0)
    {
        // Overlaid on the real record from the offset the first byte gives.
        bytes = RealRecord();
        const size_t at = std::min<size_t>(data[0] & 0x7F, bytes.size());
        for (size_t i = 1; i < size && at + i - 1 < bytes.size(); ++i)
            bytes[at + i - 1] = data[i];
    }
    else
        bytes.assign(data + 1, data + size);
    Sprite* sprite = NewSprite();
    ReadSprite(*sprite, bytes);
    CheckSafe(*sprite);
    const dynamic_array<uint8_t> written = WriteSprite(*sprite);
    Sprite* again = NewSprite();
    ReadSprite(*again, written);
    CheckSafe(*again);
    const dynamic_array<uint8_t> rewritten = WriteSprite(*again);
    FuzzCheck(rewritten.size() == written.size() && std::memcmp(rewritten.data(), written.data(), written.size()) == 0);
    Object::DestroySingleObject(again);
    Object::DestroySingleObject(sprite);
    return 0;
}
