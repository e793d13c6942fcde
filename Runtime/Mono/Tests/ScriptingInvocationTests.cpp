/*
 * Checks how C++ calls managed methods, using classes of a test assembly: passing arguments,
 * refusing calls that do not fit, keeping and logging exceptions, reading bool results, querying
 * methods and calling by name. The fixture replaces the process-wide scripting services with
 * lookups that answer from a static map of method records, then puts the saved ones back, so no
 * real scripting manager is needed. Tests fetch classes and records through small helpers, make
 * the call, and judge it by the returned object, the exception kept in the invocation and the
 * captured reports. A static counter in the managed class, read directly through Mono, shows
 * whether a method body ran and how often.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
ScriptingClass* Class(const char* name)
{
    // EXPECT is used because the ASSERT macros need a function returning void. A wrong name is
    // therefore recorded as a failure, and the null still goes on to the caller.
    ScriptingClass* klass = GetMonoTestsClass(name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// One record per runtime method, as the scripting manager's registry keeps them.
std::map<MonoMethod*, std::unique_ptr<ScriptingMethod>>& Records()
{
    // Nothing in these tests erases an entry, so a record pointer handed out in one test stays
    // valid in the next and can be compared by address.
    static std::map<MonoMethod*, std::unique_ptr<ScriptingMethod>> s_Records;
    return s_Records;
}

ScriptingMethod* RecordOf(MonoMethod* method)
{
    // A failed Mono lookup passes through as null instead of becoming a map entry under a null
    // key. The fixture's lookup by name depends on this for names that do not exist.
    if (method == nullptr)
        return nullptr;
    // The subscript inserts an empty pointer for a method not seen before, and the reference lets
    // the next lines fill that same slot. Asking again for the same runtime method returns the
    // same record.
    std::unique_ptr<ScriptingMethod>& record = Records()[method];
    if (!record)
        record = std::make_unique<ScriptingMethod>(MakeScriptingMethod(method));
    return record.get();
}

// A parameter count of -1 lets Mono match the name with any number of parameters; 0 picks the
// overload that takes none.
ScriptingMethod* Method(const char* className, const char* name, int parameterCount = -1)
{
    MonoMethod* method = mono_class_get_method_from_name(ToMonoClass(Class(className)), name, parameterCount);
    EXPECT_NE(method, nullptr) << className << "." << name;
    return RecordOf(method);
}

// The object must be a boxed 32-bit integer, since its class is not checked. Null gives -999, a
// value no test here expects, so a missing result fails the comparison instead of being
// dereferenced.
int UnboxInt(ScriptingObjectPtr boxed) { return boxed != nullptr ? *static_cast<int32_t*>(mono_object_unbox(ToMonoObject(boxed))) : -999; }

// The counter runs on across tests, so callers take it before and after a call and compare the
// difference, not the absolute value.
int StaticCalls()
{
    int value = 0;
    // Static fields live per domain, so the read goes through the class's vtable in the current
    // domain. Mono copies the field into the int, so the managed field must have the same size.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), ToMonoClass(Class("InvocationTargets"))),
                                mono_class_get_field_from_name(ToMonoClass(Class("InvocationTargets")), "calls"), &value);
    return value;
}

class ScriptingInvocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The services in place have to be read before the replacement below, or TearDown would
        // restore the test's own.
        m_Saved = GetScriptingManagerServices();
        ScriptingManagerServices services;
        services.getMethodFromRuntimeMethod = &RecordOf;
        // The third argument is ignored and any parameter count is accepted, so this lookup cannot
        // choose between overloads.
        services.getMethod = [](ScriptingClass* klass, const char* name, int) {
            return RecordOf(mono_class_get_method_from_name(ToMonoClass(klass), name, -1));
        };
        SetScriptingManagerServices(&services);
    }
    // A scripting manager of another test of the process may have registered its own.
    void TearDown() override { SetScriptingManagerServices(&m_Saved); }

    ScriptingManagerServices m_Saved;
};
} // namespace

TEST_F(ScriptingInvocationTest, CheckRefusesMismatchedCalls)
{
    struct Case
    {
        const char* name;
        const ScriptingMethod* method;
        bool withObject;
        const char* message;
    };
    // One object serves all the rows and the unchecked call after them; rows that must go without
    // an object ignore it.
    ScriptingObjectPtr target = ScriptingInstantiateObject(Class("InvocationTargets"));
    const Case cases[] = {
        {"no method", nullptr, false, "Failed to call function because it was null"},
        {"instance without object", Method("InvocationTargets", "IsFive"), false,
         "Failed to call instance function IsFive because the no object was provided"},
        {"static with object", Method("InvocationTargets", "Empty"), true, "Failed to call static function Empty because an object was provided"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capture is made anew for each row, so a message from an earlier row cannot satisfy
        // this one.
        CapturedReports reports;
        const int callsBefore = StaticCalls();
        ScriptingInvocationNoArgs invocation(c.method);
        invocation.object = c.withObject ? target : nullptr;
        EXPECT_EQ(invocation.InvokeChecked(), nullptr);
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_EQ(StaticCalls(), callsBefore) << "a refused call is not made";
    }

    // Without the check, a static method given an object is called anyway.
    ScriptingInvocationNoArgs unchecked(Method("InvocationTargets", "Empty"));
    unchecked.object = target;
    // The counter is read again here because the refused rows used a variable of their own; a rise
    // of exactly one then shows that the body ran.
    const int callsBefore = StaticCalls();
    unchecked.Invoke();
    EXPECT_EQ(StaticCalls(), callsBefore + 1);
}

TEST_F(ScriptingInvocationTest, ArgumentsOfEveryKindReachTheMethod)
{
    {
        ScriptingInvocation call(Method("InvocationTargets", "Add"));
        call.arguments.AddInt(40);
        call.arguments.AddInt(2);
        // Check is also called by itself first, to show that it leaves the arguments in place for
        // the call that follows.
        ASSERT_TRUE(call.Check());
        EXPECT_EQ(UnboxInt(call.InvokeChecked()), 42);
    }
    {
        ScriptingInvocation call(Method("InvocationTargets", "Half"));
        call.arguments.AddFloat(3.0f);
        ScriptingObjectPtr result = call.InvokeChecked();
        ASSERT_NE(result, nullptr);
        // 1.5 has an exact binary form, so comparing with == is correct here.
        EXPECT_EQ(*static_cast<float*>(mono_object_unbox(ToMonoObject(result))), 1.5f);
    }
    {
        ScriptingInvocation call(Method("InvocationTargets", "Not"));
        call.arguments.AddBoolean(false);
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_TRUE(call.InvokeBoolean(&exception));
        // The method returns true for the false passed in, and the argument's slot must hold a
        // full zero, not just a zero low byte.
        EXPECT_EQ(call.arguments.values[0], 0);
    }
    {
        ScriptingInvocation call(Method("InvocationTargets", "Concat"));
        // The bytes C3 A9 are the UTF-8 form of an accented e, so the text has to survive the
        // conversion to a managed string and back. The null string adds nothing after the
        // separator, which leaves the bar as the last character.
        call.arguments.AddString("caf\xC3\xA9");
        call.arguments.AddString(nullptr);
        EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(call.InvokeChecked())), "caf\xC3\xA9|");
    }
    {
        ScriptingInvocation call(Method("InvocationTargets", "Length"));
        call.arguments.AddArray(ScriptingArrayNew(FromMonoClass(mono_get_int32_class()), 6));
        EXPECT_EQ(UnboxInt(call.InvokeChecked()), 6);
    }
    {
        // The block's ten slots all reach the method, each in its place.
        ScriptingInvocation call(Method("InvocationTargets", "SumTen"));
        // A plain sum of 1 to 10 would be 55. The expected 385 is the sum of the squares, 1 + 4 +
        // 9 and so on up to 100, as when each value is weighted by its position, so two swapped
        // slots would change the result.
        for (int i = 1; i <= ScriptingArguments::kMaxArguments; ++i)
            call.arguments.AddInt(i);
        EXPECT_EQ(UnboxInt(call.InvokeChecked()), 385);
        // Eleven parameters cannot be matched by a block of ten.
        ScriptingInvocation eleven(Method("InvocationTargets", "Eleven"));
        for (int i = 0; i < ScriptingArguments::kMaxArguments; ++i)
            eleven.arguments.AddInt(i);
        // The block is full with ten arguments and the method takes eleven, so the counts can
        // never agree. Only the match is asked for; the method is not called.
        EXPECT_FALSE(eleven.arguments.MatchesMethod(eleven.method));
    }
    {
        ScriptingInvocation call(Method("InvocationTargets", "Echo"));
        call.object = ScriptingInstantiateObject(Class("InvocationTargets"));
        // Instantiating does not run the constructor. The expected 15 is the 10 passed in plus the
        // 5 that the constructor stores in the object, so this step has to come before the call.
        RunDefaultConstructorLogged(call.object);
        call.arguments.AddInt(10);
        EXPECT_EQ(UnboxInt(call.InvokeChecked()), 15);
    }
}

TEST_F(ScriptingInvocationTest, ObjectArgumentsMustDeriveFromTheParameter)
{
    struct Case
    {
        const char* name;
        ScriptingObjectPtr argument;
        bool matches;
    };
    // Null fits a class parameter whatever its type, and a derived object fits its base. Only an
    // object outside the parameter's hierarchy is refused.
    const Case cases[] = {
        {"exact class", ScriptingInstantiateObject(Class("Animal")), true},
        {"derived class", ScriptingInstantiateObject(Class("Dog")), true},
        {"null", nullptr, true},
        {"unrelated class", ScriptingInstantiateObject(Class("Stone")), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingInvocation call(Method("InvocationTargets", "Feed"));
        call.arguments.AddObject(c.argument);
        EXPECT_EQ(call.Check(), c.matches);
    }
    // The count must match too.
    ScriptingInvocation missing(Method("InvocationTargets", "Feed"));
    EXPECT_FALSE(missing.Check());
}

TEST_F(ScriptingInvocationTest, AdjustDropsExtraArguments)
{
    ScriptingInvocation call(Method("InvocationTargets", "Feed"));
    call.arguments.AddObject(nullptr);
    call.arguments.AddInt(1);
    call.arguments.AddInt(2);
    // Three arguments are cut to the one that the method declares. The leading null is what
    // remains, and the two integers are dropped.
    call.AdjustArgumentsToMatchMethod();
    EXPECT_EQ(call.arguments.count, 1);
    // The method answers -1 for null. That differs from the -999 of a missing result, so it also
    // proves that the call was made.
    EXPECT_EQ(UnboxInt(call.InvokeChecked()), -1);
    // Never grows.
    ScriptingInvocation add(Method("InvocationTargets", "Add"));
    add.AdjustArgumentsToMatchMethod();
    // The method takes two arguments and the block still has none, so adjusting does not make up
    // for too few arguments; the count check is still needed for that.
    EXPECT_EQ(add.arguments.count, 0);
}

TEST_F(ScriptingInvocationTest, ThrownExceptionIsKeptAndLoggedOnce)
{
    CapturedReports reports;
    ScriptingInvocation call(Method("InvocationTargets", "Throws"));
    call.logContext = 77;
    EXPECT_EQ(call.InvokeChecked(), nullptr);
    ASSERT_NE(call.exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(call.exception))), "InvalidOperationException");
    // The size is asserted, not just expected, because the lines below index the first entry.
    ASSERT_EQ(reports.Managed().size(), 1u);
    EXPECT_EQ(reports.Managed()[0].message, "InvalidOperationException: thrown on purpose");
    EXPECT_EQ(reports.Managed()[0].logType, kLogTypeException);
    // Only the throwing method's own frame is looked for, so the rest of the trace may vary.
    EXPECT_NE(reports.Managed()[0].trace.find("OrvelMonoTests.InvocationTargets.Throws ()"), std::string::npos) << reports.Managed()[0].trace;

    // The next call clears the record's exception.
    ScriptingInvocation fine(Method("InvocationTargets", "Empty"));
    // An old exception is planted in a fresh invocation. Without it the null expected below would
    // prove nothing, as the field could simply have been null from the start.
    fine.exception = call.exception;
    fine.Invoke();
    EXPECT_EQ(fine.exception, nullptr);
}

// Calls without arguments (the per-frame script calls) go through a path of their own after the
// first call; every later call must give what the first gave: the right object per call, results
// of every kind, an exception kept and reported at every call.
TEST_F(ScriptingInvocationTest, NoArgumentCallsGiveTheSameResultsOnEveryCall)
{
    MonoClass* klass = ToMonoClass(Class("InvocationTargets"));
    MonoObject* first = ToMonoObject(ScriptingInstantiateObject(Class("InvocationTargets")));
    MonoObject* second = ToMonoObject(ScriptingInstantiateObject(Class("InvocationTargets")));
    // The objects are made without their constructor: the field's initial value is set here.
    int five = 5;
    int seven = 7;
    mono_field_set_value(first, mono_class_get_field_from_name(klass, "value"), &five);
    mono_field_set_value(second, mono_class_get_field_from_name(klass, "value"), &seven);
    // Each call builds a new invocation, so what carries over from one call to the next is the
    // shared method record and not the invocation. The exception handed out must be the same one
    // the invocation keeps.
    auto call = [](const char* name, MonoObject* object, int context = 0) {
        ScriptingInvocationNoArgs invocation(Method("InvocationTargets", name, 0));
        invocation.object = object;
        invocation.logContext = context;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, invocation.exception);
        return result;
    };
    // The first round can meet methods that have not been called yet, while the later rounds
    // repeat calls already made, with the same expectations.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        CapturedReports reports;
        // The two objects are used in turn, so a call that held on to the previous object would
        // return the wrong one.
        EXPECT_EQ(call("Self", first), first);
        EXPECT_EQ(call("Self", second), second);
        EXPECT_EQ(UnboxInt(call("Value", second)), 7) << "a value-type result comes back boxed";
        EXPECT_EQ(ScriptingStringToStdString(static_cast<ScriptingStringPtr>(call("Name", first))), "target5");
        const int before = StaticCalls();
        // A method without a result gives null, so its effect is read from the counter, which
        // rises by 14 for the object holding 7. The call to Empty then adds one, which makes 15
        // from the same starting value.
        EXPECT_EQ(call("Count", second), nullptr);
        EXPECT_EQ(StaticCalls(), before + 14);
        EXPECT_EQ(call("Empty", nullptr), nullptr);
        EXPECT_EQ(StaticCalls(), before + 15);
        EXPECT_TRUE(reports.Empty()) << reports.Text();


        // Every thrown exception is kept and reported as the runtime's invoke of the same method
        // reports it, trace included (short and guarded bodies, a throw one call deeper).
        for (const char* name : {"ThrowsOnInstance", "ThrowsPlain", "ThrowsGuarded", "Throws"})
        {
            SCOPED_TRACE(name);
            ScriptingInvocationNoArgs throwing(Method("InvocationTargets", name, 0));
            // The list mixes static and instance methods, so the record decides whether an object
            // is passed.
            throwing.object = ScriptingMethodGetIsInstance(throwing.method) ? second : nullptr;
            throwing.logContext = 42;
            CapturedReports ours;
            EXPECT_EQ(throwing.Invoke(), nullptr);
            ASSERT_NE(throwing.exception, nullptr);
            EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(throwing.exception))), "InvalidOperationException");
            // The log is copied before the second call, so nothing captured later can change what
            // the first call is judged by.
            const std::vector<CapturedReports::ManagedLog> logged = ours.Managed();
            CapturedReports bare;
            MonoObject* thrown = nullptr;
            // This is the reference call, made straight through Mono. With the last argument
            // given, Mono stores the thrown exception there, and the test then logs it itself with
            // the same context.
            mono_runtime_invoke(throwing.method->runtimeMethod, ToMonoObject(throwing.object), nullptr, &thrown);
            ASSERT_NE(thrown, nullptr);
            LogManagedException(thrown, 42);
            ASSERT_EQ(logged.size(), 1u);
            ASSERT_EQ(bare.Managed().size(), 1u);
            EXPECT_EQ(logged[0].message, bare.Managed()[0].message);
            EXPECT_EQ(logged[0].trace, bare.Managed()[0].trace);
            // Two traces could be equal and both lack the method, so the frame is also looked for
            // by name.
            EXPECT_NE(logged[0].trace.find(std::string("OrvelMonoTests.InvocationTargets.") + name + " ()"), std::string::npos)
                << logged[0].trace;
        }
    }
}

TEST_F(ScriptingInvocationTest, ExceptionsWithoutLogging)
{
    CapturedReports reports;
    ScriptingInvocation call(Method("InvocationTargets", "Throws"));
    // Switching logging off affects only the report; the exception must still be kept for the
    // caller to examine.
    call.logException = false;
    EXPECT_EQ(call.InvokeNoExceptionOut(), nullptr);
    EXPECT_NE(call.exception, nullptr);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(ScriptingInvocationTest, ManagedNullReferenceIsCaught)
{
    // The runtime turns the faulting access into a NullReferenceException through its own
    // segmentation-fault handler; the engine goes on.
    CapturedReports reports;
    ScriptingInvocation call(Method("InvocationTargets", "ThrowsNull"));
    // Because the exception starts as a real segmentation fault, a debugger set to stop on that
    // signal can halt here even though the test passes.
    EXPECT_EQ(call.InvokeChecked(), nullptr);
    ASSERT_NE(call.exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(call.exception))), "NullReferenceException");
    EXPECT_EQ(reports.Managed().size(), 1u);
}

TEST_F(ScriptingInvocationTest, InvokeBooleanResults)
{
    struct Case
    {
        const char* method;
        bool expected;
    };
    // A throwing method gives false just as a method returning false does, so only the exception
    // tells the two apart.
    for (const Case& c : {Case{"True", true}, Case{"False", false}, Case{"ThrowsBool", false}})
    {
        SCOPED_TRACE(c.method);
        CapturedReports reports;
        ScriptingInvocation call(Method("InvocationTargets", c.method));
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(call.InvokeBoolean(&exception), c.expected);
        // The names are compared by content, since equal string literals need not share an
        // address.
        EXPECT_EQ(exception != nullptr, std::strcmp(c.method, "ThrowsBool") == 0);
    }
}

// Bool calls without arguments take the bool from the method's own compiled code after the first
// call; every call must give what the runtime's invoke gives: the result per object, the method
// run once per call, exceptions kept and reported with the same trace, and the object-returning
// call of the same method still a boxed bool.
TEST_F(ScriptingInvocationTest, BooleanCallsWithoutArgumentsMatchTheRuntimesInvoke)
{
    MonoClass* klass = ToMonoClass(Class("InvocationTargets"));
    MonoObject* five = ToMonoObject(ScriptingInstantiateObject(Class("InvocationTargets")));
    MonoObject* seven = ToMonoObject(ScriptingInstantiateObject(Class("InvocationTargets")));
    int value = 5;
    mono_field_set_value(five, mono_class_get_field_from_name(klass, "value"), &value);
    // Mono copied the 5 into the first object's field, so the same variable can be reused for the
    // 7 of the second.
    value = 7;
    mono_field_set_value(seven, mono_class_get_field_from_name(klass, "value"), &value);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        CapturedReports reports;
        // Going back to the first object after the second would expose a result or object left
        // over from the call before.
        for (MonoObject* object : {five, seven, five})
        {
            const bool expected = object == five;
            const int before = StaticCalls();
            ScriptingInvocationNoArgs plain(Method("InvocationTargets", "IsFiveCounted", 0));
            plain.object = object;
            // The exception starts as a non-null pointer, so the null expected below must have
            // been written by the call. It points at a plain int and not at a managed object, so
            // it must never be dereferenced.
            ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(&value);
            EXPECT_EQ(plain.InvokeBoolean(&exception), expected);
            EXPECT_EQ(exception, nullptr);
            // The same method is called through the invocation type that carries an argument
            // block, here with no arguments, and has to agree with the one that has none.
            ScriptingInvocation withBlock(Method("InvocationTargets", "IsFiveCounted", 0));
            withBlock.object = object;
            EXPECT_EQ(withBlock.InvokeBoolean(&exception), expected);
            ScriptingObjectPtr boxed = plain.Invoke();
            ASSERT_NE(boxed, nullptr) << "the object-returning call boxes the bool";
            EXPECT_EQ(ScriptingUnboxBoolean(boxed), expected);
            // Three calls were made on this object: the bool call without a block, the one with a
            // block and the object-returning one. A higher count would mean that a call ran the
            // method twice.
            EXPECT_EQ(StaticCalls(), before + 3);
        }
        EXPECT_TRUE(reports.Empty()) << reports.Text();

        for (const char* name : {"ThrowsBoolOnInstance", "ThrowsBoolGuarded"})
        {
            SCOPED_TRACE(name);
            ScriptingInvocationNoArgs throwing(Method("InvocationTargets", name, 0));
            throwing.object = seven;
            throwing.logContext = 42;
            CapturedReports ours;
            ScriptingExceptionPtr exception = nullptr;
            EXPECT_FALSE(throwing.InvokeBoolean(&exception));
            ASSERT_NE(exception, nullptr);
            // The exception must arrive both through the out parameter and in the invocation
            // itself, as the same object.
            EXPECT_EQ(throwing.exception, exception);
            EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(exception))), "InvalidOperationException");
            const std::vector<CapturedReports::ManagedLog> logged = ours.Managed();
            CapturedReports bare;
            MonoObject* thrown = nullptr;
            mono_runtime_invoke(throwing.method->runtimeMethod, seven, nullptr, &thrown);
            ASSERT_NE(thrown, nullptr);
            LogManagedException(thrown, 42);
            ASSERT_EQ(logged.size(), 1u);
            ASSERT_EQ(bare.Managed().size(), 1u);
            EXPECT_EQ(logged[0].message, bare.Managed()[0].message);
            EXPECT_EQ(logged[0].trace, bare.Managed()[0].trace);
            EXPECT_NE(logged[0].trace.find(std::string("OrvelMonoTests.InvocationTargets.") + name + " ()"), std::string::npos)
                << logged[0].trace;

            // The same invocation is used again with only logging changed, so the empty capture
            // below can be put down to that switch alone.
            throwing.logException = false;
            CapturedReports quiet;
            EXPECT_FALSE(throwing.InvokeBoolean(&exception));
            EXPECT_NE(throwing.exception, nullptr);
            EXPECT_TRUE(quiet.Empty()) << quiet.Text();
        }
    }
}

TEST_F(ScriptingInvocationTest, DirectEntryReplacesTheRuntimesInvoke)
{
    // A static local can be used inside the lambda below without being captured.
    static ScriptingObjectPtr s_Seen = nullptr;
    // The record is copied, so the entry set below does not reach the shared map, where it would
    // replace this method's calls in other tests.
    ScriptingMethod direct = *Method("InvocationTargets", "IsFive");
    direct.directEntry = [](ScriptingObjectPtr object, ScriptingExceptionPtr* exception) -> ScriptingObjectPtr {
        s_Seen = object;
        *exception = nullptr;
        // The value 1 stands for true and is not the address of a managed object. The call must
        // therefore treat this result as the bool itself and not unbox it.
        return reinterpret_cast<ScriptingObjectPtr>(1);
    };
    ScriptingInvocation call(&direct);
    call.object = ScriptingInstantiateObject(Class("InvocationTargets"));
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_TRUE(call.InvokeBoolean(&exception));
    // This shows that the entry itself ran, and that it was given the invocation's object.
    EXPECT_EQ(s_Seen, call.object);
}

TEST_F(ScriptingInvocationTest, MethodQueries)
{
    const ScriptingMethod* feed = Method("InvocationTargets", "Feed");
    EXPECT_FALSE(ScriptingMethodGetIsInstance(feed));
    EXPECT_TRUE(ScriptingMethodGetIsInstance(Method("InvocationTargets", "Echo")));
    EXPECT_STREQ(ScriptingMethodGetName(feed), "Feed");
    EXPECT_EQ(ScriptingMethodGetParameterCount(feed), 1);
    EXPECT_EQ(ScriptingMethodGetFirstParameterClass(feed), Class("Animal"));
    // A method without parameters has no first parameter class, so the answer is null. A method
    // returning nothing likewise has a null return class, as checked below.
    EXPECT_EQ(ScriptingMethodGetFirstParameterClass(Method("InvocationTargets", "Empty")), nullptr);
    EXPECT_EQ(ScriptingMethodGetReturnClass(feed), FromMonoClass(mono_get_int32_class()));
    EXPECT_EQ(ScriptingMethodGetReturnClass(Method("InvocationTargets", "Empty")), nullptr);

    ScriptingClass* marker = Class("MarkerAttribute");
    EXPECT_TRUE(ScriptingMethodHasAttribute(Method("Marked", "MarkedMethod"), marker));
    EXPECT_FALSE(ScriptingMethodHasAttribute(Method("Marked", "PlainMethod"), marker));

    // The class's own methods in the module's order (the compiler emits the constructor first), as
    // the registry's records; the base class's are not included.
    std::vector<ScriptingMethod*> methods;
    ScriptingClassGetMethods(Class("Marked"), methods);
    std::vector<std::string> names;
    for (ScriptingMethod* method : methods)
        names.push_back(ScriptingMethodGetName(method));
    EXPECT_EQ(names, (std::vector<std::string>{".ctor", "MarkedMethod", "PlainMethod"}));
    // The address is compared, not just the name: the listing must take its records from the
    // registered lookup and not make new ones.
    EXPECT_EQ(methods[1], Method("Marked", "MarkedMethod"));
}

TEST_F(ScriptingInvocationTest, VirtualAndInterfaceMethodsResolveToTheObjectsOwn)
{
    ScriptingObjectPtr fast = ScriptingInstantiateObject(Class("FastWalker"));
    // The same method is reached from two declarations, the base class's and the interface's.
    // Mono's invoke runs exactly the method it is given, without virtual dispatch, so the object's
    // own method has to be resolved before the call.
    for (const ScriptingMethod* declared : {Method("Walker", "Walk"), Method("IWalker", "Walk")})
    {
        ScriptingMethod* own = ScriptingObjectGetVirtualMethod(fast, declared);
        ASSERT_NE(own, nullptr);
        ScriptingInvocation call(own);
        call.object = fast;
        EXPECT_EQ(UnboxInt(call.InvokeChecked()), 2);
    }
}

TEST_F(ScriptingInvocationTest, ConstructorByClassAndName)
{
    // This constructor finds the method through the registered services, here the fixture's
    // lookup, and not through the Method helper.
    ScriptingInvocation call(Class("InvocationTargets"), "Add");
    ASSERT_NE(call.method, nullptr);
    call.arguments.AddInt(1);
    call.arguments.AddInt(1);
    EXPECT_EQ(UnboxInt(call.InvokeChecked()), 2);
    EXPECT_EQ(ScriptingInvocation(Class("InvocationTargets"), "NoSuchMethod").method, nullptr);
    // The services stay cleared for the rest of the test; TearDown registers the saved ones again.
    SetScriptingManagerServices(nullptr);
    EXPECT_EQ(ScriptingInvocation(Class("InvocationTargets"), "Add").method, nullptr) << "no registry, no method";
}

TEST_F(ScriptingInvocationTest, CallsByName)
{
    CapturedReports reports;
    int a = 20;
    int b = 22;
    // Mono takes value-type arguments as pointers to the values, so both ints and the array must
    // outlive the call.
    void* arguments[2] = {&a, &b};
    EXPECT_EQ(UnboxInt(ScriptingCallMethodByName(Class("InvocationTargets"), "Add", arguments)), 42);

    EXPECT_EQ(ScriptingCallMethodByName(Class("InvocationTargets"), "Missing", nullptr), nullptr);
    EXPECT_TRUE(reports.Contains("Couldn't call method Missing in class InvocationTargets because it wasn't found.")) << reports.Text();

    EXPECT_EQ(ScriptingCallMethodByName(Class("InvocationTargets"), "Throws", nullptr), nullptr);
    // One capture covers the whole test, so the not-found error is entry 0 and the exception is
    // entry 1.
    ASSERT_EQ(reports.Managed().size(), 2u) << "the not-found error and the exception";
    EXPECT_EQ(reports.Managed()[1].message, "InvalidOperationException: thrown on purpose");
}

TEST_F(ScriptingInvocationTest, CallStaticMethodInEngine)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    CapturedReports reports;
    EXPECT_EQ(CallStaticMethodInEngine("NoSuchClass", "RegisterUECatcher"), nullptr);
    EXPECT_TRUE(reports.Contains("Couldn't call method RegisterUECatcher because the class NoSuchClass or method couldn't be found."))
        << reports.Text();

    // The scripting manager's lookup is used when it is registered.
    ScriptingManagerServices services = GetScriptingManagerServices();
    // Only this entry is changed in a copy of the current services, so the fixture's lookups stay
    // in place. It ignores both names, so the call with made-up names below can only succeed
    // through it.
    services.findStaticMethodInEngineNamespaces = [](const char*, const char*) {
        return mono_class_get_method_from_name(ToMonoClass(GetMonoTestsClass("InvocationTargets")), "Empty", 0);
    };
    SetScriptingManagerServices(&services);
    const int callsBefore = StaticCalls();
    CallStaticMethodInEngine("Anything", "Anything");
    EXPECT_EQ(StaticCalls(), callsBefore + 1);
}

TEST_F(ScriptingInvocationTest, CallsByNameRefuseThreadsNotAttached)
{
    // The starting values are the opposite of what is expected, so the checks pass only if the
    // thread really wrote its answers. The class is looked up before the thread starts, on the
    // attached test thread.
    struct Result
    {
        ScriptingClass* klass;
        ScriptingObjectPtr returned = reinterpret_cast<ScriptingObjectPtr>(1);
        bool attached = true;
    } result{Class("InvocationTargets")};
    CapturedReports reports(true);
    Thread thread;
    thread.Run(
        [](void* data) -> void* {
            Result& r = *static_cast<Result*>(data);
            r.attached = IsThreadAttachedToScriptingRuntime();
            r.returned = ScriptingCallMethodByName(r.klass, "Empty", nullptr);
            return nullptr;
        },
        &result);
    // The thread writes into a struct on this function's stack, so it must have ended before the
    // results are read and before the function returns.
    thread.WaitForExit();
    EXPECT_FALSE(result.attached);
    EXPECT_EQ(result.returned, nullptr);
    EXPECT_TRUE(reports.Contains("Thread is not attached to scripting runtime")) << reports.Text();
    // The test thread is still attached, so the refusal concerned the other thread only.
    EXPECT_TRUE(IsThreadAttachedToScriptingRuntime());
}
