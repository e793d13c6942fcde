using System;
using System.Collections.Generic;

namespace OrvelEngine
{
    // The state object of each control id, kept across passes; an entry is replaced by one of
    // another type but never removed.
    internal static class GUIControlStates
    {
        static readonly Dictionary<int, object> states = new Dictionary<int, object>();

        // The object under the id when its type is exactly t; otherwise a new t (made with its
        // parameterless constructor) replaces the entry.
        public static object GetStateObject(Type t, int controlID)
        {
            object instance;
            if (!states.TryGetValue(controlID, out instance) || instance.GetType() != t)
            {
                instance = Activator.CreateInstance(t);
                states[controlID] = instance;
            }
            return instance;
        }

        // The object under the id when it is a t (or derives from it); null otherwise, and null for
        // an id without an entry, since this only asks.
        public static object QueryStateObject(Type t, int controlID)
        {
            object instance;
            if (states.TryGetValue(controlID, out instance) && t.IsInstanceOfType(instance))
                return instance;
            return null;
        }
    }
}
