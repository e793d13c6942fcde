using System;
using Object = OrvelEngine.Object;
using OrvelEngine;

namespace ScriptTests
{
    // Managed callers of the asset API (resources, bundles, text assets), so that tests go through
    // the internal calls as scripts do. Calls that may raise answer the exception's type and text.
    public static class AssetCalls
    {
        static string Try(Action action)
        {
            try
            {
                action();
                return "-";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static Object ResourcesLoad(string path, Type type)
        {
            return Resources.Load(path, type);
        }

        public static string ResourcesLoadWithoutType()
        {
            return Try(delegate { Resources.Load("anything", null); });
        }

        public static void UnloadAsset(Object asset)
        {
            Resources.UnloadAsset(asset);
        }

        public static AsyncOperation UnloadUnusedAssets()
        {
            return Resources.UnloadUnusedAssets();
        }

        public static AssetBundle OpenBundle(string path)
        {
            return AssetBundle.CreateFromFile(path);
        }

        public static Object LoadFromBundle(AssetBundle bundle, string name, Type type)
        {
            return bundle.Load(name, type);
        }

        public static string LoadFromBundleWithoutType(AssetBundle bundle)
        {
            return Try(delegate { bundle.Load("anything", null); });
        }

        public static string UnloadBundle(AssetBundle bundle, bool unloadAllLoadedObjects)
        {
            return Try(delegate { bundle.Unload(unloadAllLoadedObjects); });
        }

        public static AssetBundleRequest LoadFromBundleAsync(AssetBundle bundle, string name, Type type)
        {
            return bundle.LoadAsync(name, type);
        }

        // The request's asset: its name and class, or "none".
        public static string RequestedAsset(AssetBundleRequest request)
        {
            Object asset = request.asset;
            return asset != null ? asset.name + " " + asset.GetType().Name : "none";
        }

        public static AssetBundle RequestedBundle(AssetBundleCreateRequest request, bool disableChecks)
        {
            if (disableChecks)
                request.DisableCompatibilityChecks();
            return request.assetBundle;
        }

        public static string Text(TextAsset asset)
        {
            return asset.text;
        }
    }
}
