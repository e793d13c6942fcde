// The main job's drawn stage: the built player run on the data builder's demo data with
// "--screenshot 10:frame.png", and a few pixels of the frame it writes checked against the colours
// the stage should show there: the PhotoBooth camera's backdrop above the props, and each prop's
// Diffuse colour under the ambient light alone (no lights exist yet).
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

bool ReadFrame(const std::string& path, Frame& out)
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

int RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a Diffuse surface of colour c shows with no lights in the scene: c times the scene's ambient
// 0.2, which reaches the base pass as the SH's constant term, times the main texture, which the
// material has not set, so Diffuse's default "white" (the device's built-in white texture) stands
// in. White comes out at 51 of 255.
constexpr float kAmbientOnlyLight = 0.2f;

TEST(StageScreenshot, TheTenthFrameShowsTheStageInItsColours)
{
    TemporaryFolder folder;
    std::string output;
    const std::string data = folder / "Data";
    const std::string build = std::string("'") + ORVEL_DATABUILD_EXECUTABLE + "' '" + data + "' 2>&1";
    ASSERT_EQ(RunCommand(build, output), 0) << output;
    for (const char* module : {"OrvelEngine.dll", "OrvelGame.dll"})
    {
        std::filesystem::create_directories(data + "/Managed");
        std::filesystem::copy_file(std::string(ORVEL_BUILD_MANAGED_FOLDER) + "/" + module, data + "/Managed/" + module);
    }

    // The relative name goes into the documents folder, here inside the test's folder.
    const std::string user = folder / "user";
    const std::string player = "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user +
                               "/config' XDG_DATA_HOME='" + user + "/share' '" + ORVEL_PLAYER_EXECUTABLE +
                               "' --frames 12 --screenshot 10:frame.png --data '" + data + "' 2>&1";
    output.clear();
    ASSERT_EQ(RunCommand(player, output), 0) << output;
    const std::string path = user + "/share/orvel/frame.png";
    EXPECT_NE(output.find("Screenshot stored: " + path + " (640x480 PNG)"), std::string::npos) << output;
    EXPECT_NE(output.find("camera \"PhotoBooth\" (depth 0): 4 of 6 renderers visible"), std::string::npos) << output;

    Frame frame;
    ASSERT_TRUE(ReadFrame(path, frame)) << path;
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);

    const auto lit = [](float r, float g, float b) {
        return std::vector<float>{r * kAmbientOnlyLight, g * kAmbientOnlyLight, b * kAmbientOnlyLight};
    };
    const struct
    {
        const char* what;
        int x, y;
        std::vector<float> colour; // 0..1
    } points[] = {
        {"the backdrop above the props", 320, 40, {0.55f, 0.12f, 0.42f}},
        {"the floor, near", 320, 440, lit(0.9f, 0.9f, 0.8f)},
        {"the floor, far left", 130, 290, lit(0.9f, 0.9f, 0.8f)},
        {"the plinth, straight ahead", 320, 240, lit(1.0f, 0.6f, 0.1f)},
        {"the globe, left", 215, 205, lit(0.2f, 0.6f, 1.0f)},
        {"the column, right", 425, 240, lit(0.3f, 1.0f, 0.4f)},
    };
    const uint8_t* backdrop = frame.At(320, 40);
    for (const auto& point : points)
    {
        SCOPED_TRACE(point.what);
        const uint8_t* pixel = frame.At(point.x, point.y);
        int fromBackdrop = 0;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(pixel[c], point.colour[c] * 255.0f, 3.0f) << "channel " << c << " at " << point.x << "," << point.y;
            fromBackdrop = std::max(fromBackdrop, std::abs(int(pixel[c]) - int(backdrop[c])));
        }
        // Every prop stands out of the backdrop.
        if (point.y != 40)
        {
            EXPECT_GT(fromBackdrop, 60) << point.x << "," << point.y;
        }
    }
}
} // namespace
