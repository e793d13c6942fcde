namespace OrvelBenchmarks
{
    // Managed targets of the invocation benchmarks: empty bodies, so that a call costs only its
    // way there and back.
    public class ScriptInvocationTargets
    {
        public static void EmptyStatic()
        {
        }

        public void Update()
        {
        }

        public static int Add(int a, int b)
        {
            return a + b;
        }
    }
}
