#pragma once
// PNG and JPEG images in textures: decoding image files from memory into a Texture2D (JPEG through
// libjpeg with a memory source of our own, PNG through libpng 1.6) and encoding pixels as PNG.
//
// Decoded pictures are stored bottom-up like every texture's pixels: the file's first (top) row
// becomes the texture's last row. A JPEG becomes RGB24 (grey samples repeated into R, G and B), a
// PNG ARGB32 (A = 255 where the file has no alpha; palettes, transparency chunks, grey and 16-bit
// samples expanded or reduced to 8-bit A, R, G, B). A texture whose size or format differs from
// the picture is made anew at the picture's size, keeping its mip-map flag.
//
// Both decoders run the libraries under a recovery point (a jump buffer): a damaged, truncated or
// empty file ends its decoder with false and no crash; the texture may already have been made anew
// at the new size by then. The library's message is handed back through outError where given.
// Truncated JPEG data decodes as far as it goes (the memory source ends it with an end-of-image
// marker, and the load reports a warning); a PNG whose data ends early fails. A header that claims
// more pixels than a texture holds (Texture2D::kMaxTextureSize a side), or a PNG header that claims
// rows its file is too short to hold, is refused before anything is allocated for the image, and
// the JPEG library's memory is bounded by what the largest texture-sized image needs.
//
//     LoadMemoryImageIntoTexture(*texture, bytes.data(), bytes.size(), false);   // a script's LoadImage
//     dynamic_array<uint8_t> png;
//     EncodeImageToPNG(view, png);                                                   // view: an ImageReference
//
// Main thread (the texture is uploaded); the encoder and the decoders themselves keep no shared
// state and may run on any thread when the texture is not shared.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Core/dynamic_array.h"

class ImageReference;
class Texture2D;
struct jpeg_decompress_struct;

// JPEG, else PNG, into the texture, then uploaded with its mip maps rebuilt (Texture2D::Apply).
// Data that neither decoder takes (no image, or a damaged one) leaves the texture the 8 x 8 RGB24
// error picture (a red question mark on white, without mip maps), reported as a warning naming
// what each decoder said, and answers false. makeNoLongerReadable drops the CPU copy after the
// upload, for good.
bool LoadMemoryImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool makeNoLongerReadable);

// The single decoders; false for data that is not such an image or that the library refuses.
bool LoadJPGIntoTexture(Texture2D& texture, const void* data, size_t size, std::string* outError = nullptr);
bool LoadPNGIntoTexture(Texture2D& texture, const void* data, size_t size, std::string* outError = nullptr);

// Makes the decompressor read size bytes at data (the record is allocated once, from its permanent
// pool). Past the end it warns and supplies an end-of-image marker, so that truncated data ends
// the decoding rather than failing it.
void SetJPEGMemorySource(jpeg_decompress_struct* info, const void* data, size_t size);

// The 8 x 8 error picture's 192 RGB24 bytes, rows bottom-up (row 0 is the bottom of the picture).
const uint8_t* GetErrorPictureRGB24();
inline constexpr int kErrorPictureSize = 8;

// Encodes an image as PNG into out (emptied first): RGB (colour type 2) for RGB24, RGB565 and
// BGR24 images, RGB with alpha (6) for every other format the blitter reads; 8 bits per channel,
// compression level 1. The image's top row (its last row) becomes the file's first. False for a
// format the blitter cannot read, an empty image or a library error (reported).
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out);
// EncodeImageToPNG into the file at path (written whole, replaced if it exists); false when
// encoding or writing fails.
bool SaveImageToPNGFile(const ImageReference& image, std::string_view path);
// Encodes an image as a baseline JPEG (quality 1 to 100, colour without chroma subsampling from
// 90 up) into out (emptied first); the image's top row becomes the file's first. The data builder
// writes its JPEG pictures with it. False for a format the blitter cannot read, an empty image or a
// library error (reported).
bool EncodeImageToJPEG(const ImageReference& image, int quality, dynamic_array<uint8_t>& out);
// Image 0 at level 0 of a texture as PNG: its own pixels for an uncompressed format, else decoded
// to RGBA32 first (Texture2D::ExtractImage). False (reported) without a CPU copy.
bool EncodeTextureToPNG(const Texture2D& texture, dynamic_array<uint8_t>& out);
