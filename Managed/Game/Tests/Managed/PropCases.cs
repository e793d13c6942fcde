using System;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    public interface ITestListener
    {
    }

    public class ListeningBehaviour : MonoBehaviour, ITestListener
    {
    }

    // The script utilities, the stage props and the package loader.
    public static class PropCases
    {
        public static string Utilities()
        {
            Cases c = new Cases();
            float[,] fractions = { { -1.25f, -0.25f }, { 2.75f, 0.75f }, { 0f, 0f }, { -3f, 0f }, { 5.5f, 0.5f } };
            for (int row = 0; row < fractions.GetLength(0); ++row)
                c.Near("Fraction(" + fractions[row, 0] + ")", ScriptUtility.Fraction(fractions[row, 0]), fractions[row, 1], 1e-6f);
            GameObject owner = new GameObject("Listeners");
            ListeningBehaviour first = owner.AddComponent<ListeningBehaviour>();
            owner.AddComponent<IdleMarker>();
            ListeningBehaviour second = owner.AddComponent<ListeningBehaviour>();
            ITestListener[] found = ScriptUtility.FindInterfaceComponents<ITestListener>(owner);
            c.Same("interface components in order", found != null && found.Length == 2 && ReferenceEquals(found[0], first) && ReferenceEquals(found[1], second), true);
            c.Same("not an interface", ScriptUtility.FindInterfaceComponents<ListeningBehaviour>(owner), null);
            owner.transform.position = new Vector3(1f, 2f, 3f);
            ScriptUtility.SetWorldHeight(owner.transform, 5f);
            Vector3 moved = owner.transform.position;
            c.Same("world height", moved.x == 1f && moved.y == 5f && moved.z == 3f, true);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string Timeline()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Timeline");
            VisibilityTimeline timeline = owner.AddComponent<VisibilityTimeline>();
            timeline.segments = new VisibilitySegment[] { new VisibilitySegment(), new VisibilitySegment() };
            timeline.segments[0].duration = 1f;
            timeline.segments[0].visible = true;
            timeline.segments[1].duration = 1f;
            float[] times = { 0.5f, 1.5f, 2f, 5f };
            int[] segment = { 0, 1, 1, 1 };
            for (int i = 0; i < times.Length; ++i)
            {
                timeline.timer = times[i];
                c.Same("segment at " + times[i] + " s", timeline.CurrentSegment(), segment[i]);
            }
            timeline.timer = 0f;
            timeline.Step(true, 0.25f);
            timeline.Step(false, 0.25f);
            c.Near("the timer runs only in the tag", timeline.timer, 0.25f, 0f);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string Wanderer()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Wanderer");
            SkyWanderer wanderer = owner.AddComponent<SkyWanderer>();
            wanderer.active = true;
            wanderer.timeLeft = 1000f;
            wanderer.elevation = SkyWanderer.HighestElevation;
            bool inside = true;
            for (int i = 0; i < 2000; ++i)
            {
                wanderer.Update();
                inside &= wanderer.elevation >= SkyWanderer.LowestElevation && wanderer.elevation <= SkyWanderer.HighestElevation;
            }
            c.True("elevation stays between pi/8 and 3 pi/8", inside);
            Vector3 p = owner.transform.position;
            c.Near("on the sphere", (float)Math.Sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 17.5f, 1e-3f);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string DropWithoutTimers()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Drop");
            GameObject hidden = new GameObject("Hidden"), prop = new GameObject("Prop"), anchor = new GameObject("Anchor");
            DropInProp drop = owner.AddComponent<DropInProp>();
            drop.hiddenWhileShown = hidden;
            drop.prop = prop;
            drop.anchor = anchor.transform;
            drop.showDelay = drop.holdTime = drop.landWait = drop.endWait = 0f;
            drop.Drop();
            c.False("not armed without a dance manager", drop.running);
            drop.dropArmed = true;
            drop.Drop();
            c.True("running", drop.running);
            drop.Update();
            c.False("ended after one frame", drop.running);
            c.False("prop hidden", prop.activeSelf);
            c.True("the hidden object back", hidden.activeSelf);
            foreach (GameObject made in new GameObject[] { owner, hidden, prop, anchor })
                Object.DestroyImmediate(made);
            return c.Text();
        }

        public static string Packages()
        {
            Cases c = new Cases();
            string[,] names = { { "Dancer", "Dancer" }, { "Assets/Models/Alpaca.fbx", "Alpaca" }, { "a/b.c.d", "b.c" }, { "plain.", "plain" },
                                { "folder/", "" } };
            for (int row = 0; row < names.GetLength(0); ++row)
                c.Same("asset name of " + names[row, 0], LoadAssetFromAssetBundle.AssetName(names[row, 0]), names[row, 1]);
            GameObject owner = new GameObject("Loader");
            LoadAssetFromAssetBundle loader = owner.AddComponent<LoadAssetFromAssetBundle>();
            AssetHolder<GameObject> holder = new AssetHolder<GameObject>();
            holder.asset = owner;
            loader.LoadAsset(holder, "Models/Missing.fbx", "NoSuchPackage", "Alpaca0000");
            c.Same("a missing package loads nothing", holder.asset, null);
            holder.asset = owner;
            System.Collections.IEnumerator async = loader.LoadAssetAsync(holder, "Dancer", "Dancer", "Alpaca0000");
            c.True("the coroutine looks for the package in its first step", async.MoveNext());
            c.Same("and holds nothing", holder.asset, null);
            c.False("the open fails in its second and ends it", async.MoveNext());
            c.Same("still nothing", holder.asset, null);
            Object.DestroyImmediate(owner);
            return c.Text();
        }
    }
}
