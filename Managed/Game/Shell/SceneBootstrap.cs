using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Each dance scene's first behaviour: makes sure the persistent bridge (MediaPicker) and dance
    // manager exist, made from their prefabs when the scene has none, re-attaches the bridge to
    // this scene, and at the first frame lets it apply a dancer chosen meanwhile.
    public class SceneBootstrap : MonoBehaviour
    {
        public GameObject bridgePrefab;
        public GameObject managerPrefab;
        [NonSerialized] public bool reattachPending;

        const string CloneSuffix = "(Clone)";

        void Start()
        {
            if (Object.FindFirstObjectOfType<MediaPicker>() == null)
                MakePersistent(bridgePrefab);
            if (Object.FindFirstObjectOfType<DanceManager>() == null)
                MakePersistent(managerPrefab);
            MediaPicker bridge = Object.FindFirstObjectOfType<MediaPicker>();
            if (bridge != null)
            {
                bridge.DetachFromScene();
                bridge.AttachToScene();
            }
            reattachPending = true;
        }

        static void MakePersistent(GameObject prefab)
        {
            if (prefab == null)
                return;
            GameObject made = Object.Instantiate(prefab, Vector3.Zero, Quaternion.identity) as GameObject;
            if (made == null)
                return;
            made.name = made.name.Replace(CloneSuffix, "");
            Object.DontDestroyOnLoad(made);
        }

        void Update()
        {
            if (!reattachPending)
                return;
            reattachPending = false;
            gameObject.SetActive(false);
            MediaPicker bridge = Object.FindFirstObjectOfType<MediaPicker>();
            if (bridge != null)
                bridge.ApplyDancerChange();
        }
    }
}
