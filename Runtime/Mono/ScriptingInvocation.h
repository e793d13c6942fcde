#pragma once
// The one way native engine code calls managed code. A resolved method is a ScriptingMethod; the
// arguments go into a fixed-size ScriptingArguments block; a call record (ScriptingInvocationNoArgs,
// or ScriptingInvocation with arguments) checks the call, makes it, keeps the managed exception the
// method threw and logs it (LogManagedException). A managed exception never reaches native code.
//
// The records are plain stack values: a call allocates nothing except the managed strings of
// ScriptingArguments::AddString. They run on the calling thread, which must be attached to the
// runtime; the calls by name check it.

#include <cstdint>

#include "Runtime/Services/ScriptingTypes.h"

// A managed method resolved for calls. Made and owned by the scripting manager's method factory
// and cached by its method registry; callers never free one.
struct ScriptingMethod
{
    // Called in place of the runtime's invoke when set: the method's compiled code, taking the
    // object and the exception slot. Only for instance methods without parameters.
    using DirectEntry = ScriptingObjectPtr (*)(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);

    ScriptingRuntimeMethodPtr runtimeMethod = nullptr;
    DirectEntry directEntry = nullptr;
    // 1 when the method has a `this` argument.
    uint8_t isInstance = 0;
    // The call without arguments through the runtime's native-to-managed thunk of the method, in
    // place of its invoke: made by the first such call (ScriptingMethodInvoke,
    // ScriptingMethodInvokeBoolean) for a method that takes no parameters and returns nothing, a
    // reference or a bool; kThunkNone for every other method. A bool comes back from the thunk
    // unboxed, so only ScriptingMethodInvokeBoolean calls such a thunk. Filled through const
    // records, from any attached thread (atomic accesses).
    enum ThunkState : uint8_t
    {
        kThunkUnknown = 0,
        kThunkReturnsReference = 1,
        kThunkReturnsVoid = 2,
        kThunkNone = 3,
        kThunkReturnsBoolean = 4,
    };
    mutable uint8_t thunkState = kThunkUnknown;
    mutable void* thunk = nullptr;
};

// A record for the runtime method with is-instance from its signature and no direct entry. For the
// method factory and for code that calls runtime methods it found itself.
ScriptingMethod MakeScriptingMethod(ScriptingRuntimeMethodPtr runtimeMethod);

bool ScriptingMethodGetIsInstance(const ScriptingMethod* method);
const char* ScriptingMethodGetName(const ScriptingMethod* method);
int ScriptingMethodGetParameterCount(const ScriptingMethod* method);
// The class of the return type; null for a method that returns nothing (void).
ScriptingClass* ScriptingMethodGetReturnClass(const ScriptingMethod* method);
// The class of the first parameter through the type registry; null without parameters.
ScriptingClass* ScriptingMethodGetFirstParameterClass(const ScriptingMethod* method);
// True when the runtime reports a custom attribute of that class on the method.
bool ScriptingMethodHasAttribute(const ScriptingMethod* method, ScriptingClass* attributeClass);
// The record of the object's own implementation of a virtual or interface method, from the
// method registry; null when there is none (or no registry).
ScriptingMethod* ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, const ScriptingMethod* method);

// Arguments passed by value, strings, objects and arrays; at most kMaxArguments. The add
// operations do not check the limit: callers never add more.
struct ScriptingArguments
{
    static constexpr int kMaxArguments = 10;
    enum Kind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kArray = 6,
    };

    // Storage of the value arguments (boolean 0 or 1, int, float bits).
    int32_t values[kMaxArguments];
    // What the runtime receives for argument i: the address of values[i] for a value argument, the
    // managed reference itself for the others.
    void* pointers[kMaxArguments];
    int32_t kinds[kMaxArguments];
    int32_t count;

    // Every byte zero.
    ScriptingArguments();
    // The block holds addresses of its own values: a copy would point into the source.
    ScriptingArguments(const ScriptingArguments&) = delete;
    ScriptingArguments& operator=(const ScriptingArguments&) = delete;

    void AddBoolean(bool value);
    void AddInt(int value);
    void AddFloat(float value);
    // A new managed string of the UTF-8 text (ScriptingStringFromUTF8).
    void AddString(const char* text);
    // The reference (null allowed).
    void AddObject(ScriptingObjectPtr object);
    void AddArray(ScriptingArrayPtr array);

    // Drops the arguments beyond the method's parameter count.
    void AdjustArgumentsToMatchMethod(const ScriptingMethod* method);
    // True when count equals the parameter count and every non-null object argument derives from
    // the class of its parameter (interfaces are not considered; other kinds pass as they are).
    bool MatchesMethod(const ScriptingMethod* method) const;

    // The pointers array for the runtime's invoke.
    void** InArray() { return pointers; }
};

static_assert(sizeof(ScriptingArguments) ==
                  ((2 * ScriptingArguments::kMaxArguments + 1) * sizeof(int32_t) + ScriptingArguments::kMaxArguments * sizeof(void*) + alignof(void*) - 1) /
                      alignof(void*) * alignof(void*),
              "ScriptingArguments is two word arrays and a pointer array of ten, and a count, padded only at its end");

// With a direct entry: calls it with (object, exception slot) and returns what it returns (no
// arguments are passed). Otherwise, without arguments (null or an empty block) to a method that
// has a thunk returning nothing or a reference (see ScriptingMethod), the thunk; else the
// runtime's invoke with the block's pointers
// (none when arguments is null); a value-type result comes back boxed. The thunk and the invoke
// give the same results and the same exceptions.
ScriptingObjectPtr ScriptingMethodInvoke(const ScriptingMethod* method, ScriptingObjectPtr object, ScriptingArguments* arguments,
                                         ScriptingExceptionPtr* exception);
// The call without arguments of a method that returns bool, giving the bool itself: the direct
// entry's result word (non-null is true), else the method's thunk (no boxed result), else the
// runtime's invoke and the unboxed result. False when it threw (the exception in *exception).
bool ScriptingMethodInvokeBoolean(const ScriptingMethod* method, ScriptingObjectPtr object, ScriptingExceptionPtr* exception);

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs();
    explicit ScriptingInvocationNoArgs(const ScriptingMethod* method);
    virtual ~ScriptingInvocationNoArgs() = default;

    // Clears the slot and calls. A thrown exception is kept in `exception` (and in the slot),
    // logged with logContext when logException is set, and the result is null.
    virtual ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    // Whether the call may be made: a method, an object exactly for an instance method. A refusal
    // is reported (error) and makes no call.
    virtual bool Check();

    // Invoke with a slot of its own.
    ScriptingObjectPtr Invoke();
    // Check, then Invoke with a slot of its own; null when the check fails.
    ScriptingObjectPtr InvokeChecked();
    // Invoke of a method that returns bool (ScriptingMethodInvokeBoolean); false when it threw,
    // the exception kept and logged as Invoke does.
    bool InvokeBoolean(ScriptingExceptionPtr* exception);

    const ScriptingMethod* method = nullptr;
    ScriptingObjectPtr object = nullptr;
    // Instance ID of the engine object named in logged errors and exceptions; 0 for none.
    int logContext = 0;
    // The class of the target, filled by callers that have it; not read here.
    ScriptingClass* objectClass = nullptr;
    bool logException = true;
    // The exception thrown by the last Invoke, or null.
    ScriptingExceptionPtr exception = nullptr;

protected:
    ScriptingObjectPtr InvokeWithArguments(ScriptingArguments* arguments, ScriptingExceptionPtr* exception);
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation();
    explicit ScriptingInvocation(const ScriptingMethod* method);
    // The method of that name in the class through the method registry (search flags 0); null when
    // not found (or no registry).
    ScriptingInvocation(ScriptingClass* klass, const char* methodName);

    using ScriptingInvocationNoArgs::Invoke;
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception) override;
    // The base check, then the arguments must match the method.
    bool Check() override;

    // Invoke with a slot of its own; the exception is still kept in the record.
    ScriptingObjectPtr InvokeNoExceptionOut();
    // Invoke of a method that returns bool; false when it threw. Without arguments, the base's
    // InvokeBoolean.
    bool InvokeBoolean(ScriptingExceptionPtr* exception);
    void AdjustArgumentsToMatchMethod();

    ScriptingArguments arguments;
};

// Calls the first method of that name in the class (any parameter count) statically with the
// given pointers. Not found: "Couldn't call method %s in class %s because it wasn't found." and
// null. Thread not attached: reported, null. A thrown exception is logged and gives null.
ScriptingObjectPtr ScriptingCallMethodByName(ScriptingClass* klass, const char* methodName, void** arguments);
// The same for the method found by FindStaticMethodInEngineNamespaces (see ScriptingManagerServices);
// not found: "Couldn't call method %s because the class %s or method couldn't be found." and null.
ScriptingObjectPtr CallStaticMethodInEngine(const char* className, const char* methodName, void** arguments = nullptr);
