using System;
using System.Globalization;
using OrvelEngine;

namespace OrvelInputTests
{
    // The managed Time, Random and Input.mainGyro as a script sees them, answered in text.
    public static class TimeRandomProbe
    {
        static string F(float value)
        {
            return value.ToString("G8", CultureInfo.InvariantCulture);
        }

        static string Short(float value)
        {
            return value.ToString("0.####", CultureInfo.InvariantCulture);
        }

        public static string Clock()
        {
            return Short(Time.time) + " " + Short(Time.deltaTime) + " " + Short(Time.realtimeSinceStartup);
        }

        public static void SetScale(float scale)
        {
            Time.timeScale = scale;
        }

        public static string Gyro()
        {
            Quaternion q = Input.mainGyro.attitude;
            return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w);
        }

        // The generator written out here from the seed t, step for step, in unsigned 32 bits.
        sealed class Reference
        {
            uint x, y, z, w;

            public Reference(uint t)
            {
                x = t;
                y = unchecked(x * 1812433253u + 1u);
                z = unchecked(y * 1812433253u + 1u);
                w = unchecked(z * 1812433253u + 1u);
            }

            public uint Step()
            {
                uint s = x ^ (x << 11);
                s ^= s >> 8;
                x = y;
                y = z;
                z = w;
                w = s ^ w ^ (w >> 19);
                return w;
            }

            public static float Value(uint w)
            {
                float scale = BitConverter.ToSingle(BitConverter.GetBytes(0x34000001u), 0);
                return (float)(w & 0x7FFFFFu) * scale;
            }

            public int RangeInt(int min, int max)
            {
                if (min == max)
                    return min;
                uint step = Step();
                return min < max ? unchecked((int)((uint)min + step % unchecked((uint)max - (uint)min)))
                                 : unchecked((int)((uint)min - step % unchecked((uint)min - (uint)max)));
            }
        }

        // After the native side seeded the process generator with 1000: the first step's w and
        // value, and then every call checked against the reference; the first mismatch is named.
        public static string SequenceFromSeed1000()
        {
            Reference reference = new Reference(1000u);
            uint first = reference.Step();
            float value = OrvelEngine.Random.value;
            if (value != Reference.Value(first))
                return "value " + F(value) + " after w " + first;
            string text = first + " " + F(value);

            for (int i = 0; i < 200; ++i)
            {
                float f = Reference.Value(reference.Step());
                float got = OrvelEngine.Random.Range(-3.0f, 5.0f);
                float want = -3.0f * f + 5.0f * (1.0f - f);
                if (got != want)
                    return text + " Range #" + i + " " + F(got) + " != " + F(want);
            }

            int[][] ranges = new int[][] {
                new int[] { 0, 10 }, new int[] { 5, 5 }, new int[] { 5, 2 }, new int[] { -7, 3 },
                new int[] { int.MinValue, int.MaxValue }, new int[] { int.MaxValue, int.MinValue },
                new int[] { int.MinValue, 0 }, new int[] { 2000000000, -2000000000 },
            };
            int seen532 = 0;
            for (int round = 0; round < 50; ++round)
            {
                foreach (int[] r in ranges)
                {
                    int want = reference.RangeInt(r[0], r[1]);
                    int got = OrvelEngine.Random.Range(r[0], r[1]);
                    if (got != want)
                        return text + " RangeInt(" + r[0] + ", " + r[1] + ") " + got + " != " + want;
                    bool inside = r[0] == r[1] ? got == r[0] : r[0] < r[1] ? got >= r[0] && got < r[1] : got <= r[0] && got > r[1];
                    if (!inside)
                        return text + " RangeInt(" + r[0] + ", " + r[1] + ") " + got + " outside";
                    if (r[0] == 5 && r[1] == 2)
                        seen532 |= 1 << (5 - got);
                }
            }
            // RandomRangeInt(5, 2) gives 5, 4 and 3; equal bounds take no step (the reference did
            // not step either, or every later value would differ).
            return text + (seen532 == 7 ? " ranges ok" : " RangeInt(5, 2) gave mask " + seen532);
        }
    }
}
