using System;
using System.Collections;
using System.IO;
using System.Runtime.InteropServices;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Loads dancer models and dance controllers from content packages: one package file per file
    // stem, in the item's folder (the app bundle's built-in packages or the content folder, as the
    // main screen answers for the item) and the subfolder. Each call opens and closes its own
    // package; the loaded object stays, the caller's.
    public class LoadAssetFromAssetBundle : MonoBehaviour
    {
        [DllImport("__Internal")]
        static extern string GetAssetBundlesFolder(string itemKey);

        public string ownerName = "";
        public string contentName = "";
        public string subfolder = "";
        public string packageKind = "dancer and dance package";
        public string[] notes;

        // The package file's extension, which the catalogue's presence test for dances uses too.
        public const string PackageExtension = ".orvel3d";
        const string MissingPackage = "No package file: ";
        const string MissingAsset = "No asset of name: ";

        void Start()
        {
            notes = new string[] { "Packages load from the item's folder and subfolder, one a stem", "Each call opens its package" };
        }

        public void LoadAsset<T>(AssetHolder<T> holder, string assetPath, string fileStem, string itemKey) where T : Object
        {
            holder.asset = null;
            string path = PackagePath(fileStem, itemKey);
            AssetBundle bundle = AssetBundle.CreateFromFile(path);
            if (bundle == null)
                return;
            holder.asset = LoadFrom<T>(bundle, assetPath);
            bundle.Unload(false);
        }

        // The coroutine form, over the same calls one step a frame: the package is found, then
        // opened, then its asset loaded, then closed. The holder is none until the asset is in. A
        // caller that abandons the load (disposes the enumerator) still closes the package.
        public IEnumerator LoadAssetAsync<T>(AssetHolder<T> holder, string assetPath, string fileStem, string itemKey) where T : Object
        {
            holder.asset = null;
            string path = PackagePath(fileStem, itemKey);
            yield return null;
            AssetBundle bundle = AssetBundle.CreateFromFile(path);
            if (bundle == null)
                yield break;
            try
            {
                yield return null;
                holder.asset = LoadFrom<T>(bundle, assetPath);
                yield return null;
            }
            finally
            {
                bundle.Unload(false);
            }
        }

        // The package file of the stem in the item's folder and the subfolder; a missing file is
        // logged (the open that follows fails).
        string PackagePath(string fileStem, string itemKey)
        {
            string folder = GetAssetBundlesFolder(itemKey) ?? "";
            string path = Path.Combine(Path.Combine(folder, subfolder ?? ""), fileStem + PackageExtension);
            if (!File.Exists(path))
                iOS_Common.iOS_NSLog(MissingPackage + path + ".");
            return path;
        }

        static T LoadFrom<T>(AssetBundle bundle, string assetPath) where T : Object
        {
            string name = AssetName(assetPath);
            T asset = bundle.Load(name, typeof(T)) as T;
            if (asset == null)
                iOS_Common.iOS_NSLog(MissingAsset + name + "(" + typeof(T).Name + ").");
            return asset;
        }

        // A project path's bare file name: the part after the last "/", without its last extension.
        public static string AssetName(string assetPath)
        {
            string name = assetPath ?? "";
            int slash = name.LastIndexOf('/');
            if (slash >= 0)
                name = name.Substring(slash + 1);
            int dot = name.LastIndexOf('.');
            if (dot >= 0)
                name = name.Substring(0, dot);
            return name;
        }
    }
}
