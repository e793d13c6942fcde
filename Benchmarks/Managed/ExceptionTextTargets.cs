using System;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // Exceptions as scripts log them: thrown three calls deep, one in four wrapping an inner one,
    // caught and kept; then the text of every one, the engine's way or the runtime's.
    public static class ExceptionTextTargets
    {
        static Exception[] s_Exceptions;

        public static void Make(int count)
        {
            s_Exceptions = new Exception[count];
            for (int i = 0; i < count; i++)
            {
                try
                {
                    Outer(i);
                }
                catch (Exception e)
                {
                    s_Exceptions[i] = e;
                }
            }
        }

        static void Outer(int i)
        {
            if (i % 4 != 0)
            {
                Middle(i);
                return;
            }
            try
            {
                Middle(i);
            }
            catch (Exception e)
            {
                throw new InvalidOperationException("the cue failed", e);
            }
        }

        static void Middle(int i) { Inner(i, "bar"); }

        static void Inner(int i, string what)
        {
            throw new ArgumentException("no " + what + " " + i);
        }

        // The total length, so that nothing is left unused.
        public static int FormatWithEngine()
        {
            int length = 0;
            foreach (Exception e in s_Exceptions)
                length += StackTraceUtility.ExceptionText(e).Length;
            return length;
        }

        public static int FormatWithRuntime()
        {
            int length = 0;
            foreach (Exception e in s_Exceptions)
                length += e.ToString().Length;
            return length;
        }
    }
}
