using System;
using System.Collections;
using OrvelEngine;
using Debug = OrvelEngine.Debug;
using Object = OrvelEngine.Object;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // The dance manager of a scene that loads no dancer model at start: each set-up loads only the
    // models it needs, one content package at a time over the frames, and shows the wait object
    // while it loads. A newer set-up request supersedes an older one still loading (the older stops
    // at its next step and takes its wait object away); a set-up that fails (a missing catalogue
    // value, a package that does not load) leaves the stage empty and takes its wait object away.
    // Everything else (the handlers, the formations, the options) is the base manager's.
    public class StreamingDanceManager : DanceManager
    {
        [NonSerialized] public Hashtable knownKeys;
        [NonSerialized] public string[] slotKeys;

        // The newest set-up request; a set-up whose number is older stops at its next step.
        [NonSerialized] public int setUpGeneration;
        // The wait objects on show (one per set-up still loading; normally at most one).
        [NonSerialized] public int waitObjectsShown;
        // What the streamed set-ups did, for the run's report: finished ones and the frames they
        // took, superseded ones, and the frames of the last finished one.
        [NonSerialized] public int streamedSetUps;
        [NonSerialized] public int streamedFrames;
        [NonSerialized] public int supersededSetUps;
        [NonSerialized] public int lastSetUpFrames;

        const string StartText = "StreamingDanceManager: dancer models load when a set-up needs them";

        // What the set-up coroutine hands back to the request.
        public class SetUpResult
        {
            public bool succeeded = false;
            public bool allowFacing = true;
        }

        void Start()
        {
            if (!enabled)
                return;
            Debug.Log(StartText);
            knownKeys = new Hashtable();
            string[] keys = ResourceData.GetCharacterKeys();
            for (int i = 0; i < keys.Length; ++i)
                if (!knownKeys.ContainsKey(keys[i]))
                    knownKeys.Add(keys[i], null);
            TakeOverStage();
            SendMessage("OnChangeDancer");
        }

        // A scene that comes in beside a running one takes the stage: every other dance manager
        // forgets and clears its dancers and stops, and the native bridge relays to this one (also
        // a bridge that no scene had taken yet, so that the main screen's gestures, a swipe to the
        // next dancer among them, reach the stage the visitor sees).
        public void TakeOverStage()
        {
            MediaPicker[] bridges = Object.FindObjectsOfType<MediaPicker>();
            for (int b = 0; bridges != null && b < bridges.Length; ++b)
                if (bridges[b] != null && bridges[b].sceneManager == null)
                {
                    bridges[b].sceneManager = this;
                    OnBridgeAttached();
                }
            DanceManager[] managers = Object.FindObjectsOfType<DanceManager>();
            if (managers == null)
                return;
            for (int i = 0; i < managers.Length; ++i)
            {
                DanceManager other = managers[i];
                if (other == null || other == this || !other.enabled)
                    continue;
                other.SendToSelf("ForgetDancers", other.dancers);
                other.ClearDancers();
                other.UnloadDanceController();
                other.enabled = false;
                for (int b = 0; bridges != null && b < bridges.Length; ++b)
                    if (bridges[b] != null && bridges[b].sceneManager == other)
                    {
                        other.OnBridgeDetached();
                        bridges[b].sceneManager = this;
                        OnBridgeAttached();
                    }
            }
        }

        // The set-up request (mode 1 the user changed the dancer; -1 and -2 a re-set-up: this
        // variant has no random dance), one step a frame while the packages load.
        public new IEnumerator OnSelectDancer(int mode)
        {
            int generation = ++setUpGeneration;
            MediaPicker.setSpecailMark(0);
            dancerChanged = mode == 1;
            dancerCount = 0;
            SendToSelf("ForgetDancers", dancers);
            ClearDancers();
            UnloadDanceController();
            if (UnloadUnusedAssetsOnSetUp)
                Resources.UnloadUnusedAssets();
            GameObject wait = ShowWaitObject();
            SetUpResult result = new SetUpResult();
            int frames = 0;
            IEnumerator setUp = SetUpDancersAsync(result);
            try
            {
                while (true)
                {
                    if (generation != setUpGeneration)
                    {
                        // A newer request owns the stage and the shared fields now.
                        ++supersededSetUps;
                        HideWaitObject(wait);
                        yield break;
                    }
                    if (!setUp.MoveNext())
                        break;
                    ++frames;
                    yield return setUp.Current;
                }
            }
            finally
            {
                // An abandoned set-up closes the package it has open.
                Dispose(setUp);
            }
            HideWaitObject(wait);
            if (!result.succeeded)
            {
                ++failedSetUpCount;
                UnloadDanceController();
                prefabTable = new Hashtable();
                Debug.Log("StreamingDanceManager: no dancers set up for \"" + currentDancerKey + "\"");
                yield break;
            }
            ArrangeDancers(result.allowFacing);
            AnnounceDancers();
            SendToSelf("SetDancers", dancers);
            confirmationPending = false;
            FirstSetUp = false;
            ++setUpCount;
            ++streamedSetUps;
            streamedFrames += frames;
            lastSetUpFrames = frames;
            dancerCount = dancers.Length;
            Debug.Log("StreamingDanceManager: \"" + lastDancerKey + "\" with \"" + lastDanceKey + "\", " + dancers.Length +
                      (dancers.Length == 1 ? " dancer" : " dancers") + ", streamed in " + frames + (frames == 1 ? " frame" : " frames"));
        }

        GameObject ShowWaitObject()
        {
            if (waitEffectPrefab == null)
                return null;
            GameObject wait = Object.Instantiate(waitEffectPrefab) as GameObject;
            if (wait == null)
                return null;
            // The scene keeps its template inactive: the copy shows.
            wait.SetActive(true);
            ++waitObjectsShown;
            return wait;
        }

        void HideWaitObject(GameObject wait)
        {
            if (wait == null)
                return;
            Object.Destroy(wait);
            --waitObjectsShown;
        }

        // Reads the saved dancer, loads its dance's controller and the models of every position,
        // and makes the dancers; result.succeeded stays false when anything is missing.
        public IEnumerator SetUpDancersAsync(SetUpResult result)
        {
            string key = SaveData.GetCharacterName();
            currentDancerKey = key;
            if (key == ResourceData.RandomDancer)
            {
                string[] keys = ResourceData.GetCharacterKeys();
                if (keys == null || keys.Length == 0)
                    yield break;
                key = keys[Random.Range(0, keys.Length)];
            }
            string dance = ResourceData.GetCharacterValueA(key);
            if (string.IsNullOrEmpty(dance))
                yield break;
            result.allowFacing = ResourceData.IsDanceFlagSet(dance);
            if (loader == null)
                yield break;
            AssetHolder<RuntimeAnimatorController> controller = new AssetHolder<RuntimeAnimatorController>();
            loader.LoadAsset<RuntimeAnimatorController>(controller, ControllerPathPrefix + dance + ControllerPathSuffix, dance, key);
            if (controller.asset == null)
                yield break;
            danceController = controller.asset;
            AssetHolder<GameObject> holder = new AssetHolder<GameObject>();
            IEnumerator load = LoadDancerModel(holder, key);
            try
            {
                while (load.MoveNext())
                    yield return load.Current;
            }
            finally
            {
                Dispose(load);
            }
            GameObject model = holder.asset;
            if (model == null)
                yield break;
            DancerEventHub.GetEventHub(model).CollectHandlers();
            prefabTable = new Hashtable();
            prefabTable[key] = model;
            int n = DancerCountFor(model);
            slotKeys = new string[n];
            dancerSlots = new GameObject[n];
            AssignSlotKeys(key);
            for (int i = 1; i < n; ++i)
            {
                string slotKey = slotKeys[i];
                if (slotKey == null)
                {
                    // A handler that placed a model without a key keeps it; an empty position
                    // gets the chosen model.
                    if (dancerSlots[i] == null)
                        dancerSlots[i] = model;
                    continue;
                }
                if (!prefabTable.ContainsKey(slotKey))
                {
                    holder = new AssetHolder<GameObject>();
                    load = LoadDancerModel(holder, slotKey);
                    try
                    {
                        while (load.MoveNext())
                            yield return load.Current;
                    }
                    finally
                    {
                        Dispose(load);
                    }
                    if (holder.asset == null)
                        yield break;
                    DancerEventHub.GetEventHub(holder.asset).CollectHandlers();
                    prefabTable[slotKey] = holder.asset;
                }
                dancerSlots[i] = prefabTable[slotKey] as GameObject;
            }
            GameObject[] placed = new GameObject[n];
            int made = 0;
            for (int i = 0; i < n; ++i)
            {
                GameObject dancer = PlaceDancer(dancerSlots[i] != null ? dancerSlots[i] : model, i, n, false);
                if (dancer != null)
                    placed[made++] = dancer;
            }
            Array.Resize(ref placed, made);
            dancers = placed;
            lastDancerKey = key;
            lastDanceKey = dance;
            result.succeeded = made > 0;
        }

        // Loads the dancer's model from its package, a step a frame.
        public IEnumerator LoadDancerModel(AssetHolder<GameObject> holder, string key)
        {
            string model = ResourceData.GetCharacterValueB(key);
            if (string.IsNullOrEmpty(model))
            {
                holder.asset = null;
                return EmptySteps();
            }
            return loader.LoadAssetAsync<GameObject>(holder, ModelPathPrefix + model + ModelPathSuffix, model, key);
        }

        static IEnumerator EmptySteps() { yield break; }

        static void Dispose(IEnumerator steps)
        {
            IDisposable disposable = steps as IDisposable;
            if (disposable != null)
                disposable.Dispose();
        }

        // The dancer key of every position: the chosen dancer first, the companions drawn from the
        // catalogue's other keys as the appearance slot asks (the hub's assignment handler first).
        public void AssignSlotKeys(string key)
        {
            ArrayList pool = knownKeys != null ? new ArrayList(knownKeys.Keys) : new ArrayList();
            slotKeys[0] = key;
            dancerSlots[0] = prefabTable[key] as GameObject;
            pool.Remove(key);
            int s = Slot;
            if (DancerEventHub.GetEventHub(dancerSlots[0]).AssignmentHandler(s, new AssignmentParam(key, prefabTable, dancerSlots, slotKeys, pool)))
                return;
            switch (s)
            {
            case 0:
            case 1:
            case 2:
                for (int i = 1; i < slotKeys.Length; ++i)
                    slotKeys[i] = key;
                break;
            case 3:
            case 4:
            {
                string other = TakeRandom(pool) as string ?? slotKeys[0];
                for (int i = 1; i < slotKeys.Length; ++i)
                    slotKeys[i] = other;
                break;
            }
            case 5:
                for (int i = 1; i < slotKeys.Length; ++i)
                    slotKeys[i] = TakeRandom(pool) as string ?? slotKeys[0];
                break;
            }
        }
    }
}
