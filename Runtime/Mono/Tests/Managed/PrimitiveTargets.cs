using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvelMonoTests
{
    [AttributeUsage(AttributeTargets.All)]
    public class MarkerAttribute : Attribute
    {
    }

    [Marker]
    public class Marked
    {
        [Marker] public int markedField;
        public int plainField;
        [Marker] public void MarkedMethod() { }
        public void PlainMethod() { }
    }

    public enum Shade : byte
    {
        Dark,
        Light,
    }

    public class Constructed
    {
        public static int constructions;
        public int value;

        public Constructed()
        {
            value = 7;
            constructions++;
        }
    }

    // Only a base class has the parameterless constructor: the derived class declares none.
    public class DerivedWithoutOwnDefault : Constructed
    {
        public DerivedWithoutOwnDefault(int x)
        {
            value = x;
        }
    }

    public class ConstructorThrows
    {
        public ConstructorThrows()
        {
            throw new InvalidOperationException("constructor failed");
        }
    }

    public class Holder
    {
        public Constructed child;
        public List<int> numbers;
        public Shade shade;
        private int hidden;
        public int Hidden() { return hidden; }
    }

    public struct HolderValue
    {
        public int before;
        public Constructed child;
    }

    public class TestWrapper : OrvelEngine.Object
    {
    }

    public static class RaiseProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Raise(int kind, int messageLength);

        // The type and message of what Raise threw, or "none".
        public static string Run(int kind, int messageLength)
        {
            try
            {
                Raise(kind, messageLength);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }
    }
}
