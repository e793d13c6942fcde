using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The assets of the player's resources, by path.
    public sealed partial class Resources
    {
        // The first asset at the path of the type; for a component type, the first such component
        // of the prefab at the path. Null when there is none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);

        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        public static T Load<T>(string path) where T : Object
        {
            return Load(path, typeof(T)) as T;
        }

        // Frees the asset at once; its wrappers then compare equal to null. Game objects and
        // components are refused (destroy them instead).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);
    }
}
