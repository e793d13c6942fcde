using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // One choosable particle set: the particle systems on its root's direct children, and its share
    // of the random choice.
    [Serializable]
    public class ChangeParticleSet
    {
        public GameObject root;
        public int weight = 10;
    }

    // Makes particle effects react to the music: when more than triggerCount bands reach a new peak
    // in one frame its systems burst (a higher emission rate and a fixed start speed) for burstTime
    // seconds; on command it plays one of its sets, drawn by weight, and stops the others.
    public class ParticleSetSwitcher : MonoBehaviour
    {
        public ParticleSystem[] systems;
        public ChangeParticleSet[] sets;
        [NonSerialized] public SpectrumAnalyser analyser;
        [NonSerialized] public float[] bands;
        [NonSerialized] public float[] levels;
        [NonSerialized] public float[] peaks;
        [NonSerialized] public float[] peakTimers;
        public float burstRate = 10f;
        public float burstSpeed = 2f;
        public float burstTime = 1f;
        public float levelFactor = 10f;
        public float peakHoldTime = 1f;
        public int bandCount = 10;
        public int triggerCount = 5;
        public bool bursting;
        public float burstLeft;
        // What the run did: bursts begun (a burst restarted while it lasts is the same burst) and
        // sets chosen; the set playing (-1 before the first).
        [NonSerialized] public int burstsStarted;
        [NonSerialized] public int switches;
        [NonSerialized] public int currentSet = -1;

        // The two commands that draw a new set: the main screen's and the beat cue's.
        public const string ShuffleCommand = "shuffle";
        public const string BeatCommand = "beat";
        const float IdleRate = 3f;
        const float LevelCeiling = 16f;

        static Func<ChangeParticleSet, int> s_Weight;

        public void Start()
        {
            analyser = (SpectrumAnalyser)Object.FindFirstObjectOfType(typeof(SpectrumAnalyser));
            if (analyser == null)
            {
                enabled = false;
                return;
            }
            int n = Mathf.Max(bandCount, 0);
            bands = new float[n];
            levels = new float[n];
            peaks = new float[n];
            peakTimers = new float[n];
            // No sets: nothing to play.
            if (sets != null && sets.Length > 0)
            {
                PlaySet(sets[0], true);
                currentSet = 0;
            }
        }

        void Update() { Step(Time.deltaTime); }

        public void Step(float frameTime)
        {
            if (bands == null || bands.Length == 0)
                return;
            SpectrumAnalyser.SplitBands(analyser != null ? analyser.spectrum : null, bands);
            int newPeaks = CountNewPeaks(frameTime);
            if (newPeaks > triggerCount)
            {
                if (!bursting)
                    ++burstsStarted;
                burstLeft = burstTime;
                bursting = true;
            }
            if (systems != null)
                foreach (ParticleSystem system in systems)
                {
                    if (system == null)
                        continue;
                    system.emissionRate = bursting ? burstRate : IdleRate;
                    system.startSpeed = bursting ? burstSpeed : IdleStartSpeed();
                }
            if (burstLeft > 0f)
            {
                burstLeft -= frameTime;
                if (burstLeft <= 0f)
                {
                    burstLeft = 0f;
                    bursting = false;
                }
            }
        }

        static float IdleStartSpeed() { return OrvelEngine.Random.Range(0.3f, 1.5f); }

        // Levels from the bands, the peaks they push up (counted) and the holds that run out.
        public int CountNewPeaks(float frameTime)
        {
            int newPeaks = 0;
            for (int i = 0; i < bands.Length; ++i)
            {
                levels[i] = Mathf.Clamp(bands[i] * levelFactor, 0f, LevelCeiling);
                if (peaks[i] < levels[i])
                {
                    peaks[i] = levels[i];
                    peakTimers[i] = peakHoldTime;
                    ++newPeaks;
                }
                if (peakTimers[i] > 0f)
                    peakTimers[i] = Mathf.Max(peakTimers[i] - frameTime, 0f);
                else
                    peaks[i] = Mathf.Max(peaks[i] - 1f, levels[i]);
            }
            return newPeaks;
        }

        public void ChooseSet(string command)
        {
            if (command != ShuffleCommand && command != BeatCommand)
                return;
            int chosen = Draw(sets, OrvelEngine.Random.value);
            // No set, or weights that sum to nothing: the playing set stays.
            if (chosen < 0)
                return;
            for (int i = 0; i < sets.Length; ++i)
                PlaySet(sets[i], i == chosen);
            currentSet = chosen;
            ++switches;
        }

        // The set a unit draw picks: r = (int)(draw x total weight), the first set whose running
        // remainder goes negative; -1 for no sets or weights that add up to nothing.
        public static int Draw(ChangeParticleSet[] sets, float draw)
        {
            if (s_Weight == null)
                s_Weight = set => set != null ? set.weight : 0;
            return WeightedChoice.IndexForUnit(sets, s_Weight, draw);
        }

        // The beat cue's message (a triggered effect sends its value): a new draw.
        public void CueParticleSet(float value) { ChooseSet(BeatCommand); }

        static void PlaySet(ChangeParticleSet set, bool play)
        {
            if (set == null || set.root == null)
                return;
            Transform root = set.root.transform;
            for (int c = 0; c < root.childCount; ++c)
            {
                ParticleSystem system = root.GetChild(c).GetComponent<ParticleSystem>();
                if (system == null)
                    continue;
                if (play)
                    system.Play(true);
                else
                    system.Stop(true);
            }
        }
    }
}
