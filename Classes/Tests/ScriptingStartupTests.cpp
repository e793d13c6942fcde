#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/StoredObjectTable.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Mono/TestSupport/DamagedModules.h"

// The built player run whole on data folders whose script modules are missing or damaged: the
// scripts folder and the engine module are needed to start, a game module is not. And on the built
// data as it is, on both devices, and with a script behaviour's stored fields cut short.

namespace
{
namespace fs = std::filesystem;

using PlayerRun = CommandRun;

class ScriptingStartup : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Built = new TemporaryFolder();
        const std::string made = MakeDemoDataFolder(*s_Built / "Data");
        ASSERT_EQ(made, "");
    }
    static void TearDownTestSuite()
    {
        delete s_Built;
        s_Built = nullptr;
    }

    // A data folder of its own: the built data with the engine and game modules, then the change.
    std::string MakeDataFolder(const std::string& name, const std::function<void(const std::string& managed)>& change)
    {
        const std::string data = m_Folder / name;
        fs::copy(*s_Built / "Data", data, fs::copy_options::recursive);
        const std::string managed = data + "/Managed";
        change(managed);
        return data;
    }

    // Runs the player on the data folder with its user folders inside the test's folder, printing
    // every console line (the module reports, the damaged-file reports each time, the shut-down).
    // A small surface: nothing here is about the pixels.
    PlayerRun RunPlayer(const std::string& data, const std::string& options = "--frames 2")
    {
        const std::string user = m_Folder / "user";
        const std::string command = "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user +
                                    "/config' XDG_DATA_HOME='" + user + "/share' '" + ORVEL_PLAYER_EXECUTABLE +
                                    "' --width 64 --height 48 --frame-rate 60 --report log --report startup --report first-frame --report frames " + options + " --data '" + data + "' 2>&1";
        return RunShellCommand(command);
    }

    // The player on a data folder whose game module has the damage: the module is refused and
    // reported, and the run goes on to its normal end without it.
    void ExpectRefusedGameModule(const char* name, std::string (*damage)(std::string), const std::string& reason)
    {
        const std::string data = MakeDataFolder(name, [damage](const std::string& managed) {
            Replace(managed + "/OrvelGame.dll", Damaged(managed + "/OrvelGame.dll", damage));
        });
        const PlayerRun run = RunPlayer(data);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("The module Managed/OrvelGame.dll is damaged (" + reason), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Loading script assembly \"Managed/OrvelGame.dll\" failed!"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Orvel player: shutting down"), std::string::npos) << run.output;
    }

    static std::string Damaged(const std::string& path, std::string (*damage)(std::string))
    {
        std::string bytes;
        EXPECT_TRUE(ReadTextFile(path, bytes)) << path;
        return damage(std::move(bytes));
    }
    static void Replace(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path)) << path;
    }

    static TemporaryFolder* s_Built;
    TemporaryFolder m_Folder;
};

TemporaryFolder* ScriptingStartup::s_Built = nullptr;

std::string MoreTypeRows(std::string bytes)
{
    using namespace damaged_modules;
    return WithRowCount(bytes, 0x02, Read32(bytes, RowCountOffset(bytes, 0x02)) + 4000);
}
std::string ModuleNamePastHeap(std::string bytes) { return damaged_modules::WithModuleNameIndex(std::move(bytes), 0xFFFF); }
// The first type after <Module> extends row 0 of the TypeSpec table (TypeDefOrRef tag 2): the
// runtime would decode row -1.
std::string ExtendsTypeSpecRowZero(std::string bytes) { return damaged_modules::WithTypeDefExtends(std::move(bytes), 2, 2); }
// The first field with every flag set: a default value and field data at once, among others.
std::string FieldFlagsAllOnes(std::string bytes) { return damaged_modules::WithFieldFlags(std::move(bytes), 1, 0xFFFF); }

// The lines of the output that contain the text.
std::vector<std::string> LinesWith(const std::string& output, const char* text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The built "mainData" with the dancer's controller behaviour (the one script behaviour whose
// stored fields are tempo 1, dance 0 and not placed on the stage) cut short by cutBytes: its row in the
// object table gets the smaller size, the bytes stay where they are. Empty when the file does not
// have the layout the data builder writes.
std::string WithControllerFieldsCut(std::string bytes, uint32_t cutBytes)
{
    const StoredObjectTable table = ReadStoredObjectTable(bytes);
    constexpr uint32_t kTempoOne = 0x3F800000u;
    size_t found = 0;
    int matches = 0;
    for (const StoredObjectRow& row : table.rows)
    {
        const size_t end = table.dataOffset + row.start + row.size;
        if (row.classID != 114 || row.size < 32 || end > bytes.size())
            continue;
        // The controller's fields end its row: tempo, danceIndex, placeOnStage, stageMark (three
        // floats) and stageTurn; the skinned dancer's is the one at tempo 1, dance 0, not placed.
        if (StoredLittle32(bytes, end - 28) == kTempoOne && StoredLittle32(bytes, end - 24) == 0 && StoredLittle32(bytes, end - 20) == 0)
        {
            found = row.offset;
            ++matches;
        }
    }
    if (matches != 1)
        return std::string();
    const uint32_t size = StoredLittle32(bytes, found + 8) - cutBytes;
    std::memcpy(bytes.data() + found + 8, &size, 4);
    return bytes;
}

// The first generic method's parameter handed to a type (the table kept sorted by owner): the
// runtime looks the method's parameters up by its signature's count and would find none.
std::string GenericParameterToAType(std::string bytes)
{
    using namespace damaged_modules;
    const uint32_t row = FirstMethodGenericParamRow(bytes);
    return WithGenericParamOwner(bytes, row, TypeOwnerAfterPrevious(bytes, row));
}
// The #US heap emptied: every string load of the code names nothing.
std::string NoUserStrings(std::string bytes) { return damaged_modules::WithStreamSize(std::move(bytes), "#US", 0); }
} // namespace

TEST_F(ScriptingStartup, WithoutScriptsFolderOrEngineModuleThePlayerStopsWithStatusOne)
{
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> change;
        std::string message;
    } cases[] = {
        {"NoFolder", [](const std::string& managed) { fs::remove_all(managed); }, "The scripts folder \"%D/Managed\" does not exist"},
        {"NoEngine", [](const std::string& managed) { fs::remove(managed + "/OrvelEngine.dll"); },
         "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the file is missing or cannot be read"},
        {"EngineRowCount",
         [](const std::string& managed) { Replace(managed + "/OrvelEngine.dll", Damaged(managed + "/OrvelEngine.dll", MoreTypeRows)); },
         "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the "},
        {"EngineIndex",
         [](const std::string& managed) {
             Replace(managed + "/OrvelEngine.dll", Damaged(managed + "/OrvelEngine.dll", ModuleNamePastHeap));
         },
         "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the #Strings heap index 0xffff of row 1 of "
         "the Module table is outside the heap"},
        {"EngineExtendsRowZero",
         [](const std::string& managed) {
             Replace(managed + "/OrvelEngine.dll", Damaged(managed + "/OrvelEngine.dll", ExtendsTypeSpecRowZero));
         },
         "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the TypeDefOrRef index of row 2 of the TypeDef "
         "table names row 0 of the TypeSpec table"},
    };
    for (const auto& c : cases)
    {
        const std::string data = MakeDataFolder(c.name, c.change);
        const PlayerRun run = RunPlayer(data);
        std::string message = c.message;
        message.replace(message.find("%D"), 2, data);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("the player cannot run its scripts and stops"), std::string::npos) << c.name;
        EXPECT_EQ(run.output.find("Orvel player: loading the first level"), std::string::npos) << c.name;
    }
}

// A damaged game module is refused and reported, and the player runs on without its scripts (the
// intact module's run is the clean load on GLES 3 below).
TEST_F(ScriptingStartup, ADamagedGameModuleIsReportedAndThePlayerRunsOn)
{
    ExpectRefusedGameModule("GameIndex", ModuleNamePastHeap, "the #Strings heap index 0xffff");
}

// Flags the runtime would trust into its own assertions (a default value and field data at once)
// are refused by the module check as any other damage.
TEST_F(ScriptingStartup, AGameModuleWithImpossibleFieldFlagsIsReportedAndThePlayerRunsOn)
{
    ExpectRefusedGameModule("GameFieldFlags", FieldFlagsAllOnes, "row 1 of the Field table has the flags 0xffff");
}

// The demo data as the data builder writes it loads without a damaged-file report on each device:
// every stored object holds exactly what its class and its script read.
static void ExpectCleanLoad(const PlayerRun& run, const char* device)
{
    EXPECT_EQ(run.status, 0) << device << "\n" << run.output;
    EXPECT_NE(run.output.find("Orvel player: loading the first level"), std::string::npos) << device << "\n" << run.output;
    EXPECT_EQ(LinesWith(run.output, "corrupted"), std::vector<std::string>()) << device;
    EXPECT_EQ(LinesWith(run.output, "end early"), std::vector<std::string>()) << device;
    EXPECT_EQ(LinesWith(run.output, "different serialization layout"), std::vector<std::string>()) << device;
}

TEST_F(ScriptingStartup, TheBuiltDataLoadsWithoutADamagedFileReportOnGles3)
{
    const PlayerRun good = RunPlayer(MakeDataFolder("Gles3", [](const std::string&) {}), "--frames 2 --gles 3");
    ExpectCleanLoad(good, "--gles 3");
    // With the intact game module: nothing fails to load.
    EXPECT_EQ(good.output.find("failed!"), std::string::npos) << good.output;
    // The built-in shaders, loaded from the built-in resource file, all build on the real device;
    // Diffuse takes VertexLit's subshader through its stored dependency list; its own serves the
    // forward and the deferred path.
    EXPECT_NE(good.output.find("built-in shaders built for the device, 0 fell back to the error shader"), std::string::npos)
        << good.output;
    EXPECT_NE(good.output.find("Orvel player: shader \"Diffuse\": subshader 0 of 2, 5 passes [FORWARD, FORWARD, PREPASS, PREPASS, "
                                 "SHADOWCASTER]; path subshaders vertex-lit 1, lightmapped 1, forward 0, deferred 0"), std::string::npos)
        << good.output;
    EXPECT_EQ(good.output.find("fallback shader '"), std::string::npos) << good.output;
}

TEST_F(ScriptingStartup, TheBuiltDataLoadsWithoutADamagedFileReportOnGles2)
{
    ExpectCleanLoad(RunPlayer(MakeDataFolder("Gles2", [](const std::string&) {}), "--frames 2 --gles 2"), "--gles 2");
}

// A behaviour whose stored fields end early (cut in the middle of the controller's tempo, before
// its dance) still loads: one message names its script, the fields keep the script's defaults, and
// the dancer dances at the default tempo (its animator's "Speed" at frame 60 is that of tempo 1).
TEST_F(ScriptingStartup, ABehaviourWhoseStoredFieldsEndEarlyLoadsWithItsDefaultsAndOneMessage)
{
    const std::string data = MakeDataFolder("FieldsCut", [](const std::string& managed) {
        const std::string mainData = fs::path(managed).parent_path() / "mainData";
        std::string bytes;
        ASSERT_TRUE(ReadTextFile(mainData, bytes)) << mainData;
        const std::string cut = WithControllerFieldsCut(bytes, 6);
        ASSERT_FALSE(cut.empty()) << "the controller's row was not found in " << mainData;
        Replace(mainData, cut);
    });
    // A fixed 1/60 s a frame: on the clock, a slow machine's 61 frames would reach far into the
    // show, whose later frames cost more to draw.
    const PlayerRun run = RunPlayer(data, "--frames 61 --capture-framerate 60");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> reports = LinesWith(run.output, "end early");
    ASSERT_EQ(reports.size(), 1u) << run.output;
    EXPECT_NE(reports[0].find("The stored fields of a behaviour of the script DanceFloor.DancerController end early or are "
                              "damaged in the file '"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("mainData'; the fields that could not be read keep their defaults."), std::string::npos)
        << reports[0];
    EXPECT_EQ(LinesWith(run.output, "corrupted"), std::vector<std::string>()) << run.output;
    // Presented frame 60 is the scripts' frame 61 (the shell's first pass is not presented).
    EXPECT_NE(run.output.find("Orvel player: frame 60: animator \"Skinned Dancer\" in state \"Dance\", \"Speed\" 0.95"),
              std::string::npos)
        << run.output;
}

// Code that loads strings the module no longer holds would stop the runtime at its first use; the
// module check refuses it first.
TEST_F(ScriptingStartup, AGameModuleWhoseCodeNamesMissingStringsIsReportedAndThePlayerRunsOn)
{
    ExpectRefusedGameModule("GameNoUserStrings", NoUserStrings, "the string token 0x70");
}

TEST_F(ScriptingStartup, AGameModuleWhoseGenericMethodLostItsParameterIsReportedAndThePlayerRunsOn)
{
    std::string built;
    ASSERT_TRUE(ReadTextFile(std::string(ORVEL_BUILD_MANAGED_FOLDER) + "/OrvelGame.dll", built));
    const unsigned method = damaged_modules::GenericParamOwner(built, damaged_modules::FirstMethodGenericParamRow(built)) >> 1;
    ExpectRefusedGameModule("GameGenericOwner", GenericParameterToAType,
                            "row " + std::to_string(method) + " of the MethodDef table has 1 generic parameters in its signature and 0 rows");
}
