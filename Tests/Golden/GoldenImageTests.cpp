// The golden check itself, on small images made here: the tolerance and the pixel budget, the
// images a mismatch leaves behind, and the references that cannot be used (missing, of another
// size, damaged), which fail and name the file.
#include <gtest/gtest.h>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Tests/Golden/GoldenImage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Alpha is 255, as ReadGoldenPNG returns it for an opaque picture, so whole buffers can be
// compared after a round trip through a file.
GoldenImage Filled(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    GoldenImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

// Leaves alpha alone and checks no bounds, so x and y must lie inside the image. In a 6-wide
// image, (2, 3) starts at byte (3 * 6 + 2) * 4 = 80.
void SetPixel(GoldenImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next check opens it. Opening it also drops the old content.
    std::ofstream(path, std::ios::binary) << bytes;
}

class GoldenCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folders.references = m_Folder / "references";
        m_Folders.output = m_Folder / "output";
        // The output folder is not made here; a failing check has to create it.
        std::filesystem::create_directories(m_Folders.references);
    }
    // A failed ASSERT returns from this helper alone, and the calling test carries on.
    void WriteReference(const GoldenImage& image)
    {
        std::string error;
        ASSERT_TRUE(WriteGoldenPNG(m_Folders.references + "/scene.png", image, &error)) << error;
    }
    ::testing::AssertionResult Check(const GoldenImage& rendered, GoldenTolerance tolerance = {})
    {
        // Update mode is fixed to false, so ORVEL_GOLDEN_UPDATE in the environment cannot turn
        // these checks into writes.
        return MatchesGoldenReference("scene", rendered, tolerance, m_Folders, false);
    }
    bool OutputExists(const char* file) const { return std::filesystem::exists(m_Folders.output + "/" + file); }

    TemporaryFolder m_Folder;
    GoldenFolders m_Folders;
};

TEST_F(GoldenCheckTest, TheToleranceAndThePixelBudgetDecideAMatch)
{
    const GoldenImage reference = Filled(6, 4, 100, 150, 200);
    WriteReference(reference);
    struct Case
    {
        const char* what;
        // Counted from x = 0 along row 1; above 6 the changes would run on into the next row.
        int pixelsChanged;
        int change;
        GoldenTolerance tolerance;
        bool matches;
    } cases[] = {
        {"identical, no tolerance", 0, 0, {0, 0}, true},
        {"one pixel by one, no tolerance", 1, 1, {0, 0}, false},
        {"three pixels at the tolerance", 3, 4, {4, 0}, true},
        {"one pixel beyond, none allowed", 1, 5, {4, 0}, false},
        {"two beyond, two allowed", 2, 40, {4, 2}, true},
        {"three beyond, two allowed", 3, 40, {4, 2}, false},
    };
    for (const Case& c : cases)
    {
        GoldenImage rendered = reference;
        // Only green moves: a change of 4 gives 146, which a tolerance of 4 accepts, while 5 gives
        // 145 and counts as beyond.
        for (int i = 0; i < c.pixelsChanged; ++i)
            SetPixel(rendered, i, 1, 100, static_cast<uint8_t>(150 - c.change), 200);
        // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
        EXPECT_EQ(bool(Check(rendered, c.tolerance)), c.matches) << c.what;
    }
}

TEST_F(GoldenCheckTest, AMismatchWritesTheFrameAndADifferenceImageAndNamesBoth)
{
    const GoldenImage reference = Filled(6, 4, 0, 0, 255);
    WriteReference(reference);
    GoldenImage rendered = reference;
    // Green goes from 0 to 255, which makes this the single pixel beyond the tolerance of 8 and
    // the source of the 255 in the message. The next one is off by 5.
    SetPixel(rendered, 2, 3, 0, 255, 255);
    SetPixel(rendered, 5, 0, 0, 0, 250); // within the tolerance

    const ::testing::AssertionResult result = Check(rendered, {8, 0});
    ASSERT_FALSE(result);
    const std::string message = result.message();
    const std::string renderedPath = m_Folders.output + "/scene.rendered.png";
    const std::string differencePath = m_Folders.output + "/scene.difference.png";
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    EXPECT_NE(message.find("largest difference 255"), std::string::npos) << message;
    EXPECT_NE(message.find(renderedPath), std::string::npos) << message;
    EXPECT_NE(message.find(differencePath), std::string::npos) << message;

    GoldenImage written;
    std::string error;
    ASSERT_TRUE(ReadGoldenPNG(renderedPath, written, &error)) << error;
    // Equality covers alpha too; it holds because PNG is lossless and the frame is opaque.
    EXPECT_EQ(written.rgba, rendered.rgba);
    GoldenImage difference;
    ASSERT_TRUE(ReadGoldenPNG(differencePath, difference, &error)) << error;
    // The loop below indexes with a fixed width of 6, so a wrong size must stop the test first.
    ASSERT_EQ(difference.width, 6);
    ASSERT_EQ(difference.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const uint8_t* p = &difference.rgba[(size_t(y) * 6 + x) * 4];
            const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
            // Checked in both directions: the changed pixel must be red, and the others, including
            // the one off by 5, must not be. Those come out as grey 21.
            EXPECT_EQ(red, x == 2 && y == 3) << x << "," << y;
        }
}

TEST_F(GoldenCheckTest, AMissingReferenceFailsAndSaysHowToMakeIt)
{
    // No reference was written, so the folder is empty and the check stops before comparing.
    const ::testing::AssertionResult result = Check(Filled(4, 4, 1, 2, 3));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find(m_Folders.references + "/scene.png"), std::string::npos) << message;
    EXPECT_NE(message.find("scripts/golden.sh --update"), std::string::npos) << message;
    EXPECT_TRUE(OutputExists("scene.rendered.png"));
    EXPECT_FALSE(std::filesystem::exists(m_Folders.references + "/scene.png")) << "a check never makes its reference";
}

TEST_F(GoldenCheckTest, AReferenceOfAnotherSizeFailsNamingItAndBothSizes)
{
    WriteReference(Filled(5, 4, 9, 9, 9));
    // No channel can differ by more than 255 and the frame has 16 pixels, so this tolerance would
    // forgive any colour difference; the size alone causes the failure.
    const ::testing::AssertionResult result = Check(Filled(4, 4, 9, 9, 9), {255, 1000});
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find(m_Folders.references + "/scene.png is 5x4, the rendered frame 4x4"), std::string::npos)
        << message;
    EXPECT_TRUE(OutputExists("scene.rendered.png"));
}

// A real reference with one field changed, or cut short: never a match, whatever the tolerance.
TEST_F(GoldenCheckTest, ADamagedReferenceFailsNamingIt)
{
    const GoldenImage image = Filled(8, 8, 40, 80, 120);
    WriteReference(image);
    const std::string path = m_Folders.references + "/scene.png";
    const std::string good = ReadBytes(path);
    // Keeps the fixed offsets below inside the file and the subtraction of 20 from wrapping
    // around.
    ASSERT_GT(good.size(), 40u);
    struct Damage
    {
        const char* what;
        std::string bytes;
    };
    std::string width = good;
    // A PNG opens with an 8-byte signature, then the chunk's 4-byte length and 4-byte name, so the
    // big-endian width fills bytes 16 to 19 and its low byte is the last.
    width[19] = 9; // IHDR's width, 8 -> 9, its checksum left as it was
    std::string type = good;
    type[12] = 'J'; // the IHDR chunk's name
    std::string signature = good;
    signature[1] = 'Q';
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes 8 from the chunk before
    // it.
    const Damage damages[] = {
        {"a changed width", width},
        {"a changed chunk name", type},
        {"a changed signature", signature},
        {"cut inside the image data", good.substr(0, good.size() - 20)},
        {"empty", std::string()},
    };
    for (const Damage& damage : damages)
    {
        WriteBytes(path, damage.bytes);
        // The frame is the very picture the undamaged file held, and the tolerance accepts any
        // colours, so a failure can come only from reading the file.
        const ::testing::AssertionResult result = Check(image, {255, 1000});
        ASSERT_FALSE(result) << damage.what;
        EXPECT_NE(std::string(result.message()).find(path), std::string::npos) << damage.what << ": " << result.message();
    }
}

TEST_F(GoldenCheckTest, UpdateWritesTheReferenceThatTheNextCheckMatches)
{
    WriteReference(Filled(4, 4, 0, 0, 0));
    const GoldenImage rendered = Filled(4, 4, 200, 10, 10);
    // Shows that the black reference does not match, so the match at the end must come from the
    // update.
    ASSERT_FALSE(Check(rendered));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(MatchesGoldenReference("scene", rendered, {}, m_Folders, true));
    // Ends the capture as well as returning the text, so later output reaches the console again.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Reference written: " + m_Folders.references + "/scene.png"), std::string::npos) << printed;
    // Runs with zero tolerance, so the stored reference must give back the exact colours.
    EXPECT_TRUE(Check(rendered));
}
} // namespace
