using DanceFloor;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // The game's package loader as the dance manager calls it: one model loaded from its package
    // (the package opened, the asset fetched, the package closed), then the copy destroyed.
    public static class PackageTargets
    {
        static LoadAssetFromAssetBundle s_Loader;
        static AssetHolder<GameObject> s_Holder = new AssetHolder<GameObject>();

        public static void Make() { s_Loader = new LoadAssetFromAssetBundle(); }

        public static bool LoadOnce()
        {
            s_Loader.LoadAsset(s_Holder, "Models/Dancer.fbx", "Dancer", "Alpaca0000");
            GameObject loaded = s_Holder.asset;
            if (loaded == null)
                return false;
            Object.DestroyImmediate(loaded, true);
            return true;
        }
    }
}
