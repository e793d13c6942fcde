#pragma once
// The data builder's textures: a Texture2D made from RGBA pixels and added to a file, and the
// pictures the demo's render effects use, each a pure function of nothing that returns its
// pixels.
//
//     std::vector<Object*> made;
//     DemoTextures textures = AddDemoTextures(writer, nextLocalID, made);
//     (materials and components refer to textures.logo and the others by PPtr)
//     writer.WriteToFile(path);
//     for (Object* object : made) Object::DestroySingleObject(object);
//
// Pixels are RGBA32 bytes (R, G, B, A), rows bottom-up as textures store them: row 0 is the
// bottom of the picture, and texture coordinate v = 0 samples it.

#include <cstdint>
#include <vector>

#include "Runtime/Textures/ImageOps/TextureFormat.h"

class Object;
class SerializedFileWriter;
class Texture2D;

struct TexturePixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width × height × 4 bytes
};

struct TextureBuildOptions
{
    int format = kTexFormatRGBA32; // the stored format; the pixels are converted into it
    bool mipMaps = false;          // levels built from the pixels
    int wrapMode = 0;              // 0 repeat, 1 clamp
    int filterMode = 1;            // 0 point, 1 bilinear, 2 trilinear
    bool readable = true;          // whether the player keeps the CPU copy after the upload
};

// Makes a Texture2D named name from the pixels with those options and adds it under nextLocalID
// (then advanced). The caller destroys it after the write. Null (reported) for pixels whose size
// or byte count is wrong, a format the texture cannot take pixels in, or a refused add.
Texture2D* AddTexture2D(SerializedFileWriter& writer, int32_t& nextLocalID, const char* name, const TexturePixels& pixels,
                        const TextureBuildOptions& options = TextureBuildOptions());

// 64 × 64 "Logo": a disc fading from magenta at the top to orange at the bottom, with a white
// ring around it and a white diamond at its centre; clear (alpha 0) outside the ring.
TexturePixels MakeLogoPixels();
// 128 × 128 "FlareAtlas" for flare layout 0, white and grey (the alpha follows the brightness) so
// that each element's colour tints it. The large image (index 0, a soft glow) covers the top half
// (rows 64 to 127); the four small ones cover 64 × 32 cells of the bottom half: 1 ring (columns 0
// to 63, rows 32 to 63), 2 star streak (columns 64 to 127, rows 32 to 63), 3 soft disc (columns 0
// to 63, rows 0 to 31), 4 hexagon (columns 64 to 127, rows 0 to 31). The flare quads are square,
// so each picture is drawn round in its cell's own coordinates (squeezed in texels).
TexturePixels MakeFlareAtlasPixels();
// 64 × 64 "BlobShadow" cookie: dark at the centre, fading to white at the rim and beyond (the
// corners); the alpha is the darkness (255 at the centre, 0 at the rim).
TexturePixels MakeBlobShadowPixels();
// 16 × 1 "BlobFalloff": white, its alpha ramping from 255 at column 0 down to 0 at column 15.
TexturePixels MakeBlobFalloffPixels();

// The demo's textures as AddDemoTextures adds them: "Logo" (clamp), "FlareAtlas" (clamp, mip
// maps), "BlobShadow" (clamp) and "BlobFalloff" (clamp), all RGBA32 and readable.
struct DemoTextures
{
    Texture2D* logo = nullptr;
    Texture2D* flareAtlas = nullptr;
    Texture2D* blobShadow = nullptr;
    Texture2D* blobFalloff = nullptr;
};
// Adds the four under ascending local IDs from nextLocalID; each one made is appended to
// madeObjects for the caller to destroy after the write. A texture that could not be added is null
// (reported).
DemoTextures AddDemoTextures(SerializedFileWriter& writer, int32_t& nextLocalID, std::vector<Object*>& madeObjects);
