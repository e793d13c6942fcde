using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvelMonoTests
{
    public class Animal
    {
    }

    public class Dog : Animal
    {
    }

    public class Stone
    {
    }

    public interface IWalker
    {
        int Walk();
    }

    public class Walker : IWalker
    {
        public virtual int Walk() { return 1; }
    }

    public class FastWalker : Walker
    {
        public override int Walk() { return 2; }
    }

    public class InvocationTargets
    {
        public static int calls;
        public int value = 5;

        public static void Empty() { calls++; }
        public static int Add(int a, int b) { return a + b; }
        public static float Half(float f) { return f * 0.5f; }
        public static bool Not(bool b) { return !b; }
        public static string Concat(string a, string b) { return a + "|" + b; }
        public static int Feed(Animal animal) { return animal == null ? -1 : 1; }
        public static int Length(int[] values) { return values == null ? -1 : values.Length; }
        public static int SumTen(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j)
        {
            return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j;
        }
        public static int Eleven(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k) { return 0; }
        public static void Throws() { throw new InvalidOperationException("thrown on purpose"); }
        public static bool ThrowsBool() { throw new InvalidOperationException("no answer"); }
        public static bool True() { return true; }
        public static bool False() { return false; }

        public int Echo(int x) { return x + value; }
        public bool IsFive() { return value == 5; }
        public object Self() { return this; }
        public int Value() { return value; }
        public string Name() { return "target" + value; }
        // Long enough to be called, not compiled into its caller (as Name and ThrowsOnInstance).
        public void Count()
        {
            calls += value;
            calls += value;
        }
        // Bool results of bodies long enough to be called rather than compiled into the caller.
        public bool IsFiveCounted()
        {
            calls++;
            return value == 5;
        }
        public bool ThrowsBoolOnInstance()
        {
            Fail("bool " + value);
            return true;
        }
        public bool ThrowsBoolGuarded()
        {
            try { Fail("bool guarded"); }
            finally { calls++; }
            return true;
        }
        public void ThrowsOnInstance() { Fail("instance " + value); }
        public void ThrowsPlain() { throw new InvalidOperationException("plain"); }
        public void ThrowsGuarded()
        {
            try { Fail("guarded"); }
            finally { calls++; }
        }
        static void Fail(string message) { throw new InvalidOperationException(message); }

        // An exception two levels deep, rethrown as another kind.
        public static void ThrowsNested()
        {
            try
            {
                try
                {
                    throw new ArgumentException("innermost");
                }
                catch (Exception e)
                {
                    throw new InvalidOperationException("middle", e);
                }
            }
            catch (Exception e)
            {
                throw new ApplicationException("outer", e);
            }
        }

        public static void ThrowsNull()
        {
            object o = null;
            o.ToString();
        }
    }
}

namespace OrvelMonoTests
{
    public static class UnhandledProbe
    {
        // Event arguments carrying an exception with two nested inner exceptions, as the runtime
        // hands them to the domain's unhandled-exception event.
        public static UnhandledExceptionEventArgs NestedArgs()
        {
            Exception innermost = new ArgumentException("innermost");
            Exception middle = new InvalidOperationException("middle", innermost);
            return new UnhandledExceptionEventArgs(new ApplicationException("outer", middle), false);
        }

        public static UnhandledExceptionEventArgs NotAnExceptionArgs()
        {
            return new UnhandledExceptionEventArgs("just a text", false);
        }
    }
}
