using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace BindingTests
{
    public static class Trace
    {
        static System.Text.StringBuilder s_Text = new System.Text.StringBuilder();
        public static void Add(string what) { s_Text.Append(what).Append(';'); }
        public static string Take() { string text = s_Text.ToString(); s_Text.Length = 0; return text; }
    }

    // The receiver of native messages.
    public class Tapper : MonoBehaviour
    {
        public void OnTap(string value) { Trace.Add("tap " + (value == null ? "null" : "[" + value + "]")); }
        public void OnNested(object value)
        {
            int depth = 0;
            object level = value;
            while (level is object[])
            {
                ++depth;
                object[] array = (object[])level;
                level = array.Length > 0 ? array[0] : "empty";
            }
            Trace.Add("nested " + depth + " " + (level == null ? "null" : level.GetType().Name));
        }
        // Queues another message while the pass runs: it is delivered in the same pass.
        // Enough pushes to grow the queue's array while the message that called this is delivered.
        public void Chain(string value)
        {
            Trace.Add("chain " + value);
            for (int i = 0; i < 64; ++i)
                BindingProbe.QueueNative("Dancer", "OnCount", "x");
            BindingProbe.QueueNative("Dancer", "OnTap", "chained");
        }
        static int s_Counted;
        public void OnCount(string value) { ++s_Counted; }
        public static string Counted() { string text = s_Counted.ToString(); s_Counted = 0; return text; }
    }

    public static class BindingProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueNative(string receiver, string method, string text);

        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static string Q(Quaternion q) { return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w); }

        // Runs the action and names the exception it raised ("ok" when none).
        static string Raised(Action action)
        {
            try { action(); return "ok"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }

        public static string GameObjects()
        {
            GameObject unnamed = new GameObject(null);
            GameObject named = new GameObject("Probe");
            string text = unnamed.name + "|" + named.name + "|" + unnamed.GetComponents<Component>().Length;
            named.name = "Renamed é";
            text += "|" + named.name + "|" + named.activeSelf + "|" + named.layer;
            named.layer = 5;
            named.layer = 40;
            text += "|" + named.layer + "|" + (GameObject.Find("Renamed é") == named);
            named.SetActive(false);
            text += "|" + named.activeSelf + "|" + (GameObject.Find("Renamed é") == null);
            named.SetActive(true);
            GameObject child = new GameObject("Child");
            child.transform.parent = named.transform;
            named.SetActive(false);
            text += "|" + child.activeSelf + "," + child.activeInHierarchy + "," + child.active;
            named.SetActive(true);
            text += "|" + (GameObject.Find("Renamed é/Child") == child);
            text += "|" + Raised(() => { string t = named.tag; }) + "|" + named.CompareTag("Untagged");
            text += "|" + Raised(() => named.tag = "nope") + "|" + Raised(() => named.CompareTag("nope"));
            text += "|" + GameObject.FindGameObjectsWithTag("Player").Length;
            GameObject copy = (GameObject)Object.Instantiate(named, new Vector3(1f, 2f, 3f), Quaternion.identity);
            text += "|" + copy.name + "|" + V(copy.transform.position) + "|" + copy.transform.childCount;
            text += "|" + (copy.AddComponent("NoSuchClass") == null) + "|" + named.transform.ToString();
            Object.DestroyImmediate(copy);
            Object.DestroyImmediate(unnamed);
            Object.DestroyImmediate(named);
            text += "|" + Raised(() => { string n = named.name; }) + "|" + Raised(() => { int l = named.layer; });
            text += "|" + (named == null) + "," + (child == null);
            text += "|" + named.ToString();
            return text;
        }

        public static string Transforms()
        {
            GameObject root = new GameObject("Root");
            GameObject a = new GameObject("A");
            GameObject b = new GameObject("B");
            Transform t = root.transform;
            t.position = new Vector3(1f, 2f, 3f);
            t.localScale = new Vector3(2f, 2f, 2f);
            a.transform.parent = t;
            b.transform.parent = t;
            a.transform.localPosition = new Vector3(1f, 0f, 0f);
            string text = V(a.transform.position) + "|" + V(t.TransformPoint(new Vector3(1f, 0f, 0f))) + "|" +
                          V(t.InverseTransformPoint(new Vector3(3f, 2f, 3f))) + "|" + V(a.transform.lossyScale);
            text += "|" + t.childCount + "," + t.GetChildCount() + "|" + Raised(() => t.GetChild(5)) + "|" + Raised(() => t.GetChild(-1));
            text += "|" + (t.GetChild(1) == b.transform) + "|" + (t.Find("B") == b.transform) + "|" + (t.Find("Z") == null);
            text += "|" + (a.transform.root == t) + "|" + a.transform.IsChildOf(t) + "|" + Raised(() => a.transform.IsChildOf(null));
            b.transform.SetAsFirstSibling();
            text += "|" + b.transform.GetSiblingIndex();
            t.rotation = new Quaternion(0f, 0.7071068f, 0f, 0.7071068f);
            text += "|" + V(t.TransformDirection(new Vector3(0f, 0f, 1f))) + "|" + V(t.InverseTransformDirection(new Vector3(1f, 0f, 0f)));
            t.localRotation = new Quaternion(0f, 0f, 0f, 2f);
            text += "|" + Q(t.localRotation);
            a.transform.parent = null;
            text += "|" + V(a.transform.position) + "|" + V(a.transform.localScale) + "|" + (a.transform.parent == null);
            t.rotation = Quaternion.identity;
            t.LookAt(t.position);
            text += "|" + Q(t.rotation);
            t.LookAt(new Vector3(1f, 5f, 3f));
            text += "|" + Q(t.rotation) + "|" + V(t.TransformDirection(new Vector3(0f, 0f, 1f)));
            t.hasChanged = false;
            text += "|" + t.hasChanged;
            t.DetachChildren();
            text += "|" + t.childCount;
            t.DetachChildren();
            Object.DestroyImmediate(a);
            text += "|" + Raised(() => { Vector3 p = a.transform.position; });
            Object.DestroyImmediate(b);
            Object.DestroyImmediate(root);
            return text;
        }

        // A handle object whose record word is 0 raises "GetRef".
        class Handle
        {
            internal IntPtr m_Ptr;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int HandleRecord(object handle);

        public static string Handles()
        {
            Handle held = new Handle();
            string text = Raised(() => HandleRecord(held)) + "|" + Raised(() => HandleRecord(null));
            held.m_Ptr = new IntPtr(0x1234);
            return text + "|" + HandleRecord(held);
        }

        public static string Stub()
        {
            return Raised(() => OrvelEngine.Gizmos.DrawLineProbe());
        }
    }
}

namespace OrvelEngine
{
    // A class the engine module does not have: its call is bound to the raising stub.
    public static class Gizmos
    {
        public static void DrawLineProbe() { Vector3 a = new Vector3(), b = new Vector3(); INTERNAL_CALL_DrawLine(ref a, ref b); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 from, ref Vector3 to);
    }
}
