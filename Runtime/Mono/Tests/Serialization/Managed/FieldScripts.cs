using System;
using System.Collections.Generic;
using OrvelEngine;

namespace FieldTests
{
    public enum ByteEnum : byte { A = 1, B = 7 }
    public enum IntEnum { X = 3, Y = 9 }
    public enum LongEnum : long { P = 1 }
    public enum ShortEnum : short { Q = 1 }

    // One field of every value kind, in a fixed order.
    public class ValueFields : MonoBehaviour
    {
        public bool flag;
        public byte small;
        public int number;
        public float ratio;
        public double precise;
        public string text;
        public Vector2 v2;
        public Vector3 position;
        public Vector4 v4;
        public Quaternion rotation;
        public Rect rect;
        public Matrix4x4 matrix;
        public Bounds bounds;
        public Color color;
        public Color32 tint;
        public LayerMask mask;
        public ByteEnum byteEnum;
        public IntEnum intEnum;
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
    }

    // Fields the selection keeps (first, kept, last) and the ones it drops.
    public class Selection : MonoBehaviour
    {
        public int first;
        public static int shared;
        public readonly int fixedValue = 1;
        [NonSerialized] public int transientValue;
        private int hidden;
        [SerializeField] private int kept;
        public long wide;
        public uint unsignedValue;
        public short shortValue;
        public char letter;
        public sbyte signedByte;
        public object anything;
        public IComparable comparable;
        public Dictionary<int, int> table;
        public Action callback;
        public LongEnum longEnum;
        public ShortEnum shortEnum;
        public int last;

        public int Hidden { get { return hidden; } set { hidden = value; } }
        public int Kept { get { return kept; } set { kept = value; } }
    }

    [SerializePrivateVariables]
    public class PrivateVariables : MonoBehaviour
    {
        int a;
        int b;
    }

    public class BaseScript : MonoBehaviour { public int baseField; }
    public class DerivedScript : BaseScript { public int ownField; }

    [Serializable]
    public class Inner
    {
        public int value = 5;
        public string name = "inner";
    }

    [Serializable]
    public struct InnerStruct
    {
        public int a;
        public float b;
    }

    public class NotSerializable { public int value; }

    public class NestedHolder : MonoBehaviour
    {
        public Inner inner;
        public InnerStruct pair;
        public NotSerializable plain;
        public int after;
    }

    // A class that holds itself: the direct field is dropped, the array of itself nests until the
    // depth limit.
    [Serializable]
    public class Chain
    {
        public int depthValue;
        public Chain next;
        public Chain[] children;
    }

    public class ChainHolder : MonoBehaviour { public Chain root; }

    public class Callbacks : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int value;
        [NonSerialized] public int before;
        [NonSerialized] public int after;
        public void OnBeforeSerialize() { before++; }
        public void OnAfterDeserialize() { after++; }
    }

    public class Empty : MonoBehaviour { }

    // A stored count first, then one field of every kind holding a value: after a corrupt count
    // every later field keeps what it held.
    public class HeldAfterCount : MonoBehaviour
    {
        public int[] counted = { 1 };
        public bool flag = true;
        public int number = 7;
        public Vector3 position = new Vector3(1, 2, 3);
        public string text = "held";
        public string[] texts = { "a", "b" };
        public List<int> numbers = new List<int> { 4, 5 };
        public Inner inner = new Inner();
        public Inner absent;
        public InnerStruct pair = new InnerStruct { a = 3, b = 0.5f };
        public Inner[] inners = { new Inner() };
        public AnimationCurve curve = new AnimationCurve(new Keyframe(1, 2));
        public Gradient gradient = new Gradient();
        public RectOffset offset = new RectOffset(1, 2, 3, 4);
        public GUIStyle style = new GUIStyle();
        public Transform target;
    }

    // A plain class that throws in its callback: the pass goes on.
    public class ThrowingCallbacks : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int value;
        public void OnBeforeSerialize() { throw new InvalidOperationException("before"); }
        public void OnAfterDeserialize() { }
    }
}
