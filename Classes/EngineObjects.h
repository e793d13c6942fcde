#pragma once
// The object model's part of engine start-up and shut-down, until the player's own start-up
// sequence exists: every class registered (RegisterAllClasses, then the register callbacks), the
// manager context's classes resolved, the message handler registry made, the class init
// callbacks, the message tables finished, the post-init callbacks. Shared by the player and the
// data builder, so that both see the same classes.

// registerHandlers, when given, runs between the class init callbacks and the completion of the
// message tables, which is when every class registers its handlers.
void StartEngineObjects(void (*registerHandlers)() = nullptr);
// The class cleanup callbacks (the game-object class frees the message registry).
void StopEngineObjects();
