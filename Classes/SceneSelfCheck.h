#pragma once
// The player's scene self-check: the object model started the way the engine starts it (classes
// registered, class and message set-up), a scene of game objects with transforms built under
// active roots, one built-in message sent through every game object, and the whole scene
// destroyed through the checked destruction, with the counts printed at each step.

// Builds roots × dancers-per-root × bones-per-dancer game objects. Returns true when every count
// came out as expected; mismatches are reported through the error reporter.
bool RunSceneSelfCheck(int roots, int dancersPerRoot, int bonesPerDancer);

// The self-check's counting handler of "OnLayersChanged", registered for the component base class
// (so every component class inherits it); pass it to StartEngineObjects.
void RegisterSceneSelfCheckHandlers();
