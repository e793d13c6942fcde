/*
 * Checks that exceptions raised by native code arrive in managed code with the right type and
 * message. RunProbe calls a managed method with a kind and a message length, which come back into
 * native code through a registered internal call. RaiseProbe_Raise then raises what the kind asks
 * for, and the managed side returns what it caught as text for the tests to compare. The internal
 * call has to be registered before the first managed run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// The values travel through managed code as plain integers and are matched again in the switch of
// RaiseProbe_Raise.
enum RaiseKind
{
    kOrvel,
    kOutOfRange,
    kNull,
    kArgument,
    kNullNoMessage,
    kCheckNullInt,
    kCheckNullPtr,
    kCheckPassing,
    kCoreLibrary,
};

// The raise functions unwind past this frame without running destructors: the message lives in
// a static buffer, not in a std::string.
char s_Message[8000];

// The buffer is refilled on each call and cut at messageLength, so a length of 3 gives "mmm". The
// length must stay from 0 to 7999 to keep the terminator inside the buffer.
void RaiseProbe_Raise(int kind, int messageLength)
{
    std::memset(s_Message, 'm', sizeof(s_Message));
    s_Message[messageLength] = '\0';
    switch (kind)
    {
    // The raise functions do not return, so these cases need no break. The null checks below
    // return when their argument passes, which is why they have one.
    case kOrvel: RaiseOrvelException("%s", s_Message);
    case kOutOfRange: RaiseOutOfRangeException("%s", s_Message);
    case kNull: RaiseNullException("%s", s_Message);
    case kArgument: RaiseArgumentException("%s", s_Message);
    case kNullNoMessage: RaiseNullExceptionNoMessage();
    case kCheckNullInt: CheckNullIntOrRaise(0); break;
    case kCheckNullPtr: CheckNullPtrOrRaise(nullptr); break;
    case kCheckPassing:
        // Neither value is null, so both checks return, nothing is raised and the managed side
        // answers "none".
        CheckNullIntOrRaise(3);
        CheckNullPtrOrRaise(s_Message);
        break;
    case kCoreLibrary: RaiseMonoException("System.IO", "FileNotFoundException", "%s", s_Message);
    }
}

// The key names the managed method as namespace, class and method. The native signature has to
// match the managed declaration, because the cast removes any check by the compiler.
const ScriptingInternalCall kRaiseCalls[] = {
    {"OrvelMonoTests.RaiseProbe::Raise", reinterpret_cast<const void*>(&RaiseProbe_Raise)},
};

std::string RunProbe(int kind, int messageLength)
{
    // The table is added once per process. The flag is set only after the module has loaded, so a
    // failed load is tried again on the next call, and its text fails the comparison in the test.
    static bool registered = false;
    if (!registered)
    {
        if (LoadEngineModuleForTests() == nullptr)
            return "no engine module";
        AddInternalCallTable(kRaiseCalls);
        registered = true;
    }
    // Mono takes value type arguments by address, so the array points at the two parameters, which
    // outlive the call.
    void* arguments[2] = {&kind, &messageLength};
    ScriptingObjectPtr result = ScriptingCallMethodByName(GetMonoTestsClass("RaiseProbe"), "Run", arguments);
    return MonoStringToStdString(static_cast<ScriptingStringPtr>(result));
}
} // namespace

TEST(ScriptingRaise, ManagedCallerCatchesTheRaisedException)
{
    struct Case
    {
        RaiseKind kind;
        int messageLength;
        std::string expected;
    };
    // The expected text is the exception's full name, a colon and the message. The kind without a
    // message ends at the colon, while the two failing null checks carry the literal text
    // "(null)".
    const Case cases[] = {
        {kOrvel, 3, "OrvelEngine.OrvelException:mmm"},
        {kOutOfRange, 2, "System.IndexOutOfRangeException:mm"},
        {kNull, 1, "System.NullReferenceException:m"},
        {kArgument, 4, "System.ArgumentException:mmmm"},
        {kNullNoMessage, 0, "System.NullReferenceException:"},
        {kCheckNullInt, 0, "System.NullReferenceException:(null)"},
        {kCheckNullPtr, 0, "System.NullReferenceException:(null)"},
        {kCheckPassing, 0, "none"},
        {kCoreLibrary, 2, "System.IO.FileNotFoundException:mm"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(RunProbe(c.kind, c.messageLength), c.expected);
    }
}

TEST(ScriptingRaise, LongMessagesAreCutToTheBuffer)
{
    const std::string prefix = "OrvelEngine.OrvelException:";
    // 6000 characters fit the probe's own 8000-byte buffer, so the cut seen here comes from the
    // raise function. One byte of its buffer goes to the terminator, hence the size minus one.
    const std::string result = RunProbe(kOrvel, 6000);
    // The prefix has to match before its length is subtracted, or the sizes below would not
    // measure the message alone.
    ASSERT_EQ(result.compare(0, prefix.size(), prefix), 0) << result.substr(0, 80);
    EXPECT_EQ(result.size() - prefix.size(), static_cast<size_t>(kRaiseMessageBufferSize - 1));
    // A message that fits is kept whole.
    EXPECT_EQ(RunProbe(kOrvel, kRaiseMessageBufferSize - 1).size() - prefix.size(), static_cast<size_t>(kRaiseMessageBufferSize - 1));
}
