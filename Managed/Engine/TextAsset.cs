using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial class TextAsset : Object
    {
        // The stored text, as a new string on every read.
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public override string ToString()
        {
            return text;
        }
    }
}
