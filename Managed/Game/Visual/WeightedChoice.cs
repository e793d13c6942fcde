using System;
using System.Collections.Generic;
using OrvelEngine;

namespace DanceFloor
{
    // Makes its camera draw the scene as wireframe: on before the camera renders, off after it.
    // With the flag clear neither message touches the drawing mode.
    public class WireframeToggle : MonoBehaviour
    {
        public bool wireframe;

        void OnPreRender()
        {
            if (wireframe)
                GL.wireframe = true;
        }

        void OnPostRender()
        {
            if (wireframe)
                GL.wireframe = false;
        }
    }

    // The running remainder of an integer-weighted walk: each record takes its weight off it and
    // is the chosen one when the remainder drops below 0. Evaluate once per record, in list order.
    public sealed class IntWeightPredicate<T>
    {
        public int remaining;
        readonly Func<T, int> weight;

        public IntWeightPredicate(int drawn, Func<T, int> weight)
        {
            remaining = drawn;
            this.weight = weight;
        }

        public bool Test(T record)
        {
            remaining -= weight(record);
            return remaining < 0;
        }
    }

    // The same with float weights; a remainder reaching exactly 0 also chooses the record.
    public sealed class FloatWeightPredicate<T>
    {
        public float remaining;
        readonly Func<T, float> weight;

        public FloatWeightPredicate(float drawn, Func<T, float> weight)
        {
            remaining = drawn;
            this.weight = weight;
        }

        public bool Test(T record)
        {
            remaining -= weight(record);
            return remaining <= 0f;
        }
    }

    // Picks one record of a list at random, each counting with its weight. The draw lies in
    // [0, total); a list whose weights add up to nothing (empty, all zero) chooses nothing.
    public static class WeightedChoice
    {
        // The index of the first record whose predicate holds for the drawn number, or -1.
        public static int Index<T>(IList<T> records, Func<T, int> weight, int drawn)
        {
            if (records == null)
                return -1;
            IntWeightPredicate<T> predicate = new IntWeightPredicate<T>(drawn, weight);
            for (int i = 0; i < records.Count; ++i)
                if (predicate.Test(records[i]))
                    return i;
            return -1;
        }

        public static int Index<T>(IList<T> records, Func<T, float> weight, float drawn)
        {
            if (records == null)
                return -1;
            FloatWeightPredicate<T> predicate = new FloatWeightPredicate<T>(drawn, weight);
            for (int i = 0; i < records.Count; ++i)
                if (predicate.Test(records[i]))
                    return i;
            return -1;
        }

        public static int TotalWeight<T>(IList<T> records, Func<T, int> weight)
        {
            int total = 0;
            if (records != null)
                for (int i = 0; i < records.Count; ++i)
                    total += Mathf.Max(0, weight(records[i]));
            return total;
        }

        // A record drawn at random, or the type's default when nothing can be chosen.
        public static T Choose<T>(IList<T> records, Func<T, int> weight)
        {
            int total = TotalWeight(records, weight);
            if (total <= 0)
                return default(T);
            int i = Index(records, weight, DrawBelow(total));
            return i >= 0 ? records[i] : default(T);
        }

        public static T Choose<T>(IList<T> records, Func<T, float> weight)
        {
            float total = 0f;
            if (records != null)
                for (int i = 0; i < records.Count; ++i)
                    total += Mathf.Max(0f, weight(records[i]));
            if (!(total > 0f))
                return default(T);
            int found = Index(records, weight, OrvelEngine.Random.Range(0f, total));
            return found >= 0 ? records[found] : default(T);
        }

        // The index picked by a unit draw u in [0, 1): r = truncate(u x total) walked through the
        // integer predicate. A total of 0 (an empty list, all weights 0) picks nothing (-1).
        public static int IndexForUnit<T>(IList<T> records, Func<T, int> weight, float unit)
        {
            if (records == null || records.Count == 0)
                return -1;
            int total = 0;
            for (int i = 0; i < records.Count; ++i)
                total += weight(records[i]);
            if (total == 0)
                return -1;
            return Index(records, weight, (int)(unit * total));
        }

        // The pick of a dancer's look: the first record when the user has just chosen the dancer
        // (so a fresh choice shows its default), else a weighted draw of Random.value.
        public static int IndexOrFirstOnDancerChange<T>(IList<T> records, Func<T, int> weight)
        {
            if (records == null || records.Count == 0)
                return -1;
            DanceManager manager = DanceManager.Instance;
            if (manager != null && manager.DancerChanged)
                return 0;
            return IndexForUnit(records, weight, OrvelEngine.Random.value);
        }

        static int DrawBelow(int total) { return OrvelEngine.Random.Range(0, total); }
    }
}
