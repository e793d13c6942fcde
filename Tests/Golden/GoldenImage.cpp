/*
 * Judges a rendered frame against its stored PNG and leaves images on disk for whoever looks into
 * a mismatch. MatchesGoldenReference drives the other functions: in update mode it stores the
 * frame and returns, otherwise it loads the reference, compares the sizes, has CompareGoldenImages
 * count the pixels beyond the tolerance and holds that count against the budget. The size check
 * must come before the comparison, which walks both buffers with one shared offset. Failures
 * outside update mode go through WriteFailureImages, whose text is appended to the message; the
 * difference image exists only when the pixels were compared.
 */
#include "Tests/Golden/GoldenImage.h"

#include "Classes/Screenshot/Screenshot.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

bool ReadGoldenPNG(const std::string& path, GoldenImage& out, std::string* error)
{
    png_image image{};
    // libpng's simplified API rejects an image whose version field is not set, and expects the
    // other fields to start at zero.
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    if (ok)
    {
        // The format must be chosen before the buffer is sized, since PNG_IMAGE_SIZE depends on
        // it: 6x4 in RGBA takes 96 bytes. libpng converts to it, giving a file without alpha 255
        // in that byte.
        image.format = PNG_FORMAT_RGBA;
        out.width = static_cast<int>(image.width);
        out.height = static_cast<int>(image.height);
        out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
        ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    }
    if (!ok)
    {
        if (error != nullptr)
            *error = "the reference " + path + " cannot be read as a PNG (" + image.message + ")";
        png_image_free(&image);
        // A read that fails midway has already set the size and some pixels, so the caller gets an
        // empty image rather than a partial one.
        out = GoldenImage();
    }
    return ok;
}

bool WriteGoldenPNG(const std::string& path, const GoldenImage& image, std::string* error)
{
    return WriteScreenshotPNG(path, image.rgba.data(), image.width, image.height, error);
}

GoldenComparison CompareGoldenImages(const GoldenImage& rendered, const GoldenImage& reference, int channelTolerance)
{
    GoldenComparison result;
    result.difference.width = reference.width;
    result.difference.height = reference.height;
    // Opaque white to begin with; the loop rewrites the three colours and leaves alpha at 255.
    result.difference.rgba.assign(reference.rgba.size(), 255);
    // The smaller buffer bounds the loop so neither is read past its end. This does not make
    // different sizes comparable: with unequal widths one offset means different pixels.
    const size_t size = std::min(rendered.rgba.size(), reference.rgba.size());
    for (size_t p = 0; p + 3 < size; p += 4)
    {
        int largest = 0;
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(int(rendered.rgba[p + c]) - int(reference.rgba[p + c])));
        // Recorded for pixels within the tolerance as well, so it can be above zero while
        // pixelsBeyond is zero.
        result.largestDifference = std::max(result.largestDifference, largest);
        uint8_t* out = &result.difference.rgba[p];
        if (largest > channelTolerance)
        {
            ++result.pixelsBeyond;
            out[0] = 255;
            out[1] = 0;
            out[2] = 0;
        }
        else
        {
            // The reference, dark and grey, so the red stands out and the scene still shows.
            const int grey = (int(reference.rgba[p]) + int(reference.rgba[p + 1]) + int(reference.rgba[p + 2])) / 12;
            // Dividing the sum by 12 is the average over four: (0, 0, 255) becomes 21, and white
            // becomes 63, the brightest grey possible.
            out[0] = out[1] = out[2] = static_cast<uint8_t>(grey);
        }
    }
    return result;
}

GoldenFolders DefaultGoldenFolders()
{
    return GoldenFolders{ORVEL_GOLDEN_REFERENCE_FOLDER, ORVEL_GOLDEN_OUTPUT_FOLDER};
}

bool IsGoldenUpdateRequested()
{
    const char* value = std::getenv("ORVEL_GOLDEN_UPDATE");
    // Exactly "1" counts; "0", "true" or an empty value leave the check in compare mode.
    return value != nullptr && std::string(value) == "1";
}

namespace
{
// Writes the rendered frame and, when given, the difference image into the output folder; the
// text that names them (or says why they could not be written).
std::string WriteFailureImages(const std::string& name, const GoldenImage& rendered, const GoldenImage* difference,
                               const std::string& outputFolder)
{
    std::error_code ignored;
    // An error here is dropped because the write below then fails and reports its own.
    std::filesystem::create_directories(outputFolder, ignored);
    const std::string renderedPath = outputFolder + "/" + name + ".rendered.png";
    std::string error;
    if (!WriteGoldenPNG(renderedPath, rendered, &error))
        return "; the rendered frame could not be written: " + error;
    std::string text = "; rendered frame: " + renderedPath;
    if (difference != nullptr)
    {
        const std::string differencePath = outputFolder + "/" + name + ".difference.png";
        if (!WriteGoldenPNG(differencePath, *difference, &error))
            return text + "; the difference image could not be written: " + error;
        text += "; difference (red beyond the tolerance): " + differencePath;
    }
    return text;
}
} // namespace

::testing::AssertionResult MatchesGoldenReference(const std::string& name, const GoldenImage& rendered,
                                                  const GoldenTolerance& tolerance, const GoldenFolders& folders,
                                                  bool update)
{
    const std::string referencePath = folders.references + "/" + name + ".png";
    // Returns before the old reference is opened, so a damaged or differently sized one can be
    // replaced.
    if (update)
    {
        std::string error;
        if (!WriteGoldenPNG(referencePath, rendered, &error))
            return ::testing::AssertionFailure() << "the reference " << referencePath << " could not be written: " << error;
        std::printf("Reference written: %s (review it by eye before committing it)\n", referencePath.c_str());
        return ::testing::AssertionSuccess();
    }
    std::error_code ignored;
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // queried is reported as missing.
    if (!std::filesystem::exists(referencePath, ignored))
        return ::testing::AssertionFailure()
               << "there is no reference " << referencePath
               << "; make it with scripts/golden.sh --update and look at it before committing it"
               << WriteFailureImages(name, rendered, nullptr, folders.output);
    GoldenImage reference;
    std::string error;
    if (!ReadGoldenPNG(referencePath, reference, &error))
        return ::testing::AssertionFailure() << error << WriteFailureImages(name, rendered, nullptr, folders.output);
    if (reference.width != rendered.width || reference.height != rendered.height)
        return ::testing::AssertionFailure()
               << "the reference " << referencePath << " is " << reference.width << "x" << reference.height
               << ", the rendered frame " << rendered.width << "x" << rendered.height
               << WriteFailureImages(name, rendered, nullptr, folders.output);
    const GoldenComparison comparison = CompareGoldenImages(rendered, reference, tolerance.channel);
    // The budget is inclusive: with two pixels allowed, two beyond pass and three fail.
    if (comparison.pixelsBeyond > tolerance.allowedPixels)
        return ::testing::AssertionFailure()
               << name << ": " << comparison.pixelsBeyond << " pixels differ from " << referencePath
               << " by more than " << tolerance.channel << " (" << tolerance.allowedPixels
               << " allowed; largest difference " << comparison.largestDifference << ")"
               << WriteFailureImages(name, rendered, &comparison.difference, folders.output);
    return ::testing::AssertionSuccess();
}
