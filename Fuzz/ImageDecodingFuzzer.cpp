// Fuzzes the PNG and JPEG decoders on image files from memory: the first byte picks the road (the
// JPEG decoder, the PNG decoder, or the script's LoadImage with its error picture), the rest is the
// file. Whatever the bytes, the decoders must come back through their recovery points and leave a
// texture whose pixels lie inside its buffer: a decoded picture is JPEG RGB24 or PNG ARGB32 at its
// own size, a refused one (LoadImage) the 8 x 8 error picture; a decoded PNG encodes and decodes
// again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
Texture2D* NewTexture() { return static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread)); }

void CheckPixelsInside(const Texture2D& texture)
{
    if (texture.GetRawImageData() == nullptr)
        return;
    FuzzCheck(texture.GetCompleteImageSize() * static_cast<size_t>(texture.GetImageCount()) <= texture.GetPixelDataSize());
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const int format = texture.GetTextureFormat();
    FuzzCheck(texture.GetCompleteImageSize() ==
              (texture.HasMipMap() ? ComputeFullMipChainSize(width, height, format) : ComputeTextureSize(width, height, format)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Texture2D::RegisterClassID});
    if (size < 1)
        return 0;
    const int road = data[0] % 3;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    Texture2D* texture = NewTexture();
    // A start with mip maps half the time: the decoders keep the flag.
    texture->InitTexture(4, 4, kTexFormatARGB32, (data[0] & 4) != 0 ? Texture2D::kMipMapFlag : 0, 1);
    bool decoded = false;
    if (road == 0)
    {
        decoded = LoadJPGIntoTexture(*texture, file, fileSize);
        if (decoded)
            FuzzCheck(texture->GetTextureFormat() == kTexFormatRGB24);
    }
    else if (road == 1)
    {
        decoded = LoadPNGIntoTexture(*texture, file, fileSize);
        if (decoded)
            FuzzCheck(texture->GetTextureFormat() == kTexFormatARGB32);
    }
    else
    {
        decoded = LoadMemoryImageIntoTexture(*texture, file, fileSize, false);
        if (!decoded)
        {
            FuzzCheck(texture->GetDataWidth() == kErrorPictureSize && texture->GetTextureFormat() == kTexFormatRGB24);
            FuzzCheck(std::memcmp(texture->GetRawImageData(), GetErrorPictureRGB24(), kErrorPictureSize * kErrorPictureSize * 3) == 0);
        }
    }
    CheckPixelsInside(*texture);
    if (decoded && texture->GetTextureFormat() == kTexFormatARGB32 && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
    {
        std::vector<uint8_t> before;
        FuzzCheck(texture->GetPixels32(0, before));
        dynamic_array<uint8_t> png;
        FuzzCheck(EncodeTextureToPNG(*texture, png));
        Texture2D* again = NewTexture();
        FuzzCheck(LoadPNGIntoTexture(*again, png.data(), png.size()));
        std::vector<uint8_t> after;
        FuzzCheck(again->GetPixels32(0, after));
        FuzzCheck(before == after);
        Object::DestroySingleObject(again);
    }
    Object::DestroySingleObject(texture);
    return 0;
}
