using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // Handlers that record the order in which the hub calls them.
    public class RecordingHandler : MonoBehaviour, IResetHandler, IActivationHandler
    {
        public static StringBuilder log = new StringBuilder();
        public int answer;
        public void OnReset() { log.Append(name).Append(answer).Append(';'); }
        public int TryActivate(int slot) { return answer; }
    }

    // Receives the manager's and the router's messages.
    public class MessageRecorder : MonoBehaviour
    {
        public static StringBuilder log = new StringBuilder();
        public void ForgetDancers(GameObject[] dancers) { log.Append("Forget").Append(dancers.Length).Append(';'); }
        public void SetDancers(GameObject[] dancers) { log.Append("Set").Append(dancers.Length).Append(';'); }
        public void Routed(object value) { log.Append(name).Append('=').Append(value).Append(';'); }
    }

    // The dancers' scripts: the event hub, the dance manager's draws and layouts, the sound player
    // and router, pose blending, speed sync and variation, appearance effects, formations, the decal
    // and the listeners.
    public static class DanceCases
    {
        [DllImport("__Internal")]
        static extern void TestSetCharacterList(byte[] bytes, int length);
        [DllImport("__Internal")]
        static extern int TestSpecialMark();
        [DllImport("__Internal")]
        static extern int TestAppearancesCompleted();
        [DllImport("__Internal")]
        static extern int TestDecalRequests();

        static void SetKeys(string joined)
        {
            byte[] bytes = Encoding.UTF8.GetBytes(joined);
            TestSetCharacterList(bytes, bytes.Length);
        }

        static GameObject[] Objects(int n, string prefix)
        {
            GameObject[] made = new GameObject[n];
            for (int i = 0; i < n; ++i)
                made[i] = new GameObject(prefix + i);
            return made;
        }

        static void Destroy(params GameObject[] objects)
        {
            foreach (GameObject o in objects)
                if (o != null)
                    Object.DestroyImmediate(o);
        }

        static string At(GameObject o)
        {
            Vector3 p = o.transform.position;
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "({0:0.00},{1:0.00},{2:0.00})", p.x, p.y, p.z);
        }

        public static string Hub()
        {
            Cases c = new Cases();
            GameObject dancer = new GameObject("Dancer");
            DancerEventHub hub = dancer.AddComponent<DancerEventHub>();
            RecordingHandler first = dancer.AddComponent<RecordingHandler>();
            first.answer = 2;
            RecordingHandler second = dancer.AddComponent<RecordingHandler>();
            second.answer = 4;
            IDancerEventHub found = DancerEventHub.GetEventHub(dancer);
            c.True("the object's hub", ReferenceEquals(found, hub));
            found.CollectHandlers();
            found.CollectHandlers();
            c.Same("the later activation handler answers", found.ActivationHandler(0), 4);
            RecordingHandler.log.Length = 0;
            found.ResetHandlers();
            c.Same("both resets once each, in order, after collecting twice", RecordingHandler.log.ToString(), "Dancer2;Dancer4;");
            c.Same("no arrangement handler", found.ArrangeHandler(0, new GameObject[0]), false);
            c.Same("no controller handler", found.ControllerHandler(null), null);
            GameObject plain = new GameObject("Plain");
            IDancerEventHub none = DancerEventHub.GetEventHub(plain);
            c.True("the same null hub every time", ReferenceEquals(none, DancerEventHub.GetEventHub(plain)) && ReferenceEquals(none, DancerEventHub.GetEventHub(null)));
            c.Same("null hub activation", none.ActivationHandler(3), 0);
            c.Same("null hub assignment", none.AssignmentHandler(3, new AssignmentParam()), false);
            Destroy(dancer, plain);
            return c.Text();
        }

        static DanceManager BareManager(out GameObject owner)
        {
            owner = new GameObject("Manager");
            DanceManager manager = owner.AddComponent<DanceManager>();
            manager.randomDancerQueue = new Queue<string>();
            manager.randomDanceQueue = new Queue<string>();
            manager.prefabTable = new Hashtable();
            return manager;
        }

        public static string RandomDraws()
        {
            Cases c = new Cases();
            GameObject owner;
            DanceManager manager = BareManager(out owner);
            SetKeys("Alpaca0000\0Heron0000\0Marmot0000\0");
            string previous = null;
            bool eachOnce = true, neverTwice = true;
            for (int round = 0; round < 12; ++round)
            {
                HashSet<string> seen = new HashSet<string>();
                for (int i = 0; i < 3; ++i)
                {
                    string key = manager.NextRandomDancerKey();
                    manager.randomDancerKey = key;
                    eachOnce &= key != null && seen.Add(key);
                    neverTwice &= key != previous;
                    previous = key;
                }
            }
            c.True("every dancer once per refill", eachOnce);
            c.True("never the same dancer twice in a row", neverTwice);
            SetKeys("Groove0000\0Sway0000\0Groove0000\0---\0");
            HashSet<string> dances = new HashSet<string>();
            for (int i = 0; i < 2; ++i)
                dances.Add(manager.NextRandomDanceKey());
            c.Same("each dance once per refill", dances.Count, 2);
            c.Same("the refill is used up", manager.randomDanceQueue.Count, 0);
            SetKeys("");
            manager.randomDancerQueue.Clear();
            c.Same("no dancers to draw", manager.NextRandomDancerKey(), null);
            c.Same("take from an empty list", DanceManager.TakeRandom(new ArrayList()), null);
            Destroy(owner);
            return c.Text();
        }

        public static string Layouts()
        {
            Cases c = new Cases();
            GameObject owner;
            DanceManager manager = BareManager(out owner);
            GameObject model = new GameObject("Model");
            string[] cases = {
                // slot, hub answer: the dancers' positions
                "2,0:(0.00,0.00,0.00)(-0.50,0.00,0.87)(0.50,0.00,0.87)",
                "0,4:(0.00,0.00,0.00)(-0.50,0.00,0.87)(0.50,0.00,0.87)(-1.00,0.00,1.73)",
                "1,0:(-0.50,0.00,0.00)(0.50,0.00,0.00)",
                "1,1:(-0.50,0.00,0.00)",
                "-1,0:(0.00,0.00,0.00)",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split(':');
                string[] args = parts[0].Split(',');
                manager.AppearanceNumber = int.Parse(args[0]);
                int answer = int.Parse(args[1]);
                RecordingHandler handler = null;
                if (answer > 0)
                {
                    model.AddComponent<DancerEventHub>();
                    handler = model.AddComponent<RecordingHandler>();
                    handler.answer = answer;
                    DancerEventHub.GetEventHub(model).CollectHandlers();
                }
                int n = manager.DancerCountFor(model);
                manager.dancers = Objects(n, "D");
                manager.ArrangeDancers(false);
                string got = "";
                foreach (GameObject d in manager.dancers)
                    got += At(d);
                c.Same("slot " + parts[0], got, parts[1]);
                Destroy(manager.dancers);
                if (handler != null)
                {
                    Object.DestroyImmediate(handler);
                    Object.DestroyImmediate(model.GetComponent<DancerEventHub>());
                }
            }
            Destroy(owner, model);
            return c.Text();
        }

        public static string Companions()
        {
            Cases c = new Cases();
            GameObject owner;
            DanceManager manager = BareManager(out owner);
            GameObject chosen = new GameObject("Alpaca"), marked = new GameObject("Marked"), other = new GameObject("Other");
            marked.AddComponent<EmptyMarker>();
            manager.prefabTable["Alpaca0000"] = chosen;
            manager.prefabTable["Marked0000"] = marked;
            // Slot 3 without a candidate: the second dancer is the chosen one again.
            manager.AppearanceNumber = 3;
            manager.dancerSlots = new GameObject[2];
            ArrayList candidates = manager.CollectCompanionCandidates("Alpaca0000");
            c.Same("marked models are no candidates", candidates.Count, 0);
            manager.AssignCompanions("Alpaca0000", candidates);
            c.True("slot 3 falls back to the chosen model", manager.dancerSlots[1] == chosen);
            // Slot 5 with one candidate: position 1 takes it, position 2 the chosen model.
            manager.prefabTable["Other0000"] = other;
            manager.AppearanceNumber = 5;
            manager.dancerSlots = new GameObject[3];
            candidates = manager.CollectCompanionCandidates("Alpaca0000");
            manager.AssignCompanions("Alpaca0000", candidates);
            c.True("slot 5 takes the candidate, then the chosen model", manager.dancerSlots[1] == other && manager.dancerSlots[2] == chosen);
            // The partner rule in slot 4 replaces both companions by the partners (or the chosen model).
            GameObject heron = new GameObject("Heron");
            heron.AddComponent<DancerState>();
            manager.prefabTable["Heron0000"] = heron;
            manager.AppearanceNumber = 4;
            manager.dancerSlots = new GameObject[] { chosen, heron, heron };
            heron.AddComponent<NamedPartnerRule>();
            manager.AdjustSlots("Alpaca0000", new ArrayList());
            c.True("partners behind the chosen dancer", manager.dancerSlots[1] == heron && manager.dancerSlots[2] == chosen);
            c.Near("the partner's motion is retuned", heron.GetComponent<DancerState>().strideScale, 2f, 0f);
            // Slot 4 with only two model slots: nothing changes.
            manager.dancerSlots = new GameObject[] { chosen, heron };
            manager.AdjustSlots("Alpaca0000", new ArrayList());
            c.True("too few slots for the partners", manager.dancerSlots[1] == heron);
            // The pair formation repeats the last companion found, else the chosen model.
            PairFormation pair = chosen.AddComponent<PairFormation>();
            GameObject[] slots = { chosen, null, null };
            pair.Assign(1, new AssignmentParam("Alpaca0000", manager.prefabTable, slots, null));
            c.True("pair without its partner model repeats the chosen one", slots[1] == chosen && slots[2] == chosen);
            c.Same("the pair always asks for two", pair.TryActivate(4), 2);
            c.Same("with its mark", TestSpecialMark(), 0);
            Destroy(owner, chosen, marked, other, heron);
            return c.Text();
        }

        public static string Announcements()
        {
            Cases c = new Cases();
            GameObject owner;
            DanceManager manager = BareManager(out owner);
            owner.AddComponent<MessageRecorder>();
            MessageRecorder.log.Length = 0;
            // The saved dancer has no model: the set-up fails with the stage empty.
            PlayerPrefs.SetString(DanceManager.DancerPreference, "NoSuchDancer");
            manager.OnSelectDancer(1);
            c.Same("only the old dancers are forgotten", MessageRecorder.log.ToString(), "Forget0;");
            c.Same("the stage stays empty", manager.Dancers, null);
            c.True("the user's change is recorded", manager.DancerChanged);
            PlayerPrefs.SetString(DanceManager.DancerPreference, "");
            manager.OnSelectDancer(-1);
            c.Same("an empty key becomes the default dancer", PlayerPrefs.GetString(DanceManager.DancerPreference), DanceManager.DefaultDancer);
            // Next and previous wrap around the keys; an unknown key steps from before the first.
            SetKeys("A\0B\0C\0");
            string[][] steps = { new[] { "C", "next", "A" }, new[] { "A", "previous", "C" }, new[] { "X", "next", "A" }, new[] { "X", "previous", "B" } };
            foreach (string[] step in steps)
            {
                PlayerPrefs.SetString(DanceManager.DancerPreference, step[0]);
                if (step[1] == "next")
                    manager.NextDancer();
                else
                    manager.PreviousDancer();
                c.Same(step[1] + " from " + step[0], PlayerPrefs.GetString(DanceManager.DancerPreference), step[2]);
            }
            // The router serves every matching route, in table order.
            GameObject routerObject = new GameObject("Router");
            MessageRouter router = routerObject.AddComponent<MessageRouter>();
            GameObject a = new GameObject("RouteA"), b = new GameObject("RouteB");
            a.AddComponent<MessageRecorder>();
            b.AddComponent<MessageRecorder>();
            router.routes = new RouteEntry[] { Route("Tap", b), Route("Other", a), Route("Tap", a) };
            router.SendMessage("Start");
            MessageRecorder.log.Length = 0;
            MessageRouter.Dispatch("Tap", "x");
            c.Same("both routes of the event", MessageRecorder.log.ToString(), "RouteB=x;RouteA=x;");
            Destroy(owner, routerObject, a, b);
            SetKeys("");
            return c.Text();
        }

        static RouteEntry Route(string eventName, GameObject target)
        {
            RouteEntry entry = new RouteEntry();
            entry.eventName = eventName;
            entry.target = target;
            entry.methodName = "Routed";
            return entry;
        }

        public static string Sounds()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Sounds");
            SoundEffectPlayer player = owner.AddComponent<SoundEffectPlayer>();
            player.PlaySound((SoundEffect)13);
            player.PlaySound((SoundEffect)0);
            player.PlaySound(SoundEffect.Touched);
            c.Same("nothing played", player.played, 0);
            // Accessories without prefabs: none is made, the sound request still goes out.
            GameObject managerObject;
            DanceManager manager = BareManager(out managerObject);
            manager.accessoryPrefabs = new GameObject[0];
            manager.accessoryRoot = new GameObject("Accessories");
            manager.dancers = Objects(5, "D");
            manager.SpawnAccessories();
            c.Same("no accessories", manager.accessoryRoot.transform.childCount, 0);
            Destroy(manager.dancers);
            Destroy(owner, managerObject, manager.accessoryRoot);
            return c.Text();
        }

        public static string SpeedAndVariation()
        {
            Cases c = new Cases();
            c.Near("the lagging dancer a quarter loop behind", DanceSyncEffect.PhaseFactor(0.25f, 0f), 1.05f, 1e-6f);
            c.Near("the leading dancer a quarter loop ahead", DanceSyncEffect.PhaseFactor(0f, 0.25f), 0.95f, 1e-6f);
            c.Near("in step across loops", DanceSyncEffect.PhaseFactor(3.5f, 1.5f), 1f, 0f);
            c.Near("within the tolerance", DanceSyncEffect.PhaseFactor(0.5f, 0.5f + 0.000001f), 1f, 0f);
            WobbleSettings w = new WobbleSettings();
            c.Near("wobble at a twentieth of a second", DanceSyncEffect.WobbleSpeed(w, 0.05f), (float)(Math.Sin(Math.PI / 2) + Math.Sin(3 * Math.PI / 2) / 3 + Math.Sin(5 * Math.PI / 2) / 5), 1e-5f);
            GameObject owner = new GameObject("Variation");
            DanceVariationEffect variation = owner.AddComponent<DanceVariationEffect>();
            // Calibrated at 10 peaks: the switch comes on the first frame after the first loop above 16.2.
            variation.ResetVariation();
            variation.Step(10f, 0.5f);
            variation.Step(10f, 1.2f);
            c.Same("no switch in the first loop", variation.variant, 1);
            variation.Step(16.3f, 1.5f);
            c.Same("the switch above 16.2", variation.variant, 0);
            variation.ResetVariation();
            for (int loop = 0; loop <= 10 && variation.variant == 1; ++loop)
            {
                variation.Step(0f, loop + 0.5f);
                variation.Step(0f, loop + 0.6f);
            }
            c.Same("quiet music switches when the tenth loop begins", variation.loopCount, 10);
            c.Same("switched", variation.variant, 0);
            Destroy(owner);
            c.Near("a blend time of 0 ends at once", PoseBlendBase.BlendWeight(1f, 0f, 0.05f, 0f), 0f, 0f);
            c.Near("a negative blend time ends at once", PoseBlendBase.BlendWeight(1f, 0f, 0.05f, -1f), 0f, 0f);
            c.Near("half way through the fade", PoseBlendBase.BlendWeight(0.3f, 0f, 0.05f, 0.5f), 0.5f, 1e-6f);
            c.Near("settling", PoseBlendBase.BlendWeight(0.01f, 0f, 0.05f, 0.5f), 1f, 0f);
            return c.Text();
        }

        public static string Appearances()
        {
            Cases c = new Cases();
            AppearanceEffect.ResetPending();
            int completedBefore = TestAppearancesCompleted();
            GameObject a = new GameObject("BounceA"), b = new GameObject("BounceB");
            BounceAppearance first = a.AddComponent<BounceAppearance>();
            BounceAppearance second = b.AddComponent<BounceAppearance>();
            second.amplitude = 0.25f;
            first.hold = true;
            IEnumerator runA = first.Appear();
            IEnumerator runB = second.Appear();
            runA.MoveNext();
            runB.MoveNext();
            c.Same("two appearances pending", AppearanceEffect.Pending, 2);
            for (int frame = 0; frame < 10; ++frame)
                first.Update();
            c.Near("a held bounce does not step", first.factor, 0.1f, 0f);
            first.Release();
            runA.MoveNext();
            c.False("released", first.hold);
            bool turned = false;
            for (int frame = 0; frame < 5000 && !(first.IsFinished() && second.IsFinished()); ++frame)
            {
                first.Update();
                if (!turned && first.turns == 1)
                {
                    turned = true;
                    c.Near("the first turn's speed", first.speed, -0.005f, 1e-6f);
                    c.Near("the first turn's amplitude", first.amplitude, 0.25f, 1e-6f);
                    c.True("the first turn at 1.5", first.factor >= 1.5f && first.factor < 1.5f + 0.01f);
                }
                second.Update();
            }
            c.True("both finished", first.IsFinished() && second.IsFinished());
            c.Same("complete once, after the last bounce", TestAppearancesCompleted() - completedBefore, 1);
            c.Near("at full size", a.transform.localScale.x, 1f, 0f);
            Destroy(a, b);
            return c.Text();
        }

        public static string Formations()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Formations");
            GameObject[] dancers = Objects(4, "F");
            CircleFormation circle = owner.AddComponent<CircleFormation>();
            circle.chance = 100;
            circle.count = 4;
            circle.slot = 2;
            c.Same("a chance of 100 always activates", circle.TryActivate(2), 4);
            circle.Arrange(2, dancers);
            c.Same("a ring at 0, 90, 180 and 270 degrees", At(dancers[0]) + At(dancers[1]) + At(dancers[2]) + At(dancers[3]),
                   "(1.00,0.00,0.00)(0.00,0.00,1.00)(-1.00,0.00,0.00)(0.00,0.00,-1.00)");
            circle.chance = 0;
            c.Same("a chance of 0 never activates", circle.TryActivate(2), 0);
            DoubleCircleFormation rings = owner.AddComponent<DoubleCircleFormation>();
            rings.chance = 100;
            rings.innerCount = 3;
            rings.outerCount = 5;
            c.Same("two rings", rings.TryActivate(0), 8);
            SlotPyramidFormation pyramid = owner.AddComponent<SlotPyramidFormation>();
            pyramid.slots = new int[] { 0, 5 };
            pyramid.counts = new int[] { 6 };
            c.Same("count of a listed slot", pyramid.TryActivate(0), 6);
            c.Same("a slot past the count table gives no special appearance", pyramid.TryActivate(5), 0);
            c.Same("an unlisted slot", pyramid.TryActivate(3), 0);
            GameObject[] six = Objects(6, "P");
            pyramid.TryActivate(0);
            pyramid.Arrange(0, six);
            c.Same("the third row of six", At(six[3]) + At(six[5]), "(-1.00,0.00,1.73)(1.00,0.00,1.73)");
            string scaled = "";
            for (int counter = 1; counter <= 3; ++counter)
                scaled += (AlternatingScaleVariant.ScaledAt(counter, 0, 2) ? "0" : "-") + (AlternatingScaleVariant.ScaledAt(counter, 1, 2) ? "1" : "-") + " ";
            c.Same("two dancers over three appearances", scaled, "-1 01 -- ");
            int[,] decals = { { 0, 3, 1 }, { 1, 3, 0 }, { 2, 3, 2 }, { 3, 4, 3 }, { 0, 0, 0 }, { 1, 2, 1 }, { -1, 3, -1 }, { 0, -5, 0 } };
            for (int row = 0; row < decals.GetLength(0); ++row)
                c.Same("decal of dancer " + decals[row, 0] + " of " + decals[row, 1], ChangePelloriDecal.DecalNumberFor(decals[row, 0], decals[row, 1]), decals[row, 2]);
            ChangePelloriDecal decal = owner.AddComponent<ChangePelloriDecal>();
            int requests = TestDecalRequests();
            decal.LoadDecal(1);
            c.Same("an empty answer gives no texture", decal.decal, null);
            c.Same("the main screen was asked", TestDecalRequests() - requests, 1);
            Destroy(dancers);
            Destroy(six);
            Destroy(owner);
            return c.Text();
        }

        public static string Listeners()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Prints");
            FootprintSpawner prints = owner.AddComponent<FootprintSpawner>();
            prints.requireStep = true;
            Vector3 last = Vector3.Zero;
            int left = 0;
            Vector3[] foot = { new Vector3(1f, 0.05f, 0f), new Vector3(1f, 0.05f, 0f), new Vector3(1.1f, 0.05f, 0f), new Vector3(2f, 0.5f, 0f), new Vector3(2f, 0.05f, 0f) };
            foreach (Vector3 f in foot)
                left += prints.Step(f, 0f, ref last) ? 1 : 0;
            c.Same("a foot in place prints once, a raised foot not at all", left, 2);
            prints.requireStep = false;
            c.True("without steps every frame prints", prints.Step(foot[4], 0f, ref last) && prints.Step(foot[4], 0f, ref last));
            TouchLookController look = owner.AddComponent<TouchLookController>();
            look.SetDancers(new GameObject[] { owner });
            look.SetDancers(new GameObject[0]);
            c.Same("an empty announcement keeps the animators", look.animators != null ? look.animators.Length : -1, 1);
            look.ForgetDancers(new GameObject[0]);
            c.Same("forgotten", look.animators, null);
            Destroy(owner);
            return c.Text();
        }
    }
}
