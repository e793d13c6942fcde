using System.Collections;
using System.Runtime.InteropServices;
using System.Text;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // The streaming dance manager's set-ups, stepped a frame at a time over the test's packages
    // (GameScriptTests.cpp): what each appearance slot loads and how many frames it takes, the
    // newer of two requests winning, the failures that leave the stage empty, and the show's swipe
    // that reaches the manager through the main screen's channel.
    public static class StreamCases
    {
        [DllImport("__Internal")]
        static extern int TestOpenBundles();
        [DllImport("__Internal")]
        static extern int TestBundlesOpened();
        [DllImport("__Internal")]
        static extern void TestSetCharacterList(byte[] bytes, int length);

        static StreamingDanceManager Manager(out GameObject owner)
        {
            owner = new GameObject("Streaming");
            owner.AddComponent<MessageRecorder>();
            // No analyser here: the manager disabled itself in Awake; the test sets what it needs.
            return Fit(owner.AddComponent<StreamingDanceManager>());
        }

        // The package loader, the keys, the wait object and an empty model table.
        static StreamingDanceManager Fit(StreamingDanceManager manager)
        {
            GameObject owner = manager.gameObject;
            manager.loader = owner.AddComponent<LoadAssetFromAssetBundle>();
            manager.knownKeys = new Hashtable();
            manager.knownKeys.Add("Alpaca0000", null);
            manager.knownKeys.Add("Heron0000", null);
            GameObject wait = new GameObject("Wait");
            wait.SetActive(false);
            manager.waitEffectPrefab = wait;
            manager.prefabTable = new Hashtable();
            return manager;
        }

        static void Done(GameObject owner, StreamingDanceManager manager)
        {
            Object.DestroyImmediate(manager.waitEffectPrefab);
            Object.DestroyImmediate(owner);
        }

        static void Select(StreamingDanceManager manager, string key, int appearance)
        {
            PlayerPrefs.SetString(DanceManager.DancerPreference, key);
            manager.AppearanceNumber = appearance;
        }

        // Steps the coroutine to its end; the number of frames it yielded.
        static int Run(IEnumerator steps)
        {
            int frames = 0;
            while (steps.MoveNext())
                ++frames;
            return frames;
        }

        static string Models(GameObject[] dancers)
        {
            if (dancers == null)
                return "none";
            string text = "";
            foreach (GameObject d in dancers)
                text += (text.Length > 0 ? "," : "") + d.name;
            return text;
        }

        public static string StreamedSetUps()
        {
            Cases c = new Cases();
            GameObject owner;
            StreamingDanceManager manager = Manager(out owner);
            string[] cases = {
                // appearance: the dancers' models | frames | packages opened (the dance's included)
                "0:Dancer(Clone)|3|2",
                "4:Dancer(Clone),Heron(Clone),Heron(Clone)|6|3",
                "3:Dancer(Clone),Heron(Clone)|6|3",
                // One companion key in the pool: the second companion is the chosen dancer, loaded already.
                "5:Dancer(Clone),Heron(Clone),Dancer(Clone)|6|3",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split(':');
                string[] expected = parts[1].Split('|');
                Select(manager, "Alpaca0000", int.Parse(parts[0]));
                MessageRecorder.log.Length = 0;
                int before = manager.Dancers != null ? manager.Dancers.Length : 0;
                int opened = TestBundlesOpened();
                IEnumerator steps = manager.OnSelectDancer(1);
                steps.MoveNext();
                c.Same("slot " + parts[0] + ": the wait object shows while loading", manager.waitObjectsShown, 1);
                c.Same("slot " + parts[0] + ": no dancers while loading", manager.Dancers, null);
                int frames = 1 + Run(steps);
                c.Same("slot " + parts[0] + " dancers", Models(manager.Dancers), expected[0]);
                c.Same("slot " + parts[0] + " frames", frames.ToString(), expected[1]);
                c.Same("slot " + parts[0] + " packages opened", (TestBundlesOpened() - opened).ToString(), expected[2]);
                c.Same("slot " + parts[0] + ": every package closed", TestOpenBundles(), 0);
                c.Same("slot " + parts[0] + ": the wait object gone", manager.waitObjectsShown, 0);
                c.Same("slot " + parts[0] + " announcements", MessageRecorder.log.ToString(), "Forget" + before + ";Set" + manager.Dancers.Length + ";");
                c.Same("slot " + parts[0] + ": the dancers are the manager's", owner.transform.childCount, manager.Dancers.Length);
            }
            c.Same("set-ups counted", manager.streamedSetUps, 4);
            c.Same("their frames", manager.streamedFrames, 21);
            Done(owner, manager);
            return c.Text();
        }

        public static string NewerRequestWins()
        {
            Cases c = new Cases();
            // How many frames the older request ran before the newer came (0: both in one frame;
            // 2: the older has its package open).
            foreach (int head in new[] { 0, 2 })
            {
                GameObject owner;
                StreamingDanceManager manager = Manager(out owner);
                string at = "after " + head + " frames: ";
                MessageRecorder.log.Length = 0;
                Select(manager, "Alpaca0000", 4);
                IEnumerator older = manager.OnSelectDancer(1);
                for (int i = 0; i <= head; ++i)
                    older.MoveNext();
                Select(manager, "Heron0000", 0);
                IEnumerator newer = manager.OnSelectDancer(-1);
                newer.MoveNext();
                c.Same(at + "two wait objects for a frame", manager.waitObjectsShown, 2);
                bool olderRuns = older.MoveNext();
                c.False(at + "the older stops at its next step", olderRuns);
                c.Same(at + "its wait object goes", manager.waitObjectsShown, 1);
                c.Same(at + "its package closed", TestOpenBundles(), 0);
                Run(newer);
                c.Same(at + "the newer's dancer", Models(manager.Dancers), "Heron(Clone)");
                c.Same(at + "the newer's key", manager.lastDancerKey, "Heron0000");
                c.Same(at + "one set-up, one superseded", manager.setUpCount + "/" + manager.supersededSetUps, "1/1");
                c.Same(at + "no wait object", manager.waitObjectsShown, 0);
                c.Same(at + "announcements", MessageRecorder.log.ToString(), "Forget0;Forget0;Set1;");
                c.Same(at + "only the newer's dancer under the manager", owner.transform.childCount, 1);
                c.Same(at + "only the newer's model kept", manager.prefabTable.Count, 1);
                Done(owner, manager);
            }
            return c.Text();
        }

        public static string FailedSetUps()
        {
            Cases c = new Cases();
            GameObject owner;
            StreamingDanceManager manager = Manager(out owner);
            string[] cases = {
                // key, appearance: frames until it gave up
                // The chosen dancer loads, its companion's package is damaged.
                "Alpaca0000,4:4",
                // The chosen dancer's own package is damaged.
                "Heron0000,0:1",
                // No such dancer in the catalogue: nothing to load.
                "NoSuchDancer,0:0",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split(':');
                string[] args = parts[0].Split(',');
                Select(manager, args[0], int.Parse(args[1]));
                MessageRecorder.log.Length = 0;
                int failed = manager.failedSetUpCount;
                IEnumerator steps = manager.OnSelectDancer(1);
                int frames = Run(steps);
                c.Same(parts[0] + " frames", frames, int.Parse(parts[1]));
                c.Same(parts[0] + ": the stage stays empty", Models(manager.Dancers), "none");
                c.Same(parts[0] + ": no dancer made", owner.transform.childCount, 0);
                c.Same(parts[0] + ": the wait object gone", manager.waitObjectsShown, 0);
                c.Same(parts[0] + ": counted as failed", manager.failedSetUpCount - failed, 1);
                c.True(parts[0] + ": no dance controller kept", manager.danceController == null);
                c.Same(parts[0] + ": no model kept", manager.prefabTable.Count, 0);
                c.Same(parts[0] + ": every package closed", TestOpenBundles(), 0);
                c.Same(parts[0] + ": only forgotten", MessageRecorder.log.ToString(), "Forget0;");
            }
            // The manager goes on: the next request sets up.
            Select(manager, "Alpaca0000", 0);
            Run(manager.OnSelectDancer(-1));
            c.Same("a set-up after the failures", Models(manager.Dancers), "Dancer(Clone)");
            Done(owner, manager);
            return c.Text();
        }

        // The hall coming in beside the lobby: the lobby's persistent manager (with its
        // introduction) had the main screen's channel; the hall's streaming manager, awake after it,
        // takes the stage whichever of the hall's bootstrap (re-attaching the channel) and the
        // manager's own start comes first. The introduction's triggers then reach the hall's own
        // introduction, which runs to its end and hands the camera over; the lobby's hears nothing.
        // The hall's cue waits for the manager's first set-up and for the data-provision
        // confirmation, then its delay; its swipe goes through the channel and starts the next
        // dancer's set-up in the hall, not in the lobby.
        public static string CuedSwipe()
        {
            Cases c = new Cases();
            byte[] keys = Encoding.UTF8.GetBytes("Alpaca0000\0Heron0000\0");
            TestSetCharacterList(keys, keys.Length);
            foreach (bool bootstrapFirst in new[] { true, false })
            {
                string at = bootstrapFirst ? "bootstrap first: " : "manager's start first: ";
                PlayerPrefs.SetInt("done_confirmation_key", 0);
                PlayerPrefs.SetInt("done_introduction_key", 0);
                // Working managers: the analyser is there.
                // The hall's objects come first in the scenes' order, as the level's objects do
                // after the lobby's, but wake after the lobby's.
                GameObject owner = new GameObject("Streaming");
                owner.SetActive(false);
                owner.AddComponent<MessageRecorder>();
                StreamingDanceManager manager = owner.AddComponent<StreamingDanceManager>();
                IntroductionSequence introduction = owner.AddComponent<IntroductionSequence>();
                GameObject analyserObject = new GameObject("Analyser");
                analyserObject.AddComponent<SpectrumAnalyser>();
                GameObject lobbyObject = new GameObject("Lobby Manager");
                DanceManager lobby = lobbyObject.AddComponent<DanceManager>();
                IntroductionSequence lobbyIntroduction = lobbyObject.AddComponent<IntroductionSequence>();
                GameObject bridgeObject = new GameObject("Bridge");
                MediaPicker bridge = bridgeObject.AddComponent<MediaPicker>();
                bridge.AttachToScene();
                c.True(at + "the lobby had the channel", bridge.sceneManager == lobby);
                GameObject rigObject = new GameObject("Rig");
                CameraRig rig = rigObject.AddComponent<CameraRig>();
                owner.SetActive(true);
                Fit(manager);
                c.True(at + "the lobby's manager is the scenes' first", Object.FindFirstObjectOfType<DanceManager>() == lobby);
                c.True(at + "both managers work", lobby.enabled && manager.enabled);
                if (bootstrapFirst)
                {
                    bridge.DetachFromScene();
                    bridge.AttachToScene();
                    manager.TakeOverStage();
                }
                else
                {
                    manager.TakeOverStage();
                    bridge.DetachFromScene();
                    bridge.AttachToScene();
                }
                c.True(at + "the hall's manager has the channel", bridge.sceneManager == manager && manager.bridgeAttached && !lobby.bridgeAttached);
                c.False(at + "the lobby's manager stopped", lobby.enabled);

                IEnumerator steps = introduction.Run();
                bridge.Relay("Introduction-set-trigger:YES");
                c.True(at + "the trigger reaches the hall's introduction", bridge.appearanceController == introduction);
                c.False(at + "not the lobby's", lobbyIntroduction.stepTrigger);
                Steps(steps, 8);
                c.True(at + "the confirmation asked for", !MediaPicker.ConfirmationDone);
                bridge.Relay("Confirmation-view-Done");
                bridge.Relay("Start-appearance-dancers:YES");
                Steps(steps, 8);
                c.False(at + "the appearance's trigger taken", introduction.appearanceTrigger);
                c.True(at + "the camera waits", rig.introductionPending);
                bridge.Relay("Introduction-set-trigger:YES");
                c.False(at + "the introduction ends", Steps(steps, 8));
                c.False(at + "the camera handed over", rig.introductionPending);
                c.True(at + "the hall's manager heard the end", manager.introductionDoneAt >= 0f && lobby.introductionDoneAt < 0f);
                c.False(at + "the lobby's introduction heard nothing", lobbyIntroduction.stepTrigger || lobbyIntroduction.appearanceTrigger);

                GameObject cueObject = new GameObject("Cue");
                GestureCue cue = cueObject.AddComponent<GestureCue>();
                cue.managerObject = "Streaming";
                cue.delay = 1f;
                PlayerPrefs.SetString(DanceManager.DancerPreference, "Alpaca0000");
                c.False(at + "no set-up yet: nothing", cue.Advance(5f) || cue.waiting);
                manager.setUpCount = 1;
                c.False(at + "set up, the confirmation pending: nothing", cue.Advance(5f) || cue.waiting);
                PlayerPrefs.SetInt("done_confirmation_key", 1);
                c.False(at + "both: the wait begins", cue.Advance(5f));
                c.True(at + "waiting", cue.waiting);
                c.False(at + "within the delay", cue.Advance(0.6f));
                c.Same(at + "no request before the swipe", manager.setUpGeneration, 0);
                c.True(at + "past the delay: played", cue.Advance(0.6f));
                c.Same(at + "the next dancer saved", PlayerPrefs.GetString(DanceManager.DancerPreference, ""), "Heron0000");
                c.Same(at + "its set-up began in the hall", manager.setUpGeneration, 1);
                c.Same(at + "behind the wait object", manager.waitObjectsShown, 1);
                c.Same(at + "the lobby's manager set nothing up", lobby.setUpCount + lobby.failedSetUpCount, 0);
                c.False(at + "once only", cue.Advance(5f));
                c.Same(at + "no second request", manager.setUpGeneration, 1);
                foreach (GameObject made in new[] { cueObject, bridgeObject, rigObject, lobby.accessoryRoot, manager.accessoryRoot, lobbyObject, analyserObject })
                    Object.DestroyImmediate(made);
                Done(owner, manager);
            }
            TestSetCharacterList(new byte[0], 0);
            return c.Text();
        }

        // Steps a coroutine up to count times; whether it still runs.
        static bool Steps(IEnumerator steps, int count)
        {
            for (int i = 0; i < count; ++i)
                if (!steps.MoveNext())
                    return false;
            return true;
        }
    }
}
