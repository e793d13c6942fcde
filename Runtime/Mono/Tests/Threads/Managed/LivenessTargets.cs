using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace OrvelThreadTests
{
    // Stands for the wrapper of an engine object: what the walk looks for.
    public class Asset : OrvelEngine.Object
    {
        public int tag;
        public object next;
    }

    public class Holder
    {
        public object target;
        public string text;
    }

    public struct Pair
    {
        public int number;
        public object first;
        public Asset second;
    }

    public struct Nested
    {
        public Pair inner;
        public double weight;
    }

    public enum Mode { Off, On }

    public class ValueHolder
    {
        public Mode mode;
        public Mode[] modes;
        public Nested nested;
        public Pair[] pairs;
    }

    // Carries the address of a native record in its first field, as the classes registered for
    // asset collection do; it is not an engine object.
    public class RecordCarrier
    {
        public IntPtr record;
        public object payload;
    }

    public class HoldingWriter : TextWriter
    {
        public Asset held;
        public override Encoding Encoding { get { return Encoding.UTF8; } }
    }

    public static class LivenessRoots
    {
        public static object s_Root;
        public static Pair s_Pair;
        public const string kConstant = "constant";
        [ThreadStatic] public static object s_PerThread;

        public static void Clear()
        {
            s_Root = null;
            s_Pair = new Pair();
            s_PerThread = null;
        }

        public static Asset NewAsset(int tag) { return new Asset { tag = tag }; }

        public static Holder Hold(object target) { return new Holder { target = target }; }

        public static Holder HoldText(string text) { return new Holder { text = text }; }

        public static void SetRoot(object value) { s_Root = value; }

        public static void SetPair(Asset asset) { s_Pair.second = asset; }

        public static void SetPerThread(object value) { s_PerThread = value; }

        public static ValueHolder Values(Asset inNested, Asset inArray)
        {
            var holder = new ValueHolder();
            holder.modes = new Mode[] { Mode.On, Mode.Off };
            holder.nested.inner.first = inNested;
            holder.pairs = new Pair[3];
            holder.pairs[2].second = inArray;
            return holder;
        }

        public static object Collections(Asset inList, Asset inDictionary)
        {
            var list = new List<Asset> { inList };
            var dictionary = new Dictionary<string, Asset> { { "key", inDictionary } };
            return new object[] { list, dictionary };
        }

        // count holders, each holding an asset of its own, in one array.
        public static Holder[] ManyHolders(int count)
        {
            var holders = new Holder[count];
            for (int i = 0; i < count; ++i)
                holders[i] = new Holder { target = new Asset { tag = i } };
            return holders;
        }

        public static Holder[] ChainOf(int length, Asset last)
        {
            var holders = new Holder[length];
            object next = last;
            for (int i = length - 1; i >= 0; --i)
            {
                holders[i] = new Holder { target = next };
                next = holders[i];
            }
            return holders;
        }

        public static RecordCarrier Carrier(IntPtr record, object payload) { return new RecordCarrier { record = record, payload = payload }; }

        public static TextWriter HoldInConsole(Asset asset)
        {
            TextWriter previous = Console.Out;
            Console.SetOut(new HoldingWriter { held = asset });
            return previous;
        }

        public static void RestoreConsole(TextWriter previous) { Console.SetOut(previous); }
    }
}

namespace OrvelThreadTests
{
    // The instance of a script behaviour that keeps an asset in a field of its own.
    public class ScriptHoldingAsset : OrvelEngine.MonoBehaviour
    {
        public OrvelEngine.Object held;
    }
}

namespace OrvelThreadTests
{
    // Set by LazyStatics' static constructor: a walk over the statics must not run it.
    public static class ConstructorWitness
    {
        public static bool ran;
    }

    public static class LazyStatics
    {
        public static object s_Value = Make();

        static object Make()
        {
            ConstructorWitness.ran = true;
            return new object();
        }
    }
}
