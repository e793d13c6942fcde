using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace OrvelEngine
{
    // A text writer onto the engine's console: installed as Console.Out, it makes the scripts'
    // Console.Write lines reach the player's log. It keeps no state: every write goes straight
    // through (one character is a one-character text, not a buffered line).
    internal sealed partial class OrvelLogWriter : TextWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToOrvelLog(string s);

        public static void Install() { System.Console.SetOut(new OrvelLogWriter()); }

        public override Encoding Encoding { get { return Encoding.UTF8; } }

        public override void Write(char value) { WriteStringToOrvelLog(value.ToString()); }

        public override void Write(string s) { WriteStringToOrvelLog(s); }
    }
}
