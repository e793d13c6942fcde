using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // The three kinds of call across the script boundary, each made count times from one managed
    // loop: an internal call that resolves its self and returns a field, a platform invocation of a
    // native function that does nothing, and a managed method that does nothing.
    public static class ScriptBoundaryTargets
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int SelfField(Object self);

        [DllImport("__Internal")]
        static extern int OrvelBenchmarkNoOp(int value);

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int ManagedNoOp(int value) { return value; }

        public static int InternalCalls(Object self, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += SelfField(self);
            return sum;
        }

        public static int PlatformInvokes(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += OrvelBenchmarkNoOp(i);
            return sum;
        }

        public static int ManagedCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += ManagedNoOp(i);
            return sum;
        }
    }
}
