using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Messages from scripts to the engine's log.
    public sealed partial class Debug
    {
        public static void Log(object message) { Internal_Log((int)LogType.Log, Text(message), null); }
        public static void Log(object message, Object context) { Internal_Log((int)LogType.Log, Text(message), context); }
        public static void LogWarning(object message) { Internal_Log((int)LogType.Warning, Text(message), null); }
        public static void LogWarning(object message, Object context) { Internal_Log((int)LogType.Warning, Text(message), context); }
        public static void LogError(object message) { Internal_Log((int)LogType.Error, Text(message), null); }
        public static void LogError(object message, Object context) { Internal_Log((int)LogType.Error, Text(message), context); }

        static string Text(object message) { return message != null ? message.ToString() : "Null"; }

        // The engine reports the message with the mode of its kind (error, warning, log) and the
        // context object's instance ID.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void Internal_Log(int logType, string message, Object context);
    }
}
