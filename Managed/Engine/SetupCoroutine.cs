using System;
using System.Reflection;

namespace OrvelEngine
{
    // The engine starts coroutines and calls scripts by name through these.
    static partial class SetupCoroutine
    {
        const BindingFlags kAnyVisibility = BindingFlags.InvokeMethod | BindingFlags.Public | BindingFlags.NonPublic;

        // Calls the instance method of that name with no argument or the one given.
        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return behaviour.GetType().InvokeMember(name, kAnyVisibility | BindingFlags.Instance, null, behaviour, args, null, null,
                null);
        }

        // Calls the static method of that name of the class, with no argument or the one given.
        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return klass.InvokeMember(name, kAnyVisibility | BindingFlags.Static, null, null, args, null, null, null);
        }
    }
}
