// Fuzzes the PNG and JPEG decoders on image files from memory: the first byte picks the road (the
// JPEG decoder, the PNG decoder, the script's LoadImage with its error picture, or a real small
// file whose header claims a fuzzed size), the rest is the file. Whatever the bytes, the decoders
// must come back through their recovery points and leave a texture whose pixels lie inside its
// buffer: a decoded picture is JPEG RGB24 or PNG ARGB32 at its own size, a refused one (LoadImage)
// the 8 x 8 error picture; a decoded PNG encodes and decodes again to the same pixels. A claimed
// size beyond what a texture holds is refused, and a refused claim leaves the texture as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h leans on FILE and size_t being declared.
#include <jpeglib.h>
#include <zlib.h>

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

// Small real files to patch: a progressive colour JPEG (its image buffered whole by the library)
// and an RGB PNG, 16 x 16 each.
struct SizeClaimSeeds
{
    std::vector<uint8_t> jpeg;
    size_t jpegFrame = 0; // the SOF2 marker
    std::vector<uint8_t> png;

    SizeClaimSeeds()
    {
        std::vector<uint8_t> rgb(16 * 16 * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<uint8_t>(i * 13);
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = info.image_height = 16;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row = rgb.data() + static_cast<size_t>(info.next_scanline) * 16 * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        jpeg.assign(buffer, buffer + length);
        std::free(buffer);
        for (size_t i = 0; i + 1 < jpeg.size() && jpegFrame == 0; ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2)
                jpegFrame = i;
        FuzzCheck(jpegFrame != 0);
        dynamic_array<uint8_t> encoded;
        FuzzCheck(EncodeImageToPNG(ImageReference(16, 16, 16 * 3, kTexFormatRGB24, rgb.data()), encoded));
        png.assign(encoded.begin(), encoded.end());
    }
};

// A seed with its size fields set from the fuzz bytes (JPEG: 16-bit height and width; PNG: 32-bit
// width and height with IHDR's check sum made right); false when the bytes are too few.
bool PatchedSizeClaim(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out, bool& isPng, uint32_t& width, uint32_t& height)
{
    static const SizeClaimSeeds s_Seeds;
    if (count < 1)
        return false;
    isPng = (bytes[0] & 1) != 0;
    auto read = [&](size_t at, int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 8 | bytes[at + i];
        return value;
    };
    if (!isPng)
    {
        if (count < 5)
            return false;
        out = s_Seeds.jpeg;
        height = read(1, 2);
        width = read(3, 2);
        std::memcpy(out.data() + s_Seeds.jpegFrame + 5, bytes + 1, 4);
        return true;
    }
    if (count < 9)
        return false;
    out = s_Seeds.png;
    width = read(1, 4);
    height = read(5, 4);
    std::memcpy(out.data() + 16, bytes + 1, 8);
    const uLong crc = crc32(0, out.data() + 12, 17); // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i)
        out[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Texture2D::RegisterClassID});
    if (size < 1)
        return 0;
    const int road = data[0] % 4;
    if (road == 3)
    {
        std::vector<uint8_t> file;
        bool isPng = false;
        uint32_t width = 0;
        uint32_t height = 0;
        if (!PatchedSizeClaim(data + 1, size - 1, file, isPng, width, height))
            return 0;
        Texture2D* texture = NewTexture();
        texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1);
        const uint8_t* before = texture->GetRawImageData();
        const bool decoded = isPng ? LoadPNGIntoTexture(*texture, file.data(), file.size()) : LoadJPGIntoTexture(*texture, file.data(), file.size());
        const uint32_t limit = static_cast<uint32_t>(Texture2D::kMaxTextureSize);
        if (width > limit || height > limit)
        {
            FuzzCheck(!decoded);
            FuzzCheck(texture->GetRawImageData() == before && texture->GetDataWidth() == 4);
        }
        if (decoded)
            FuzzCheck(static_cast<uint32_t>(texture->GetDataWidth()) == width && static_cast<uint32_t>(texture->GetDataHeight()) == height);
        CheckPixelsInside(*texture);
        Object::DestroySingleObject(texture);
        return 0;
    }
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
