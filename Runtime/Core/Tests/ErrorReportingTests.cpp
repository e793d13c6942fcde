// The reporter: console formats and channels, log types, the managed callback and its thread rule,
// the re-entry guard, the console callback's veto, and long-text printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

// Drives the reporter with table rows and single calls, then compares what reaches its two
// outlets: the console callback, which gets finished text with a channel, and the managed
// callback, which gets the bare message, a trace and a log type. In most tests a CapturedReports
// object stands at both outlets for the length of one scope, so a count of one means one report
// from that scope. The re-entry test installs its own callbacks instead and keeps what they saw in
// file-level variables. The last two tests turn to standard output and to plain printing, where no
// file or line is added.
TEST(ErrorReporting, ConsoleFormats)
{
    struct Case
    {
        const char* message;
        int errorNumber;
        const char* file;
        long line;
        const char* expected;
    };
    // A message with a line break gets its location on a separate line followed by an empty one; a
    // message without a break keeps it on the same line. The error number is printed when it is
    // not zero, so -2 shows and 0 does not. Null texts print as empty ones.
    const Case cases[] = {
        {"msg", 0, "", 12, "msg (Filename:  Line: 12)\n"},
        {"msg", 5, "Runtime/Core/File.cpp", 7, "msg (Error: 5 Filename: Runtime/Core/File.cpp Line: 7)\n"},
        {"two\nlines", 0, "f.cpp", 3, "two\nlines \n(Filename: f.cpp Line: 3)\n\n"},
        {"two\nlines", -2, "f.cpp", 3, "two\nlines \n(Error: -2 Filename: f.cpp Line: 3)\n\n"},
        {"%s %d %n", 0, "%s", 1, "%s %d %n (Filename: %s Line: 1)\n"}, // texts are arguments, never formats
        {nullptr, 0, nullptr, 4, " (Filename:  Line: 4)\n"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        ReportLogMessage(c.message, c.errorNumber, c.file, c.line, kLogModeError);
        const auto console = reports.Console();
        ASSERT_EQ(console.size(), 1u);
        EXPECT_EQ(console[0].text, c.expected);
        EXPECT_EQ(console[0].consoleType, kConsoleTypeError);
    }
}

TEST(ErrorReporting, MacrosFormatAndNameTheCallersFileAndLine)
{
    // The build maps __FILE__ to a path relative to the project root.
    EXPECT_STREQ(__FILE__, "Runtime/Core/Tests/ErrorReportingTests.cpp");
    {
        CapturedReports reports;
        // The macro call must stay on the very next line: a line put between the two makes the
        // expected number wrong.
        const long line = __LINE__ + 1;
        ORVEL_ERROR("dancer %d of %s", 3, "five");
        EXPECT_EQ(reports.Text(), FormatString("dancer 3 of five (Filename: %s Line: %ld)\n", __FILE__, line));
    }
    {
        CapturedReports reports;
        ORVEL_ERROR_AT_LINE(77, "fixed %s", "line");
        EXPECT_EQ(reports.Text(), "fixed line (Filename: Runtime/Core/Tests/ErrorReportingTests.cpp Line: 77)\n");
    }
}

TEST(ErrorReporting, MacroTextsPassThroughUnformattedAndUncut)
{
    // Longer than the format buffer by 100 characters, so a text that went through that buffer
    // would come out visibly cut.
    const std::string longText(kFormatStringBufferSize + 100, 'x');
    struct Case
    {
        std::string reported;
        std::string expected;
    };
    // A count other than one gives a marker text, so the comparison fails instead of reading
    // element 0 of an empty list.
    const auto report = [](auto&& call) {
        CapturedReports reports; // the managed callback sees the whole message
        call();
        const auto managed = reports.Managed();
        return managed.size() == 1 ? managed[0].message : std::string("<no single report>");
    };
    // The reports are made while this table is being filled; the loop below only compares. A bare
    // "%s" hands its argument on whole, while "<%s>" is formatted and cut to the buffer: one "<"
    // and size - 2 x's make size - 1 characters, and the closing ">" is lost. "100%% sure" shows
    // that a text without arguments is still formatted.
    const Case cases[] = {
        {report([] { ORVEL_ERROR("%s", "100% sure %d"); }), "100% sure %d"},
        {report([] { ORVEL_LOG("100%% sure"); }), "100% sure"},
        {report([] { ORVEL_WARNING("plain text"); }), "plain text"},
        {report([&] { ORVEL_ERROR("%s", longText.c_str()); }), longText},
        {report([&] { ORVEL_ERROR("<%s>", longText.c_str()); }), "<" + longText.substr(0, kFormatStringBufferSize - 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reported, c.expected);
}

TEST(ErrorReporting, EachMacroReportsWithItsMode)
{
    struct Case
    {
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*report)();
        int logType;
        int consoleType;
    };
    // The last row sets two mode bits to show that the type and the channel are chosen separately:
    // the scripting error bit makes the type an error, and the log bit keeps the text on the log
    // channel.
    const Case cases[] = {
        {[] { ORVEL_ERROR("m"); }, kLogTypeError, kConsoleTypeError},
        {[] { ORVEL_WARNING("m"); }, kLogTypeWarning, kConsoleTypeWarning},
        {[] { ORVEL_LOG("m"); }, kLogTypeLog, kConsoleTypeLog},
        {[] { ORVEL_ERROR_OBJECT(1234, "m"); }, kLogTypeError, kConsoleTypeError},
        {[] { ORVEL_WARNING_OBJECT(1234, "m"); }, kLogTypeWarning, kConsoleTypeWarning},
        {[] { ORVEL_LOG_OBJECT(1234, "m"); }, kLogTypeLog, kConsoleTypeLog},
        {[] { ORVEL_ASSERT_FAILED("m"); }, kLogTypeAssert, kConsoleTypeAssert},
        {[] { ORVEL_CORRUPTED_FILE("m"); }, kLogTypeError, kConsoleTypeError},
        {[] { ORVEL_FATAL_ERROR("m"); }, kLogTypeError, kConsoleTypeError},
        {[] { ORVEL_ERROR_AT_LINE(5, "m"); }, kLogTypeError, kConsoleTypeError},
        {[] { ORVEL_REPORT(kLogModeScriptingError | kLogModeLog, 0, "m"); }, kLogTypeError, kConsoleTypeLog},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        CapturedReports reports;
        cases[i].report();
        const auto managed = reports.Managed();
        const auto console = reports.Console();
        ASSERT_EQ(managed.size(), 1u) << i;
        ASSERT_EQ(console.size(), 1u) << i;
        EXPECT_EQ(managed[0].logType, cases[i].logType) << i;
        EXPECT_EQ(console[0].consoleType, cases[i].consoleType) << i;
    }
}

TEST(ErrorReporting, ModeGivesLogTypeAndConsoleChannel)
{
    struct Case
    {
        uint32_t mode;
        int logType;
        int consoleType;
    };
    // The modes are written as numbers, which ties the test to the bit values themselves. For
    // example, 0x4 alone is a log on the log channel; adding 0x800 gives 0x804, which raises the
    // type to error and leaves the channel alone. With no bits set the two defaults differ: log
    // for the type, error for the channel.
    const Case cases[] = {
        {0x1, kLogTypeError, kConsoleTypeError},
        {0x200, kLogTypeWarning, kConsoleTypeWarning},
        {0x4, kLogTypeLog, kConsoleTypeLog},
        {0x2, kLogTypeAssert, kConsoleTypeAssert},
        {0x804, kLogTypeError, kConsoleTypeLog},        // script-method error: an error, on the log channel
        {0x20104, kLogTypeException, kConsoleTypeLog},  // uncaught exception: the exception row wins
        {0x8011, kLogTypeError, kConsoleTypeError},     // fatal is still only an error to the reporter
        {0x11, kLogTypeError, kConsoleTypeError},
        {0x44, kLogTypeError, kConsoleTypeLog},
        {0x40001, kLogTypeError, kConsoleTypeError},
        {0x80, kLogTypeWarning, kConsoleTypeWarning},
        {0x1000, kLogTypeWarning, kConsoleTypeError},   // a warning bit without a warning channel bit
        {0x400, kLogTypeLog, kConsoleTypeLog},
        {0x3, kLogTypeError, kConsoleTypeAssert},       // error outranks assert for the type only
        {0x0, kLogTypeLog, kConsoleTypeError},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        ReportLogMessage("m", 0, "", 1, c.mode);
        const auto managed = reports.Managed();
        const auto console = reports.Console();
        ASSERT_EQ(managed.size(), 1u);
        ASSERT_EQ(console.size(), 1u);
        // Hexadecimal, so that a failure names the mode as the table writes it.
        EXPECT_EQ(managed[0].logType, c.logType) << std::hex << c.mode;
        EXPECT_EQ(console[0].consoleType, c.consoleType) << std::hex << c.mode;
    }
}

TEST(ErrorReporting, TracesGoFirstToTheCallbackAndSecondToTheConsole)
{
    {
        CapturedReports reports;
        // The second trace is joined to the message with a line break. That makes the console text
        // a multi-line one, so the location moves to its own line although "Boom" itself has no
        // break.
        ReportLogMessageImpl("Boom", "at Dancer.Update()", "at Stage.Run()", 0, "", 9, 0x20104, 0, 0);
        const auto managed = reports.Managed();
        ASSERT_EQ(managed.size(), 1u);
        EXPECT_EQ(managed[0].message, "Boom");
        EXPECT_EQ(managed[0].trace, "at Dancer.Update()");
        EXPECT_EQ(managed[0].logType, kLogTypeException);
        EXPECT_TRUE(managed[0].onMainThread);
        EXPECT_EQ(reports.Text(), "Boom\nat Stage.Run() \n(Filename:  Line: 9)\n\n");
    }
    {
        CapturedReports reports;
        ReportLogMessage("Plain", 0, "", 2, kLogModeWarning, 1234, 99);
        const auto managed = reports.Managed();
        ASSERT_EQ(managed.size(), 1u);
        EXPECT_EQ(managed[0].trace, "");
        EXPECT_EQ(managed[0].logType, kLogTypeWarning);
        EXPECT_EQ(reports.Text(), "Plain (Filename:  Line: 2)\n"); // instance id and identifier print nothing
    }
}

TEST(ErrorReporting, ManagedCallbackOffTheMainThreadOnlyWhenAllowed)
{
    for (const bool allowed : {false, true})
    {
        CapturedReports reports(allowed);
        Thread thread;
        thread.Run(
            [](void*) -> void* {
                ReportLogMessage("from worker", 0, "", 5, kLogModeError);
                return nullptr;
            },
            nullptr);
        // The worker must be done before the captured lists are read and before reports goes out
        // of scope.
        thread.WaitForExit();

        // The console gets the worker's text in both rounds; the permission affects only the
        // managed callback.
        EXPECT_EQ(reports.Text(), "from worker (Filename:  Line: 5)\n") << allowed;
        const auto managed = reports.Managed();
        ASSERT_EQ(managed.size(), allowed ? 1u : 0u);
        if (allowed)
        {
            EXPECT_FALSE(managed[0].onMainThread);
        }
    }
}

namespace
{
// At file level because the callback is a plain function with no argument through which the test
// could pass its own storage.
std::vector<std::string> s_ConsoleSeen;
int ConsoleThatReportsAgain(int, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    // Stored before the nested report is made, so the outer text comes first and a nested one that
    // got through would show up as an additional entry.
    s_ConsoleSeen.push_back(buffer);
    ReportLogMessage("from the console callback", 0, "", 2, kLogModeError);
    return 0;
}

int s_ManagedCalls = 0;
void ManagedThatReportsAgain(const char*, const char*, int)
{
    ++s_ManagedCalls;
    // Without the guard this call would come back here again and again without end.
    ReportLogMessage("from the managed callback", 0, "", 3, kLogModeError);
}

// Puts both callbacks back to null however the test ends.
struct CallbackReset
{
    // A failed ASSERT leaves the test by returning, which still runs this destructor, so later
    // tests do not inherit these callbacks.
    ~CallbackReset()
    {
        SetConsolePrintCallback(nullptr);
        SetManagedLogCallback(nullptr, false);
    }
};
} // namespace

TEST(ErrorReporting, ReportsFromInsideTheCallbacksAreDropped)
{
    CallbackReset reset;
    // Both variables outlive the test, so they are reset here in case it runs more than once in
    // one process.
    s_ConsoleSeen.clear();
    s_ManagedCalls = 0;
    SetConsolePrintCallback(&ConsoleThatReportsAgain);
    SetManagedLogCallback(&ManagedThatReportsAgain, false);

    ReportLogMessage("outer", 0, "", 1, kLogModeError);
    ASSERT_EQ(s_ConsoleSeen.size(), 1u);
    EXPECT_EQ(s_ConsoleSeen[0], "outer (Filename:  Line: 1)\n");
    EXPECT_EQ(s_ManagedCalls, 1);

    // The guard is lifted afterwards: the next report goes through again.
    ReportLogMessage("next", 0, "", 1, kLogModeError);
    // The totals run on from the first report: two outer reports give two entries and two managed
    // calls, with nothing added by the four nested attempts.
    ASSERT_EQ(s_ConsoleSeen.size(), 2u);
    EXPECT_EQ(s_ConsoleSeen[1], "next (Filename:  Line: 1)\n");
    EXPECT_EQ(s_ManagedCalls, 2);
}

TEST(ErrorReporting, ConsoleCallbackDecidesWhetherStandardOutputIsWritten)
{
    struct Case
    {
        int callbackResult;
        const char* expectedStdout;
    };
    const Case cases[] = {
        {0, ""},
        {2, ""}, // only 1 lets the text through
        {1, "shown 7 (Filename:  Line: 1)\n"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports(false, c.callbackResult);
        // Google Test allows one capture of standard output at a time, so nothing between this
        // call and the matching Get may leave the loop body early.
        testing::internal::CaptureStdout();
        // The callback consumes its argument list; what reaches standard output must still be whole.
        ReportLogMessage("shown 7", 0, "", 1, kLogModeError);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.expectedStdout) << c.callbackResult;
        // The callback receives the text whatever it answers; its result only decides about
        // standard output.
        EXPECT_EQ(reports.Text(), "shown 7 (Filename:  Line: 1)\n");
    }

    // No callback at all: straight to standard output.
    testing::internal::CaptureStdout();
    PrintToConsole("plain %d\n", 42);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain 42\n");
}

TEST(ErrorReporting, PrintLongTextCutsLinesAndSkipsBreaks)
{
    const std::string longLine(2500, 'x');
    const std::string exactLine(1023, 'y');
    struct Case
    {
        std::string text;
        // With -1 the default width applies, 1023 characters as the first row shows.
        int width;
        std::vector<std::string> lines;
    };
    // The 2500 characters of the first row split into 1023 + 1023 + 454. Runs of "\r" and "\n" in
    // any mix count as one break and print nothing themselves, so a text made of breaks alone
    // gives no lines, like the empty text.
    const Case cases[] = {
        {longLine, -1, {std::string(1023, 'x'), std::string(1023, 'x'), std::string(454, 'x')}},
        {"\r\n\n\rfirst\r\nsecond\n\n\nthird\n", -1, {"first", "second", "third"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"abcd\nefgh", 4, {"abcd", "efgh"}}, // a cut exactly at a break prints no empty line
        {exactLine + "\nz", -1, {exactLine, "z"}},
        {"\n\r\n", -1, {}},
        {"", -1, {}},
    };
    for (const Case& c : cases)
    {
        // Only the start of the text, since some rows are thousands of characters long.
        SCOPED_TRACE(c.text.substr(0, 20));
        CapturedReports reports;
        PrintLongText(c.text.c_str(), c.width);
        const auto console = reports.Console();
        // Must end the test on a mismatch, because the loop below uses the console's count to
        // index the expected lines.
        ASSERT_EQ(console.size(), c.lines.size());
        for (size_t i = 0; i < console.size(); ++i)
        {
            // A line break is added after each piece, also where the text was cut in mid-line.
            EXPECT_EQ(console[i].text, c.lines[i] + "\n") << "line " << i;
            EXPECT_EQ(console[i].consoleType, kConsoleTypePlain);
        }
    }
}
