#pragma once
// The player's clone self-check: a small hierarchy (a root with three children, each with its
// Transform) is instantiated through the engine's cloning, the copy is checked (its names, the
// "(Clone)" suffix on the root only, parent links that stay inside the copy, the count of objects
// made) and both hierarchies are destroyed. One summary line is printed; every failed check is
// reported through the error reporter.

// Needs the object model started (StartEngineObjects). Returns 0 when every check passed, 1
// otherwise.
int RunCloneSelfCheck();
