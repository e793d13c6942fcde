// The main job's drawn stage: the built player run on the data builder's demo data at a fixed 20
// frames a second with "--screenshot 4:frame.png --screenshot 41:later.png" (0.17 s and 2.02 s of game
// time), and a few pixels of the frames it writes
// checked against the colours the lit stage under its sky should show (with the blob shadow, the
// lens flare, the logo and the sprite decorations cut from their atlas over it), the lights the
// player reports for the dancer, the cameras' render paths, the lights that cast shadows and the
// effects each camera draws; and the floor's
// procedural pattern, generated on the worker while the level loads and again after the game's
// FloorPattern script raised its blend weight a second into the show, so that the two frames' floors differ;
// and the lobby's animation: the skinned dancer's animator (its bindings, state, parameter and root
// each second, its pose changed between the two frames), the humanoid dancer's (its state, the
// transition it runs, its head turned to the camera, its hands moved between the lines and its
// feet on the floor each second; it waits at the origin in the data and stands on its spot only
// because its script placed and turned it) and the legacy stage animations of the red lamp and the
// floor's colour; the run's input's message to the humanoid reaches its script through the native
// queue, which the run's summary counts; the extras that cross the stage all arrive; the deferred
// inset's camera circles the dancer, showing it from two sides in the two frames; the 2D confetti
// falls onto its 2D floor in front of the stage.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CaseRunsAtStart.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/PngPicture.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{

// The player with its home folder (and the documents folder, where relative screenshot names go)
// in the case's folder, on the case's built data ("Data" there).
std::string StagePlayerCommand(const std::string& folder, const std::string& arguments, const std::string& environment = "")
{
    const std::string user = folder + "/user";
    return environment + "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user + "/config' XDG_DATA_HOME='" + user +
           "/share' '" + ORVEL_PLAYER_EXECUTABLE + "' " + arguments + " --data '" + folder + "/Data' 2>&1";
}

// A case's plan of one run on the built data, with the input file named (its text given) in the
// case's folder when there is one.
CasePlan OneStageRun(const std::string& folder, const std::string& arguments, const char* inputName = nullptr,
                     const char* inputText = nullptr, const std::string& environment = "")
{
    CasePlan plan;
    plan.error = MakeDemoDataFolder(folder + "/Data");
    if (inputName != nullptr)
        std::ofstream(folder + "/" + inputName) << inputText;
    plan.commands.push_back(StagePlayerCommand(folder, arguments, environment));
    return plan;
}

// The logo's click: the mouse over it, the button pressed for two frames.
const char kLogoClickInput[] = "mouse 600 40 | hold 2\ntap mouse 0 | hold 2\n";
// The logo's click runs: five frames, the fewest that reach the button's release in the input's
// fifth frame.
std::string LogoClickArguments(const std::string& folder)
{
    return "--frames 5 --skip-title --no-gui-drawing --input '" + folder + "/click.input'";
}

// The stage's run steps the game at a fixed 20 frames a second: its checks read the show at 0.17 s
// and about 2 s of game time and the reports of each second, which 42 frames reach where 60 frames a
// second took 122 (the scripts and reports the checks read follow the game time). Frames 4 and 41
// are the first at or past 0.17 s and 2 s (the first frame steps 0.02 s), frames 21 and 41 bring the
// reports of the first and second whole seconds.
constexpr int kStageFrames = 42;
constexpr int kEarlyFrame = 4;
constexpr int kLaterFrame = 41;
constexpr int kSecondFrames[2] = {21, 41};
// The run's input, a line a frame: a second into the show the device tilts to the right a sample a
// frame (the stage camera leans with it), a tap on the humanoid dancer sends its script a native
// message ("Reach" now), and a finger rests on the stage's left while the device leans back and to
// the side, so that the touch lamp right of the stage takes their colour. The logo is not clicked.
const char kStageInput[] = "hold 20\n"
                           "sensor accel 0.1 -0.95 -0.3\n"
                           "sensor accel 0.25 -0.9 -0.35\n"
                           "sensor accel 0.4 -0.85 -0.35 | hold 2\n"
                           "sensor accel 0.45 -0.8 -0.4\n"
                           "message \"Dancer Humanoid\" OnTap Reach\n"
                           "touch 2 began 160 240 | sensor attitude 0.1 -0.05 0 0.9937 | hold 2\n"
                           "touch 2 ended 160 240\n";

const bool kStageScreenshotRunsPlanned = [] {
    // The GUI runs but does not draw (--no-gui-drawing): its windows lie over the insets whose
    // pixels are checked here (the GUI's drawing has its golden scene). The frames of the 640 x
    // 480 stage cost llvmpipe more than the small surfaces of the other player tests: four
    // rasterizer threads rather than the two of the tests' environment.
    RegisterCaseRuns("StageScreenshot.AnEarlyFrameShowsTheLitStageUnderItsSkyAndTheInsetsAndTheFloorsPatternChangesLater",
                     [](const std::string& folder) {
                         return OneStageRun(folder,
                                            "--frames " + std::to_string(kStageFrames) +
                                                " --frame-rate 20 --capture-framerate 20 --skip-title --report all --no-gui-drawing "
                                                "--screenshot " + std::to_string(kEarlyFrame) + ":frame.png --screenshot " +
                                                std::to_string(kLaterFrame) + ":later.png --input '" + folder +
                                                "/stage.input' --camera '" + folder + "/Data/camera.mp4'",
                                            "stage.input", kStageInput, "LP_NUM_THREADS=4 ");
                     });
    RegisterCaseRuns("StageScreenshot.AClickOnTheLogoReachesItsScriptAndItsCountIsReadBackByTheNextRun", [](const std::string& folder) {
        return OneStageRun(folder, LogoClickArguments(folder), "click.input", kLogoClickInput);
    });
    // The released dancer's 64 x 48 surface costs the rasterizer next to nothing: llvmpipe rasterizes
    // on the main thread (LP_NUM_THREADS=0), which saves waking its threads at every render-target
    // switch (four interleaved pairs by hand: a median of 4.4 s against 4.8 s with two threads).
    RegisterCaseRuns("StageScreenshot.AReleasedDancerBouncesInAndItsSpeedFollowsTheSong", [](const std::string& folder) {
        return OneStageRun(folder,
                           "--frames 101 --width 64 --height 48 --frame-rate 60 --capture-framerate 50 --skip-title --report dancers "
                           "--no-gui-drawing --input '" + folder + "/release.input' --camera '" + folder + "/Data/camera.mp4'",
                           "release.input", "hold 2\nmessage \"Dance Manager\" ReleaseDancers\n", "LP_NUM_THREADS=0 ");
    });
    return true;
}();

// The case's first run, or a failed run that says why there is none.
CommandRun FirstStageRun(const CaseRuns& made)
{
    if (!made.error.empty() || made.runs.empty())
        return CommandRun{-1, "the case's plan failed: " + made.error};
    return made.runs[0];
}

// Channel distance of a pixel from a colour given in 0..1.
int DistanceFrom(const uint8_t* pixel, float r, float g, float b)
{
    const float colour[3] = {r, g, b};
    int distance = 0;
    for (int c = 0; c < 3; ++c)
        distance = std::max(distance, std::abs(int(pixel[c]) - int(colour[c] * 255.0f + 0.5f)));
    return distance;
}

// The lobby's gradient sky seen along a pixel row of the PhotoBooth camera (at the origin, looking
// along +Z with a 60 degree vertical field of view, 480 pixels high): the horizon colour blended
// towards the zenith colour by the square root of the view direction's height.
void LobbySkyAt(int y, float out[3])
{
    const float horizon[3] = {0.55f, 0.12f, 0.42f};
    const float zenith[3] = {0.1f, 0.14f, 0.35f};
    const float up = (1.0f - 2.0f * (float(y) + 0.5f) / 480.0f) * std::tan(30.0f * 3.14159265f / 180.0f);
    const float height = up / std::sqrt(up * up + 1.0f);
    const float t = std::sqrt(std::max(height, 0.0f));
    for (int c = 0; c < 3; ++c)
        out[c] = horizon[c] + (zenith[c] - horizon[c]) * t;
}

TEST(StageScreenshot, AnEarlyFrameShowsTheLitStageUnderItsSkyAndTheInsetsAndTheFloorsPatternChangesLater)
{
    const CaseRuns& folder = TakeCaseRuns();
    const CommandRun run = FirstStageRun(folder);
    const std::string& output = run.output;
    ASSERT_EQ(run.status, 0) << output;
    // The relative screenshot names went into the documents folder, here inside the case's folder.
    const std::string user = folder / "user";
    const std::string path = user + "/share/orvel/frame.png";
    EXPECT_NE(output.find("Screenshot stored: " + path + " (640x480 PNG)"), std::string::npos) << output;
    EXPECT_NE(output.find("Screenshot stored: " + user + "/share/orvel/later.png (640x480 PNG)"), std::string::npos) << output;
    // The camera's frames came from its capture thread and the webcam texture showed them.
    EXPECT_NE(output.find("Orvel player: camera: \"camera\" delivered "), std::string::npos) << output;
    EXPECT_EQ(output.find("webcam texture showed 0 of them"), std::string::npos) << output;
    // The local player signed in and the first dance's achievement was reported once: one request
    // of its kind in the outbox, told in the summary.
    EXPECT_NE(output.find("Orvel player: game service: local player \"Dancer\" signed in; 1 achievement report (1 accepted, 1 in the outbox)"),
              std::string::npos)
        << output;
    int achievementRequests = 0;
    for (const auto& entry : std::filesystem::directory_iterator(user + "/share/orvel/outbox"))
        achievementRequests += entry.path().filename().string().find("-gameservice-report-achievement.json") != std::string::npos ? 1 : 0;
    EXPECT_EQ(achievementRequests, 1);
    // The corner logo's script lists the local player's achievements after the first dance; the
    // run's input does not click the logo.
    EXPECT_NE(output.find("Orvel player: mouse and game services: the logo heard nothing; logo clicks over the runs 0 (this run read back 0); "
                          "the local player's achievements: first_dance 100%\n"),
              std::string::npos)
        << output;
    // The frame report: a line at each whole second of game time the 42 frames reach, with the
    // second's frame rate, main-thread CPU and draw calls (the lobby's four cameras draw
    // something every frame; 800 to 850, the monitor feed's small picture drawn per vertex without
    // a shadow map: on the forward path its additive light passes and shadow casters bring the
    // frame to 1000 or more). The first second's 21 frames also hold the photo booth's capture at
    // twice the size in frame 2, which draws the scene again as four shifted tiles: some 1,800 draws,
    // 85 a frame more over that second.
    for (const char* second : {"1.", "2."})
    {
        const double mostDraws = second[0] == '1' ? 700.0 : 640.0;
        const size_t at = output.find(std::string("Orvel player: frame report at ") + second);
        ASSERT_NE(at, std::string::npos) << second << "\n" << output;
        const std::string line = output.substr(at, output.find('\n', at) - at);
        long frames = 0;
        double gameTime = 0.0, realTime = 0.0, fps = 0.0, cpu = 0.0, draws = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "Orvel player: frame report at %lf s of game time: %ld frames in %lf s, %lf frames per second, "
                              "%lf ms of main-thread CPU per frame, %lf draw calls per frame",
                              &gameTime, &frames, &realTime, &fps, &cpu, &draws),
                  6)
            << line;
        EXPECT_GT(frames, 0) << line;
        EXPECT_NEAR(fps, frames / realTime, 0.1 + 0.01 * fps) << line;
        EXPECT_GT(cpu, 0.0) << line;
        EXPECT_GT(draws, 10.0) << line;
        EXPECT_LT(draws, mostDraws) << "the monitor feed draws on the vertex-lit path, and an object in both lamps takes one additive draw: " << line;
    }
    // The floor's procedural texture: generated while the first level loads, regenerated with the
    // script's new blend weight.
    EXPECT_NE(output.find("Orvel player: procedural texture \"Stage Floor Pattern\" of \"Stage Floor\" generated on the worker (256 x "
                          "256, 9 levels), before the first frame\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("FloorPattern: 'Pattern Blend' is 0.35"), std::string::npos) << output;
    EXPECT_NE(output.find("FloorPattern: at 1.02 s of game time: 'Pattern Blend' set to 0.90, floor rebuilding"), std::string::npos)
        << output;
    // The stage effects' report each second (--report all): the start scene brings the stage in
    // within its first frames, so by 1 s the ring's sixteen bars have levels and the driven light
    // follows the music.
    {
        const size_t effects = output.find("Orvel player: effects at 1 s: bars ");
        ASSERT_NE(effects, std::string::npos) << output;
        const std::string line = output.substr(effects, output.find('\n', effects) - effects);
        EXPECT_NE(line.find("; light \"Stage Effect Light\" colour ("), std::string::npos) << line;
    }
    const size_t regenerated = output.find("Orvel player: procedural texture \"Stage Floor Pattern\" of \"Stage Floor\" regenerated on the "
                                           "worker (256 x 256, 9 levels), in frame ");
    ASSERT_NE(regenerated, std::string::npos) << output;
    EXPECT_LT(std::atoi(output.c_str() + output.find("in frame ", regenerated) + 9), kLaterFrame) << "regenerated before the later frame";
    // The particle report: each second's live count per system, and the run's summary.
    EXPECT_NE(output.find("Orvel player: particles at 1 s: 12 systems, 203 live particles: \"Sparks Left\" 45, \"Sparks Right\" 45, "
                          "\"Dancer Appear Burst\" 14, \"Burst Ray\" 14"),
              std::string::npos)
        << output;
    // The burst's root particles die at 1.2 s, each throwing out three sparks (its death
    // sub-emitter) that bounce off the plane at the stage floor.
    EXPECT_NE(output.find("Orvel player: particles at 2 s: 13 systems, 237 live particles: "), std::string::npos) << output;
    EXPECT_NE(output.find(", \"Burst Sparks\" 25\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Orvel player: particle systems: 13 at most, 246 live particles at most; "), std::string::npos) << output;
    EXPECT_NE(output.find(" per frame in their update jobs; 42 particles from sub-emitters, 95 collisions\n"), std::string::npos) << output;
    // The extras crossed the stage on its navigation mesh, around the props and the dancer.
    EXPECT_NE(output.find(" with 2 corners; crowd: 6 agents, all arrived, the last at "), std::string::npos) << output;
    // They are NavMeshAgents, and the crate that slides across the floor is carved out of the mesh.
    EXPECT_NE(output.find(" re-carved\n"), std::string::npos) << output;
    // The StageCrate script slides the crate past its move threshold: the floor is cut again after
    // the first carve.
    {
        const size_t end = output.find(" re-carved\n");
        const size_t begin = end != std::string::npos ? output.rfind("; ", end) : std::string::npos;
        ASSERT_NE(begin, std::string::npos) << output;
        EXPECT_GT(std::stoi(output.substr(begin + 2, end - begin - 2)), 1) << output;
    }
    // The stage's screen (the demo video's card, up at the left of the back wall) is one of the renderers,
    // seen by the photo booth and the monitor; so are the touch lamp on the floor at the right and the four balls dropped over the dancer,
    // and the camera screen high over the stage's left. The hinged banner, its ball and the walking extra are three more,
    // and the reflecting floor in front of the dancer and the title ring round the column's foot two more
    // (the floor's layer is the stage monitor's alone), and the curtain at the back left with its ball two more,
    // and the dancer's skirt one more,
    // and the dancers' detail 34 more (per dancer 12 hair beads, a hat and its ornament; the humanoid's two ears and two ribbon links;
    // the panel ring over the skinned dancer and its flash), and the beat sparkles one more.
    EXPECT_NE(output.find("camera \"PhotoBooth\" (depth 0): 76 of 81 renderers visible"), std::string::npos) << output;
    // The two insets leave out the fine-detail layer (the hair beads, the hat ornaments, the ribbon links): the
    // monitor the 24 beads, 2 ornaments and 2 links it saw, the deferred inset its 12 beads and 3 of the others.
    EXPECT_NE(output.find("camera \"StageMonitor\" (depth 1): 46 of 81 renderers visible"), std::string::npos) << output;
    EXPECT_NE(output.find("camera \"StageDeferred\" (depth 2): 21 of 81 renderers visible"), std::string::npos) << output;
    // The monitor feed draws into its texture before the screen's cameras and is told first: the
    // stage from behind its right corner, without the fine-detail layer and the two floors.
    EXPECT_NE(output.find("camera \"MonitorFeed\" (depth -1): 31 of 81 renderers visible"), std::string::npos) << output;
    // The balls fall onto the dancer's capsule, glance off it and land on the floor (--report physics).
    EXPECT_NE(output.find("\"Dancer Collider\" and \"Prop Ball 0\" touch"), std::string::npos) << output;
    EXPECT_NE(output.find("\"Floor Collider\" and \"Prop Ball 0\" touch"), std::string::npos) << output;
    // Eight bodies with the curtain's ball and the ball that rolls down the terrain's slope.
    EXPECT_NE(output.find("Orvel player: physics: 8 bodies at most (8 at the end), "), std::string::npos) << output;
    // The banner's ball knocks the board hung on two hinges, and the right hinge gives way; the
    // walking extra's controller stands on the floor and grazes what is in its way.
    EXPECT_NE(output.find("\"Hinged Banner\" and \"Banner Ball\" touch"), std::string::npos) << output;
    EXPECT_NE(output.find("joint break: the HingeJoint of \"Hinged Banner\" broke bearing "), std::string::npos) << output;
    EXPECT_NE(output.find("controller hit: \"Walking Extra\" touched \"Floor Collider\""), std::string::npos) << output;
    EXPECT_NE(output.find("; 2 joints at most (1 at the end), 1 broken; 1 character controller at most, "), std::string::npos) << output;
    // The curtain at the back left hangs from its rail and sways, and swings back well beyond the
    // draught's sway when its ball rolls into it.
    const size_t curtain = output.find(" controller hits; 1 cloth, moved up to ");
    ASSERT_NE(curtain, std::string::npos) << output;
    EXPECT_GT(std::atof(output.c_str() + curtain + std::strlen(" controller hits; 1 cloth, moved up to ")), 0.3) << output;
    // The skinned dancer's skirt is a skinned cloth that swings away from its skinning.
    const char* skirtLine = " from where it hung; 1 skinned cloth at most, swung up to ";
    const size_t skirt = output.find(skirtLine);
    ASSERT_NE(skirt, std::string::npos) << output;
    EXPECT_GT(std::atof(output.c_str() + skirt + std::strlen(skirtLine)), 0.02) << output;
    // The sprite decorations, packed into one atlas by the data builder and read back: the shaped
    // ones with meshes traced from their pixels, the plaque with its rect's quad.
    EXPECT_NE(output.find("Orvel player: sprite atlas \"Stage Decorations\" 128x256 packed 4 sprites: \"Deco Star\" (0, 0, 64x64: 22 "
                          "vertices, 60 indices), \"Deco Note\" (66, 0, 48x64: 11 vertices, 27 indices), \"Deco Heart\" (0, 66, 64x64: 11 "
                          "vertices, 27 indices), \"Deco Plaque\" (0, 132, 64x32: 4 vertices, 6 indices)\n"),
              std::string::npos)
        << output;
    // The shadow maps and the deferred buffers come from the temporary pool, which says at exit
    // what it made and reused; every texture is back by then.
    EXPECT_NE(output.find("requests answered from the pool, 0 taken and"), std::string::npos) << output;
    EXPECT_NE(output.find("Orvel player: light \"Sun\" casts hard shadows"), std::string::npos) << output;
    // The demo meshes the data builder wrote at each compression level, read back through every
    // level's stored form: the decompressed counts are the plain ones.
    for (int level = 0; level < 4; ++level)
    {
        EXPECT_NE(output.find("Orvel player: mesh \"Dancer Stand-in L" + std::to_string(level) + "\" (compression " +
                              std::to_string(level) +
                              "): 207 vertices, 504 indices, 4 sub-meshes, bounds centre (0.00, 0.29, 0.00) extents (0.16, 0.29, 0.06)\n"),
                  std::string::npos)
            << level << "\n" << output;
        EXPECT_NE(output.find("Orvel player: mesh \"Round Stage L" + std::to_string(level) + "\" (compression " +
                              std::to_string(level) +
                              "): 102 vertices, 288 indices, 2 sub-meshes, bounds centre (0.00, -0.03, 0.00) extents (0.30, 0.03, 0.30)\n"),
                  std::string::npos)
            << level << "\n" << output;
    }
    // The demo dances the data builder made, read back from "mainData" (Spin's rotation curves
    // through their compressed form), with the animator data the clip builder encoded from them.
    for (const char* line :
         {"Orvel player: clip \"Bounce\" length 1.50 s, 6 curves (3 rotation, 1 position, 1 scale, 1 float), 3 events, "
          "animator data of 20 curves (19 streamed, 1 dense)\n",
          "Orvel player: clip \"Spin\" length 3.00 s, 6 curves (4 rotation, 1 position, 1 float), 2 events, animator data of "
          "22 curves (21 streamed, 1 dense)\n",
          "Orvel player: clip \"Sway\" length 2.00 s, 8 curves (4 rotation, 2 position, 2 float), 2 events, animator data of "
          "25 curves (23 streamed, 2 dense)\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    // The demo controller over those dances (its "Dance" and "Hop" states, a blend tree of the
    // three each), read back with its clips.
    EXPECT_NE(output.find("Orvel player: animator controller \"Dancer Controller\": 1 layer, 2 states, 1 parameter, 6 clips\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("AnimatorController \""), std::string::npos) << output;
    // The skinned dancer's animator plays that controller: bound once after loading to the bones
    // and the face's blend shapes; each second its state, the "Speed" its script sweeps from the
    // sway (0) through the spin (1) towards the bounce (2), and its root, which the dances' motion
    // moves over the floor a little (on the game time, which follows the clock: checked by range).
    EXPECT_NE(output.find("Orvel player: animator \"Skinned Dancer\" bound 9 values (0 constant)\n"), std::string::npos)
        << output;
    bool rootMoved = false;
    // Its script sweeps the "Speed" on the game time: 1 - cos(1.5 t), at 1.02 s and 2.02 s.
    for (const std::string& line :
         {"Orvel player: frame " + std::to_string(kSecondFrames[0]) + ": animator \"Skinned Dancer\" in state \"Dance\", \"Speed\" 0.96, root at ",
          "Orvel player: frame " + std::to_string(kSecondFrames[1]) + ": animator \"Skinned Dancer\" in state \"Dance\", \"Speed\" 1.99, root at "})
    {
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << line << output;
        float root[3] = {};
        float motion[3] = {};
        ASSERT_EQ(std::sscanf(output.c_str() + at + line.size(), "(%f, %f, %f), root motion (%f, %f, %f) per second\n", &root[0],
                              &root[1], &root[2], &motion[0], &motion[1], &motion[2]),
                  6)
            << output.substr(at, 200);
        EXPECT_TRUE(std::fabs(root[0] + 2.1f) < 0.5f && root[1] == -1.0f && std::fabs(root[2] - 4.0f) < 0.5f)
            << "near its place, on the floor: " << output.substr(at, 200);
        EXPECT_TRUE(std::fabs(motion[0]) < 0.5f && motion[1] == 0.0f && std::fabs(motion[2]) < 0.5f) << output.substr(at, 200);
        rootMoved = rootMoved || motion[0] != 0.0f || motion[2] != 0.0f;
    }
    EXPECT_TRUE(rootMoved) << "the dances' root motion moves the dancer";
    EXPECT_NE(output.find("Orvel player: 1 native message delivered (0 dropped)\n"), std::string::npos) << output;
    // The caption's OnGUI laid out its label at the top left and its button under it in the last
    // repaint (their sizes are the font's).
    const size_t guiLine = output.find("Orvel player: GUI: ");
    ASSERT_NE(guiLine, std::string::npos) << output;
    const std::string gui = output.substr(guiLine, output.find('\n', guiLine) - guiLine);
    EXPECT_NE(gui.find("the last repaint laid out label 'Orvel dance show' at (12, 12, "), std::string::npos) << gui;
    EXPECT_NE(gui.find("), button 'Encore' at (12, "), std::string::npos) << gui;
    // The booth's bundle loader: the dancers bundle's dancer, loaded asynchronously in a coroutine.
    EXPECT_NE(output.find("Orvel player: asynchronous bundle load: 'Dancer' (GameObject) of the bundle 'dancers' in "),
              std::string::npos)
        << output;
    // The humanoid dancer beside it plays its two dances one after the other, handing over at exit
    // time in a cross-fade: each second its state and the transition it runs, its root on its spot
    // (no root motion), its head, hands and feet: the dances move the head and hands between the
    // two lines, the IK pass keeps the feet on the floor and turns the head to the camera.
    EXPECT_NE(output.find("Orvel player: animator controller \"Humanoid Controller\": 1 layer, 2 states, 1 parameter, 2 clips\n"),
              std::string::npos)
        << output;
    // Its script sets the feet's goals on the floor and the look-at toward the PhotoBooth camera in
    // the animator's IK pass (said once).
    const std::string ik = "DancerController: IK pass of layer 0: feet on the floor at -1.00, looking at the PhotoBooth at (";
    EXPECT_NE(output.find(ik), std::string::npos) << output;
    EXPECT_EQ(output.find(ik, output.find(ik) + 1), std::string::npos) << output;
    float humanoidPose[2][18] = {};
    for (int second = 0; second < 2; ++second)
    {
        const std::string line = "Orvel player: frame " + std::to_string(kSecondFrames[second]) + ": animator \"Dancer Humanoid\" in state \"";
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << line << output;
        const std::string text = output.substr(at, output.find('\n', at) - at);
        const std::string state = text.substr(line.size(), text.find('"', line.size()) - line.size());
        EXPECT_TRUE(state == "Groove" || state == "Reach") << text;
        EXPECT_NE(text.find("root at (2.10, -1.00, 4.00), root motion (0.00, 0.00, 0.00) per second, "), std::string::npos) << text;
        const bool crossFading = text.find(", transition \"" + state + " -> " + (state == "Groove" ? "Reach" : "Groove") + "\" at ") !=
                                 std::string::npos;
        EXPECT_TRUE(crossFading || text.find(", no transition, ") != std::string::npos) << text;
        const size_t head = text.find(", head at (");
        ASSERT_NE(head, std::string::npos) << text;
        float* p = humanoidPose[second];
        ASSERT_EQ(std::sscanf(text.c_str() + head,
                              ", head at (%f, %f, %f) facing (%f, %f, %f), left hand at (%f, %f, %f), right hand at (%f, %f, %f), "
                              "left foot at (%f, %f, %f), right foot at (%f, %f, %f)",
                              &p[0], &p[1], &p[2], &p[15], &p[16], &p[17], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9], &p[10],
                              &p[11], &p[12], &p[13], &p[14]),
                  18)
            << text;
        // The look-at turns the head to the PhotoBooth camera at the origin (the body, turned to
        // face the camera, still looks past it by some 30 degrees).
        const float toCamera = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        EXPECT_GT(-(p[0] * p[15] + p[1] * p[16] + p[2] * p[17]) / toCamera, 0.99f) << "the head looks at the camera: " << text;
        // Standing at its size (0.75 of a body 1.7 high): the head about 1.2 above the floor.
        EXPECT_TRUE(std::fabs(p[0] - 2.1f) < 0.5f && p[1] > 0.0f && p[1] < 0.4f) << "the head of a standing dancer: " << text;
        EXPECT_GT(p[3], p[6]) << "the left hand on its left (facing the camera, toward +x): " << text;
        // Both feet planted by the IK pass: the ankles at their rest height above the floor
        // (0.1 of the body at 0.75, so -0.925), apart, left on its left, below the hips.
        for (const int foot : {9, 12})
            EXPECT_NEAR(p[foot + 1], -0.925f, 0.01f) << "a foot on the floor: " << text;
        EXPECT_GT(p[9], p[12] + 0.08f) << "the left foot beside the right: " << text;
        EXPECT_LT(std::fabs(0.5f * (p[9] + p[12]) - 2.1f), 0.1f) << "the feet under the body: " << text;
    }
    float humanoidMoved = 0.0f;
    for (int i = 0; i < 9; ++i) // the head and hands
        humanoidMoved = std::max(humanoidMoved, std::fabs(humanoidPose[1][i] - humanoidPose[0][i]));
    EXPECT_GT(humanoidMoved, 0.02f) << "the humanoid's dances moved its head or hands";
    // The legacy stage animations beside it, each second: the red lamp's colour and the floor's
    // colour, read back from the scene (the floor's from its renderer's material instance). Their
    // clips run on the game time, which follows the clock, so the values are checked against the
    // clips' ranges and for having moved between the two seconds. The red lamp plays its pulse or,
    // once a script has cross-faded to it, its flicker (both on 0.1 to 0.45).
    float lamp[2] = {};
    float floorColour[2][2] = {};
    for (int second = 0; second < 2; ++second)
    {
        const std::string prefix = "Orvel player: frame " + std::to_string(kSecondFrames[second]) + ": legacy animation ";
        size_t lampLine = output.find(prefix + "\"Lamp Pulse\" playing on \"Red Lamp\" at ");
        if (lampLine == std::string::npos)
            lampLine = output.find(prefix + "\"Lamp Flicker\" playing on \"Red Lamp\" at ");
        ASSERT_NE(lampLine, std::string::npos) << prefix << output;
        const size_t green = output.find("s of 2.00: m_Color.g ", lampLine);
        ASSERT_EQ(output.find('\n', lampLine), output.find('\n', green)) << output.substr(lampLine, 120);
        lamp[second] = std::strtof(output.c_str() + green + 21, nullptr);
        EXPECT_TRUE(lamp[second] >= 0.09f && lamp[second] <= 0.46f) << output.substr(lampLine, 120);
        const size_t floorLine = output.find(prefix + "\"Floor Glow\" playing on \"Floor\" at ");
        ASSERT_NE(floorLine, std::string::npos) << prefix << output;
        const size_t colour = output.find("s of 4.00: _Color.g ", floorLine);
        ASSERT_EQ(output.find('\n', floorLine), output.find('\n', colour)) << output.substr(floorLine, 120);
        ASSERT_EQ(std::sscanf(output.c_str() + colour, "s of 4.00: _Color.g %f, _Color.b %f", &floorColour[second][0],
                              &floorColour[second][1]),
                  2)
            << output.substr(floorLine, 120);
        EXPECT_TRUE(floorColour[second][0] >= 0.99f && floorColour[second][0] <= 1.13f) << output.substr(floorLine, 120);
        EXPECT_TRUE(floorColour[second][1] >= 0.99f && floorColour[second][1] <= 1.21f) << output.substr(floorLine, 120);
    }
    // The fixed step: the first frame's 0.02 s and 1/20 s for each of the others, whatever the
    // processor time the frames took; the clips moved between the two lines.
    float gameSeconds = 0.0f;
    const std::string summaryStart = "Orvel player: " + std::to_string(kStageFrames) + " frames, ";
    const size_t summary = output.find(summaryStart);
    ASSERT_NE(summary, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + summary + summaryStart.size(), "%f s of game time", &gameSeconds), 1)
        << output.substr(summary, 120);
    EXPECT_NEAR(gameSeconds, 0.02f + (kStageFrames - 1) / 20.0f, 0.002f) << output.substr(summary, 120);
    EXPECT_TRUE(lamp[0] != lamp[1] || floorColour[0][0] != floorColour[1][0] || floorColour[0][1] != floorColour[1][1])
        << "the stage animations moved between frames " << kSecondFrames[0] << " and " << kSecondFrames[1];
    EXPECT_EQ(output.find("Lamp\" casts"), std::string::npos) << "the lamps cast none";
    // The stage's mishap script throws once a second into the show: logged with its stack (its
    // throwing frame first), and the frames went on to the end.
    EXPECT_NE(output.find("Orvel player: 1 script exception logged with its stack and the frames went on (first: "
                          "InvalidOperationException: the follow-spot cue sheet has no cue for bar 7 at "
                          "DanceFloor.StageMishap"),
              std::string::npos)
        << output;
    // The deferred camera's line follows the loop it really drew with, which the device decides.
    const std::string earlyCamera = "frame " + std::to_string(kEarlyFrame) + ", camera ";
    const bool drewDeferred = output.find(earlyCamera + "\"StageDeferred\" (deferred): the dancer at") != std::string::npos;
    const bool drewForward = output.find(earlyCamera + "\"StageDeferred\" (forward): the dancer at") != std::string::npos;
    EXPECT_NE(drewDeferred, drewForward) << output;
    EXPECT_EQ(output.find("camera \"StageDeferred\" renders with the deferred lighting loop") != std::string::npos, drewDeferred)
        << output;
    EXPECT_EQ(output.find("camera \"StageDeferred\" asks for the deferred lighting loop and renders with the forward loop") !=
                  std::string::npos,
              drewForward)
        << output;
    EXPECT_EQ(output.find("camera \"PhotoBooth\" renders with the deferred"), std::string::npos) << output;
    // The lights chosen for the dancer, per frame and camera: the sun as the forward base pass's
    // main light with both lamps as the quality level's two pixel lights (the fainter lamp also
    // fades in per vertex, beside the stage's driven light, which is beyond the two); all three per
    // vertex on the monitor's vertex-lit path.
    EXPECT_NE(output.find(earlyCamera + "\"PhotoBooth\" (forward): the dancer at (0.00, 0.00, 7.00): main light "
                          "\"Sun\", pixel lights \"Red Lamp\", \"Blue Lamp\", vertex lights \"Blue Lamp\", \"Stage Effect Light\""),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(earlyCamera + "\"StageMonitor\" (vertex-lit): the dancer at (0.00, 0.00, 7.00): vertex "
                          "lights \"Sun\", \"Red Lamp\", \"Blue Lamp\""),
              std::string::npos)
        << output;

    // The effects over the stage, told once in the first frame by each camera that draws them.
    for (const char* camera : {"PhotoBooth", "StageMonitor", "StageDeferred"})
        EXPECT_NE(output.find(std::string("camera \"") + camera + "\" draws the projector \"BlobShadow\" onto \"Floor\"\n"),
                  std::string::npos)
            << camera << "\n" << output;
    EXPECT_NE(output.find("camera \"PhotoBooth\" draws the lens flare \"Blue Lamp Flare\" (flare \"Stage Flare\", 5 elements)"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("camera \"PhotoBooth\" draws the GUI texture \"Logo\" at (568, 8, 64, 64)"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("camera \"StageMonitor\" draws the lens flare"), std::string::npos) << "the monitor has no flare layer";
    EXPECT_EQ(output.find("camera \"StageMonitor\" draws the GUI texture"), std::string::npos) << "nor a GUI layer";

    PngPicture frame;
    ASSERT_TRUE(ReadPngPicture(path, frame)) << path;
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);

    // The exact pictures are the golden tests' (lit-forward, lit-vertex); here the frame is checked
    // for what the stage must show: the sky behind it, the insets, the lamps' colours on their
    // sides, and every prop standing out of the sky.
    for (int y : {20, 40, 160})
    {
        float sky[3];
        LobbySkyAt(y, sky);
        EXPECT_LE(DistanceFrom(frame.At(320, y), sky[0], sky[1], sky[2]), 4)
            << "the sky at row " << y << ": " << int(frame.At(320, y)[0]) << " " << int(frame.At(320, y)[1]) << " "
            << int(frame.At(320, y)[2]);
    }
    EXPECT_GT(int(frame.At(320, 160)[0]) - int(frame.At(320, 20)[0]), 20) << "the sky darkens towards the zenith";
    EXPECT_LE(DistanceFrom(frame.At(620, 20), 0.06f, 0.06f, 0.1f), 3) << "the monitor's background, top right";
    EXPECT_LE(DistanceFrom(frame.At(20, 20), 0.1f, 0.12f, 0.06f), 3) << "the deferred camera's background, top left";
    // The camera screen high over the stage's left shows the --camera video, which its capture
    // thread delivers on its own clock: whichever frame came, a row across the screen is the
    // video's orange field (240, 140, 40), its teal bar (20, 170, 160) or, at the bar's soft
    // edge, a blend of the two (without the camera: the sky).
    {
        int cameraPixels = 0;
        for (int x = 232; x <= 272; x += 5)
        {
            const uint8_t* p = frame.At(x, 34);
            const float t = std::clamp((240.0f - p[0]) / 220.0f, 0.0f, 1.0f);
            cameraPixels += DistanceFrom(p, (240.0f - 220.0f * t) / 255.0f, (140.0f + 30.0f * t) / 255.0f, (40.0f + 120.0f * t) / 255.0f) <= 30
                                ? 1
                                : 0;
        }
        EXPECT_GE(cameraPixels, 8) << "the camera screen's row: " << int(frame.At(252, 34)[0]) << " " << int(frame.At(252, 34)[1]) << " "
                                   << int(frame.At(252, 34)[2]);
    }
    const uint8_t* redPool = frame.At(160, 320);
    const uint8_t* bluePool = frame.At(480, 320);
    EXPECT_GT(int(redPool[0]) - int(redPool[2]), 20) << "the floor under the red lamp is red";
    EXPECT_GT(int(bluePool[2]) - int(bluePool[0]), 20) << "the floor under the blue lamp is blue";
    const uint8_t* dancerLeft = frame.At(300, 215);
    const uint8_t* dancerRight = frame.At(340, 215);
    EXPECT_GT(int(dancerLeft[0]) - int(dancerRight[0]), 20) << "the red lamp lights the dancer's left side";
    EXPECT_GT(int(dancerRight[2]) - int(dancerLeft[2]), 20) << "the blue lamp lights the dancer's right side";
    // The sun, low on the left, throws the plinth's shadow onto the floor at its right: the floor
    // there is darker than the floor the sun reaches a little further right (both under the same
    // lamps). A 5 x 5 mean on each side, so that the shadow map's texel steps do not decide.
    const auto floorBrightness = [&frame](int x0, int y0) {
        int sum = 0;
        for (int y = y0 - 2; y <= y0 + 2; ++y)
            for (int x = x0 - 2; x <= x0 + 2; ++x)
                sum += int(frame.At(x, y)[0]) + int(frame.At(x, y)[1]) + int(frame.At(x, y)[2]);
        return sum / 25;
    };
    const int shadowed = floorBrightness(388, 340);
    const int lit = floorBrightness(440, 350);
    EXPECT_GT(lit - shadowed, 90) << "the plinth's shadow on the floor: " << shadowed << " against " << lit
                                  << " in the sun";
    // In the deferred inset (top left, the stage seen from its left, its InsetCircler some 16
    // degrees round the dancer by frame 4) the dancer's stand-in throws
    // its shadow onto the floor behind it: the floor there, at (0.6, -1, 8.0), is darker than the
    // floor the sun reaches beside the shadow, at (-0.2, -1, 8.5), which lies farther from both
    // lamps.
    const int dancerShadow = floorBrightness(80, 122);
    const int besideDancerShadow = floorBrightness(60, 130);
    // (The procedural floor's noise mottles both spots, hence a smaller margin than on a plain floor.)
    EXPECT_GT(besideDancerShadow - dancerShadow, 60)
        << "the dancer's shadow on the floor: " << dancerShadow << " against " << besideDancerShadow << " in the sun";
    // The globe's blob shadow darkens the floor beneath it, not the floor on either side.
    const int underGlobe = floorBrightness(215, 308);
    EXPECT_GT(floorBrightness(170, 308) - underGlobe, 150) << "the blob shadow left of its centre: " << underGlobe;
    EXPECT_GT(floorBrightness(260, 308) - underGlobe, 150) << "the blob shadow right of its centre: " << underGlobe;
    // The blue lamp's lens flare glows blue over the sky at the lamp, well above the sky a little
    // higher up.
    const uint8_t* flare = frame.At(384, 189);
    EXPECT_GT(int(flare[2]) - int(frame.At(384, 150)[2]), 100) << "the lens flare at the blue lamp";
    EXPECT_GT(int(flare[2]) - int(flare[0]), 60) << "in the lamp's colour";
    // The logo in the bottom right corner: its white centre, its coloured disc, the floor around it.
    EXPECT_LE(DistanceFrom(frame.At(600, 440), 1.0f, 1.0f, 1.0f), 16) << "the logo's white centre";
    // The sprite of the logo texture high above the backdrop, blended over the sky.
    EXPECT_LE(DistanceFrom(frame.At(345, 150), 1.0f, 1.0f, 1.0f), 16) << "the stage sprite's white centre";
    EXPECT_GT(int(frame.At(345, 140)[0]) - int(frame.At(345, 140)[1]), 150) << "the stage sprite's magenta top";
    EXPECT_GT(int(frame.At(345, 162)[0]) - int(frame.At(345, 162)[2]), 150) << "the stage sprite's orange bottom";
    EXPECT_LE(DistanceFrom(frame.At(345, 128), 83.0f / 255.0f, 33.0f / 255.0f, 98.0f / 255.0f), 12)
        << "clear around the sprite's disc: the sky shows through";
    // The sprite decorations in an arc over the stage, each in its own colours from the atlas.
    const uint8_t* star = frame.At(240, 112);
    EXPECT_TRUE(star[0] > 220 && star[1] > 170 && star[2] < 130) << "the gold star: " << int(star[0]) << " " << int(star[1]) << " "
                                                                 << int(star[2]);
    EXPECT_GT(int(frame.At(275, 80)[0]) - int(frame.At(275, 80)[1]), 140) << "the rose heart";
    const uint8_t* note = frame.At(405, 118);
    EXPECT_TRUE(note[2] > 220 && note[1] > 190 && note[0] < 180) << "the pale cyan note: " << int(note[0]) << " " << int(note[1]) << " "
                                                                 << int(note[2]);
    EXPECT_TRUE(frame.At(370, 60)[0] > 220 && frame.At(370, 60)[2] < 130) << "the plaque's middle gold diamond";
    EXPECT_GT(int(frame.At(352, 60)[2]) - int(frame.At(352, 60)[1]), 80) << "the plaque's violet";
    const uint8_t* disc = frame.At(590, 420);
    EXPECT_GT(int(disc[0]) - int(disc[1]), 100) << "the logo's magenta to orange disc";
    const uint8_t* pastLogo = frame.At(620, 470);
    EXPECT_TRUE(pastLogo[0] > 90 && pastLogo[0] >= pastLogo[2])
        << "the pale floor past the logo's corner: " << int(pastLogo[0]) << " " << int(pastLogo[1]) << " " << int(pastLogo[2]);
    // The backdrop card's striped sun (a JPEG the data builder imported) between the dancer and the
    // column, its dark skyline left of the plinth, and the floor's procedural noise, which mottles
    // the near floor.
    const uint8_t* sun = frame.At(370, 218);
    EXPECT_TRUE(sun[0] > 200 && sun[1] > 170 && sun[2] < 140)
        << "the backdrop's sun: " << int(sun[0]) << " " << int(sun[1]) << " " << int(sun[2]);
    const uint8_t* skyline = frame.At(230, 268);
    EXPECT_LT(int(skyline[0]) + int(skyline[1]) + int(skyline[2]), 150) << "the backdrop's skyline";
    // The orange hinged banner up left of the dancer, and the blue walking extra at the right.
    const uint8_t* banner = frame.At(248, 162);
    EXPECT_TRUE(banner[0] > 150 && banner[1] > 50 && banner[1] < 190 && banner[2] < 90)
        << "the hinged banner: " << int(banner[0]) << " " << int(banner[1]) << " " << int(banner[2]);
    const uint8_t* walker = frame.At(605, 300);
    EXPECT_GT(int(walker[2]) - int(walker[0]), 40) << "the walking extra: " << int(walker[0]) << " " << int(walker[1]) << " " << int(walker[2]);
    int brightest = 0;
    int darkest = 3 * 255;
    for (int x = 280; x < 360; ++x)
    {
        const int brightness = int(frame.At(x, 430)[0]) + int(frame.At(x, 430)[1]) + int(frame.At(x, 430)[2]);
        brightest = std::max(brightest, brightness);
        darkest = std::min(darkest, brightness);
    }
    EXPECT_GT(brightest - darkest, 40) << "the noise across the near floor: " << darkest << " to " << brightest;

    // The reflecting floor in front of the dancer, as the stage monitor (top right, looking down
    // from above) sees it just below the dancer's feet: the dancer's mirror image runs down its
    // middle, pale, between the dark reflection of the empty space at either side. Each viewing
    // camera drew its own reflection.
    {
        const auto meanBrightness = [&frame](int x0, int x1, int y0, int y1) {
            int sum = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    sum += int(frame.At(x, y)[0]) + int(frame.At(x, y)[1]) + int(frame.At(x, y)[2]);
            return sum / (3 * (x1 - x0 + 1) * (y1 - y0 + 1));
        };
        const int mirroredDancer = meanBrightness(525, 531, 103, 110);
        const int besideLeft = meanBrightness(520, 522, 103, 110);
        const int besideRight = meanBrightness(538, 540, 103, 110);
        EXPECT_GT(mirroredDancer - std::max(besideLeft, besideRight), 60)
            << "the mirrored dancer below the floor line: " << mirroredDancer << " between " << besideLeft << " and " << besideRight;
        EXPECT_LT(std::max(besideLeft, besideRight), 80) << "the dark reflection beside it";
        // Only the monitor draws the floor: one reflection camera; the ring has the built-in font's
        // glyphs of its whole title.
        const std::string visualsLine = "Orvel player: visuals: 1 reflecting floor (256\u00b2, 1 reflection camera), title ring \"";
        const size_t visuals = output.find(visualsLine);
        ASSERT_NE(visuals, std::string::npos) << output;
        const size_t titleEnd = output.find("\" (", visuals + visualsLine.size());
        ASSERT_NE(titleEnd, std::string::npos) << output.substr(visuals, 200);
        const std::string title = output.substr(visuals + visualsLine.size(), titleEnd - visuals - visualsLine.size());
        EXPECT_FALSE(title.empty());
        // A quad a character, the spaces' empty ones included.
        EXPECT_EQ(std::atoi(output.c_str() + titleEnd + 3), static_cast<int>(title.size())) << output.substr(visuals, 200);
    }

    // 37 frames (1.85 s) later, after the pattern's blend weight went from 0.35 to 0.9, the near floor
    // (below the props and their shadows, left of the logo) shows the noise strongly.
    PngPicture later;
    ASSERT_TRUE(ReadPngPicture(user + "/share/orvel/later.png", later));
    ASSERT_EQ(later.width, 640);
    ASSERT_EQ(later.height, 480);
    // The touch lamp on the floor at the right: pale in frame 4, before any finger; in frame 41,
    // after the run's input's finger rested at (160, 240) with the device leaning, it holds
    // their colour (red a quarter, green a half, blue nearly whole), below the leaning camera's
    // view of the dancer.
    const uint8_t* paleLamp = frame.At(545, 335);
    EXPECT_TRUE(paleLamp[0] > 140 && paleLamp[2] > 140 && std::abs(int(paleLamp[2]) - int(paleLamp[0])) < 40)
        << "the touch lamp before the touch: " << int(paleLamp[0]) << " " << int(paleLamp[1]) << " " << int(paleLamp[2]);
    const uint8_t* tintedLamp = later.At(468, 430);
    EXPECT_TRUE(int(tintedLamp[2]) - int(tintedLamp[0]) > 90 && int(tintedLamp[1]) - int(tintedLamp[0]) > 25)
        << "the touch lamp after the touch: " << int(tintedLamp[0]) << " " << int(tintedLamp[1]) << " " << int(tintedLamp[2]);
    EXPECT_NE(output.find("Orvel player: touch: 1 touch at (160, 240), tilt (-0.10, -0.20, -0.98)\n"), std::string::npos) << output;
    long difference = 0;
    int laterDarkest = 3 * 255;
    int laterBrightest = 0;
    for (int y = 380; y < 470; ++y)
        for (int x = 150; x < 500; ++x)
        {
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(frame.At(x, y)[c]) - int(later.At(x, y)[c]));
            const int brightness = int(later.At(x, y)[0]) + int(later.At(x, y)[1]) + int(later.At(x, y)[2]);
            laterDarkest = std::min(laterDarkest, brightness);
            laterBrightest = std::max(laterBrightest, brightness);
        }
    // The skinned dancer at the front left, above the floor's horizon (where the floor's pattern
    // changes nothing): its animator posed it swaying with its arms low in frame 4 and bouncing
    // with its arms raised in frame 41. The red lamp's pulse shifts its shading by less than the
    // margin; the moved limbs change whole pixels from the dancer's colours to the sky's.
    // The blue lamp keeps its stored intensity: the floor right of the plinth is lit blue in frames
    // 4 and 41 alike.
    const auto patchMean = [](const PngPicture& image, int x0, int y0, int c) {
        int sum = 0;
        for (int y = y0 - 3; y <= y0 + 3; ++y)
            for (int x = x0 - 3; x <= x0 + 3; ++x)
                sum += image.At(x, y)[c];
        return sum / 49;
    };
    EXPECT_GT(patchMean(frame, 460, 340, 2) - patchMean(frame, 460, 340, 0), 15) << "the blue lamp on the floor in frame 4";
    EXPECT_GT(patchMean(later, 460, 340, 2) - patchMean(later, 460, 340, 0), 15)
        << "the blue lamp in frame 41: " << patchMean(later, 460, 340, 0) << " " << patchMean(later, 460, 340, 2);
    int posed = 0;
    for (int y = 205; y < 285; ++y)
        for (int x = 15; x < 185; ++x)
        {
            int channel = 0;
            for (int c = 0; c < 3; ++c)
                channel = std::max(channel, std::abs(int(frame.At(x, y)[c]) - int(later.At(x, y)[c])));
            posed += channel > 60 ? 1 : 0;
        }
    EXPECT_GT(posed, 300) << "pixels of the dancer's pose that changed between frames 4 and 41: " << posed;
    const double meanDifference = double(difference) / (90.0 * 350.0 * 3.0);
    EXPECT_GT(meanDifference, 15.0) << "the near floor in frames 4 and 41";
    EXPECT_GT(laterBrightest - laterDarkest, brightest - darkest) << "the stronger noise: " << laterDarkest << " to " << laterBrightest;
    // The deferred inset's InsetCircler circles the dancer a quarter turn a second, looking at it: in
    // frame 4 the camera stands at the stage's left and the middle of the inset shows the dancer's
    // side the red lamp lights; by frame 41 (about 2 s, half a turn) it stands at the stage's
    // right and shows the side the blue lamp lights. A camera that stays put shows red twice; one
    // that moves without turning to the dancer shows neither in the middle of its view.
    for (const PngPicture* shot : {&frame, &later})
    {
        int red = 0;
        int blue = 0;
        for (int y = 50; y < 110; ++y)
            for (int x = 92; x < 128; ++x)
            {
                const uint8_t* pixel = shot->At(x, y);
                red += pixel[0] > 200 && int(pixel[0]) - int(pixel[2]) > 60 ? 1 : 0;
                blue += pixel[2] > 150 && int(pixel[2]) - int(pixel[0]) > 60 ? 1 : 0;
            }
        const bool first = shot == &frame;
        const int lit = first ? red : blue;
        const int other = first ? blue : red;
        EXPECT_TRUE(lit > 200 && lit > 4 * other) << "the dancer's " << (first ? "red" : "blue") << " side in the middle of the inset in frame "
                                                  << (first ? kEarlyFrame : kLaterFrame) << ": " << red << " red and " << blue << " blue pixels";
    }
    // The monitor right of the column shows the feed camera's view through its render texture:
    // the cube-mapped sky's warm horizon across its upper part (the lobby's sky there is a
    // purple), the floor and the props below it.
    int warm = 0;
    for (int y = 192; y < 222; ++y)
        for (int x = 478; x < 578; ++x)
            warm += int(frame.At(x, y)[0]) - int(frame.At(x, y)[2]) > 60 ? 1 : 0;
    EXPECT_GT(warm, 1500) << "the monitor's sky, of 3000 pixels";
    // The ETC2-compressed banner high on the left, between the demo meshes and the globe: the
    // sunburst's rays in their own hues, upright and unmirrored as the quad shows its picture (the
    // red ray left of its centre, the cyan one right, the green one below right, the blue one
    // above right).
    const uint8_t* redRay = frame.At(121, 190);
    const uint8_t* cyanRay = frame.At(150, 188);
    const uint8_t* greenRay = frame.At(143, 200);
    const uint8_t* blueRay = frame.At(143, 178);
    EXPECT_GT(int(redRay[0]) - std::max(int(redRay[1]), int(redRay[2])), 50) << "the banner's red ray";
    EXPECT_GT(std::min(int(cyanRay[1]), int(cyanRay[2])) - int(cyanRay[0]), 50) << "the banner's cyan ray";
    EXPECT_GT(int(greenRay[1]) - std::max(int(greenRay[0]), int(greenRay[2])), 50) << "the banner's green ray";
    EXPECT_GT(int(blueRay[2]) - std::max(int(blueRay[0]), int(blueRay[1])), 50) << "the banner's blue ray";
    const struct
    {
        const char* what;
        int x, y;
    } props[] = {{"the floor, near", 320, 440}, {"the plinth", 320, 300}, {"the globe", 215, 205},
                 {"the column", 425, 240},     {"the dancer", 320, 200}, {"the monitor's floor", 530, 130},
                 {"the skinned dancer's chest", 100, 270}};
    // The demo meshes' four rows stand out of the sky left of the floor, below the deferred inset:
    // in each row's band, a good part of the pixels are not the sky.
    for (int row = 0; row < 4; ++row)
    {
        int drawn = 0;
        const int top = 160 + row * 29;
        for (int y = top; y < top + 29; ++y)
        {
            float sky[3];
            LobbySkyAt(y, sky);
            for (int x = 55; x < 90; ++x)
                drawn += DistanceFrom(frame.At(x, y), sky[0], sky[1], sky[2]) > 40 ? 1 : 0;
        }
        EXPECT_GT(drawn, 60) << "the demo meshes' row " << row;
    }
    // The particle sets: the left fountain's warm sparks rising below the banner, and the burst's
    // pale blue puff by the skinned dancer's feet; neither colour is there without them.
    int sparks = 0;
    for (int y = 215; y < 290; ++y)
        for (int x = 145; x < 180; ++x)
            sparks += frame.At(x, y)[0] > 200 && frame.At(x, y)[1] > 150 && frame.At(x, y)[2] < 140 ? 1 : 0;
    EXPECT_GT(sparks, 20) << "the left fountain's sparks";
    int puff = 0;
    for (int y = 285; y < 335; ++y)
        for (int x = 60; x < 130; ++x)
            puff += frame.At(x, y)[2] > 200 && int(frame.At(x, y)[2]) - int(frame.At(x, y)[0]) > 25 ? 1 : 0;
    EXPECT_GT(puff, 40) << "the burst's puff";
    // The booth's StageDressing script dressed the stage through the script API: a logo decoded
    // from PNG bytes and blended by its alpha (a gold ring round a magenta diamond, the sky showing
    // between them), a streamer mesh built at run time standing at the stage's right edge, and a
    // line drawn with GL over the finished frame in the lamps' gradient's first colour, red.
    EXPECT_NE(output.find("StageDressing: logo 64x64 decoded from "), std::string::npos) << output;
    EXPECT_NE(output.find("StageDressing: a ribbon of 50 vertices and 48 triangles, 2 lamps coloured from a gradient of 5 keys"),
              std::string::npos)
        << output;
    const uint8_t* ring = frame.At(600, 155);
    EXPECT_TRUE(ring[0] > 220 && ring[1] > 140 && ring[2] < 110) << "the logo's gold ring";
    const uint8_t* diamond = frame.At(600, 173);
    EXPECT_TRUE(diamond[0] > 200 && diamond[1] < 110 && diamond[2] > 110) << "the logo's magenta diamond";
    float skyAtLogo[3];
    LobbySkyAt(173, skyAtLogo);
    EXPECT_LE(DistanceFrom(frame.At(585, 173), skyAtLogo[0], skyAtLogo[1], skyAtLogo[2]), 12) << "the sky through the logo";
    int streamer = 0;
    for (int y = 215; y < 295; ++y)
    {
        float sky[3];
        LobbySkyAt(y, sky);
        bool drawn = false;
        for (int x = 592; x < 618; ++x)
            drawn = drawn || DistanceFrom(frame.At(x, y), sky[0], sky[1], sky[2]) > 40;
        streamer += drawn ? 1 : 0;
    }
    EXPECT_GT(streamer, 70) << "the streamer's rows at the stage's right edge";
    int overlay = 0;
    for (int y = 447; y < 456; ++y)
        for (int x = 60; x < 500; ++x)
            overlay += frame.At(x, y)[0] > 200 && frame.At(x, y)[1] < 90 && frame.At(x, y)[2] < 90 ? 1 : 0;
    EXPECT_GT(overlay, 400) << "the GL line over the frame";
    const uint8_t* backdrop = frame.At(320, 160);
    for (const auto& prop : props)
    {
        const uint8_t* pixel = frame.At(prop.x, prop.y);
        int fromBackdrop = 0;
        for (int c = 0; c < 3; ++c)
            fromBackdrop = std::max(fromBackdrop, std::abs(int(pixel[c]) - int(backdrop[c])));
        EXPECT_GT(fromBackdrop, 60) << prop.what << " at " << prop.x << "," << prop.y << ": " << int(pixel[0]) << " "
                                    << int(pixel[1]) << " " << int(pixel[2]);
    }
    // The 2D confetti in front of the stage at the lower right: still falling above the view in
    // frame 4, bounced onto its 2D floor by frame 41, its yellow and green pieces there; the
    // summary's 2D physics line.
    const auto confettiPixels = [](const PngPicture& image, int& yellow, int& green) {
        yellow = green = 0;
        for (int y = 390; y < 476; ++y)
            for (int x = 350; x < 530; ++x)
            {
                const uint8_t* p = image.At(x, y);
                yellow += p[0] > 140 && p[1] > 110 && p[2] < 40 ? 1 : 0;
                green += p[1] > 120 && p[0] < 50 && p[2] < 90 ? 1 : 0;
            }
    };
    int yellowBefore = 0, greenBefore = 0, yellowAfter = 0, greenAfter = 0;
    confettiPixels(frame, yellowBefore, greenBefore);
    confettiPixels(later, yellowAfter, greenAfter);
    EXPECT_LT(yellowBefore + greenBefore, 40) << "no confetti on its floor yet in frame 4";
    EXPECT_GT(yellowAfter, 150) << "the yellow confetti on its floor in frame 41";
    EXPECT_GT(greenAfter, 150) << "the green confetti on its floor in frame 41";
    EXPECT_NE(output.find("Orvel player: 2D physics: 12 bodies ("), std::string::npos) << output;
    EXPECT_NE(output.find("; confetti fell 1.85 and bounced on its floor\n"), std::string::npos) << output;
    // The scripts' bridge fills their analyser from the built-in song on the persistent object; a
    // first launch seeds the default dancer and stage; --report all prints the analyser each second.
    EXPECT_NE(output.find("Orvel player: catalogue: 5 dancers (2 available), 3 dances, 2 stages; \"Alpaca0000\" on \"EqualizerW0000\"\n"),
              std::string::npos)
        << output;
    const size_t analyser = output.find("Orvel player: analyser: music ");
    ASSERT_NE(analyser, std::string::npos) << output;
    float musicSeconds = 0.0f, runSeconds = 0.0f, bandMean = 0.0f, bandPeak = 0.0f;
    ASSERT_EQ(std::sscanf(output.c_str() + analyser, "Orvel player: analyser: music %f of %f s, band 0 mean %f (peak %f)", &musicSeconds,
                          &runSeconds, &bandMean, &bandPeak),
              4)
        << output.substr(analyser, 120);
    EXPECT_GT(musicSeconds, 1.0f) << "the song played through the run";
    EXPECT_LE(musicSeconds, runSeconds + 0.05f);
    EXPECT_GT(bandMean, 0.0f) << "the kick reached band 0";
    EXPECT_GE(bandPeak + 0.05f, bandMean);
    EXPECT_NE(output.find("Orvel player: analyser at 1 s: music playing, bands "), std::string::npos) << output;
    // The beat sparkles: the legacy emitter over the stage's middle, fired by its script from the
    // first frame on, draws gold sparks in the sky between the heart and the plaque in frame 4
    // (the sky there is purple); the summary counts its bursts and its renderer's draws.
    {
        int gold = 0;
        for (int y = 72; y < 120; ++y)
            for (int x = 292; x < 346; ++x)
            {
                const uint8_t* p = frame.At(x, y);
                gold += p[0] > 200 && p[1] > 150 && int(p[0]) - int(p[2]) > 60 ? 1 : 0;
            }
        EXPECT_GT(gold, 40) << "the beat sparkles in frame 4";
    }
    const size_t sparkles = output.find("Orvel player: legacy particles \"Beat Sparkles\": ");
    ASSERT_NE(sparkles, std::string::npos) << output;
    int bursts = 0, alive = 0, draws = 0;
    unsigned long long emitted = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + sparkles,
                          "Orvel player: legacy particles \"Beat Sparkles\": %d bursts from its script, %llu particles emitted, %d alive at "
                          "the end, %d draws by its particle renderer",
                          &bursts, &emitted, &alive, &draws),
              4)
        << output.substr(sparkles, 160);
    EXPECT_GE(bursts, 4) << "a burst a beat at least";
    EXPECT_EQ(emitted, 24ull * static_cast<unsigned long long>(bursts));
    EXPECT_LT(alive, static_cast<int>(emitted)) << "the animator removes the dead";
    EXPECT_GT(draws, 100);
    // The dance manager set up the saved dancer with its dance from their packages, both models
    // preloaded; on the first set-up the dancer waits hidden for its first appearance.
    EXPECT_NE(output.find("Orvel player: dancers: set-up 1: \"Alpaca0000\" with \"Groove0000\", 1 dancer, in "), std::string::npos) << output;
    EXPECT_NE(output.find("Orvel player: dancers at 1 s: speeds 0.00 (hidden, size 0.10)\n"), std::string::npos) << output;
    const size_t dancers = output.find("Orvel player: dancers: \"Alpaca0000\" with \"Groove0000\", 1 dancer, set up in ");
    ASSERT_NE(dancers, std::string::npos) << output;
    EXPECT_NE(output.find(" ms, 2 models preloaded\n", dancers), std::string::npos) << output.substr(dancers, 120);
}

// A click on the logo (centred 40 points in from the bottom right; the feed's y counts from the
// bottom) reaches its script through the camera's GUI layer as down, up as a click, then up; the
// click count it stores is read back by the next run. Runs of their own on a first launch, as the
// stage's run before them left no count (its input does not click the logo); five
// frames, the fewest that reach the button's release in the input's fifth frame.
TEST(StageScreenshot, AClickOnTheLogoReachesItsScriptAndItsCountIsReadBackByTheNextRun)
{
    const CaseRuns& made = TakeCaseRuns();
    for (const char* clicks : {"1 (this run read back 0)", "2 (this run read back 1)"})
    {
        // The first run started with the program's; the second, which reads back its count, now.
        const CommandRun run =
            clicks[0] == '1' ? FirstStageRun(made) : RunShellCommand(StagePlayerCommand(made.folder, LogoClickArguments(made.folder)));
        const std::string& clickOutput = run.output;
        ASSERT_EQ(run.status, 0) << clickOutput;
        EXPECT_NE(clickOutput.find(std::string("Orvel player: mouse and game services: the logo heard OnMouseDown, OnMouseUpAsButton, "
                                               "OnMouseUp; logo clicks over the runs ") +
                                   clicks),
                  std::string::npos)
            << clickOutput;
    }
}

// Released, the manager's dancer bounces in and its dance's speed follows the song: the demo data's
// run with an input of its own, whose one message releases the first appearance. Nothing here reads
// a pixel, so the run draws a 64 x 48 surface (the bounce and the speeds are the same at every size).
// The bounce grows 0.01 a frame, the reports come each second of game time: at a fixed 1/50 s a
// frame the sizes are 0.57 and 1.07 at 1 s and 2 s (0.66 and 1.26 at 1/60 s), and 101 frames reach
// the report at 2 s (frame 40) with a frame to spare, where 1/60 s took 121.
TEST(StageScreenshot, AReleasedDancerBouncesInAndItsSpeedFollowsTheSong)
{
    const CommandRun run = FirstStageRun(TakeCaseRuns());
    const std::string& output = run.output;
    ASSERT_EQ(run.status, 0) << output;
    float speeds[2] = {0.0f, 0.0f}, sizes[2] = {0.0f, 0.0f};
    for (int second = 1; second <= 2; ++second)
    {
        const std::string line = "Orvel player: dancers at " + std::to_string(second) + " s: speeds ";
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << output;
        char shown[16] = {};
        ASSERT_EQ(std::sscanf(output.c_str() + at + line.size(), "%f (%15[a-z], size %f)", &speeds[second - 1], shown, &sizes[second - 1]), 3)
            << output.substr(at, 120);
        EXPECT_STREQ(shown, "shown") << second << " s";
    }
    // 0.01 a frame from a tenth: over a half after a second's 50 frames, past 1 after two seconds'
    // 100 and short of the 1.5 of the first turn.
    EXPECT_GT(sizes[0], 0.5f);
    EXPECT_LT(sizes[0], 0.9f);
    EXPECT_GT(sizes[1], 1.0f);
    // In the dance state the speed is the beat channel's level, not the constant 1 outside it nor
    // the 0 of a hidden dancer, and it changes with the music.
    for (float speed : speeds)
    {
        EXPECT_GT(speed, 0.0f);
        EXPECT_NE(speed, 1.0f);
    }
    EXPECT_NE(speeds[0], speeds[1]);
}
} // namespace
