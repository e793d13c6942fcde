using System;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // The base of managed objects that wrap a bare native pointer. A wrapper whose pointer is zero
    // (its native object gone) compares equal to null and tests false.
    [StructLayout(LayoutKind.Sequential)]
    public class NativeObjectRef
    {
        internal IntPtr m_Ptr;

        protected NativeObjectRef()
        {
        }

        internal NativeObjectRef(IntPtr pointer)
        {
            m_Ptr = pointer;
        }

        static bool CompareRefs(NativeObjectRef a, NativeObjectRef b)
        {
            bool aNull = (object)a == null;
            bool bNull = (object)b == null;
            if (aNull && bNull)
                return true;
            if (!bNull)
                return b.m_Ptr == (aNull ? IntPtr.Zero : a.m_Ptr);
            return a.m_Ptr == IntPtr.Zero;
        }

        public static bool operator ==(NativeObjectRef a, NativeObjectRef b) { return CompareRefs(a, b); }
        public static bool operator !=(NativeObjectRef a, NativeObjectRef b) { return !CompareRefs(a, b); }
        public static implicit operator bool(NativeObjectRef a) { return !CompareRefs(a, null); }

        public override bool Equals(object o)
        {
            return CompareRefs(this, o as NativeObjectRef);
        }

        // The pointer's low 32 bits: a 64-bit address does not fit a 32-bit number, and the hash
        // must not raise for it.
        public override int GetHashCode()
        {
            return unchecked((int)m_Ptr.ToInt64());
        }
    }
}
