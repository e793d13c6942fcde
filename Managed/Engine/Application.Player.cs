using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The player's state, its folders and versions, streaming, the frame rate, the background
    // loading priority and the device's language and network.
    public sealed partial class Application
    {
        // Every level of the build is in the player's data: a level of the build is streamed
        // completely (1), any other level not at all (0).
        public static float GetStreamProgressForLevel(string levelName) { return GetStreamProgressForLevelByName(levelName); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetStreamProgressForLevelByName(string levelName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);

        public static extern int streamedBytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A level of the build, or a downloaded one that is loaded, can be loaded.
        public static bool CanStreamedLevelBeLoaded(string levelName) { return CanStreamedLevelBeLoadedByName(levelName); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool CanStreamedLevelBeLoadedByName(string levelName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);

        public static extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool isEditor
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool isWebPlayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern RuntimePlatform platform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Whether the player keeps running while the application is in the background; turning
        // it on resumes a paused player.
        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Keeps the object (a component's game object) across level loads, as
        // Object.DontDestroyOnLoad.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object mono);

        public static extern string dataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string streamingAssetsPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Where a script keeps its files between runs.
        public static extern string persistentDataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string temporaryCachePath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string srcValue
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string absoluteURL
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A call into the page around a web player: here there is no page, and the call is only
        // logged.
        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildScriptCall(functionName, args));
        }

        // Runs the script text in the page; a statement end is added when it has none.
        public static void ExternalEval(string script)
        {
            if (script.Length > 0 && script[script.Length - 1] != ';')
                script += ';';
            Internal_ExternalCall(script);
        }

        // The page's URL (the same as absoluteURL).
        public static string hostPageURL { get { return absoluteURL; } }

        public static bool isOutsideEditor { get { return !isEditor; } }

        // "name(arg,arg);" with each argument as a literal of the page's script language.
        internal static string BuildScriptCall(string functionName, object[] args)
        {
            System.Text.StringBuilder text = new System.Text.StringBuilder();
            text.Append(functionName);
            text.Append('(');
            int count = args != null ? args.Length : 0;
            for (int i = 0; i < count; ++i)
            {
                if (i != 0)
                    text.Append(ScriptLiteralSeparator);
                text.Append(ConvertToScriptLiteral(args[i]));
            }
            text.Append(')');
            text.Append(';');
            return text.ToString();
        }

        const string ScriptLiteralSeparator = ",";

        // A value as a literal of the page's script language: numbers in the invariant culture,
        // texts quoted with their backslashes, quotes and line breaks escaped and the characters
        // that end a literal there removed; lists as arrays; anything else as its quoted text.
        internal static string ConvertToScriptLiteral(object value)
        {
            if (value == null)
                return "null";
            string text = value as string;
            if (text != null)
                return QuoteScriptText(text);
            if (value is int || value is uint || value is short || value is ushort || value is byte)
                return value.ToString();
            if (value is float)
                return ((float)value).ToString(System.Globalization.NumberFormatInfo.InvariantInfo);
            if (value is double)
                return ((double)value).ToString(System.Globalization.NumberFormatInfo.InvariantInfo);
            // A character is a one-character text (so a quote or a backslash comes out escaped).
            if (value is char)
                return QuoteScriptText(((char)value).ToString());
            System.Collections.IList list = value as System.Collections.IList;
            if (list != null)
            {
                System.Text.StringBuilder array = new System.Text.StringBuilder();
                array.Append('[');
                for (int i = 0; i < list.Count; ++i)
                {
                    if (i != 0)
                        array.Append(ScriptLiteralSeparator);
                    array.Append(ConvertToScriptLiteral(list[i]));
                }
                array.Append(']');
                return array.ToString();
            }
            return QuoteScriptText(value.ToString());
        }

        static string QuoteScriptText(string text)
        {
            text = text.Replace("\\", "\\\\").Replace("\"", "\\\"").Replace("\n", "\\n").Replace("\r", "\\r");
            text = text.Replace("\0", "").Replace("\u2028", "").Replace("\u2029", "");
            return "\"" + text + "\"";
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExternalCall(string script);

        // The engine's version.
        public static extern string orvelVersion
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The version the build was made with, packed as a number; 0 without build settings.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetBuildOrvelVersion();

        // A version text packed as a number ("4.5.3f3").
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetNumericOrvelVersion(string version);

        public static extern bool webSecurityEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern string webSecurityHostUrl
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Hands the URL to the system.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        // Deliberate failures for trying crash reports: 0 and 2 end the process, 1 reports a fatal
        // error.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void CommitSuicide(int mode);

        // Frames per second the display link aims at (the shell is told at every change).
        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern SystemLanguage systemLanguage
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The priority of the thread that loads levels and assets in the background.
        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern NetworkReachability internetReachability
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
