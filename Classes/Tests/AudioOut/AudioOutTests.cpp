// The main job's sound: the built player run on the data builder's demo data with
// "--audio-out mix.wav" at a fixed 60 frames a second; the game's BeatClicker clicks on each beat
// (every 40th frame, the first at frame 40), and the loopback device renders each frame's samples, so each click starts
// in the WAV file at its frame's first sample. The built-in song plays from the start under them (its
// first 0.75 s are silent). A file that cannot be written is reported once and the run goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CaseRunsAtStart.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// The left channel's 16-bit samples of a 44100 Hz stereo PCM file; empty when the header is not that.
std::vector<int> ReadLeftChannel(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" || u32(24) != 44100 || bytes[22] != 2 ||
        u32(40) != bytes.size() - 44)
        return {};
    std::vector<int> left;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        left.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
    return left;
}

// Every folder of the user's is the case's ("user" unless named), and so is the data ("Data"); the
// driver's compiled shaders go where the test environment's MESA_SHADER_CACHE_DIR says (the build
// tree's shared cache), never into the real user's home.
std::string AudioOutCommand(const std::string& folder, const std::string& arguments, const char* userName = "user")
{
    const std::string user = folder + "/" + userName;
    return "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user + "/config' XDG_DATA_HOME='" + user +
           "/share' '" + ORVEL_PLAYER_EXECUTABLE + "' --data '" + folder + "/Data' --cache-folder '" + user + "/cache' " + arguments + " 2>&1";
}

// A case's plan: the built data, then the player commands for it (given the case's folder).
CasePlan AudioOutRuns(const std::string& folder, const std::vector<std::string>& commands)
{
    return CasePlan{commands, MakeDemoDataFolder(folder + "/Data")};
}

// "--frames 6" at 60 a second into a file named for the run, on a 32 x 24 surface.
std::string SameSamplesArguments(const std::string& folder, const char* name)
{
    return "--frames 6 --width 32 --height 24 --frame-rate 60 --capture-framerate 60 --audio-out '" + folder + "/" + name + ".wav'";
}

const bool kAudioOutRunsPlanned = [] {
    // 42 frames hold the first beat; a small surface keeps the run short.
    RegisterCaseRuns("AudioOut.EachBeatsClickStartsAtItsFramesFirstSample", [](const std::string& folder) {
        return AudioOutRuns(folder, {AudioOutCommand(folder, "--frames 42 --width 64 --height 48 --frame-rate 60 --capture-framerate 60 "
                                                             "--audio-out '" + folder + "/mix.wav'")});
    });
    // 11 frames at 10 a second (4410 samples each; the run's cost is its frames', each drawing the
    // whole stage): 1.02 s of game time, the song's silent first 0.75 s, then its first beats, before
    // the clicker's first click (frame 40), so what sounds is the song alone.
    RegisterCaseRuns("AudioOut.TheBuiltInSongIsRecordedFromTheStart", [](const std::string& folder) {
        return AudioOutRuns(folder, {AudioOutCommand(folder, "--frames 11 --width 64 --height 48 --frame-rate 10 --capture-framerate 10 "
                                                             "--audio-out '" + folder + "/song.wav'")});
    });
    // The two runs at once, each with user folders of its own: neither sees what the other left.
    RegisterCaseRuns("AudioOut.TwoRunsWriteTheSameSamples", [](const std::string& folder) {
        return AudioOutRuns(folder, {AudioOutCommand(folder, SameSamplesArguments(folder, "first"), "first"),
                                     AudioOutCommand(folder, SameSamplesArguments(folder, "second"), "second")});
    });
    RegisterCaseRuns("AudioOut.AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn", [](const std::string& folder) {
        return AudioOutRuns(folder, {AudioOutCommand(folder, "--frames 2 --width 64 --height 48 --audio-out /nonexistent-folder/mix.wav")});
    });
    return true;
}();

// The case's runs, each a failed run that says why when its plan failed.
std::vector<CommandRun> AudioOutResults(const CaseRuns& made, size_t count)
{
    if (made.error.empty() && made.runs.size() == count)
        return made.runs;
    return std::vector<CommandRun>(count, CommandRun{-1, "the case's plan failed: " + made.error});
}

TEST(AudioOut, EachBeatsClickStartsAtItsFramesFirstSample)
{
    const CaseRuns& made = TakeCaseRuns();
    const std::string wav = made / "mix.wav";
    const CommandRun run = AudioOutResults(made, 1)[0];
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<int> left = ReadLeftChannel(wav);
    // 60 frames a second are 735 samples each; the mix reaches the last frame's game time.
    ASSERT_GE(left.size(), 40u * 735u) << run.output;
    EXPECT_NE(run.output.find("Orvel player: audio: 1 clip made, 1 play, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::to_string(left.size()) + " frames written to " + wav), std::string::npos) << run.output;

    // The onsets: a sample above a tenth of full scale after at least 1000 silent ones.
    std::vector<size_t> onsets;
    size_t silent = 1000;
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (std::abs(left[i]) > 3276 && silent >= 1000)
            onsets.push_back(i);
        silent = left[i] == 0 ? silent + 1 : 0;
    }
    // Frame n is mixed from the game time of frame n - 1 on. The first frame's time stands still
    // (0) and the first frame after the switch to level 1 advances 0.02 s instead of 1/60 s (147
    // samples more), so frame n of the beat, past the switch, starts at (n - 2) x 735 + 147: the
    // click of frame 40 (the next beats follow every 40 x 735 samples).
    const std::vector<size_t> expected = {38u * 735u + 147u};
    EXPECT_EQ(onsets, expected);
    // The click as the script made it (0.8 full scale at its start, dying away within 10 ms) through
    // the stage's low-pass filter at 12 kHz, which softens its first edge.
    if (!onsets.empty())
    {
        EXPECT_GT(left[onsets[0]], 13107);
        EXPECT_LT(left[onsets[0]], 26214 - 100);
        EXPECT_EQ(left[onsets[0] + 2000], 0);
    }
    // The mix's summary line: every sample of the file mixed, the song's stream and the click's
    // voice among the sources, the loudest sample within full scale.
    EXPECT_NE(run.output.find("Orvel player: mix: " + std::to_string(left.size()) + " samples mixed, "), std::string::npos) << run.output;
    // The click went through the ClickShaper's OnAudioFilterRead: its 0.8 start rounded to 0.75.
    EXPECT_NE(run.output.find("Orvel player: script audio filters: 2 blocks of fed samples (2048 frames) and 0 of the listener's mix (0 "
                              "frames) through OnAudioFilterRead; loudest sample 0.800 before, 0.750 after"),
              std::string::npos)
        << run.output;
}

TEST(AudioOut, TheBuiltInSongIsRecordedFromTheStart)
{
    const CaseRuns& made = TakeCaseRuns();
    const std::string wav = made / "song.wav";
    const CommandRun run = AudioOutResults(made, 1)[0];
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<int> left = ReadLeftChannel(wav);
    // The mix reaches the last frame's game time: the level switch's frame advances 0.02 s and the
    // others 0.1 s, 10 x 4410 + 882 samples; at least a second, and not more than a 30 Hz frame
    // beyond that.
    ASSERT_GE(left.size(), 44100u) << run.output;
    EXPECT_LE(left.size(), 32u * 1470u + 147u) << run.output;
    long loud = 0;
    double energy = 0.0;
    for (size_t i = 35280; i < left.size(); ++i)
    {
        loud += std::abs(left[i]) > 1000 ? 1 : 0;
        energy += static_cast<double>(left[i]) * left[i];
    }
    EXPECT_GT(loud, 5000) << "the song sounds after its silent start";
    EXPECT_GT(std::sqrt(energy / static_cast<double>(left.size() - 35280)), 1000.0);
    const size_t line = run.output.find("Orvel player: music: the built-in song \"vovazari_dov\", ");
    ASSERT_NE(line, std::string::npos) << run.output;
    double played = 0.0;
    long long spectra = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + line, "Orvel player: music: the built-in song \"vovazari_dov\", %lf s played, %lld spectra",
                          &played, &spectra),
              2);
    EXPECT_NEAR(played, left.size() / 44100.0, 0.1);
    EXPECT_GT(spectra, 0) << "the listener script read spectra";
}

// Two headless runs of the same frames write the same file, 735 samples for each 60 Hz frame.
TEST(AudioOut, TwoRunsWriteTheSameSamples)
{
    const CaseRuns& made = TakeCaseRuns();
    const std::string first = made / "first.wav", second = made / "second.wav";
    const std::vector<CommandRun> runs = AudioOutResults(made, 2);
    const CommandRun& runFirst = runs[0];
    const CommandRun& runSecond = runs[1];
    ASSERT_EQ(runFirst.status, 0) << runFirst.output;
    ASSERT_EQ(runSecond.status, 0) << runSecond.output;
    const std::vector<int> a = ReadLeftChannel(first), b = ReadLeftChannel(second);
    // 735 samples a frame; the frame of the switch to level 1 advances 0.02 s (147 samples more).
    ASSERT_GE(a.size(), 4u * 735u);
    EXPECT_EQ(a.size() % 735u == 0u || (a.size() - 147u) % 735u == 0u, true) << a.size();
    EXPECT_EQ(a, b);
    std::ifstream fileA(first, std::ios::binary), fileB(second, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(fileA)), std::istreambuf_iterator<char>());
    const std::string bytesB((std::istreambuf_iterator<char>(fileB)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytesA.empty());
    EXPECT_TRUE(bytesA == bytesB) << "the runs' sound differs";
}

TEST(AudioOut, AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn)
{
    const CommandRun run = AudioOutResults(TakeCaseRuns(), 1)[0];
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string error = "orvel-player: --audio-out: cannot write '/nonexistent-folder/mix.wav': No such file or directory";
    const size_t at = run.output.find(error);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(error, at + 1), std::string::npos) << "once";
    EXPECT_NE(run.output.find("Orvel player: music: "), std::string::npos) << run.output;
}
} // namespace
