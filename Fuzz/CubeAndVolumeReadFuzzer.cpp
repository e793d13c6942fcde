// Fuzzes the read pass of the stored cube map and volume texture: the first byte picks the class,
// the rest are the record's stored bytes. The read must stay inside the stream and leave a texture
// whose pixels are what its layout says: a volume's buffer holds its whole chain (or there is
// none, and no sides), a cube map's six faces lie inside its buffer or the cube map does not
// claim six; the extraction, the mip rebuild and the upload (without a device) then touch only
// those bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
void ReadStored(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

void CheckVolume(Texture3D& volume)
{
    // A volume without pixels keeps no sides that a later read could trust.
    if (volume.GetImageData() == nullptr)
    {
        FuzzCheck(volume.GetDataWidth() == 0 && volume.GetDataSize() == 0);
        return;
    }
    // Its buffer holds the whole chain, which is never the 0 of a layout too large to hold.
    FuzzCheck(volume.GetDataSize() != 0);
    FuzzCheck(volume.GetDataSize() ==
              Texture3D::ComputeDataSize(volume.GetDataWidth(), volume.GetDataHeight(), volume.GetDepth(), volume.GetTextureFormat(),
                                         volume.HasMipMap()));
    std::vector<uint8_t> rgba(8 * 8 * 4);
    ImageReference destination(8, 8, 8 * 4, kTexFormatRGBA32, rgba.data());
    volume.ExtractImage(destination);
    volume.RebuildMipMaps();
    volume.UploadTexture(false);
}

void CheckCube(Cubemap& cube)
{
    if (cube.GetRawImageData() != nullptr && cube.GetImageCount() == Cubemap::kFaceCount)
        FuzzCheck(cube.GetFaceData(5) != nullptr);
    cube.RebuildMipMaps();
    cube.UploadTexture(false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Texture2D::RegisterClassID, &Cubemap::RegisterClassID, &Texture3D::RegisterClassID});
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign(data + 1, data + size);
    const int classID = (data[0] & 1) != 0 ? Cubemap::kClassID : Texture3D::kClassID;
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
    ReadStored(*object, bytes);
    if (classID == Cubemap::kClassID)
        CheckCube(*static_cast<Cubemap*>(object));
    else
        CheckVolume(*static_cast<Texture3D*>(object));
    Object::DestroySingleObject(object);
    return 0;
}
