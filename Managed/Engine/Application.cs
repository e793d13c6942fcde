namespace OrvelEngine
{
    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        // The one receiver of SetLogCallback / SetLogCallbackThreaded (registering replaces it).
        public delegate void LogMessageHandler(string message, string stackTrace, LogType type);

        static LogMessageHandler s_LogCallback;
        static bool s_LogCallbackThreaded;

        // Receives every log message of the engine on the main thread; null removes the receiver.
        public static void SetLogCallback(LogMessageHandler receiver)
        {
            s_LogCallback = receiver;
            s_LogCallbackThreaded = false;
            UpdateLogCallbackDefined();
        }

        // The same, on whichever thread logs: the receiver must then be safe for concurrent use.
        public static void SetLogCallbackThreaded(LogMessageHandler receiver)
        {
            s_LogCallback = receiver;
            s_LogCallbackThreaded = receiver != null;
            UpdateLogCallbackDefined();
        }

        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        // Receives the engine's log messages made on the main thread.
        public static event LogCallback logMessageReceived
        {
            add { s_LogCallbackHandler += value; UpdateLogCallbackDefined(); }
            remove { s_LogCallbackHandler -= value; UpdateLogCallbackDefined(); }
        }

        // Receives every log message, on the thread that made it.
        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogCallbackHandlerThreaded += value; UpdateLogCallbackDefined(); }
            remove { s_LogCallbackHandlerThreaded -= value; UpdateLogCallbackDefined(); }
        }

        // Called by the engine's reporter for every message it logs.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            // Read once: a receiver replaced by null in the meantime is simply not called.
            LogMessageHandler receiver = s_LogCallback;
            if (receiver != null && (invokedOnMainThread || s_LogCallbackThreaded))
                receiver(logString, stackTrace, type);
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }
    }
}
