#pragma once
// The check every internal-call table gets in its test program: each entry names a method of an
// engine-module class ("OrvelEngine.Class::Method") that is declared as an internal call, and has a
// function. The runtime binds an internal call only when the managed method is first called, so a
// name that drifted from the managed declaration would otherwise fail in a script, not in a test.
// Overloads share their name; one of them must be the internal call.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

inline void ExpectEngineInternalCalls(const ScriptingInternalCallTable& table)
{
    ASSERT_GT(table.count, 0);
    ScriptingImagePtr engineModule = LoadEngineModuleForTests();
    ASSERT_NE(engineModule, nullptr);
    for (int i = 0; i < table.count; ++i)
    {
        const std::string name = table.calls[i].name;
        const size_t colons = name.find("::");
        ASSERT_NE(colons, std::string::npos) << name;
        const size_t dot = name.rfind('.', colons);
        ASSERT_NE(dot, std::string::npos) << name;
        ASSERT_EQ(name.substr(0, dot), "OrvelEngine") << name;
        const std::string className = name.substr(dot + 1, colons - dot - 1);
        const std::string methodName = name.substr(colons + 2);
        MonoClass* klass = ToMonoClass(GetTestClass(engineModule, "OrvelEngine", className.c_str()));
        ASSERT_NE(klass, nullptr) << name;
        bool found = false;
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            if (methodName != mono_method_get_name(method))
                continue;
            uint32_t implementationFlags = 0;
            mono_method_get_flags(method, &implementationFlags);
            found |= (implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) != 0;
        }
        EXPECT_TRUE(found) << name << " is not an internal call of the engine module";
        EXPECT_NE(table.calls[i].function, nullptr) << name;
    }
}
