/*
 * Implements the native side of the managed Texture2D and Cubemap. A call turns the wrapper into
 * its native object, checks that scripts may read it where pixels are concerned, validates the
 * arguments and then leaves the work to the texture class. Results travel back as return values,
 * through out pointers or straight into managed arrays. Because a raised exception skips
 * destructors, checks that raise come before any local that owns memory, and a half-made object is
 * destroyed before raising. The table at the end ties managed names to these functions.
 */
#include "Runtime/Rendering/Bindings/Texture2DBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Texture2D& Texture2DOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Texture2D>(self); }

// Scripts touch the pixels only of a texture that allows it.
void RaiseUnlessReadable(const Texture2D& texture)
{
    // Cubemaps pass through here too, as they convert to Texture2D. The function returns only when
    // reading is allowed, so callers have no result to test.
    if (!texture.GetReadAllowed())
        RaiseOrvelException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                            "readable in the Texture Import Settings.",
                            texture.GetName());
}

// The gate for Apply, Resize, PNG encoding and the pixel calls: the wrapper is resolved first,
// then the readable flag is checked, and either step may raise. Callers use it as their first
// statement, before they own anything.
Texture2D& ReadableTexture2DOrRaise(MonoObject* self)
{
    Texture2D& texture = Texture2DOrRaise(self);
    RaiseUnlessReadable(texture);
    return texture;
}

void Texture2D_Internal_Create(MonoObject* self, int width, int height, int format, MonoBoolean mipmap, MonoBoolean linear,
                               void* nativeTexture)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (texture == nullptr)
        RaiseOrvelException("Failed to create texture because of invalid parameters.");
    // Reset comes first, so that it cannot undo what InitTexture and SetColorSpace store
    // afterwards.
    texture->Reset();
    // The single image is what sets this apart from a cubemap, which asks for six. The native
    // texture pointer travels on as an integer.
    if (!texture->InitTexture(width, height, format, mipmap != 0 ? Texture2D::kMipMapFlag : 0, 1, reinterpret_cast<intptr_t>(nativeTexture)))
    {
        // No wrapper refers to the object yet, so nothing else would free it. It must go before
        // the raise, which does not return here.
        Object::DestroySingleObject(texture);
        RaiseOrvelException("Failed to create texture because of invalid parameters.");
    }
    // The flag is inverted on its way in: linear = true stores 0, and linear = false stores 1,
    // which is sRGB.
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    // Binding waits until initialisation has succeeded, so the wrapper never refers to an object
    // destroyed above. Waking comes last, when the settings and the wrapper are in place.
    BindManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

MonoBoolean Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    // There is no readable check here, unlike in the pixel calls, so a texture closed to scripts
    // does not raise at this point.
    Texture2D& texture = Texture2DOrRaise(self);
    // A null array and an empty one are treated alike: both reach the decoder as a null pointer
    // with length 0, and the address of element 0 is taken only when that element exists.
    const int length = data != nullptr ? ScriptingArrayLength(data) : 0;
    const void* bytes = length > 0 ? ScriptingArrayElementAddress(data, 0, 1) : nullptr;
    // A texture made with a DXT format would ask for the picture compressed again; the player has
    // no compressor, so it keeps the decoded pixels, as on a device without the format.
    return LoadMemoryImageIntoTexture(texture, bytes, static_cast<size_t>(length), false) ? 1 : 0;
}

void Texture2D_Apply(MonoObject* self, MonoBoolean updateMipmaps, MonoBoolean makeNoLongerReadable)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    // The flag is cleared after the check above and before the upload. From then on the gated
    // calls on this texture raise, a second Apply included.
    if (makeNoLongerReadable != 0)
        texture.SetReadAllowed(false);
    texture.Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}


// --- The player's own calls beyond the managed API's list ---

int Texture2D_get_format(MonoObject* self) { return Texture2DOrRaise(self).GetTextureFormat(); }

// Like the format getter, this skips the readable check, so it also answers for a texture whose
// pixels are closed to scripts.
int Texture2D_get_mipmapCount(MonoObject* self) { return Texture2DOrRaise(self).CountDataMipmaps(); }

// The colour goes back through a pointer rather than as a returned struct; nothing is written to
// it when the check raises.
void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int x, int y, ColorRGBAf* out)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    *out = texture.GetPixel(x, y);
}

void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int x, int y, const ColorRGBAf* color)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    texture.SetPixel(x, y, *color);
}

// The block's colours into colors (the managed side sizes it blockWidth x blockHeight).
void Texture2D_Internal_GetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, int mipLevel, MonoArray* colors)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    // The null check comes before the length is read, and it applies even to a block of size zero.
    if (colors == nullptr)
        RaiseNullException("colors");
    // Negative sizes are refused on their own because -2 x -3 gives 6 and could pass the length
    // test. The product is taken in 64 bits: 65536 x 65536 would not fit in 32. A longer array is
    // accepted, so a 4 x 4 block may go into 20 elements.
    if (blockWidth < 0 || blockHeight < 0 ||
        static_cast<int64_t>(blockWidth) * blockHeight > static_cast<int64_t>(ScriptingArrayLength(colors)))
        RaiseArgumentException("Array size does not match the block size");
    // An empty block may come with an empty array, which has no element 0 whose address could be
    // taken.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    // The texture writes directly into the managed array's storage, which relies on the managed
    // elements having the size and layout of ColorRGBAf.
    texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel,
                      static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(colors, 0, sizeof(ColorRGBAf))));
}

// Here mipLevel follows colors, while in Internal_GetPixels it precedes it. The order has to agree
// with the managed declaration, as the table stores only an address.
void Texture2D_Internal_SetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, MonoArray* colors, int mipLevel)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    if (colors == nullptr)
        RaiseNullException("colors");
    if (blockWidth < 0 || blockHeight < 0 ||
        static_cast<int64_t>(blockWidth) * blockHeight != static_cast<int64_t>(ScriptingArrayLength(colors)))
        RaiseArgumentException("Array size must be at least width*height");
    // Returns before element 0 is addressed, as the array is empty here; the texture stays as it
    // was.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    texture.SetPixels(x, y, blockWidth, blockHeight, mipLevel,
                      static_cast<const ColorRGBAf*>(ScriptingArrayElementAddress(colors, 0, sizeof(ColorRGBAf))));
}

// The level's pixels into colors (the managed side sizes it to the level); false when refused.
MonoBoolean Texture2D_Internal_GetPixels32(MonoObject* self, MonoArray* colors, int mipLevel)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    if (colors == nullptr)
        RaiseNullException("colors");
    // Owns memory, so it is declared only after the checks that may raise.
    std::vector<uint8_t> rgba;
    if (!texture.GetPixels32(mipLevel, rgba))
        return 0;
    // Four bytes make a pixel, and the smaller count wins. An 8 x 2 level gives 64 bytes, so 16
    // pixels: an array of 10 receives the first 10, and one of 20 keeps its last 4 elements as
    // they were. The answer is still 1 in both cases.
    const size_t count = std::min(rgba.size() / 4, static_cast<size_t>(ScriptingArrayLength(colors)));
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(colors, 0, 4), rgba.data(), count * 4);
    return 1;
}

void Texture2D_SetPixels32(MonoObject* self, MonoArray* colors, int mipLevel)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    if (colors == nullptr)
        RaiseNullException("colors");
    const int count = ScriptingArrayLength(colors);
    // The length goes along in pixels, not bytes, and is not compared with the level's size here.
    // An empty array is passed as null with a count of 0.
    texture.SetPixels32(mipLevel, count > 0 ? static_cast<const uint8_t*>(ScriptingArrayElementAddress(colors, 0, 4)) : nullptr,
                        static_cast<size_t>(count));
}

MonoBoolean Texture2D_Internal_Resize(MonoObject* self, int width, int height, int format, MonoBoolean mipmap)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    // A refused size or format comes back as 0, whereas the creation calls raise for it.
    return texture.Resize(width, height, format, ScriptingBoolArgument(mipmap) ? Texture2D::kMipMapFlag : 0) ? 1 : 0;
}

// The PNG bytes of level 0, or null (reported) when the texture has no pixels to encode.
MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    dynamic_array<uint8_t> png;
    if (!EncodeTextureToPNG(texture, png))
        return nullptr;
    // The managed array is made after encoding, because only then is its length known. The bytes
    // are copied, so the native buffer can be dropped on return.
    MonoArray* out = mono_array_new(mono_domain_get(), mono_get_byte_class(), png.size());
    if (!png.empty())
        std::memcpy(mono_array_addr_with_size(out, 1, 0), png.data(), png.size());
    return out;
}

// The pixels of a rect of the active render target (bottom-left origin) into the texture at
// (destX, destY), clipped to the texture.
void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const float* source, int destX, int destY, MonoBoolean recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture2DOrRaise(self);
    ImageReference image;
    // Refers to the texture's own pixels at the first level of its first image, so the readback
    // below writes into the texture without a copy in between.
    if (!texture.GetImageReference(&image, 0, 0))
    {
        ORVEL_ERROR("ReadPixels called on a texture whose format cannot be written");
        return;
    }
    // The rect arrives as four floats in the order x, y, width, height. The casts drop the
    // fraction, so 10.9 becomes 10 and a width of 0.5 becomes 0, which counts as empty.
    const int x = static_cast<int>(source[0]);
    const int y = static_cast<int>(source[1]);
    const int width = static_cast<int>(source[2]);
    const int height = static_cast<int>(source[3]);
    // Only the starting corner is tested: in an image 64 wide, destX 63 passes and 64 is reported.
    // This comes before the empty-rect test, so a bad destination is reported even when nothing
    // would be read.
    if (destX < 0 || destY < 0 || destX >= image.GetWidth() || destY >= image.GetHeight())
    {
        ORVEL_ERROR("Trying to read pixels out of bounds");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    if (!GetGfxDevice().ReadbackImage(image, x, y, width, height, destX, destY))
        return;
    // Smaller levels are rebuilt only after a successful readback, since they derive from the
    // level just written.
    if (ScriptingBoolArgument(recalculateMipMaps) && texture.HasMipMap())
        texture.RebuildMipMaps();
}

// --- Cubemap ---

Cubemap& CubemapOrRaise(MonoObject* self)
{
    // Applies the same readable check as Texture2D, so the cubemap's pixel calls and its Apply
    // raise the same exception.
    Cubemap& cubemap = ScriptingObjectToObjectOrRaise<Cubemap>(self);
    RaiseUnlessReadable(cubemap);
    return cubemap;
}

// The face must name one of the six.
void RaiseUnlessFace(int face)
{
    if (face < 0 || face >= 6)
        RaiseArgumentException("Invalid cubemap face %d", face);
}

void Cubemap_Internal_Create(MonoObject* self, int size, int format, MonoBoolean mipmap)
{
    auto* cubemap = static_cast<Cubemap*>(Object::Produce(Cubemap::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (cubemap == nullptr)
        RaiseOrvelException("Failed to create texture because of invalid parameters.");
    cubemap->Reset();
    // One size serves as width and height, which keeps the faces square; the six images are the
    // faces, and the final 0 means no native texture is given.
    if (!cubemap->InitTexture(size, size, format, ScriptingBoolArgument(mipmap) ? Texture2D::kMipMapFlag : 0, 6, 0))
    {
        // As with Texture2D, the unbound object has no other owner and must be destroyed before
        // the raise.
        Object::DestroySingleObject(cubemap);
        RaiseOrvelException("Failed to create texture because of invalid parameters.");
    }
    BindManagedWrapper(self, cubemap);
    cubemap->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int face, int x, int y, const ColorRGBAf* color)
{
    Cubemap& cubemap = CubemapOrRaise(self);
    RaiseUnlessFace(face);
    // A single pixel is written as a 1 x 1 block at level 0, with the colour's address serving as
    // an array of one.
    cubemap.SetPixels(x, y, 1, 1, 0, color, face);
}

void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int face, int x, int y, ColorRGBAf* out)
{
    Cubemap& cubemap = CubemapOrRaise(self);
    RaiseUnlessFace(face);
    *out = ColorRGBAf();
    // The default colour stored just before gives the script a defined value should the texture
    // write nothing, for instance when it refuses the request.
    cubemap.GetPixels(x, y, 1, 1, 0, out, face);
}

void Cubemap_Apply(MonoObject* self, MonoBoolean updateMipmaps, MonoBoolean makeNoLongerReadable)
{
    Cubemap& cubemap = CubemapOrRaise(self);
    // Same order as for Texture2D: the check has already passed, and the flag is down before the
    // upload starts.
    if (makeNoLongerReadable != 0)
        cubemap.SetReadAllowed(false);
    cubemap.Apply(ScriptingBoolArgument(updateMipmaps), ScriptingBoolArgument(makeNoLongerReadable));
}

// Resolves the wrapper directly rather than through CubemapOrRaise, so the format can be read from
// an unreadable cubemap.
int Cubemap_get_format(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Cubemap>(self).GetTextureFormat(); }

// Each name must match the managed class and method exactly. The casts erase the function types,
// so the compiler cannot notice a parameter list that differs from the managed declaration; change
// both sides together.
const ScriptingInternalCall kTexture2DInternalCalls[] = {
    {"OrvelEngine.Texture2D::Internal_Create", reinterpret_cast<const void*>(&Texture2D_Internal_Create)},
    {"OrvelEngine.Texture2D::LoadImage", reinterpret_cast<const void*>(&Texture2D_LoadImage)},
    {"OrvelEngine.Texture2D::Apply", reinterpret_cast<const void*>(&Texture2D_Apply)},
    {"OrvelEngine.Texture2D::get_format", reinterpret_cast<const void*>(&Texture2D_get_format)},
    {"OrvelEngine.Texture2D::get_mipmapCount", reinterpret_cast<const void*>(&Texture2D_get_mipmapCount)},
    {"OrvelEngine.Texture2D::INTERNAL_CALL_GetPixel", reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_GetPixel)},
    {"OrvelEngine.Texture2D::INTERNAL_CALL_SetPixel", reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_SetPixel)},
    {"OrvelEngine.Texture2D::Internal_GetPixels", reinterpret_cast<const void*>(&Texture2D_Internal_GetPixels)},
    {"OrvelEngine.Texture2D::Internal_SetPixels", reinterpret_cast<const void*>(&Texture2D_Internal_SetPixels)},
    {"OrvelEngine.Texture2D::Internal_GetPixels32", reinterpret_cast<const void*>(&Texture2D_Internal_GetPixels32)},
    {"OrvelEngine.Texture2D::SetPixels32", reinterpret_cast<const void*>(&Texture2D_SetPixels32)},
    {"OrvelEngine.Texture2D::Internal_Resize", reinterpret_cast<const void*>(&Texture2D_Internal_Resize)},
    {"OrvelEngine.Texture2D::EncodeToPNG", reinterpret_cast<const void*>(&Texture2D_EncodeToPNG)},
    {"OrvelEngine.Texture2D::INTERNAL_CALL_ReadPixels", reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_ReadPixels)},
    {"OrvelEngine.Cubemap::Internal_Create", reinterpret_cast<const void*>(&Cubemap_Internal_Create)},
    {"OrvelEngine.Cubemap::INTERNAL_CALL_SetPixel", reinterpret_cast<const void*>(&Cubemap_INTERNAL_CALL_SetPixel)},
    {"OrvelEngine.Cubemap::INTERNAL_CALL_GetPixel", reinterpret_cast<const void*>(&Cubemap_INTERNAL_CALL_GetPixel)},
    {"OrvelEngine.Cubemap::Apply", reinterpret_cast<const void*>(&Cubemap_Apply)},
    {"OrvelEngine.Cubemap::get_format", reinterpret_cast<const void*>(&Cubemap_get_format)},
};
} // namespace

ScriptingInternalCallTable GetTexture2DInternalCalls()
{
    // The count follows from the array's size, so a new entry needs no other edit.
    return {kTexture2DInternalCalls, static_cast<int>(sizeof(kTexture2DInternalCalls) / sizeof(kTexture2DInternalCalls[0]))};
}
