#pragma once
// The stage's pictures as image files: the data builder draws them, encodes them as a PNG (the
// floor) and a JPEG (the backdrop) with the engine's encoders, and imports each file through the
// image decoder (LoadMemoryImageIntoTexture) into the Texture2D it stores, as a texture imported
// from an image file is stored: the PNG as ARGB32, the JPEG as RGB24.
//
//     std::vector<uint8_t> file;
//     Texture2D* floor = AddImageFileTexture2D(writer, nextLocalID, "Stage Floor", EncodeStageFloorPNG(), options);

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/TextureBuild.h"

// 256 × 256 parquet: 8 × 8 pale maple tiles in two tones (near white, so that the lamps' colours
// still show on the floor), each with its grain running across
// the tile's neighbours', parted by thin darker seams. Rows bottom-up.
TexturePixels MakeStageFloorPixels();
// 384 × 128 backdrop card: an evening sky from violet at the top to orange at the horizon, a
// striped setting sun at its centre and a dark skyline along the bottom, with a few stars.
TexturePixels MakeStageBackdropPixels();

// 64 × 64 logo with alpha: a gold ring around a magenta diamond, clear outside the ring. Rows
// bottom-up.
TexturePixels MakeStageLogoPixels();

// The pictures as the files the builder imports: the floor as PNG, the backdrop as a JPEG of
// quality 90. Empty (reported) when encoding fails.
std::vector<uint8_t> EncodeStageFloorPNG();
std::vector<uint8_t> EncodeStageBackdropJPEG();
// The logo as PNG (RGB with alpha). The builder stores it in base64 as the text of a text asset
// (text assets hold text: their script face ends at a NUL byte), which the stage's script turns
// back into the file's bytes and decodes at run time.
std::vector<uint8_t> EncodeStageLogoPNG();
// Bytes as base64 text (RFC 4648, with padding, no line breaks).
std::string EncodeBase64(const std::vector<uint8_t>& bytes);
// The resource path under which the logo's text is listed.
inline constexpr const char* kStageLogoResource = "stage/logo";

// A Texture2D named name decoded from an image file's bytes (JPEG or PNG; mip maps built when
// options.mipMaps), with the options' wrap and filter modes and readable flag, added under
// nextLocalID (then advanced). options.format is not used: the file decides the format. Null
// (reported) for bytes that are no image, or a refused add; the caller destroys the texture after
// the write.
Texture2D* AddImageFileTexture2D(SerializedFileWriter& writer, int32_t& nextLocalID, const char* name, const std::vector<uint8_t>& file,
                                 const TextureBuildOptions& options);
