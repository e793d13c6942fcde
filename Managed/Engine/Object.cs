using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The base of every managed wrapper of an engine object. The engine finds the two fields by name
    // and writes them when it binds the wrapper: the engine object's instance ID, and the pointer to
    // the native object (zero once the engine object is gone).
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        internal int m_InstanceID;
        internal IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public override bool Equals(object other)
        {
            Object rhs = other as Object;
            if (rhs == null && other != null)
                return false;
            return CompareBaseObjects(this, rhs);
        }

        // A wrapper whose engine object is gone compares equal to null, so scripts can test a
        // destroyed object with "== null".
        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = (object)lhs == null || lhs.m_CachedPtr == IntPtr.Zero;
            bool rhsNull = (object)rhs == null || rhs.m_CachedPtr == IntPtr.Zero;
            if (lhsNull || rhsNull)
                return lhsNull && rhsNull;
            return lhs.m_InstanceID == rhs.m_InstanceID;
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }
    }
}
