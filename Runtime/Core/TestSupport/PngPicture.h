#pragma once
// A PNG file read into 8-bit RGB for tests that check the pixels a run wrote (screenshots). The
// test program links libpng.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// False when the file is missing or not a readable PNG.
inline bool ReadPngPicture(const std::string& path, PngPicture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}
