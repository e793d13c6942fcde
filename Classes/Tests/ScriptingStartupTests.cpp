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
#include "Runtime/Core/TestSupport/CaseRunsAtStart.h"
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

// The player on the data folder with the home folder given, printing every console line (the module
// reports, the damaged-file reports each time, the shut-down). A small surface: nothing here is
// about the pixels.
std::string ScriptingStartupCommand(const std::string& user, const std::string& data, const std::string& options)
{
    return "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user + "/config' XDG_DATA_HOME='" + user +
           "/share' '" + ORVEL_PLAYER_EXECUTABLE + "' --width 64 --height 48 --frame-rate 60 --report log --report startup --report first-frame --report frames " +
           options + " --data '" + data + "' 2>&1";
}

// The built data with the engine and game modules in the case's folder's "name", then the change
// to its Managed folder ("" when it was made, else why not).
using ManagedChange = std::function<std::string(const std::string& managed)>;

// The bytes of the file with the damage, or "" when it cannot be read.
std::string DamagedBytes(const std::string& path, std::string (*damage)(std::string))
{
    std::string bytes;
    return ReadTextFile(path, bytes) ? damage(std::move(bytes)) : std::string();
}
std::string ReplaceFile(const std::string& path, const std::string& bytes)
{
    if (bytes.empty())
        return "the damaged " + path + " could not be made";
    return WriteBytesToFile(bytes.data(), bytes.size(), path) ? "" : "cannot write " + path;
}
std::string ReplaceDamaged(const std::string& path, std::string (*damage)(std::string)) { return ReplaceFile(path, DamagedBytes(path, damage)); }

// A plan of runs, each on a data folder of its own with its change, its home folder beside it.
struct ScriptingStartupRun
{
    std::string name;
    ManagedChange change;
    std::string options = "--frames 2";
};
CasePlan ScriptingStartupRuns(const std::string& folder, const std::vector<ScriptingStartupRun>& runs)
{
    CasePlan plan;
    for (const ScriptingStartupRun& run : runs)
    {
        const std::string data = folder + "/" + run.name;
        plan.error = MakeDemoDataFolder(data);
        if (plan.error.empty() && run.change)
            plan.error = run.change(data + "/Managed");
        if (!plan.error.empty())
            return plan;
        plan.commands.push_back(ScriptingStartupCommand(folder + "/user-" + run.name, data, run.options));
    }
    return plan;
}

// The game module with the damage: the player refuses and reports it.
CasePlan RefusedGameModuleRun(const std::string& folder, const char* name, std::string (*damage)(std::string))
{
    return ScriptingStartupRuns(folder, {{name, [damage](const std::string& managed) { return ReplaceDamaged(managed + "/OrvelGame.dll", damage); }}});
}

// The case's runs, each a failed run that says why when its plan failed.
std::vector<PlayerRun> ScriptingStartupResults(size_t count)
{
    const CaseRuns& made = TakeCaseRuns();
    if (made.error.empty() && made.runs.size() == count)
        return made.runs;
    return std::vector<PlayerRun>(count, PlayerRun{-1, "the case's plan failed: " + made.error});
}

// The player on a data folder whose game module has the damage: the module is refused and
// reported, and the run goes on to its normal end without it.
void ExpectRefusedGameModule(const std::string& reason)
{
    const PlayerRun run = ScriptingStartupResults(1)[0];
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The module Managed/OrvelGame.dll is damaged (" + reason), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Loading script assembly \"Managed/OrvelGame.dll\" failed!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Orvel player: shutting down"), std::string::npos) << run.output;
}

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

namespace
{
// The runs without the scripts folder or with the engine module missing or damaged, and the message
// each prints ("%D" the data folder).
struct EngineModuleCase
{
    const char* name;
    ManagedChange change;
    std::string message;
};
const EngineModuleCase kEngineModuleCases[] = {
    {"NoFolder", [](const std::string& managed) { fs::remove_all(managed); return std::string(); },
     "The scripts folder \"%D/Managed\" does not exist"},
    {"NoEngine", [](const std::string& managed) { fs::remove(managed + "/OrvelEngine.dll"); return std::string(); },
     "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the file is missing or cannot be read"},
    {"EngineRowCount", [](const std::string& managed) { return ReplaceDamaged(managed + "/OrvelEngine.dll", MoreTypeRows); },
     "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the "},
    {"EngineIndex", [](const std::string& managed) { return ReplaceDamaged(managed + "/OrvelEngine.dll", ModuleNamePastHeap); },
     "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the #Strings heap index 0xffff of row 1 of "
     "the Module table is outside the heap"},
    {"EngineExtendsRowZero", [](const std::string& managed) { return ReplaceDamaged(managed + "/OrvelEngine.dll", ExtendsTypeSpecRowZero); },
     "The engine module \"%D/Managed/OrvelEngine.dll\" cannot be loaded: the TypeDefOrRef index of row 2 of the TypeDef "
     "table names row 0 of the TypeSpec table"},
};

// The dancer's controller behaviour's stored fields cut in the middle of its tempo, before its
// dance.
std::string CutControllerFields(const std::string& managed)
{
    const std::string mainData = fs::path(managed).parent_path() / "mainData";
    std::string bytes;
    if (!ReadTextFile(mainData, bytes))
        return "cannot read " + mainData;
    const std::string cut = WithControllerFieldsCut(bytes, 6);
    if (cut.empty())
        return "the controller's row was not found in " + mainData;
    return ReplaceFile(mainData, cut);
}

const bool kScriptingStartupRunsPlanned = [] {
    RegisterCaseRuns("ScriptingStartup.WithoutScriptsFolderOrEngineModuleThePlayerStopsWithStatusOne", [](const std::string& folder) {
        std::vector<ScriptingStartupRun> runs;
        for (const EngineModuleCase& c : kEngineModuleCases)
            runs.push_back({c.name, c.change});
        return ScriptingStartupRuns(folder, runs);
    });
    RegisterCaseRuns("ScriptingStartup.ADamagedGameModuleIsReportedAndThePlayerRunsOn",
                     [](const std::string& folder) { return RefusedGameModuleRun(folder, "GameIndex", ModuleNamePastHeap); });
    RegisterCaseRuns("ScriptingStartup.AGameModuleWithImpossibleFieldFlagsIsReportedAndThePlayerRunsOn",
                     [](const std::string& folder) { return RefusedGameModuleRun(folder, "GameFieldFlags", FieldFlagsAllOnes); });
    RegisterCaseRuns("ScriptingStartup.TheBuiltDataLoadsWithoutADamagedFileReportOnGles3",
                     [](const std::string& folder) { return ScriptingStartupRuns(folder, {{"Gles3", nullptr, "--frames 2 --gles 3"}}); });
    RegisterCaseRuns("ScriptingStartup.TheBuiltDataLoadsWithoutADamagedFileReportOnGles2",
                     [](const std::string& folder) { return ScriptingStartupRuns(folder, {{"Gles2", nullptr, "--frames 2 --gles 2"}}); });
    // A fixed 1/20 s a frame: frame 21 is the first at or past 1 s of game time, which brings the
    // animator's line (on the clock, a slow machine's frames would reach far into the show, whose
    // later frames cost more to draw).
    RegisterCaseRuns("ScriptingStartup.ABehaviourWhoseStoredFieldsEndEarlyLoadsWithItsDefaultsAndOneMessage", [](const std::string& folder) {
        return ScriptingStartupRuns(folder, {{"FieldsCut", CutControllerFields, "--frames 21 --capture-framerate 20"}});
    });
    RegisterCaseRuns("ScriptingStartup.AGameModuleWhoseCodeNamesMissingStringsIsReportedAndThePlayerRunsOn",
                     [](const std::string& folder) { return RefusedGameModuleRun(folder, "GameNoUserStrings", NoUserStrings); });
    RegisterCaseRuns("ScriptingStartup.AGameModuleWhoseGenericMethodLostItsParameterIsReportedAndThePlayerRunsOn",
                     [](const std::string& folder) { return RefusedGameModuleRun(folder, "GameGenericOwner", GenericParameterToAType); });
    return true;
}();
} // namespace

TEST(ScriptingStartup, WithoutScriptsFolderOrEngineModuleThePlayerStopsWithStatusOne)
{
    const CaseRuns& made = TakeCaseRuns();
    const std::vector<PlayerRun> runs = ScriptingStartupResults(std::size(kEngineModuleCases));
    for (size_t n = 0; n < std::size(kEngineModuleCases); ++n)
    {
        const EngineModuleCase& c = kEngineModuleCases[n];
        const PlayerRun& run = runs[n];
        const std::string data = made / c.name;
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
TEST(ScriptingStartup, ADamagedGameModuleIsReportedAndThePlayerRunsOn)
{
    ExpectRefusedGameModule("the #Strings heap index 0xffff");
}

// Flags the runtime would trust into its own assertions (a default value and field data at once)
// are refused by the module check as any other damage.
TEST(ScriptingStartup, AGameModuleWithImpossibleFieldFlagsIsReportedAndThePlayerRunsOn)
{
    ExpectRefusedGameModule("row 1 of the Field table has the flags 0xffff");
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

TEST(ScriptingStartup, TheBuiltDataLoadsWithoutADamagedFileReportOnGles3)
{
    const PlayerRun good = ScriptingStartupResults(1)[0];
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

TEST(ScriptingStartup, TheBuiltDataLoadsWithoutADamagedFileReportOnGles2)
{
    ExpectCleanLoad(ScriptingStartupResults(1)[0], "--gles 2");
}

// A behaviour whose stored fields end early (cut in the middle of the controller's tempo, before
// its dance) still loads: one message names its script, the fields keep the script's defaults, and
// the dancer dances at the default tempo (its animator's "Speed" at 1.02 s of game time is that of
// tempo 1, 1 - cos(1.5 x 1.02)).
TEST(ScriptingStartup, ABehaviourWhoseStoredFieldsEndEarlyLoadsWithItsDefaultsAndOneMessage)
{
    const PlayerRun run = ScriptingStartupResults(1)[0];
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
    EXPECT_NE(run.output.find("Orvel player: frame 21: animator \"Skinned Dancer\" in state \"Dance\", \"Speed\" 0.96"),
              std::string::npos)
        << run.output;
}

// Code that loads strings the module no longer holds would stop the runtime at its first use; the
// module check refuses it first.
TEST(ScriptingStartup, AGameModuleWhoseCodeNamesMissingStringsIsReportedAndThePlayerRunsOn)
{
    ExpectRefusedGameModule("the string token 0x70");
}

TEST(ScriptingStartup, AGameModuleWhoseGenericMethodLostItsParameterIsReportedAndThePlayerRunsOn)
{
    std::string built;
    ASSERT_TRUE(ReadTextFile(std::string(ORVEL_BUILD_MANAGED_FOLDER) + "/OrvelGame.dll", built));
    const unsigned method = damaged_modules::GenericParamOwner(built, damaged_modules::FirstMethodGenericParamRow(built)) >> 1;
    ExpectRefusedGameModule("row " + std::to_string(method) + " of the MethodDef table has 1 generic parameters in its signature and 0 rows");
}
