using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A file of assets built together, opened at run time; its assets load by name when asked for.
    public sealed partial class AssetBundle : Object
    {
        // Opens an uncompressed bundle file; null when it does not open as one (the reason is logged).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle CreateFromFile(string path);

        // The first asset stored under the name (any letter case) of the type; null when none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object Load(string name, Type type);

        public Object Load(string name)
        {
            return Load(name, typeof(Object));
        }

        // Closes the bundle's files; with unloadAllLoadedObjects also destroys the assets loaded
        // from it, else they stay alive on their own.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);
    }
}
