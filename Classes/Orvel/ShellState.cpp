/*
 * Keeps the single shell state; a reset overwrites it in place, so held references stay valid.
 */
#include "Classes/Orvel/ShellState.h"

namespace
{
OrvelShellState s_State;
}

OrvelShellState& GetShellState() { return s_State; }
void ResetShellState() { s_State = OrvelShellState(); }
