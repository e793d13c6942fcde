using OrvelEngine;

namespace ScreenCallbackTests
{
    // Counts the engine's displays-updated notifications that reach the scripts.
    public static class DisplayListener
    {
        static int calls;

        public static void Listen()
        {
            calls = 0;
            Display.onDisplaysUpdated += Heard;
        }

        // A handler removed is no longer called.
        public static void StopListening()
        {
            Display.onDisplaysUpdated -= Heard;
        }

        static void Heard()
        {
            ++calls;
        }

        public static int Calls()
        {
            return calls;
        }
    }
}
