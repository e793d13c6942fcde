#pragma once
// The object model of a test, started and stopped in the order the engine uses: the test's
// classes are registered, the class records built, the message handler registry made, the
// managers' class ids looked up, the class init functions run, the test's message handlers
// registered, the post-init functions run and the handler tables applied. Stopping runs the class
// clean-up functions (the game object's frees the handler registry again).
//
// Each hook is optional; a plain function or a lambda without captures.

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/ManagerContext.h"

struct TestWorldHooks
{
    // Registers the test's classes (their RegisterClassID or RegisterClassCallbacks).
    void (*registerClasses)() = nullptr;
    // Runs just before the class init functions, e.g. to make what a class's init fills.
    void (*beforeClassInit)() = nullptr;
    // Registers the test's message handlers (between the init and post-init functions).
    void (*registerHandlers)() = nullptr;
};

inline void StartTestWorld(const TestWorldHooks& hooks = {})
{
    if (hooks.registerClasses != nullptr)
        hooks.registerClasses();
    Object::InitializeAllClasses();
    CreateMessageHandlerRegistry();
    ManagerContext::InitializeClassIDs();
    if (hooks.beforeClassInit != nullptr)
        hooks.beforeClassInit();
    Object::CallClassInitFunctions();
    if (hooks.registerHandlers != nullptr)
        hooks.registerHandlers();
    Object::CallClassPostInitFunctions();
    InitializeMessageHandlers();
}

inline void StopTestWorld() { Object::CallClassCleanupFunctions(); }
