using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class AssetBundle
    {
        // Starts loading the named asset of the type; the request is done on a later frame, and a
        // coroutine can wait for it (yield return the request).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AssetBundleRequest LoadAsync(string name, Type type);
    }
}
