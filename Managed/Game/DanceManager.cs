using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using OrvelEngine;
using Debug = OrvelEngine.Debug;
using Object = OrvelEngine.Object;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // Puts the chosen dancer on stage. At start it loads every dancer model of the catalogue from
    // its content package into prefabTable; each set-up request (OnSelectDancer) empties the stage,
    // reads the saved dancer (or draws one for "random"), loads its dance's controller, asks the
    // dancer's event hub how many dancers appear and which models they use, instantiates them as
    // children of its own object, gives each the dance's controller, lays them out and announces
    // them: ForgetDancers with the old array before, SetDancers with the new one after, to the
    // behaviours of its own object. Its object, with the dancers under it, survives level loads.
    // The formations, accessories and options are in DanceManager.Formations.cs.
    public partial class DanceManager : MonoBehaviour
    {
        public GameObject[] dancerSlots;
        public GameObject[] accessoryPrefabs;
        public GameObject waitEffectPrefab;
        [NonSerialized] public Hashtable prefabTable;
        [NonSerialized] public GameObject[] dancers;
        [NonSerialized] public RuntimeAnimatorController danceController;
        [NonSerialized] public SpectrumAnalyser analyser;
        [NonSerialized] public AnalyserChannel[] channels;
        [NonSerialized] public LoadAssetFromAssetBundle loader;
        [NonSerialized] public GameObject accessoryRoot;
        [NonSerialized] public Queue<string> randomDancerQueue;
        [NonSerialized] public Queue<string> randomDanceQueue;
        [NonSerialized] public string randomDancerKey;
        [NonSerialized] public string randomDanceKey;
        [NonSerialized] public string currentDancerKey;
        public Vector2 spacing = new Vector2(1f, 1f);
        [NonSerialized] public bool confirmationPending;
        [NonSerialized] public int appearanceNumber;
        [NonSerialized] public bool dancerChanged;

        // What the last set-ups did, for the run's report: the dancer and dance set up, the number of
        // dancers and how long the set-up took.
        [NonSerialized] public string lastDancerKey;
        [NonSerialized] public string lastDanceKey;
        [NonSerialized] public double lastSetUpMilliseconds;
        [NonSerialized] public int setUpCount;
        [NonSerialized] public int failedSetUpCount;
        [NonSerialized] public int dancerCount;
        [NonSerialized] public int preloadedModels;
        // Each frame: every dancer's animator speed, the size factor of its bounce and whether it
        // is hidden (1) or shown (0).
        [NonSerialized] public float[] dancerSpeeds;
        [NonSerialized] public float[] dancerSizes;
        [NonSerialized] public float[] dancerHidden;

        static bool firstSetUp = true;
        static DanceManager instance;

        public const string DancerPreference = "Character Main Name";
        public const string DefaultDancer = "Alpaca0000";
        public const string AccessoryRootName = "Dancer Accessories";
        public const string ModelPathPrefix = "Assets/Dancers/";
        public const string ModelPathSuffix = ".prefab";
        public const string ControllerPathPrefix = "Assets/Dances/";
        public const string ControllerPathSuffix = ".controller";
        public const string KeySeparator = "/";
        public const string ModelLogSeparator = " + ";
        public const string ConfirmationState = "Confirmation";
        const string DancerQueueRefilled = "DanceManager: the random dancers are shuffled anew";
        const string DanceQueueRefilled = "DanceManager: the random dances are shuffled anew";

        public GameObject[] Dancers { get { return dancers; } }
        public string CurrentDancerKey { get { return currentDancerKey; } set { currentDancerKey = value; } }
        public bool DancerChanged { get { return dancerChanged; } set { dancerChanged = value; } }
        public int AppearanceNumber { get { return appearanceNumber; } set { appearanceNumber = value; } }
        public static bool FirstSetUp { get { return firstSetUp; } set { firstSetUp = value; } }

        // The manager that runs the stage: the last one to come in working (a stage scene's own
        // manager, coming in beside the lobby's, takes the stage), else the scenes' first.
        public static DanceManager Instance
        {
            get
            {
                if (instance == null)
                    instance = Object.FindFirstObjectOfType<DanceManager>();
                return instance;
            }
        }

        void Awake()
        {
            currentDancerKey = null;
            confirmationPending = SaveData.IsConfirmationPending();
            analyser = Object.FindFirstObjectOfType<SpectrumAnalyser>();
            if (analyser == null)
            {
                // A manager that cannot run leaves the stage to the one that does.
                enabled = false;
                return;
            }
            instance = this;
            channels = analyser.gameObject.GetComponentsInSubtree<AnalyserChannel>();
            loader = GetComponent<LoadAssetFromAssetBundle>();
            Object.DontDestroyOnLoad(gameObject);
            dancerChanged = false;
            accessoryRoot = new GameObject(AccessoryRootName);
            Object.DontDestroyOnLoad(accessoryRoot);
            randomDancerQueue = new Queue<string>();
            randomDanceQueue = new Queue<string>();
        }

        void Start()
        {
            if (!enabled)
                return;
            PreloadAllDancers();
            SendMessage("OnChangeDancer");
        }

        void OnDestroy()
        {
            if (instance == this)
                instance = null;
        }

        // Each set-up unloads the assets nothing uses any more (the last dance's controller, models
        // of dancers gone). A host that keeps objects of its own alive only from native code (the
        // benchmark program's other rows) turns it off: the unload would take those too.
        public static bool UnloadUnusedAssetsOnSetUp = true;

        // The set-up request: mode 1 the user changed the dancer, -1 a plain re-set-up, -2 a re-set-up
        // with a random dance. A failed set-up leaves the stage empty and the manager ready for the
        // next request.
        public void OnSelectDancer(int mode)
        {
            Stopwatch watch = Stopwatch.StartNew();
            MediaPicker.setSpecailMark(0);
            dancerChanged = mode == 1;
            dancerCount = 0;
            SendToSelf("ForgetDancers", dancers);
            ClearDancers();
            UnloadDanceController();
            if (UnloadUnusedAssetsOnSetUp)
                Resources.UnloadUnusedAssets();
            bool allowFacing = true;
            bool ok = SetUpDancers(mode, out allowFacing);
            if (!ok)
            {
                ++failedSetUpCount;
                UnloadDanceController();
                Debug.Log("DanceManager: no dancers set up for \"" + currentDancerKey + "\"");
                return;
            }
            ArrangeDancers(allowFacing);
            AnnounceDancers();
            SendToSelf("SetDancers", dancers);
            confirmationPending = false;
            firstSetUp = false;
            lastSetUpMilliseconds = watch.Elapsed.TotalMilliseconds;
            ++setUpCount;
            dancerCount = dancers.Length;
            Debug.Log("DanceManager: \"" + lastDancerKey + "\" with \"" + lastDanceKey + "\", " + dancers.Length + (dancers.Length == 1 ? " dancer" : " dancers") +
                      ", set up in " + lastSetUpMilliseconds.ToString("0", System.Globalization.CultureInfo.InvariantCulture) + " ms");
        }

        // Brings the dancers on stage (a native message, whose text is not used): each dancer goes to
        // the dance state, its appearance starts when none runs yet (after a set-up in confirmation
        // mode), and a held appearance is released.
        public void ReleaseDancers(string text)
        {
            if (dancers == null)
                return;
            for (int i = 0; i < dancers.Length; ++i)
            {
                if (dancers[i] == null)
                    continue;
                Animator animator = dancers[i].GetComponent<Animator>();
                if (animator != null)
                    animator.Play(DanceSyncEffect.DanceState);
                AppearanceEffect effect = dancers[i].GetComponent<AppearanceEffect>();
                if (effect != null && effect.IsFinished())
                    effect.SetDancers();
                dancers[i].SendMessage("ReleaseAppearance", SendMessageOptions.DontRequireReceiver);
            }
        }

        void LateUpdate()
        {
            int n = dancers != null ? dancers.Length : 0;
            if (dancerSpeeds == null || dancerSpeeds.Length != n)
            {
                dancerSpeeds = new float[n];
                dancerSizes = new float[n];
                dancerHidden = new float[n];
            }
            for (int i = 0; i < n; ++i)
            {
                if (dancers[i] == null)
                    continue;
                Animator animator = dancers[i].GetComponent<Animator>();
                DanceSyncEffect sync = dancers[i].GetComponent<DanceSyncEffect>();
                BounceAppearance bounce = dancers[i].GetComponent<BounceAppearance>();
                dancerSpeeds[i] = animator != null ? animator.speed : 0f;
                dancerSizes[i] = bounce != null ? bounce.factor : 1f;
                dancerHidden[i] = sync != null && sync.IsHidden() ? 1f : 0f;
            }
        }

        public void OnChangeDancer() { ChangeDancer(); }
        public void OnSwipeRight() { NextDancer(); }
        public void OnSwipeLeft() { PreviousDancer(); }
        public void OnShakeEnded() { Shuffle(); }

        public void ChangeDancer()
        {
            appearanceNumber = 0;
            SendMessage("OnSelectDancer", 1);
        }

        public void ResetAndNextDancer()
        {
            appearanceNumber = 0;
            SendMessage("OnSwipeRight");
        }

        public bool SetUpDancers(int mode, out bool allowFacing)
        {
            allowFacing = false;
            string key = SaveData.GetCharacterName();
            if (string.IsNullOrEmpty(key))
            {
                PlayerPrefs.SetString(DancerPreference, DefaultDancer);
                key = DefaultDancer;
            }
            currentDancerKey = key;
            if (key == ResourceData.RandomDancer)
            {
                key = NextRandomDancerKey();
                if (key == null)
                    return false;
                randomDancerKey = key;
                appearanceNumber = Random.Range(0, 6);
            }
            string dance;
            if (mode == -2)
            {
                dance = NextRandomDanceKey();
                if (dance == null)
                    return false;
                randomDanceKey = dance;
            }
            else
                dance = ResourceData.GetCharacterValueA(key);
            GameObject prefab = prefabTable != null ? prefabTable[key] as GameObject : null;
            if (prefab == null)
                return false;
            DanceOverride danceOverride = prefab.GetComponent<DanceOverride>();
            if (danceOverride != null && !string.IsNullOrEmpty(danceOverride.danceKey))
                dance = danceOverride.danceKey;
            if (string.IsNullOrEmpty(dance))
                return false;
            allowFacing = ResourceData.IsDanceFlagSet(dance);
            if (loader == null)
                return false;
            AssetHolder<RuntimeAnimatorController> holder = new AssetHolder<RuntimeAnimatorController>();
            loader.LoadAsset<RuntimeAnimatorController>(holder, ControllerPathPrefix + dance + ControllerPathSuffix, dance, dance);
            if (holder.asset == null)
                return false;
            danceController = holder.asset;
            DancerEventHub.GetEventHub(prefab).ResetHandlers();
            int n = DancerCountFor(prefab);
            dancerSlots = new GameObject[n];
            ArrayList candidates = CollectCompanionCandidates(key);
            AssignCompanions(key, candidates);
            AdjustSlots(key, candidates);
            ResetCompanionPrefabs();
            List<GameObject> placed = new List<GameObject>();
            for (int i = 0; i < n; ++i)
            {
                // A rule or handler that left a slot empty gets the chosen dancer's model, so that a
                // set-up never stops half-way with the old dancers already gone.
                GameObject model = dancerSlots[i] != null ? dancerSlots[i] : dancerSlots[0];
                GameObject dancer = PlaceDancer(model, i, n, true);
                if (dancer == null)
                    continue;
                placed.Add(dancer);
            }
            dancers = placed.ToArray();
            lastDancerKey = key;
            lastDanceKey = dance;
            return dancers.Length > 0;
        }

        // Makes the dancer of position i of n from its model under this object: its hub's handlers
        // and variation, the dance's controller (through the hub's controller handler for an
        // override controller), OnPrepare, the confirmation pose when one is pending (with the
        // culling mode set to always animate when setCulling) and the speed sync hidden.
        public GameObject PlaceDancer(GameObject model, int i, int n, bool setCulling)
        {
            GameObject dancer = Object.Instantiate(model) as GameObject;
            if (dancer == null)
                return null;
            IDancerEventHub hub = DancerEventHub.GetEventHub(dancer);
            hub.CollectHandlers();
            hub.VariationHandlers(i, n);
            dancer.transform.parent = transform;
            Animator animator = dancer.GetComponent<Animator>();
            if (animator != null)
            {
                AnimatorOverrideController overrides = danceController as AnimatorOverrideController;
                if (overrides != null)
                {
                    AnimatorOverrideController changed = hub.ControllerHandler(overrides);
                    animator.runtimeAnimatorController = changed != null ? changed : overrides;
                }
                else
                    animator.runtimeAnimatorController = danceController;
                DancerState state = dancer.GetComponent<DancerState>();
                if (state != null)
                    state.SendMessage("OnPrepare", SendMessageOptions.DontRequireReceiver);
                if (confirmationPending)
                {
                    if (setCulling)
                        animator.cullingMode = AnimatorCullingMode.AlwaysAnimate;
                    animator.Play(ConfirmationState);
                    // The confirmation pose stands still: no wobble, no footprints.
                    DancerState confirming = state != null ? state : dancer.AddComponent<DancerState>();
                    confirming.wobbleMode = false;
                    FootprintSpawner prints = dancer.GetComponent<FootprintSpawner>();
                    if (prints != null)
                        prints.enabled = false;
                }
            }
            DanceSyncEffect sync = dancer.GetComponent<DanceSyncEffect>();
            if (sync != null)
                sync.SetHidden(true);
            return dancer;
        }

        // Loads every dancer model of the catalogue, and its extra models, into prefabTable.
        public void PreloadAllDancers()
        {
            prefabTable = new Hashtable();
            if (randomDancerQueue == null)
                randomDancerQueue = new Queue<string>();
            if (randomDanceQueue == null)
                randomDanceQueue = new Queue<string>();
            randomDancerQueue.Clear();
            randomDanceQueue.Clear();
            if (loader == null)
                return;
            string[] keys = ResourceData.GetCharacterKeys();
            for (int k = 0; k < keys.Length; ++k)
            {
                string key = keys[k];
                if (prefabTable.ContainsKey(key))
                    continue;
                string model = ResourceData.GetCharacterValueB(key);
                GameObject asset = LoadModel(model, key);
                iOS_Common.iOS_NSLog(model);
                if (asset == null)
                    continue;
                DancerEventHub.GetEventHub(asset).CollectHandlers();
                prefabTable[key] = asset;
                string[] extras = ResourceData.GetCharacterList(key);
                for (int e = 0; e < extras.Length; ++e)
                {
                    GameObject extra = LoadModel(extras[e], key);
                    iOS_Common.iOS_NSLog(model + ModelLogSeparator + extras[e]);
                    if (extra == null)
                        continue;
                    DancerEventHub.GetEventHub(extra).CollectHandlers();
                    prefabTable[key + KeySeparator + extras[e]] = extra;
                }
            }
            preloadedModels = prefabTable.Count;
        }

        GameObject LoadModel(string model, string key)
        {
            if (string.IsNullOrEmpty(model))
                return null;
            AssetHolder<GameObject> holder = new AssetHolder<GameObject>();
            loader.LoadAsset<GameObject>(holder, ModelPathPrefix + model + ModelPathSuffix, model, key);
            return holder.asset;
        }

        // How many dancer models are loaded (the chosen ones and their extras).
        public int PreloadedModelCount { get { return prefabTable != null ? prefabTable.Count : 0; } }

        public string NextRandomDancerKey()
        {
            if (randomDancerQueue.Count == 0)
            {
                Debug.Log(DancerQueueRefilled);
                Refill(randomDancerQueue, ResourceData.GetCharacterKeys(), false, randomDancerKey);
            }
            return randomDancerQueue.Count > 0 ? randomDancerQueue.Dequeue() : null;
        }

        public string NextRandomDanceKey()
        {
            if (randomDanceQueue.Count == 0)
            {
                Debug.Log(DanceQueueRefilled);
                Refill(randomDanceQueue, ResourceData.GetCharacterColumn(), true, randomDanceKey);
            }
            return randomDanceQueue.Count > 0 ? randomDanceQueue.Dequeue() : null;
        }

        // A shuffled refill; the key drawn last never heads the new round, so nothing comes twice in
        // a row across a refill.
        static void Refill(Queue<string> queue, string[] source, bool once, string last)
        {
            ArrayList list = new ArrayList(source ?? new string[0]);
            while (list.Count > 0)
            {
                string key = TakeRandom(list) as string;
                if (once && queue.Contains(key))
                    continue;
                queue.Enqueue(key);
            }
            if (!string.IsNullOrEmpty(last) && queue.Count > 1 && queue.Peek() == last)
                queue.Enqueue(queue.Dequeue());
        }

        public static object TakeRandom(ArrayList list)
        {
            if (list == null || list.Count == 0)
                return null;
            int i = Random.Range(0, list.Count);
            object taken = list[i];
            list.RemoveAt(i);
            return taken;
        }

        public void NextDancer() { StepDancer(1); }
        public void PreviousDancer() { StepDancer(-1); }

        void StepDancer(int step)
        {
            string[] keys = ResourceData.GetCharacterKeys();
            if (keys == null || keys.Length == 0)
                return;
            int i = Array.IndexOf(keys, SaveData.GetCharacterName());
            int next = step > 0 ? (i + 1) % keys.Length : (i + keys.Length - 1) % keys.Length;
            PlayerPrefs.SetString(DancerPreference, keys[next]);
            SendMessage("OnSelectDancer", -1);
        }

        public void Shuffle()
        {
            if (!string.IsNullOrEmpty(currentDancerKey) && currentDancerKey != ResourceData.RandomDancer)
            {
                DancerKind kind = ResourceData.GetCharacterType(currentDancerKey);
                if (kind != DancerKind.Unknown)
                {
                    if (kind == DancerKind.Animal)
                        appearanceNumber += 1;
                    SendMessage("OnSelectDancer", -2);
                    return;
                }
            }
            appearanceNumber += 1;
            // As a message, so that a variant's own set-up handler answers.
            SendMessage("OnSelectDancer", -1);
        }

        public void SendToSelf(string message, GameObject[] array)
        {
            SendMessage(message, array ?? new GameObject[0]);
        }

        public void ClearDancers()
        {
            dancers = null;
            Animator[] animators = gameObject.GetComponentsInSubtree<Animator>();
            if (animators != null)
                for (int i = 0; i < animators.Length; ++i)
                {
                    animators[i].runtimeAnimatorController = null;
                    if (animators[i].gameObject != gameObject)
                        Object.Destroy(animators[i].gameObject);
                }
            transform.DetachChildren();
        }

        public void UnloadDanceController()
        {
            if (danceController == null)
                return;
            Resources.UnloadAsset(danceController);
            danceController = null;
        }

        public void AnnounceDancers()
        {
            if (!confirmationPending)
            {
                for (int i = 0; i < dancers.Length; ++i)
                {
                    if (firstSetUp)
                    {
                        AppearanceEffect effect = dancers[i].GetComponent<AppearanceEffect>();
                        if (effect != null)
                            effect.hold = true;
                    }
                    dancers[i].SendMessage("SetDancers", SendMessageOptions.DontRequireReceiver);
                }
            }
            else
            {
                for (int i = 0; i < dancers.Length; ++i)
                    dancers[i].SendMessage("OnConfirmationPose", SendMessageOptions.DontRequireReceiver);
                SendMessage("OnConfirmationDancersReady", SendMessageOptions.DontRequireReceiver);
            }
            SendMessage("OnSetUpFinished", SendMessageOptions.DontRequireReceiver);
        }
    }
}
