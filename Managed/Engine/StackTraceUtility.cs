using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace OrvelEngine
{
    // Turns managed stack traces into the engine's log form: one line per frame, "Namespace.Type:
    // Method(ParameterTypes)", then " (at file:line)" where the runtime knows the location, with the
    // project's folder cut from file paths. The native engine calls SetProjectFolder at start,
    // ExtractStackTrace when a script logs a message, ExtractStringFromExceptionInternal when it
    // logs a managed exception, and PostprocessStacktrace to clean a trace the runtime produced.
    public partial class StackTraceUtility
    {
        const string LineEnd = "\n";
        const string LocationOpener = " (at ";
        const string LocationCloser = ")";
        const string MessageSeparator = ": ";
        const string RethrowPrefix = "Rethrow as ";
        // Frames of Debug never get a location: they are the logging call itself.
        const string ExemptTypeName = "Debug";
        const string ExemptTypeNamespace = "OrvelEngine";
        static readonly string[] SystemFramePrefixes = { "OrvelEngine.", "OrvelEditor.", "System.", "Microsoft.CSharp.", "Mono.Xml.", "Mono." };

        // What PostprocessStacktrace removes from the runtime's own trace text.
        const string DroppedLinePrefix = "at (wrapper ru";
        const string EndMarker = "OrvelEngine.StackTraceUtility:ExtractStackTrace ()";
        const string LocationCutMarker = " in ";
        static readonly string[] DroppedLineFragments = { "(wrapper managed-to-native)", "(wrapper delegate-invoke)", "OrvelEngine.StackTraceUtility" };
        const string LinePrefix = "at ";
        const string OffsetOpener = " [0";
        const string RemovedFragment = "(at <filename unknown>:0)";
        const string LocationMarker = " in ";

        static string projectFolder = "";

        public StackTraceUtility()
        {
        }

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder ?? "";
        }

        public static string ExtractStackTrace()
        {
            return FormatStackTrace(new StackTrace(1, true));
        }

        internal static bool IsSystemFrame(object frame)
        {
            string text = (string)frame;
            if (text.StartsWith(LinePrefix, StringComparison.Ordinal))
                text = text.Substring(LinePrefix.Length);
            foreach (string prefix in SystemFramePrefixes)
                if (text.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            return false;
        }

        // "Namespace.Type:Method(ParameterTypes)" of each method met so far: a script that logs
        // every frame meets the same few methods again and again, and the parameter list is the
        // costly part. Any thread may log, hence the lock.
        static readonly System.Collections.Generic.Dictionary<MethodBase, string> s_FrameSignatures =
            new System.Collections.Generic.Dictionary<MethodBase, string>();

        static string FrameSignature(MethodBase method, Type type)
        {
            string signature;
            lock (s_FrameSignatures)
            {
                if (s_FrameSignatures.TryGetValue(method, out signature))
                    return signature;
            }
            StringBuilder builder = new StringBuilder(64);
            string nameSpace = type.Namespace;
            if (!string.IsNullOrEmpty(nameSpace))
            {
                builder.Append(nameSpace);
                builder.Append(".");
            }
            builder.Append(type.Name);
            builder.Append(":");
            builder.Append(method.Name);
            builder.Append("(");
            ParameterInfo[] parameters = method.GetParameters();
            for (int p = 0; p < parameters.Length; p++)
            {
                if (p != 0)
                    builder.Append(", ");
                builder.Append(parameters[p].ParameterType.Name);
            }
            builder.Append(")");
            signature = builder.ToString();
            lock (s_FrameSignatures)
                s_FrameSignatures[method] = signature;
            return signature;
        }

        internal static string FormatStackTrace(StackTrace trace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < trace.FrameCount; i++)
            {
                StackFrame frame = trace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;
                builder.Append(FrameSignature(method, type));
                string file = frame.GetFileName();
                if (file != null && !(type.Name == ExemptTypeName && type.Namespace == ExemptTypeNamespace))
                {
                    builder.Append(LocationOpener);
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder, StringComparison.Ordinal))
                        file = file.Substring(projectFolder.Length);
                    builder.Append(file);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber());
                    builder.Append(LocationCloser);
                }
                builder.Append(LineEnd);
            }
            return builder.ToString();
        }

        public static string ExceptionText(object exception)
        {
            string message;
            string stackTrace;
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + LineEnd + stackTrace;
        }

        // The innermost exception's message; the innermost trace first, each outer exception behind
        // a rethrow line with its own message, and the logging code's own trace last.
        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with a null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is not an exception");

            string ownTrace = exception.StackTrace;
            StringBuilder builder = new StringBuilder(ownTrace == null ? 512 : ownTrace.Length * 2);
            message = "";
            string trace = "";
            // The outermost trace text is made once (the runtime builds it anew at every read).
            string levelTrace = ownTrace ?? "";
            while (exception != null)
            {
                trace = trace.Length == 0 ? levelTrace : levelTrace + LineEnd + trace;

                string levelMessage = exception.GetType().Name;
                string text = exception.Message;
                if (!string.IsNullOrWhiteSpace(text))
                    levelMessage = levelMessage + MessageSeparator + text;
                message = levelMessage;

                if (exception.InnerException != null)
                    trace = RethrowPrefix + levelMessage + LineEnd + trace;
                exception = exception.InnerException;
                if (exception != null)
                    levelTrace = exception.StackTrace ?? "";
            }
            builder.Append(trace);
            builder.Append(LineEnd);
            builder.Append(FormatStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        // Cleans a trace text of the runtime into the log form. With strip, the lines of the
        // logging machinery, bracketed runtime notes and runs of system frames are dropped too.
        internal static string PostprocessStacktrace(string text, bool strip)
        {
            if (text == null)
                return "";
            string[] lines = text.Split('\n');
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();
            StringBuilder builder = new StringBuilder(text.Length);
            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n' || line.StartsWith(DroppedLinePrefix, StringComparison.Ordinal))
                    continue;
                if (strip && line.StartsWith(EndMarker, StringComparison.Ordinal))
                    break;
                if (strip && i != lines.Length - 1 && IsSystemFrame(line))
                {
                    if (IsSystemFrame(lines[i + 1]))
                        continue;
                    int cut = line.IndexOf(LocationCutMarker, StringComparison.Ordinal);
                    if (cut != -1)
                        line = line.Substring(0, cut);
                }
                bool dropped = false;
                foreach (string fragment in DroppedLineFragments)
                    if (line.IndexOf(fragment, StringComparison.Ordinal) != -1)
                        dropped = true;
                if (dropped)
                    continue;
                if (strip && line.StartsWith("[", StringComparison.Ordinal) && line.EndsWith("]", StringComparison.Ordinal))
                    continue;
                if (line.StartsWith(LinePrefix, StringComparison.Ordinal))
                    line = line.Substring(LinePrefix.Length);
                int offset = line.IndexOf(OffsetOpener, StringComparison.Ordinal);
                if (offset != -1)
                {
                    int closer = line.IndexOf(']', offset);
                    if (closer > offset)
                        line = line.Remove(offset, closer - offset + 1);
                }
                line = line.Replace(RemovedFragment, "");
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace('\\', '/');
                int location = line.LastIndexOf(LocationMarker, StringComparison.Ordinal);
                if (location != -1)
                {
                    // The runtime writes "in <module id>:0" for a frame without symbols: no location.
                    string rest = line.Substring(location + LocationMarker.Length);
                    line = line.Substring(0, location);
                    if (!rest.StartsWith("<", StringComparison.Ordinal))
                        line = line + LocationOpener + rest + LocationCloser;
                }
                builder.Append(line);
                builder.Append(LineEnd);
            }
            return builder.ToString();
        }
    }
}
