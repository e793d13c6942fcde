using System;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace EngineApiTests
{
    // The small classes that need no engine object: native references, the records the engine
    // fills in place, and the font's vertex count.
    public static class SmallClassCases
    {
        sealed class Ref : NativeObjectRef
        {
            public Ref(long pointer)
            {
                typeof(NativeObjectRef).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(this, new IntPtr(pointer));
            }
        }

        static int B(bool value) { return value ? 1 : 0; }

        public static string NativeReferences()
        {
            Cases c = new Cases();
            Ref zero = new Ref(0), a = new Ref(0x1234), same = new Ref(0x1234), other = new Ref(0x99), high = new Ref(0x7F0012345678);
            Ref none = null;
            c.Same("zero == null", B(zero == null), 1);
            c.Same("null == zero", B(none == zero), 1);
            c.Same("zero truth", B(zero ? true : false), 0);
            c.Same("zero hash", zero.GetHashCode(), 0);
            c.Same("zero Equals null", B(zero.Equals(null)), 1);
            c.Same("live == null", B(a == null), 0);
            c.Same("live truth", B(a ? true : false), 1);
            c.Same("same pointer ==", B(a == same), 1);
            c.Same("same pointer Equals", B(a.Equals(same)), 1);
            c.Same("same pointer hash", a.GetHashCode(), same.GetHashCode());
            c.Same("other pointer !=", B(a != other), 1);
            c.Same("Equals a non-reference", B(a.Equals("x")), 0);
            c.Same("zero Equals a non-reference", B(zero.Equals("x")), 1);
            c.Same("64-bit pointer hash", high.GetHashCode(), 0x12345678);
            c.Same("null == null", B(none == (NativeObjectRef)null), 1);
            return c.Text();
        }

        public static string RecordSizes()
        {
            Cases c = new Cases();
            c.Same("Touch", Marshal.SizeOf(typeof(Touch)), 40);
            c.Same("CharacterInfo", Marshal.SizeOf(typeof(CharacterInfo)), 52);
            Type arguments = typeof(TouchScreenKeyboard).Assembly.GetType("OrvelEngine.TouchScreenKeyboard_InternalConstructorHelperArguments");
            c.Same("keyboard arguments", Marshal.SizeOf(arguments), 20);
            c.Same("Touch phase offset", (int)Marshal.OffsetOf(typeof(Touch), "m_Phase"), 36);
            return c.Text();
        }

        public static string FontVertexCounts()
        {
            Cases c = new Cases();
            c.Same("empty", Font.GetMaxVertsForString(""), 4);
            c.Same("ten characters", Font.GetMaxVertsForString("0123456789"), 44);
            try
            {
                Font.GetMaxVertsForString(null);
                c.Same("null raises", 0, 1);
            }
            catch (NullReferenceException)
            {
            }
            return c.Text();
        }
    }
}
