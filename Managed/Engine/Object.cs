using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The base of every managed wrapper of an engine object. The engine finds the two fields by name
    // and writes them when it binds the wrapper: the engine object's instance ID, and the pointer to
    // the native object (zero once the engine object is gone). Whether a wrapper is alive is decided
    // by the engine (CompareBaseObjectsInternal), which may load a persistent object by its id.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        internal int m_InstanceID;
        internal IntPtr m_CachedPtr;

        // Read from the field: it answers for a destroyed wrapper too.
        public int GetInstanceId()
        {
            return m_InstanceID;
        }

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        // An argument that is not an engine object counts as null, so a destroyed wrapper equals it.
        public override bool Equals(object other)
        {
            return CompareEngineObjects(this, other as Object);
        }

        // Two dead wrappers (null included) are equal, a dead and a live one are not, two live ones
        // are equal when they name the same engine object.
        public static bool CompareEngineObjects(Object lhs, Object rhs)
        {
            return CompareBaseObjectsInternal(lhs, rhs);
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareEngineObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareEngineObjects(x, y);
        }

        // True exactly when the wrapper is alive.
        public static implicit operator bool(Object exists)
        {
            return !CompareEngineObjects(exists, null);
        }

        // Tests the reference only: a destroyed wrapper passes on to the engine.
        static void RequireNonNullArgument(object argument, string message)
        {
            if (argument == null)
                throw new ArgumentException(message);
        }
    }
}
