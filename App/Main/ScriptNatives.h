#pragma once
// Interface of the scripts' native-function table (App/Main): the 33 functions the scripts bind
// by platform invoke to "__Internal", by name, in the registration order. The shell registers
// them with the managed runtime (a dl fallback answering "__Internal" from FindScriptNativeFunction).

#include <cstddef>

struct ScriptNativeFunction
{
    const char* name;
    void* function;
};

inline constexpr size_t kScriptNativeFunctionCount = 33;

// The table, in registration order; *count = 33.
const ScriptNativeFunction* GetScriptNativeFunctions(size_t* count);
// The function of the exact name, null for any other name.
void* FindScriptNativeFunction(const char* name);
