using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace OrvelBenchmarks
{
    // The dance manager's set-up of a formation of eight dancers from their packages: the saved
    // dancer's model preloaded once (its hub asks for eight copies in slot 0), then each set-up
    // empties the stage, loads the dance's controller from its package, instantiates the eight
    // copies and gives each animator the controller.
    public static class DancerSetUpTargets
    {
        static DanceManager s_Manager;
        static GameObject s_Analyser;

        public static bool Make()
        {
            // The other rows of the program keep objects alive from native code alone: an unload of
            // unused assets would destroy them under those rows.
            DanceManager.UnloadUnusedAssetsOnSetUp = false;
            GameObject analyser = s_Analyser = new GameObject("Analyser");
            analyser.AddComponent<SpectrumAnalyser>();
            GameObject owner = new GameObject("Dance Manager");
            owner.AddComponent<LoadAssetFromAssetBundle>();
            s_Manager = owner.AddComponent<DanceManager>();
            // The level rows of the same program load levels alone: the world outlives them.
            Object.DontDestroyOnLoad(analyser);
            Object.DontDestroyOnLoad(owner);
            return Prepare();
        }

        // Before each row: what the set-up reads is put back as the world made it, whatever other
        // rows of the program did meanwhile (the saved dancer, the preloaded model and the
        // formation its hub asks for).
        public static bool Prepare()
        {
            if (s_Manager == null)
                return false;
            s_Analyser.SetActive(true);
            s_Manager.gameObject.SetActive(true);
            PlayerPrefs.SetString(DanceManager.DancerPreference, "Alpaca0000");
            GameObject model = s_Manager.prefabTable != null ? s_Manager.prefabTable["Alpaca0000"] as GameObject : null;
            if (model == null)
            {
                s_Manager.PreloadAllDancers();
                model = s_Manager.prefabTable["Alpaca0000"] as GameObject;
            }
            if (model == null)
                return false;
            SlotPyramidFormation eight = model.GetComponent<SlotPyramidFormation>();
            if (eight == null)
                eight = model.AddComponent<SlotPyramidFormation>();
            eight.slots = new int[] { 0 };
            eight.counts = new int[] { 8 };
            DancerEventHub.GetEventHub(model).CollectHandlers();
            return true;
        }

        // After each row: the world's objects are inactive until the next, so that the frames of
        // other rows (the player loop's empty frame) do not run their Update passes.
        public static void Park()
        {
            if (s_Manager == null)
                return;
            s_Manager.gameObject.SetActive(false);
            s_Analyser.SetActive(false);
        }

        public static bool SetUpOnce()
        {
            s_Manager.OnSelectDancer(-1);
            GameObject[] dancers = s_Manager.Dancers;
            if (dancers == null || dancers.Length != 8)
                return false;
            for (int i = 0; i < dancers.Length; ++i)
            {
                Animator animator = dancers[i].GetComponent<Animator>();
                if (animator == null || animator.runtimeAnimatorController == null)
                    return false;
            }
            // Gone at once (the benchmark world runs no frame end for Destroy), as the peer's copies.
            for (int i = 0; i < dancers.Length; ++i)
                Object.DestroyImmediate(dancers[i]);
            return true;
        }
    }
}
