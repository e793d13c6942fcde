using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Logs every managed exception that nothing caught and then hands control to the engine, which
    // ends the process when it happened on the main thread. The engine calls RegisterUECatcher by
    // name once it has loaded the script modules.
    public partial class UnhandledExceptionHandler
    {
        const string UnhandledTitle = "Unhandled Exception: ";
        const string InnerTitle = "Inner Exception: ";

        static void RegisterUECatcher()
        {
            AppDomain.CurrentDomain.UnhandledException += OnUnhandledException;
        }

        static void OnUnhandledException(object sender, UnhandledExceptionEventArgs args)
        {
            Exception exception = args.ExceptionObject as Exception;
            if (exception != null)
                LogExceptionChain(UnhandledTitle, exception);
            NativeUnhandledExceptionHandler();
        }

        // One error message per level of the chain, outermost first.
        static void LogExceptionChain(string title, Exception exception)
        {
            LogErrorText(title + exception.ToString());
            if (exception.InnerException != null)
                LogExceptionChain(InnerTitle, exception.InnerException);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void NativeUnhandledExceptionHandler();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void LogErrorText(string text);
    }
}
