using System;
using System.Collections.Generic;
using OrvelEngine;

namespace ScriptArrayTests
{
    // Field holders for the array, list and reference tests. Their initialisers give the values the
    // tests write; Describe prints what a read gave, so that a test compares whole objects.
    public class IntArrayHolder : MonoBehaviour
    {
        public int[] values = { 1, 2, 3 };
        public int after = 9;
    }

    public class BoolArrayHolder : MonoBehaviour
    {
        public bool[] flags = { true, false, true, false, true };
        public int after = 7;
    }

    public class StringArrayHolder : MonoBehaviour
    {
        public string[] texts = { "ab", null };
    }

    public class Color32ArrayHolder : MonoBehaviour
    {
        public Color32[] colors = { new Color32(10, 20, 30, 40) };
    }

    public class MatrixArrayHolder : MonoBehaviour
    {
        public Matrix4x4[] matrices;

        public MatrixArrayHolder()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m01 = 5; m.m10 = 2; m.m33 = 16;
            matrices = new Matrix4x4[] { m };
        }
    }

    public class NullArrayHolder : MonoBehaviour
    {
        public float[] values;
        public List<int> items;
    }

    public class IntListHolder : MonoBehaviour
    {
        public List<int> items;

        public IntListHolder()
        {
            items = new List<int>(4);
            items.Add(10);
            items.Add(20);
        }

        public int Capacity() { return items == null ? -1 : items.Capacity; }
    }

    public enum Mood : byte { Calm = 1, Lively = 2 }

    [Serializable]
    public class Point
    {
        public int x = 4;
        public string label = "p";
    }

    [Serializable]
    public struct Pair
    {
        public int a;
        public float b;
    }

    public class NestedArrays : MonoBehaviour
    {
        public Point[] points = { new Point(), null };
        public Pair[] pairs = { new Pair { a = 1, b = 0.5f }, new Pair { a = 2, b = 1.5f } };
    }

    // Elements without serialized fields take no bytes: only the count is stored.
    [Serializable]
    public class EmptyElement { }

    public class EmptyElementArrayHolder : MonoBehaviour
    {
        public int before = 5;
        public EmptyElement[] empties = { new EmptyElement(), new EmptyElement(), new EmptyElement() };
    }

    public class ReferenceHolder : MonoBehaviour
    {
        public GameObject target;
        public Transform[] transforms;
        public List<GameObject> objects = new List<GameObject>();
    }

    // One field of every element kind this side handles, with a printout of all of them.
    public class MixedArrays : MonoBehaviour
    {
        public byte[] bytes = { 1, 200 };
        public Mood[] moods = { Mood.Lively, Mood.Calm };
        public int[] ints = { -1, 7 };
        public float[] floats = { 0.25f };
        public double[] doubles = { 1.0 / 3.0 };
        public string[] strings = { "x", "\u00e9t\u00e9" };
        public Vector2[] v2 = { new Vector2(1, 2) };
        public Vector3[] v3 = { new Vector3(1, 2, 3) };
        public Vector4[] v4 = { new Vector4(1, 2, 3, 4) };
        public Quaternion[] quats = { new Quaternion(0, 0, 0, 1) };
        public Rect[] rects = { new Rect(1, 2, 3, 4) };
        public Bounds[] bounds = { new Bounds(new Vector3(1, 1, 1), new Vector3(2, 2, 2)) };
        public Color[] colors = { new Color(0.5f, 0.25f, 1, 1) };
        public LayerMask[] masks = { (LayerMask)5 };
        public RectOffset[] offsets = { new RectOffset(1, 2, 3, 4), null };
        public List<string> names = new List<string> { "a", "bc" };
        public List<Pair> pairs = new List<Pair> { new Pair { a = 3, b = 2 } };
        public Point[] points = { new Point() };

        public void Clear()
        {
            bytes = null; moods = new Mood[0]; ints = new int[5]; floats = null; doubles = null; strings = null;
            v2 = null; v3 = null; v4 = null; quats = null; rects = null; bounds = null; colors = null;
            masks = null; offsets = null; names = null; pairs = null; points = null;
        }

        static string Join<T>(IList<T> list, Func<T, string> format)
        {
            if (list == null) return "null";
            var parts = new List<string>();
            foreach (T item in list) parts.Add(format(item));
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }

        public string Describe()
        {
            return string.Join(" ", new string[] {
                Join(bytes, b => b.ToString()), Join(moods, m => m.ToString()), Join(ints, i => i.ToString()),
                Join(floats, f => f.ToString("R")), Join(doubles, d => d.ToString("R")), Join(strings, s => s ?? "null"),
                Join(v2, v => v.x + "/" + v.y), Join(v3, v => v.x + "/" + v.y + "/" + v.z),
                Join(v4, v => v.x + "/" + v.y + "/" + v.z + "/" + v.w), Join(quats, q => q.x + "/" + q.w),
                Join(rects, r => r.x + "/" + r.y + "/" + r.width + "/" + r.height),
                Join(bounds, b => b.center.x + "/" + b.extents.y), Join(colors, c => c.r + "/" + c.g + "/" + c.b + "/" + c.a),
                Join(masks, m => m.value.ToString()),
                Join(offsets, o => o == null ? "null" : o.left + "/" + o.right + "/" + o.top + "/" + o.bottom),
                Join(names, s => s), Join(pairs, p => p.a + "/" + p.b), Join(points, p => p == null ? "null" : p.x + p.label),
            });
        }
    }
}
