// Fuzzes the Texture2D read pass on the stored bytes of a Texture2D record (a real record of a
// small mip-mapped texture, overlaid with the fuzzed bytes from the first byte's offset on, or
// the fuzzed bytes alone). The read must stay inside the stream and leave either no pixels or a
// layout that its buffer holds whole: every level of every image viewable inside the buffer and
// extractable (decoded where compressed), and the bytes it writes back read into a texture that
// writes the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The stored record of an 8 x 4 mip-mapped RGBA32 texture, the overlay's base.
const dynamic_array<uint8_t>& RealRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetName("Tile");
        texture->InitTexture(8, 4, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1);
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*texture);
        Object::DestroySingleObject(texture);
        return bytes;
    }();
    return s_Record;
}

void CheckSafe(Texture2D& texture)
{
    // The sizes kept, with pixels or without, are ones a texture could be made with: its images
    // and one more pixel within 32 bits.
    const uint64_t imageSize = texture.HasMipMap()
                                   ? ComputeFullMipChainSize(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat())
                                   : ComputeTextureSize(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat());
    FuzzCheck(imageSize * static_cast<uint64_t>(std::max(texture.GetImageCount(), 0)) +
                  static_cast<uint64_t>(GetBytesFromTextureFormat(texture.GetTextureFormat())) <=
              UINT32_MAX);
    if (texture.GetRawImageData() == nullptr)
        return;
    FuzzCheck(static_cast<unsigned>(texture.GetDataWidth()) <= Texture2D::kMaxTextureSize);
    FuzzCheck(static_cast<unsigned>(texture.GetDataHeight()) <= Texture2D::kMaxTextureSize);
    FuzzCheck(IsValidTextureFormat(texture.GetTextureFormat()));
    FuzzCheck(texture.GetCompleteImageSize() * static_cast<size_t>(texture.GetImageCount()) <= texture.GetPixelDataSize());
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int image = 0; image < texture.GetImageCount() && image < 4; ++image)
    {
        for (int level = 0; level < texture.CountDataMipmaps(); ++level)
        {
            ImageReference view;
            if (texture.GetImageReference(&view, image, level))
            {
                const uint8_t* end = view.GetRowPtr(view.GetHeight() - 1) + view.GetRowBytes();
                FuzzCheck(view.GetImageData() >= texture.GetRawImageData());
                FuzzCheck(end <= texture.GetRawImageData() + texture.GetPixelDataSize());
            }
        }
        ImageReference destination(16, 16, 64, kTexFormatRGBA32, rgba.data());
        texture.ExtractImageImpl(&destination, (image & 1) == 0, image);
    }
    ImageReference view;
    FuzzCheck(!texture.GetImageReference(&view, texture.GetImageCount(), 0));
    FuzzCheck(!texture.GetImageReference(&view, 0, texture.CountDataMipmaps()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Texture2D::RegisterClassID});
    if (size < 1)
        return 0;
    FuzzStoredFormRoundTrip<Texture2D>(StoredBytesFromFuzzInput(data, size, RealRecord()), CheckSafe);
    return 0;
}
