#pragma once
// The player's scene self-check: the object model started the way the engine starts it (classes
// registered, class and message set-up), a scene of game objects with transforms built under
// active roots, one built-in message sent through every game object, and the whole scene
// destroyed through the checked destruction, with the counts printed at each step.

// Builds roots × dancers-per-root × bones-per-dancer game objects. Returns true when every count
// came out as expected; mismatches are reported through the error reporter.
bool RunSceneSelfCheck(int roots, int dancersPerRoot, int bonesPerDancer);

// The object model's part of engine start-up, until the player's own start-up sequence exists:
// every class registered (RegisterAllClasses, then the register callbacks), the message handler
// registry made, the class init callbacks, the message tables finished, the post-init callbacks.
// The self-check's counting handler is registered between the init callbacks and the tables'
// completion, as every class's handlers are.
void StartEngineObjects();
// The class cleanup callbacks (the game-object class frees the message registry).
void StopEngineObjects();
