#pragma once
// The component rule tables: which components a component class requires on its game object,
// which ones it cannot share a game object with, and which classes a game object may hold more
// than once. The rules are written as class names and resolved through the class registry when the
// first query fills the tables:
// - required: "A requires B" puts B into the set of A and of every registered class derived from A
//   (abstract ones included), so a query for a concrete class sees the rules of all its bases;
// - conflicts: "A conflicts with B" likewise, and every conflicting pair is entered both ways;
// - allowed more than once: the exact classes named (a class derived from one of them is not).
// A rule that names a class not registered in this system is skipped. A conflict set holds the
// classes as named, not their derived classes: callers test a component with IsDerivedFrom against
// each member.
//
// The tables live between the runtime's init and cleanup callbacks (memory label Resource). They
// reflect the registry as it was at the first query: a program that registers classes afterwards
// calls ClearComponentRequirementTables so that the next query fills them again. Derived classes
// are found through the registry's derived-from matrix, so a late class counts only once the
// matrix has been rebuilt (Object::InitializeAllClasses) before that query.
//
// Main thread only; nothing here locks.

#include <functional>
#include <set>

#include "Runtime/Core/LabelledAllocator.h"

// Class ids in ascending order.
using ComponentClassSet = std::set<int, std::less<int>, LabelledAllocator<int, kMemResource>>;

// The classes that must be on the game object before a component of the class is added. Empty for
// a class without rules, an unknown id, or when the tables do not exist (that last case reported).
// The reference stays valid until the tables are cleared or destroyed.
const ComponentClassSet& GetRequiredComponents(int classID);
// The classes a component of the class cannot share a game object with (same validity as above).
const ComponentClassSet& GetConflictingComponents(int classID);
// Whether a game object may hold several components of exactly this class.
bool IsComponentAllowedMoreThanOnce(int classID);

// Empties the tables and marks them unfilled: the next query resolves every rule again against the
// class registry as it stands then.
void ClearComponentRequirementTables();
// Whether the tables have been filled since they were made or last cleared.
bool AreComponentRequirementTablesFilled();

// Makes and frees the tables; run by the runtime's init and cleanup callbacks. Creating twice keeps
// the existing tables; destroying when there are none does nothing.
void CreateComponentRequirementTables();
void DestroyComponentRequirementTables();
bool ComponentRequirementTablesExist();
