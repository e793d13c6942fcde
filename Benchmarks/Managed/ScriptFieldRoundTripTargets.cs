using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Runtime.Serialization.Formatters.Binary;
using OrvelEngine;

namespace OrvelBenchmarks
{
    public enum RoundTripStep
    {
        Rest,
        Step,
        Turn,
        Leap,
    }

    // The script of the field write/read benchmark: 20 serialized fields of mixed kinds (values, a
    // string, an int array, a list, two references to other script components of the same set).
    public class RoundTripFields : MonoBehaviour
    {
        public int id;
        public int score;
        public int combo;
        public int level;
        public int bars;
        public float speed;
        public float weight;
        public float phase;
        public float volume;
        public bool active;
        public bool looping;
        public bool mirrored;
        public RoundTripStep step;
        public Vector3 position;
        public Color tint;
        public string title;
        public int[] beats;
        public List<float> accents;
        public RoundTripFields partner;
        public MonoBehaviour leader;
    }

    [Serializable]
    public struct RoundTripVector3
    {
        public float x, y, z;
    }

    [Serializable]
    public struct RoundTripColor
    {
        public float r, g, b, a;
    }

    // The class library formatter's peer of RoundTripFields: the same 20 fields with the same values,
    // the two references pointing at the records of the same set (so the formatter writes them as
    // references inside its one object graph).
    [Serializable]
    public class RoundTripRecord
    {
        public int id;
        public int score;
        public int combo;
        public int level;
        public int bars;
        public float speed;
        public float weight;
        public float phase;
        public float volume;
        public bool active;
        public bool looping;
        public bool mirrored;
        public RoundTripStep step;
        public RoundTripVector3 position;
        public RoundTripColor tint;
        public string title;
        public int[] beats;
        public List<float> accents;
        public RoundTripRecord partner;
        public RoundTripRecord leader;
    }

    // Static helpers the native benchmark calls through mono_runtime_invoke: filling, clearing and
    // checksumming the set, and the formatter's write and read of the records.
    public static class RoundTripHelpers
    {
        [StructLayout(LayoutKind.Explicit)]
        struct FloatBits
        {
            [FieldOffset(0)] public float value;
            [FieldOffset(0)] public int bits;
        }

        // FNV-1a over 32-bit words.
        struct Hash
        {
            public ulong value;

            public void Add(int word)
            {
                value = (value ^ (uint)word) * 1099511628211UL;
            }

            public void Add(float number)
            {
                FloatBits bits = new FloatBits();
                bits.value = number;
                Add(bits.bits);
            }

            public void Add(bool flag) { Add(flag ? 1 : 0); }

            public void Add(string text)
            {
                if (text == null)
                {
                    Add(-1);
                    return;
                }
                Add(text.Length);
                foreach (char c in text)
                    Add((int)c);
            }

            public void Add(int[] values)
            {
                if (values == null)
                {
                    Add(-1);
                    return;
                }
                Add(values.Length);
                foreach (int v in values)
                    Add(v);
            }

            public void Add(List<float> values)
            {
                if (values == null)
                {
                    Add(-1);
                    return;
                }
                Add(values.Count);
                foreach (float v in values)
                    Add(v);
            }
        }

        static int PartnerIndex(int i, int count) { return (i + 1) % count; }
        static int LeaderIndex(int i) { return i - i % 100; }

        public static void Fill(RoundTripFields[] objects)
        {
            int count = objects.Length;
            for (int i = 0; i < count; ++i)
            {
                RoundTripFields o = objects[i];
                o.id = i;
                o.score = i * 3 + 1;
                o.combo = i % 17;
                o.level = i % 5;
                o.bars = -i;
                o.speed = i * 0.5f;
                o.weight = 1f / (i + 1);
                o.phase = (i % 360) * 0.01f;
                o.volume = 0.25f + i % 4;
                o.active = i % 2 == 0;
                o.looping = i % 3 == 0;
                o.mirrored = i % 5 == 0;
                o.step = (RoundTripStep)(i % 4);
                o.position = new Vector3(i, -i, i * 0.5f);
                o.tint = new Color((i % 256) / 255f, 0.5f, 1f - (i % 100) * 0.01f, 1f);
                o.title = "Dancer " + i;
                o.beats = new int[8];
                for (int b = 0; b < 8; ++b)
                    o.beats[b] = i * 8 + b;
                o.accents = new List<float> { i, i + 0.25f, i + 0.5f, i + 0.75f };
                o.partner = objects[PartnerIndex(i, count)];
                o.leader = objects[LeaderIndex(i)];
            }
        }

        public static void Clear(RoundTripFields[] objects)
        {
            foreach (RoundTripFields o in objects)
            {
                o.id = o.score = o.combo = o.level = o.bars = 0;
                o.speed = o.weight = o.phase = o.volume = 0f;
                o.active = o.looping = o.mirrored = false;
                o.step = RoundTripStep.Rest;
                o.position = new Vector3(0, 0, 0);
                o.tint = new Color(0, 0, 0, 0);
                o.title = null;
                o.beats = null;
                o.accents = null;
                o.partner = null;
                o.leader = null;
            }
        }

        public static RoundTripRecord[] MakeRecords(RoundTripFields[] objects)
        {
            int count = objects.Length;
            RoundTripRecord[] records = new RoundTripRecord[count];
            Dictionary<object, int> index = new Dictionary<object, int>(count);
            for (int i = 0; i < count; ++i)
            {
                records[i] = new RoundTripRecord();
                index[objects[i]] = i;
            }
            for (int i = 0; i < count; ++i)
            {
                RoundTripFields o = objects[i];
                RoundTripRecord r = records[i];
                r.id = o.id;
                r.score = o.score;
                r.combo = o.combo;
                r.level = o.level;
                r.bars = o.bars;
                r.speed = o.speed;
                r.weight = o.weight;
                r.phase = o.phase;
                r.volume = o.volume;
                r.active = o.active;
                r.looping = o.looping;
                r.mirrored = o.mirrored;
                r.step = o.step;
                r.position.x = o.position.x;
                r.position.y = o.position.y;
                r.position.z = o.position.z;
                r.tint.r = o.tint.r;
                r.tint.g = o.tint.g;
                r.tint.b = o.tint.b;
                r.tint.a = o.tint.a;
                r.title = o.title;
                r.beats = o.beats == null ? null : (int[])o.beats.Clone();
                r.accents = o.accents == null ? null : new List<float>(o.accents);
                int found;
                r.partner = o.partner != null && index.TryGetValue(o.partner, out found) ? records[found] : null;
                r.leader = (object)o.leader != null && index.TryGetValue(o.leader, out found) ? records[found] : null;
            }
            return records;
        }

        static int IndexOf(Dictionary<object, int> index, object item)
        {
            int found;
            if (item == null)
                return -1;
            return index.TryGetValue(item, out found) ? found : -2;
        }

        // The same checksum over the fields of either set: values in declaration order, references
        // as the index of their target in the set (-1 null, -2 outside the set).
        public static long FieldsChecksum(RoundTripFields[] objects)
        {
            Dictionary<object, int> index = new Dictionary<object, int>(objects.Length);
            for (int i = 0; i < objects.Length; ++i)
                index[objects[i]] = i;
            Hash h = new Hash();
            h.value = 14695981039346656037UL;
            foreach (RoundTripFields o in objects)
            {
                h.Add(o.id); h.Add(o.score); h.Add(o.combo); h.Add(o.level); h.Add(o.bars);
                h.Add(o.speed); h.Add(o.weight); h.Add(o.phase); h.Add(o.volume);
                h.Add(o.active); h.Add(o.looping); h.Add(o.mirrored); h.Add((int)o.step);
                h.Add(o.position.x); h.Add(o.position.y); h.Add(o.position.z);
                h.Add(o.tint.r); h.Add(o.tint.g); h.Add(o.tint.b); h.Add(o.tint.a);
                h.Add(o.title); h.Add(o.beats); h.Add(o.accents);
                // The engine's Object compares dead wrappers equal to null: compare as plain objects.
                h.Add(IndexOf(index, (object)o.partner));
                h.Add(IndexOf(index, (object)o.leader));
            }
            return (long)h.value;
        }

        public static long RecordsChecksum(RoundTripRecord[] records)
        {
            Dictionary<object, int> index = new Dictionary<object, int>(records.Length);
            for (int i = 0; i < records.Length; ++i)
                index[records[i]] = i;
            Hash h = new Hash();
            h.value = 14695981039346656037UL;
            foreach (RoundTripRecord r in records)
            {
                h.Add(r.id); h.Add(r.score); h.Add(r.combo); h.Add(r.level); h.Add(r.bars);
                h.Add(r.speed); h.Add(r.weight); h.Add(r.phase); h.Add(r.volume);
                h.Add(r.active); h.Add(r.looping); h.Add(r.mirrored); h.Add((int)r.step);
                h.Add(r.position.x); h.Add(r.position.y); h.Add(r.position.z);
                h.Add(r.tint.r); h.Add(r.tint.g); h.Add(r.tint.b); h.Add(r.tint.a);
                h.Add(r.title); h.Add(r.beats); h.Add(r.accents);
                h.Add(IndexOf(index, r.partner));
                h.Add(IndexOf(index, r.leader));
            }
            return (long)h.value;
        }

        static readonly BinaryFormatter s_Formatter = new BinaryFormatter();
        static readonly MemoryStream s_Stream = new MemoryStream();

        // Serializes the whole set as one graph into the reused stream; the bytes written.
        public static int Serialize(RoundTripRecord[] records)
        {
            s_Stream.SetLength(0);
            s_Formatter.Serialize(s_Stream, records);
            return (int)s_Stream.Length;
        }

        // Reads the last serialized set back: a new set of records.
        public static RoundTripRecord[] Deserialize()
        {
            s_Stream.Position = 0;
            return (RoundTripRecord[])s_Formatter.Deserialize(s_Stream);
        }
    }
}
