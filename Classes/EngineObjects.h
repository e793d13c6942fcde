#pragma once
// The object model's part of start-up and shut-down for the programs that do not run the
// player's own start-up sequence (the data builder, the benchmarks, the player's self-checks):
// every class registered (RegisterAllClasses, then the register callbacks), the message handler
// registry made, the manager context's classes resolved, the class init callbacks, the post-init
// callbacks, the message tables finished, then the engine's modules. Shared so that every program
// sees the same classes.

// registerHandlers, when given, runs between the class init callbacks and the completion of the
// message tables, which is when every class registers its handlers.
void StartEngineObjects(void (*registerHandlers)() = nullptr);
// The engine's modules, then the class cleanup callbacks (the game-object class frees the
// message registry).
void StopEngineObjects();

// The modules that object-model code reaches through hooks (the physics module); also the player
// start-up's module step.
void StartEngineModules();
void StopEngineModules();
