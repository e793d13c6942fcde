using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // The base of every channel: one level a frame, with the level before and the change between
    // them, which channel-driven effects find by channelName.
    public class AnalyserChannel : MonoBehaviour
    {
        public string channelName;
        public float multiplier = 1f;
        public float level;
        public float previousLevel;
        public float change;

        // The level at which the debug window draws a full-length bar.
        public static float fullScale = 10f;

        // Output 1 the level, 2 the previous level, 3 the change.
        public float Output(int output)
        {
            switch (output)
            {
            case 1: return level;
            case 2: return previousLevel;
            default: return change;
            }
        }

        protected void Push(float value)
        {
            previousLevel = level;
            level = value;
            change = level - previousLevel;
        }
    }

    // Keeps a channel's band range inside the analyser's bands, telling what it changed.
    public static class BandRange
    {
        public const string OutOfRangeWarning = "Analyser channel: a band index lies outside the analyser's bands; the nearest band is used";
        public const string ReversedWarning = "Analyser channel: the last band lies before the first; the range is the first band alone";

        public static int ClampIndex(int band, Object context)
        {
            int last = SpectrumAnalyser.bandCount - 1;
            if (band > last)
            {
                Debug.LogWarning(OutOfRangeWarning, context);
                return last;
            }
            // Negative indices would read before the array: the same warning, the first band.
            if (band < 0)
            {
                Debug.LogWarning(OutOfRangeWarning, context);
                return 0;
            }
            return band;
        }

        public static void Clamp(ref int firstBand, ref int lastBand, Object context)
        {
            firstBand = ClampIndex(firstBand, context);
            lastBand = ClampIndex(lastBand, context);
            if (lastBand < firstBand)
            {
                Debug.LogWarning(ReversedWarning, context);
                lastBand = firstBand;
            }
        }
    }

    // The root mean square of a range of the analyser's bands.
    public class BandChannel : AnalyserChannel
    {
        public SpectrumAnalyser analyser;
        public int firstBand;
        public int lastBand;

        public void Start()
        {
            BandRange.Clamp(ref firstBand, ref lastBand, this);
            analyser = GetComponent<SpectrumAnalyser>();
        }

        // Without an analyser (or before it woke) the channel reads silence.
        public void Update()
        {
            float[] bands = analyser != null ? analyser.bands : null;
            if (bands == null || lastBand >= bands.Length)
            {
                Push(0f);
                return;
            }
            float sum = 0f;
            for (int i = firstBand; i <= lastBand; ++i)
                sum += bands[i] * bands[i];
            Push(Mathf.Sqrt(sum / (lastBand - firstBand + 1)) * multiplier);
        }
    }

    [Serializable]
    public class BandWeight
    {
        public float weight = 1f;
    }

    // One weighted level per band of a range, with their previous levels and changes.
    public class BandSetChannel : AnalyserChannel
    {
        public BandWeight[] weights;
        public SpectrumAnalyser analyser;
        public float[] levels;
        public float[] previousLevels;
        public float[] changes;
        public int firstBand = 0;
        public int lastBand = 7;

        public BandWeight[] Weights { get { return weights; } set { weights = value; } }
        public float[] Levels { get { return levels; } set { levels = value; } }
        public float[] PreviousLevels { get { return previousLevels; } set { previousLevels = value; } }
        public float[] Changes { get { return changes; } set { changes = value; } }

        public void Start()
        {
            BandRange.Clamp(ref firstBand, ref lastBand, this);
            EnsureWeights();
            int count = lastBand - firstBand + 1;
            levels = new float[count];
            previousLevels = new float[count];
            changes = new float[count];
            analyser = GetComponent<SpectrumAnalyser>();
        }

        // One weight a band of the range: the weights already set are kept, new ones weigh 1.
        public void EnsureWeights()
        {
            int count = lastBand - firstBand + 1;
            if (weights != null && weights.Length == count)
                return;
            BandWeight[] made = new BandWeight[count];
            for (int j = 0; j < count; ++j)
                made[j] = weights != null && j < weights.Length && weights[j] != null ? weights[j] : new BandWeight();
            weights = made;
        }

        public void Update()
        {
            if (levels == null)
                return;
            float[] bands = analyser != null ? analyser.bands : null;
            for (int i = firstBand; i <= lastBand; ++i)
            {
                int j = i - firstBand;
                if (j >= levels.Length)
                    break;
                previousLevels[j] = levels[j];
                float weight = j < weights.Length && weights[j] != null ? weights[j].weight : 1f;
                levels[j] = bands != null && i < bands.Length ? bands[i] * weight * multiplier : 0f;
                changes[j] = levels[j] - previousLevels[j];
            }
        }
    }

    // The analyser's scene-set level.
    public class AnalyserLevelChannel : AnalyserChannel
    {
        public SpectrumAnalyser analyser;

        public void Start() { analyser = GetComponent<SpectrumAnalyser>(); }

        public void Update() { Push(analyser != null ? analyser.levelSetting * multiplier : 0f); }
    }

    // The inputs a channel can follow instead of the music, for trying effects: keys held and axes.
    public static class InputTable
    {
        public const int Key = 0;
        public const int Axis = 1;

        static int[] kinds;
        static int[] keyCodes;
        static string[] axisNames;
        static string[] labels;

        public static int Count { get { Build(); return kinds.Length; } }
        public static int KindAt(int index) { Build(); return kinds[index]; }
        public static int KeyCodeAt(int index) { Build(); return keyCodes[index]; }
        public static string AxisAt(int index) { Build(); return axisNames[index]; }
        public static string LabelAt(int index) { Build(); return index < labels.Length ? labels[index] : ""; }

        static void Build()
        {
            if (kinds != null)
                return;
            kinds = new int[] { Key, Key, Key, Key, Key, Key, Axis, Axis, Key, Key, Axis, Axis, Key, Axis, Axis, Key, Key, Key, Key, Key, Key };
            keyCodes = new int[] { 90, 91, 348, 93, 340, 83, 74, 74, 87, 344, 74, 74, 85, 74, 74, 86, 79, 336, 81, 82, 89 };
            axisNames = new string[] { "Horizontal", "Vertical", "Fire1", "Fire2", "", "", "Mouse X", "Mouse Y", "", "", "Horizontal",
                                       "Vertical", "", "Mouse X", "Mouse Y", "", "", "", "", "", "" };
            labels = new string[] { "Z", "[", "Joystick 1", "]", "Joystick 0", "S", "Mouse right", "Mouse up", "W", "Joystick 0 button 1",
                                    "Horizontal", "Vertical", "U", "Mouse X", "Mouse Y", "V", "O", "Mouse 6", "Q", "R" };
        }
    }

    // A key or an input axis of the input table as a level: scale while the key is held, or the axis
    // times scale (entries 6 and 7 take only the axis' positive half).
    public class InputChannel : AnalyserChannel
    {
        public int inputIndex;
        public float scale = 1f;

        public void Start() { }

        public void Update()
        {
            float value = 0f;
            if (inputIndex >= 0 && inputIndex < InputTable.Count)
            {
                if (InputTable.KindAt(inputIndex) == InputTable.Axis)
                {
                    float a = Input.GetAxis(InputTable.AxisAt(inputIndex));
                    if (inputIndex == 6 || inputIndex == 7)
                        a = Mathf.Max(a, 0f);
                    value = scale * multiplier * a;
                }
                else if (Input.GetKey((KeyCodeValue)InputTable.KeyCodeAt(inputIndex)))
                    value = scale * multiplier;
            }
            Push(value);
        }
    }

    // A panel that analyses nothing: it groups channels (input channels, say) for the debug window.
    public class ChannelPanel : AnalyserPanel
    {
    }
}
