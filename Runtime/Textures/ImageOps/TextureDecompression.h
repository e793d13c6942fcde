#pragma once
// Software decoding of the compressed formats that a device may lack, beside the DXT decoder of
// ImageOps.h: ETC1 and ETC2 (colour, punch-through alpha, EAC alpha), the four EAC channel formats,
// ATC (colour, interpolated alpha), PVRTC (2 and 4 bits per pixel, with or without alpha) and ASTC
// (both sets of the six square block sizes, LDR). Every decoder writes 32-bit RGBA pixels (bytes
// R, G, B, A).
//
// The block decoders take one block and write sixteen pixels, rows of four. The image decoder
// (DecompressTextureBlocks) refuses, writing nothing, a source shorter than ComputeTextureSize for
// the size, a size below 1, a PVRTC size that is not a power of two (the format wraps its
// interpolation around the image, so no other size has a defined decoding), and a format it does not
// decode.
//
// EAC channels decode as the device samples them into an 8-bit target: R11 into R (G and B 0),
// RG11 into R and G, alpha 255; the signed forms keep their positive half (negative values
// are 0), as a shader writing the sampled value to an 8-bit target would.
//
// No shared state: safe on any thread.

#include <cstddef>
#include <cstdint>

// ETC1 / ETC2 colour block (8 bytes, the 64-bit number big-endian): individual, differential, T,
// H and planar modes. ETC1 data is ETC2 data that never uses the last three modes.
void DecodeETC2Block(const uint8_t* block, uint8_t outPixels[64]);
// ETC2 with punch-through alpha (8 bytes): the differential bit is the opaque bit; with it clear,
// pixel index 2 is transparent black and index 0 takes no intensity modifier (planar blocks are
// always opaque).
void DecodeETC2PunchThroughBlock(const uint8_t* block, uint8_t outPixels[64]);
// ETC2 with EAC alpha (16 bytes): the 8-bit EAC alpha block, then an ETC2 colour block.
void DecodeETC2AlphaBlock(const uint8_t* block, uint8_t outPixels[64]);
// EAC: one 11-bit channel (8 bytes) or two (16 bytes, R then G); isSigned for the signed forms.
void DecodeEACR11Block(const uint8_t* block, bool isSigned, uint8_t outPixels[64]);
void DecodeEACRG11Block(const uint8_t* block, bool isSigned, uint8_t outPixels[64]);
// ATC colour (8 bytes: a 5-5-5 colour with the mode bit on top, a 5-6-5 colour, 2-bit indices) and
// ATC with interpolated alpha (16 bytes: an alpha block as DXT5's, then the colour block).
void DecodeATCBlock(const uint8_t* block, uint8_t outPixels[64]);
void DecodeATCAlphaBlock(const uint8_t* block, uint8_t outPixels[64]);

// ASTC, LDR profile (16 bytes, a block of blockWidth × blockHeight pixels into that many RGBA
// pixels, rows of blockWidth): every block mode, partition count, endpoint mode and dual plane;
// a block the profile cannot decode (a reserved mode, a weight grid larger than the block, too few
// bits) gives the error colour, opaque magenta, and so do the pixels of a partition whose endpoints
// are HDR.
void DecodeASTCBlock(const uint8_t* block, int blockWidth, int blockHeight, uint8_t* outPixels);

// Whether DecompressTextureBlocks decodes this format: 30 to 36 and 41 to 59.
bool IsSoftwareDecodedBlockFormat(int format);

// Decodes one level of width × height pixels of ETC1, ETC2, EAC, ATC, PVRTC or ASTC into RGBA pixels in a
// destination of destWidth × destHeight pixels, rows of destWidth pixels; the pixels that fall
// outside the destination are dropped, and a destination larger than the blocks keeps the rest.
// The block formats write whole blocks (a 2x2 level fills a 4x4 destination); PVRTC writes the
// image's own pixels. sourceSize: the bytes at source (see the header for the refusals).
bool DecompressTextureBlocks(int format, int width, int height, const void* source, size_t sourceSize, int destWidth,
                             int destHeight, uint8_t* destination);
