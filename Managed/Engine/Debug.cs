using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Messages from scripts to the engine's log.
    public sealed partial class Debug
    {
        public static void Log(object message) { Internal_Log(0, Text(message), null); }
        public static void Log(object message, Object context) { Internal_Log(0, Text(message), context); }
        public static void LogWarning(object message) { Internal_Log(1, Text(message), null); }
        public static void LogWarning(object message, Object context) { Internal_Log(1, Text(message), context); }
        public static void LogError(object message) { Internal_Log(2, Text(message), null); }
        public static void LogError(object message, Object context) { Internal_Log(2, Text(message), context); }

        static string Text(object message) { return message != null ? message.ToString() : "Null"; }

        // The engine reports the message as a log (level 0), a warning (1) or an error (any other
        // level), with the context object's instance ID.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void Internal_Log(int level, string message, Object context);
    }
}
