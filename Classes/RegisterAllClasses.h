#pragma once
// The shell's start-up registration of the engine classes: every class's registration stub, in one
// fixed order, entering its set-up callbacks by class id. Called once during engine start-up,
// before Object::InitializeAllClasses runs the register callbacks.

void RegisterAllClasses();
