// The command line with its mode flags and values, the yes/no preferences over the shell's store,
// and the text clipboard.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Clipboard.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

namespace
{
// The pointers in argv lead into the caller's strings and last only for this call, which is enough
// because the parser keeps copies. An empty list is passed as a count of 0.
void Parse(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Leaves an empty command line behind, whatever the test parsed.
struct CommandLineScope
{
    // The parsed line is global state, so without this a flag such as -batchmode would still be
    // set in the tests that run afterwards.
    ~CommandLineScope() { ParseCommandLine(0, nullptr); }
};
} // namespace

TEST(CommandLine, ModeFlags)
{
    CommandLineScope scope;
    struct Case
    {
        std::vector<std::string> arguments;
        bool batchMode;
        bool automated;
    };
    const std::vector<Case> cases = {
        {{"app"}, false, false},
        {{"app", "-batchmode"}, true, false},
        {{"app", "-batchMode"}, true, false}, // letter case is ignored
        {{"app", "-AUTOMATED", "-x"}, false, true},
        {{"app", "-automated", "-batchmode"}, true, true},
        {{"app", "batchmode"}, false, false},   // the "-" belongs to the flag
        {{"app", "--batchmode"}, false, false}, // and only one
        {{"app", "-batchmodes"}, false, false},
        {{"-batchmode"}, false, false}, // the program itself is no argument
        {{}, false, false},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message by its size and first real argument, with "-" for
        // rows that have none.
        SCOPED_TRACE(testing::Message() << c.arguments.size() << " arguments, "
                                        << (c.arguments.size() > 1 ? c.arguments[1] : std::string("-")));
        Parse(c.arguments);
        EXPECT_EQ(IsBatchMode(), c.batchMode);
        EXPECT_EQ(IsAutomated(), c.automated);
        // Interactive means that neither flag is present; either one alone turns it off.
        EXPECT_EQ(IsInteractiveMode(), !c.batchMode && !c.automated);
        // The name is looked up without its dash, and the answer must agree with IsBatchMode in
        // each row.
        EXPECT_EQ(HasCommandLineArgument("batchmode"), c.batchMode);
    }
}

TEST(CommandLine, ValuesFollowTheirName)
{
    CommandLineScope scope;
    // Values run from a name up to the next argument that starts with a dash: -logFile takes a and
    // b, -x takes c, and -empty takes nothing because -LOGFILE follows at once. "second" belongs
    // to the repeated name and is not returned.
    Parse({"app", "-logFile", "a", "b", "-x", "c", "-empty", "-LOGFILE", "second"});
    EXPECT_EQ(GetCommandLineValues("logFile"), (std::vector<std::string> {"a", "b"}));
    EXPECT_EQ(GetCommandLineValues("logfile"), (std::vector<std::string> {"a", "b"})); // the first one counts
    EXPECT_EQ(GetFirstCommandLineValue("logFile"), "a");
    EXPECT_EQ(GetCommandLineValues("x"), std::vector<std::string> {"c"});
    EXPECT_TRUE(GetCommandLineValues("empty").empty());
    // A name without values and a missing name both give an empty string here, so only
    // HasCommandLineArgument can tell them apart.
    EXPECT_EQ(GetFirstCommandLineValue("empty"), "");
    EXPECT_TRUE(GetCommandLineValues("missing").empty());
    EXPECT_EQ(GetFirstCommandLineValue("missing"), "");
    EXPECT_TRUE(HasCommandLineArgument("empty"));
    // "a" was given as a value of -logFile, and values do not count as argument names.
    EXPECT_FALSE(HasCommandLineArgument("a"));
    EXPECT_FALSE(HasCommandLineArgument(nullptr));
    EXPECT_TRUE(GetCommandLineValues(nullptr).empty());

    // Here the search for values meets the end of the vector instead of another name. The new
    // parse also replaces the previous line completely.
    Parse({"app", "-last"});
    EXPECT_TRUE(HasCommandLineArgument("last"));
    EXPECT_TRUE(GetCommandLineValues("last").empty());
}

TEST(CommandLine, KeepsCopiesAndSurvivesBadVectors)
{
    CommandLineScope scope;
    {
        std::string flag = "-automated";
        const char* argv[] = {"app", flag.c_str()};
        ParseCommandLine(2, argv);
        // Changes the caller's text after parsing, and the block then destroys it. A parser that
        // kept the pointer could not return "-automated" below.
        flag.assign("-overwritten");
    }
    EXPECT_TRUE(IsAutomated());
    EXPECT_EQ(GetCommandLineArguments(), (std::vector<std::string> {"app", "-automated"}));

    CapturedReports reports;
    // A count without a vector, and then a negative count, each add one report and leave an empty
    // line. The -automated from before must be gone too, or the interactive check would fail.
    ParseCommandLine(3, nullptr);
    EXPECT_TRUE(GetCommandLineArguments().empty());
    EXPECT_TRUE(IsInteractiveMode());
    ParseCommandLine(-1, nullptr);
    EXPECT_TRUE(GetCommandLineArguments().empty());
    // Counted before the next parse, which adds a report of its own.
    EXPECT_EQ(reports.Console().size(), 2u);

    // A null entry is kept as an empty string, so later arguments hold their positions and
    // -batchmode at index 2 still counts.
    const char* withNull[] = {"app", nullptr, "-batchmode"};
    ParseCommandLine(3, withNull);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_EQ(GetCommandLineArguments(), (std::vector<std::string> {"app", "", "-batchmode"}));
    EXPECT_TRUE(reports.Contains("argument 1 is null"));
}

TEST(Preferences, YesNoOverStoredTexts)
{
    struct Case
    {
        const char* stored; // null: nothing stored
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    // Only the exact texts "yes" and "no" decide the answer. Anything else, such as "Yes", "yes "
    // or "1", yields the caller's default, hence false in the first column and true in the second.
    const Case cases[] = {
        {"yes", true, true},   {"no", false, false},   {nullptr, false, true}, {"", false, true},
        {"Yes", false, true},  {"NO", false, true},    {"yes ", false, true},  {"1", false, true},
        {"true", false, true}, {"maybe", false, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Each row has its own key, so the row without a stored text reads a key that no earlier
        // row has set: the third row uses test.yesno.2.
        const std::string key = "test.yesno." + std::to_string(index++);
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(nothing)");
        if (c.stored != nullptr)
            SetPreferenceString(key.c_str(), c.stored);
        EXPECT_EQ(GetPreferenceString(key.c_str()), c.stored != nullptr ? c.stored : "");
        EXPECT_EQ(GetPreferenceYesNo(key.c_str(), false), c.whenDefaultFalse);
        EXPECT_EQ(GetPreferenceYesNo(key.c_str(), true), c.whenDefaultTrue);
    }

    SetPreferenceYesNo("test.flag", true);
    EXPECT_EQ(GetPreferenceString("test.flag"), "yes");
    // The default is the opposite of the stored value here and in the last check, so a read that
    // ignored the store would fail.
    EXPECT_TRUE(GetPreferenceYesNo("test.flag", false));
    SetPreferenceYesNo("test.flag", false);
    EXPECT_EQ(GetPreferenceString("test.flag"), "no");
    EXPECT_FALSE(GetPreferenceYesNo("test.flag", true));
}

TEST(Preferences, NullKeysAndValuesAreReported)
{
    CapturedReports reports;
    EXPECT_EQ(GetPreferenceString(nullptr), "");
    // With a null key the default still comes back, so the caller gets a usable answer along with
    // the report.
    EXPECT_TRUE(GetPreferenceYesNo(nullptr, true));
    SetPreferenceString(nullptr, "x");
    SetPreferenceString("test.null", nullptr);
    EXPECT_EQ(GetPreferenceString("test.null"), "");
    EXPECT_EQ(GetPreferenceStringFromShell("test.null", nullptr), "");
    // Four matches the calls above that pass a null key or a null value to store. Reading
    // test.null afterwards gives an empty text, as nothing was stored under it.
    EXPECT_EQ(reports.Console().size(), 4u);
    EXPECT_TRUE(reports.Contains("the key is null"));
    EXPECT_TRUE(reports.Contains("the value is null"));
}

namespace
{
std::map<std::string, std::string>& ShellStore()
{
    static std::map<std::string, std::string> s_Store;
    return s_Store;
}
// A missing key turns defaultValue into a std::string, so it must not be null in that case.
std::string ShellGet(const char* key, const char* defaultValue)
{
    const auto found = ShellStore().find(key);
    return found != ShellStore().end() ? found->second : defaultValue;
}
bool ShellSet(const char* key, const char* value)
{
    // The prefix marks texts that came through this function, so a test can tell them from texts
    // put into the map directly.
    ShellStore()[key] = std::string("shell:") + value;
    return true;
}
} // namespace

TEST(Preferences, AShellStoreTakesOver)
{
    ShellServices services;
    services.getPreferenceString = &ShellGet;
    services.setPreferenceString = &ShellSet;
    SetShellServices(services);
    SetPreferenceString("test.shell", "v");
    EXPECT_EQ(ShellStore()["test.shell"], "shell:v");
    EXPECT_EQ(GetPreferenceString("test.shell"), "shell:v");
    // Put into the map directly because ShellSet would store "shell:yes", which is not an exact
    // "yes" and would give the default false.
    ShellStore()["test.shell.flag"] = "yes";
    EXPECT_TRUE(GetPreferenceYesNo("test.shell.flag", false));
    // A default-built table removes the shell functions. This has to come before the last check
    // and also keeps them out of later tests.
    SetShellServices(ShellServices());

    // Back on the in-process store, which never saw the value.
    EXPECT_EQ(GetPreferenceString("test.shell"), "");
}

TEST(Clipboard, InProcessStore)
{
    SetClipboardText("first");
    EXPECT_EQ(GetClipboardText(), "first");
    // The explicit length is needed because a plain literal would end at the zero byte: 4 + 1 + 4
    // = 9.
    SetClipboardText(std::string("with\0zero", 9)); // the text is taken whole
    EXPECT_EQ(GetClipboardText(), std::string("with\0zero", 9));
    SetClipboardText("");
    EXPECT_EQ(GetClipboardText(), "");
}

namespace
{
// The two texts differ in both length and letter, so a mixture of them equals neither. torn is
// atomic because two reader threads may set it at once.
struct ClipboardRace
{
    static constexpr int kRounds = 2000;
    std::atomic<bool> torn {false};
    std::string texts[2] = {std::string(300, 'a'), std::string(700, 'b')};
};

void* WriteClipboard(void* userData)
{
    auto* race = static_cast<ClipboardRace*>(userData);
    // i & 1 alternates between 0 and 1, so each round replaces the text with the other one.
    for (int i = 0; i < ClipboardRace::kRounds; ++i)
        SetClipboardText(race->texts[i & 1]);
    return nullptr;
}

void* ReadClipboard(void* userData)
{
    auto* race = static_cast<ClipboardRace*>(userData);
    for (int i = 0; i < ClipboardRace::kRounds; ++i)
    {
        const std::string text = GetClipboardText();
        if (text != race->texts[0] && text != race->texts[1])
            race->torn = true;
    }
    return nullptr;
}
} // namespace

TEST(Clipboard, ReadsAndWritesFromSeveralThreadsNeverTear)
{
    ClipboardRace race;
    // Set before the threads start, because a reader may run before the first write and would
    // count any other text as torn.
    SetClipboardText(race.texts[0]);
    Thread threads[4];
    // Threads 0 and 2 write while 1 and 3 read, so writers also meet each other.
    for (int i = 0; i < 4; ++i)
        threads[i].Run(i % 2 == 0 ? &WriteClipboard : &ReadClipboard, &race);
    // race lives on this stack frame, so all the threads must have ended before the test returns.
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    EXPECT_FALSE(race.torn.load());
    SetClipboardText("");
}

namespace
{
std::string s_SystemClipboard;
std::string SystemGet()
{
    // The prefix is added on reading only, which shows that the text came through the handler and
    // not from the in-process store.
    return "system:" + s_SystemClipboard;
}
void SystemSet(const std::string& text)
{
    s_SystemClipboard = text;
}
} // namespace

TEST(Clipboard, ShellHandlersTakeOverAndHalfATableIsRefused)
{
    SetClipboardText("in-process");
    SetClipboardHandlers({&SystemGet, &SystemSet});
    SetClipboardText("copied");
    EXPECT_EQ(s_SystemClipboard, "copied");
    EXPECT_EQ(GetClipboardText(), "system:copied");

    {
        CapturedReports reports;
        ClipboardHandlers half;
        half.getText = &SystemGet;
        // Refusing the half table does not bring back the earlier pair: the next read comes from
        // the in-process store.
        SetClipboardHandlers(half);
        EXPECT_TRUE(reports.Contains("both handlers are needed"));
    }
    EXPECT_EQ(GetClipboardText(), "in-process"); // the in-process text was kept meanwhile
    // A full pair is installed first so that the empty table has something to remove. Unlike the
    // half table, an empty one is the regular way back to the in-process store.
    SetClipboardHandlers({&SystemGet, &SystemSet});
    SetClipboardHandlers(ClipboardHandlers());
    EXPECT_EQ(GetClipboardText(), "in-process");
    SetClipboardText("");
}
