#pragma once
// The golden-image check: a rendered frame compared with a reference PNG kept beside this file
// (<scene>-<device>.png). A software rasteriser may move an edge or round a blend differently
// without a visible change, so each scene sets a per-channel tolerance and a number of pixels
// allowed beyond it. On a mismatch the rendered frame and a difference image (red where a pixel is
// beyond the tolerance, the reference dimmed elsewhere) are written into the output folder and
// named in the failure. With ORVEL_GOLDEN_UPDATE=1 in the environment the check writes the
// rendered frame as the reference instead (scripts/golden.sh --update).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Rows top-down, 4 bytes a pixel (RGBA); the alpha byte is not compared (the PNGs are RGB).
struct GoldenImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct GoldenTolerance
{
    int channel = 0;       // the largest difference of a colour channel that still matches
    int allowedPixels = 0; // pixels allowed beyond it
};

struct GoldenComparison
{
    int pixelsBeyond = 0;
    int largestDifference = 0;
    GoldenImage difference; // red where beyond the tolerance, the reference at a quarter elsewhere
};

// Reads a PNG as RGBA; false with error naming the file and what is wrong with it.
bool ReadGoldenPNG(const std::string& path, GoldenImage& out, std::string* error);
// Writes the RGB of image as a PNG (atomically); false with error.
bool WriteGoldenPNG(const std::string& path, const GoldenImage& image, std::string* error);
// The images must have the same size.
GoldenComparison CompareGoldenImages(const GoldenImage& rendered, const GoldenImage& reference, int channelTolerance);

struct GoldenFolders
{
    std::string references; // where <name>.png references are kept
    std::string output;     // where a failed check writes <name>.rendered.png and <name>.difference.png
};
// The folders of the scenes: the references in the source tree, the output in the build tree.
GoldenFolders DefaultGoldenFolders();
// True when ORVEL_GOLDEN_UPDATE is set to 1.
bool IsGoldenUpdateRequested();

// Checks rendered against <folders.references>/<name>.png; in update mode writes it there instead.
::testing::AssertionResult MatchesGoldenReference(const std::string& name, const GoldenImage& rendered,
                                                  const GoldenTolerance& tolerance, const GoldenFolders& folders,
                                                  bool update);
