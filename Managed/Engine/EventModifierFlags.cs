using System;

namespace OrvelEngine
{
    // The modifier bits of an event's modifiers.
    [Flags]
    public enum EventModifierFlags
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        // A key of the numeric keypad.
        Numeric = 16,
        CapsLock = 32,
        // A function, arrow, paging or editing key.
        FunctionKey = 64
    }
}
