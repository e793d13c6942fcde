using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class Resources
    {
        // Unloads, at its turn in the loading queue, every asset that nothing references any more.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }
}
