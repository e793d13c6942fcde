using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // Brings a dancer from the "dancers" bundle of the data folder once the show has settled: after
    // a short wait it opens the bundle, loads the dancer asynchronously while the frames go on, logs
    // what came and how long it took, and closes the bundle with what it loaded.
    public class DancerBundleLoader : MonoBehaviour
    {
        const float waitSeconds = 0.5f;
        // Relative paths resolve in the player's data folder.
        const string bundleFile = "dancers.bundle";
        const string assetName = "Dancer";

        static void Log(string text) { Debug.Log("DancerBundleLoader: " + text); }

        void Start() { StartCoroutine(LoadDancer()); }

        IEnumerator LoadDancer()
        {
            yield return new WaitForSeconds(waitSeconds);
            AssetBundle bundle = AssetBundle.CreateFromFile(bundleFile);
            if (bundle == null)
            {
                Debug.LogWarning("DancerBundleLoader: the bundle '" + bundleFile + "' did not open");
                yield break;
            }
            float started = Time.realtimeSinceStartup;
            AssetBundleRequest request = bundle.LoadAsync(assetName, typeof(GameObject));
            yield return request;
            Object asset = request.asset;
            float seconds = Time.realtimeSinceStartup - started;
            if (asset != null)
                Log("loaded '" + asset.name + "' from '" + bundle.name + "' in " + (seconds * 1000f).ToString("0.0") + " ms");
            else
                Debug.LogWarning("DancerBundleLoader: the bundle '" + bundleFile + "' has no '" + assetName + "'");
            bundle.Unload(true);
        }
    }
}
