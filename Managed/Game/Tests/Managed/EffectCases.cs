using System.Collections;
using System.Runtime.InteropServices;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    public class CueRecorder : MonoBehaviour
    {
        public float cues;
        public void Cue(float value) { cues += value; }
    }

    // The stage's music-driven effects: the numbered setters, the equalizer and its ring, the
    // particle set switcher, the latch, the stage behaviours and the microphone's arithmetic.
    public static class EffectCases
    {
        [DllImport("__Internal")]
        static extern float TestTimeScale();

        static string C(Color c) { return "(" + c.r.ToString("0.00") + "," + c.g.ToString("0.00") + "," + c.b.ToString("0.00") + "," + c.a.ToString("0.00") + ")"; }
        static string V(Vector3 v) { return "(" + v.x.ToString("0.00") + "," + v.y.ToString("0.00") + "," + v.z.ToString("0.00") + ")"; }

        public static string PropertyNumbers()
        {
            Cases c = new Cases();
            // number, value, from (r,g,b,a) -> to; 99 and -1 change nothing.
            object[][] colours = {
                new object[] { 8, 0.5f, new Color(0.8f, 0.2f, 0.2f, 1f), "(1.00,0.70,0.70,1.00)" },
                new object[] { 3, 0.4f, new Color(0.8f, 0.2f, 0.2f, 1f), "(0.40,0.40,0.40,1.00)" },
                new object[] { 1, 2f, new Color(0f, 0f, 0f, 1f), "(0.00,2.00,0.00,1.00)" },
                new object[] { 9, -2f, new Color(0f, 0f, 0f, 1f), "(0.00,0.00,0.00,0.00)" },
                new object[] { 6, 0.5f, new Color(0.1f, 0.8f, 0.1f, 1f), "(0.10,1.00,0.10,1.00)" },
                new object[] { 4, 0.25f, new Color(1f, 1f, 1f, 1f), "(1.00,1.00,1.00,0.25)" },
                new object[] { 99, 0.5f, new Color(0.3f, 0.3f, 0.3f, 1f), "(0.30,0.30,0.30,1.00)" },
                new object[] { -1, 0.5f, new Color(0.3f, 0.3f, 0.3f, 1f), "(0.30,0.30,0.30,1.00)" },
            };
            foreach (object[] row in colours)
            {
                Color colour = (Color)row[2];
                bool changed = ColorProperty.Change(ref colour, (int)row[0], (float)row[1]);
                c.Same("colour number " + row[0], C(colour), (string)row[3]);
                c.Same("number " + row[0] + " known", changed, (int)row[0] >= 0 && (int)row[0] < 10);
            }
            Color read = new Color(0.4f, 0.6f, 0.7f, 0.9f);
            int[] reads = { 3, 5, 8, 2, 9 };
            float[] expected = { 0.4f, 0.4f, 0.4f, 0.7f, 0.9f };
            for (int i = 0; i < reads.Length; ++i)
                c.Near("read number " + reads[i], ColorProperty.Read(read, reads[i]), expected[i], 1e-6f);
            c.Near("no material reads 0", MaterialProperty.Get(null, 14, "_Glow"), 0f, 0f);
            MaterialProperty.Set(null, 3, 1f, null);
            LightProperty.Set(null, 12, 1f);

            GameObject prop = new GameObject("Prop");
            TransformProperty.Set(prop, 12, 2f);
            c.Same("12 changes only x", V(prop.transform.localScale), "(2.00,1.00,1.00)");
            TransformProperty.Set(prop, 15, 2f);
            c.Same("15 the three scales", V(prop.transform.localScale), "(2.00,2.00,2.00)");
            TransformProperty.Set(prop, 4, 3f);
            TransformProperty.Set(prop, 17, 0.5f);
            TransformProperty.Set(prop, 18, -1f);
            c.Same("set y, add to y and z", V(prop.transform.localPosition), "(0.00,3.50,-1.00)");
            TransformProperty.Set(prop, 10, 30f);
            TransformProperty.Set(prop, 20, 15f);
            c.Near("local yaw set then added", prop.transform.localEulerAngles.y, 45f, 1e-3f);
            TransformProperty.Set(prop, 99, 7f);
            TransformProperty.Set(null, 15, 7f);
            c.Same("99 does nothing", V(prop.transform.localScale) + V(prop.transform.localPosition), "(2.00,2.00,2.00)(0.00,3.50,-1.00)");
            Object.DestroyImmediate(prop);
            return c.Text();
        }

        static SpectrumAnalyser Analyser(out GameObject owner)
        {
            owner = new GameObject("Effects Analyser");
            return owner.AddComponent<SpectrumAnalyser>();
        }

        static SpectrumEqualizer Equalizer(GameObject owner, SpectrumAnalyser analyser, int barCount, int peakCount)
        {
            SpectrumEqualizer eq = owner.AddComponent<SpectrumEqualizer>();
            eq.bars = new EqualizerBar[barCount];
            eq.peaks = new EqualizerPeak[peakCount];
            for (int i = 0; i < barCount; ++i)
                eq.bars[i] = new GameObject("Bar " + i).AddComponent<EqualizerBar>();
            for (int i = 0; i < peakCount; ++i)
                eq.peaks[i] = new GameObject("Peak " + i).AddComponent<EqualizerPeak>();
            eq.Start();
            eq.analyser = analyser;
            return eq;
        }

        static void DestroyEqualizer(SpectrumEqualizer eq)
        {
            foreach (EqualizerBar bar in eq.bars)
                Object.DestroyImmediate(bar.gameObject);
            foreach (EqualizerPeak peak in eq.peaks)
                Object.DestroyImmediate(peak.gameObject);
        }

        public static string Equalizers()
        {
            Cases c = new Cases();
            float[] spectrum = new float[1024];
            float[] bands = new float[16];
            spectrum[2] = 1f;
            spectrum[1023] = 4f;
            SpectrumAnalyser.SplitBands(spectrum, bands);
            c.Near("bin 2 alone in band 1, over its width 2.38 - 2", bands[1], Mathf.Sqrt(1f / (Mathf.Exp(Mathf.Log(1024f) * 2f / 16f) - 2f)), 1e-4f);
            c.Near("band 0 is bins 0 and 1", bands[0], 0f, 0f);
            c.True("the last band ends at bin 1023", bands[15] > 0f);
            // A spectrum shorter than the bands leaves the bands no bin starts in at 0, never NaN.
            float[] shortBands = new float[8];
            SpectrumAnalyser.SplitBands(new float[] { 1f, 1f }, shortBands);
            foreach (float band in shortBands)
                c.False("a short spectrum's band is a number", float.IsNaN(band));
            SpectrumAnalyser.SplitBands(new float[0], shortBands);
            c.Near("an empty spectrum's bands", shortBands[0], 0f, 0f);

            GameObject owner;
            SpectrumAnalyser analyser = Analyser(out owner);
            SpectrumEqualizer eq = Equalizer(owner, analyser, 4, 4);
            for (int k = 0; k < analyser.spectrum.Length; ++k)
                analyser.spectrum[k] = 0f;
            for (int k = 0; k < 4; ++k)
                analyser.spectrum[k] = 0.4f; // band 0 of four: sqrt(1.6 over its 5.66 bins) x 10
            eq.bars[0].level = 0f;
            eq.peaks[0].level = 0f;
            eq.Step(0.1f);
            float target = Mathf.Clamp(Mathf.Sqrt(1.6f / Mathf.Exp(Mathf.Log(1024f) / 4f)) * 10f, 0f, 16f);
            c.Near("a loud band: half the clamped target in the first frame", eq.bars[0].level, target / 2f, 1e-4f);
            c.Near("its peak one step above it", eq.peaks[0].level, target / 2f + 1f, 1e-4f);
            c.Near("the hold starts, less this frame", eq.peakTimers[0], 0.9f, 1e-5f);
            for (int k = 0; k < 4; ++k)
                analyser.spectrum[k] = 0f;
            float held = eq.peaks[0].level;
            eq.Step(0.5f);
            c.Near("silence halves the bar", eq.bars[0].level, target / 4f, 1e-4f);
            c.Near("the peak holds", eq.peaks[0].level, held, 0f);
            eq.Step(0.5f);
            c.Near("held until the hold has run out", eq.peaks[0].level, held, 0f);
            eq.Step(0.5f);
            c.Near("then a step a frame down", eq.peaks[0].level, held - 1f, 1e-4f);
            for (int f = 0; f < 40; ++f)
                eq.Step(0.5f);
            c.Near("down to one step above the bar", eq.peaks[0].level, eq.bars[0].level + 1f, 1e-4f);
            DestroyEqualizer(eq);
            Object.DestroyImmediate(eq);

            // Markers fewer than the bars: the bars that have one move, the rest stay.
            SpectrumEqualizer shortPeaks = Equalizer(owner, analyser, 4, 2);
            analyser.spectrum[300] = 1f;
            shortPeaks.Step(0.1f);
            c.True("the bars with a marker move", shortPeaks.bars[0].level < 8f);
            c.Near("the bars without one keep their level", shortPeaks.bars[3].level, 8f, 0f);
            DestroyEqualizer(shortPeaks);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string Ring()
        {
            Cases c = new Cases();
            GameObject holder = new GameObject("Ring");
            EqualizerRing ring = holder.AddComponent<EqualizerRing>();
            c.Same("bar 0 red", C(ring.BarColor(0, 3f)), "(1.00,0.00,0.00,1.00)");
            c.Same("bar 8 of 16 in segment 4", C(ring.BarColor(8, 3f)), "(0.00,0.80,1.00,1.00)");
            c.Same("the last bar back towards red", C(ring.BarColor(15, 3f)), "(1.00,0.00,0.00,1.00)");
            ring.count = 1;
            c.Same("a single bar is red", C(ring.BarColor(0, 3f)), "(1.00,0.00,0.00,1.00)");

            GameObject bar = new GameObject("Bar Template");
            bar.AddComponent<EqualizerBar>();
            GameObject peak = new GameObject("Peak Template");
            peak.AddComponent<EqualizerPeak>();
            bar.SetActive(false);
            ring.count = 16;
            ring.rows = 2;
            ring.mirrorOddRows = true;
            ring.barPrefab = bar;
            ring.peakPrefab = peak;
            ring.Start();
            SpectrumEqualizer[] rows = holder.GetComponentsInSubtree<SpectrumEqualizer>();
            c.Same("two rows", rows.Length, 2);
            if (rows.Length == 2)
            {
                c.Same("16 bars a row", rows[0].bars.Length, 16);
                Vector3 first = rows[0].bars[0].transform.localPosition, last = rows[0].bars[15].transform.localPosition;
                c.Near("bar 0 at -60 degrees", Mathf.Atan2(first.x, first.z) * 57.29578f, -60f, 1e-3f);
                c.Near("bar 15 at +60 degrees", Mathf.Atan2(last.x, last.z) * 57.29578f, 60f, 1e-3f);
                Vector3 mirrored = rows[1].bars[0].transform.localPosition;
                c.Near("an odd row's bar 0 at +60", Mathf.Atan2(mirrored.x, mirrored.z) * 57.29578f, 60f, 1e-3f);
                c.True("an inactive template gives active bars", rows[0].bars[0].gameObject.activeSelf);
                c.Same("the bar's lower colour", C(rows[0].bars[8].vertexColor0), "(0.00,0.80,1.00,1.00)");
                c.Same("its top whitened", C(rows[0].bars[8].vertexColor3), "(0.75,0.95,1.00,1.00)");
                c.Near("the row's hold time", rows[0].peakHoldTime, 0.25f, 0f);
                c.Near("the second row turned", rows[1].transform.localEulerAngles.y, 180f, 1e-3f);
            }
            GameObject empty = new GameObject("Empty Ring");
            EqualizerRing none = empty.AddComponent<EqualizerRing>();
            none.count = 0;
            none.Start();
            c.False("no bars hides the ring", empty.activeSelf);
            Object.DestroyImmediate(empty);
            Object.DestroyImmediate(holder);
            Object.DestroyImmediate(bar);
            Object.DestroyImmediate(peak);
            return c.Text();
        }

        static ChangeParticleSet Set(int weight)
        {
            ChangeParticleSet set = new ChangeParticleSet();
            set.weight = weight;
            return set;
        }

        public static string ParticleSets()
        {
            Cases c = new Cases();
            ChangeParticleSet[] sets = { Set(10), Set(10), Set(20) };
            // A unit draw and the set it picks: r = (int)(draw x 40).
            float[] draws = { 0f, 0.24f, 0.25f, 0.49f, 0.5f, 0.999f };
            int[] picked = { 0, 0, 1, 1, 2, 2 };
            for (int i = 0; i < draws.Length; ++i)
                c.Same("draw " + draws[i], ParticleSetSwitcher.Draw(sets, draws[i]), picked[i]);
            c.Same("no sets", ParticleSetSwitcher.Draw(new ChangeParticleSet[0], 0.5f), -1);
            c.Same("weights of nothing", ParticleSetSwitcher.Draw(new ChangeParticleSet[] { Set(0), Set(0) }, 0.5f), -1);

            GameObject owner;
            SpectrumAnalyser analyser = Analyser(out owner);
            ParticleSetSwitcher switcher = owner.AddComponent<ParticleSetSwitcher>();
            switcher.sets = new ChangeParticleSet[0];
            switcher.Start();
            switcher.analyser = analyser;
            c.Same("no sets: none plays", switcher.currentSet, -1);
            switcher.sets = sets;
            switcher.ChooseSet("something else");
            c.Same("another command is ignored", switcher.switches, 0);
            switcher.ChooseSet(ParticleSetSwitcher.BeatCommand);
            int chosen = switcher.currentSet;
            c.True("a command draws a set", switcher.switches == 1 && chosen >= 0);
            switcher.sets = new ChangeParticleSet[] { Set(0), Set(0), Set(0) };
            switcher.ChooseSet(ParticleSetSwitcher.ShuffleCommand);
            c.True("a zero sum keeps the set", switcher.currentSet == chosen && switcher.switches == 1);

            // Bands of 10 over 1024 bins: raise exactly five, then six.
            for (int k = 0; k < analyser.spectrum.Length; ++k)
                analyser.spectrum[k] = 0f;
            int[] bandStarts = { 0, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
            for (int b = 0; b < 5; ++b)
                analyser.spectrum[bandStarts[b] + 1] = 1f;
            switcher.Step(0.1f);
            c.False("five new peaks start no burst", switcher.bursting);
            for (int b = 0; b < 6; ++b)
                analyser.spectrum[bandStarts[b] + 1] = 2f;
            switcher.Step(0.1f);
            c.True("six do", switcher.bursting && switcher.burstsStarted == 1);
            switcher.Step(0.1f);
            c.Same("a steady level counts once", switcher.burstsStarted, 1);
            for (int b = 0; b < 10; ++b)
                analyser.spectrum[bandStarts[b] + 1] = 3f;
            switcher.Step(0.4f);
            c.Near("a burst again in the burst restarts its time", switcher.burstLeft, 0.6f, 1e-5f);
            c.Same("and is the same burst", switcher.burstsStarted, 1);
            switcher.Step(0.4f);
            switcher.Step(0.4f);
            c.False("the burst ends its time after the last trigger", switcher.bursting);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string LatchAndTriggers()
        {
            Cases c = new Cases();
            GameObject railObject = new GameObject("Effects Rail");
            CameraRail rail = railObject.AddComponent<CameraRail>();
            GameObject owner = new GameObject("Latch");
            LatchAccumulateEffect latch = owner.AddComponent<LatchAccumulateEffect>();
            latch.mode = LatchMode.LatchA | LatchMode.Accumulate;
            float[] values = { 1.2f, 0.3f, 1.0f };
            bool[] latched = { false, false, true };
            float[] times = { 1.2f, 1.5f, 2.5f };
            for (int i = 0; i < values.Length; ++i)
            {
                latch.Apply(railObject, values[i]);
                c.Same("latched after call " + (i + 1), rail.positionEnded, latched[i]);
                c.Near("time after call " + (i + 1), rail.time, times[i], 1e-5f);
            }
            rail.positionEnded = false;
            latch.mode = LatchMode.LatchB;
            latch.Apply(railObject, float.NaN);
            c.False("a value that is not a number never latches", rail.positionEnded);
            // A target without a rail of its own: the scene's rail of that name.
            latch.railName = "Effects Rail";
            latch.Apply(owner, 5f);
            c.True("the scene's rail found by name", latch.sceneRail == rail && rail.positionEnded);
            Object.DestroyImmediate(railObject);
            LatchAccumulateEffect lost = new GameObject("Lost Latch").AddComponent<LatchAccumulateEffect>();
            lost.railName = "No Such Rail";
            lost.mode = LatchMode.LatchA | LatchMode.Accumulate;
            lost.Apply(lost.gameObject, 5f);
            c.Same("no rail: nothing", lost.latches, 0);
            Object.DestroyImmediate(lost.gameObject);

            c.Same("2.9 emits 2", ParticleSystemTrigger.EmitCount(2.9f), 2);
            c.Same("below 1 emits none", ParticleSystemTrigger.EmitCount(-3f), 0);
            BehaviourToggleTrigger toggle = owner.AddComponent<BehaviourToggleTrigger>();
            toggle.behaviour = latch;
            toggle.Prepare();
            toggle.Fire(owner, 1f);
            c.True("a toggled channel effect goes inactive, still enabled", !latch.active && latch.enabled);
            InvertToggleTrigger invert = owner.AddComponent<InvertToggleTrigger>();
            invert.linkedEffect = latch;
            invert.Prepare();
            invert.Fire(owner, 1f);
            c.True("the linked effect inverted", latch.invert);
            CueRecorder recorder = owner.AddComponent<CueRecorder>();
            MessageTrigger message = owner.AddComponent<MessageTrigger>();
            message.messageName = "Cue";
            message.Start();
            message.Fire(owner, 0.5f);
            c.Near("the receiver and the target both hear it", recorder.cues, 1f, 0f);

            float scale = TestTimeScale();
            TimeScaleEffect timeScale = owner.AddComponent<TimeScaleEffect>();
            timeScale.Apply(owner, -2f);
            c.Near("a negative value stops time", TestTimeScale(), 0f, 0f);
            Bobber bob = owner.AddComponent<Bobber>();
            bob.Step(Time.deltaTime);
            c.False("with time stopped the bobbing goes on", float.IsNaN(owner.transform.localPosition.y));
            timeScale.active = false;
            timeScale.restoreOnInactive = true;
            timeScale.restoreScale = 0.5f;
            timeScale.Apply(owner, 3f);
            c.Near("inactive, the rest scale holds", TestTimeScale(), 0.5f, 0f);
            Time.timeScale = scale;
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string StageBehaviours()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Stage Effects");
            Bobber bob = owner.AddComponent<Bobber>();
            bob.amplitude = 0f;
            bob.offset = 0.75f;
            bob.Step(0.1f);
            bob.Step(0.1f);
            bob.Step(0.1f);
            c.Near("the drift stops at the cap", owner.transform.localPosition.y, 2f, 1e-5f);

            GameObject moving = new GameObject("Mover");
            LinearMover mover = moving.AddComponent<LinearMover>();
            mover.velocity = new Vector3(0f, 0f, 0.5f);
            mover.lifetime = 0.15f;
            mover.Step(0.1f);
            c.Same("a step a frame", V(moving.transform.localPosition), "(0.00,0.00,0.50)");
            mover.Step(0.1f);
            c.True("its lifetime out", mover.lifetime < 0f);

            // A fade time that is not positive has nothing to fade over: it ends at once.
            DelayedFadeOut fade = owner.AddComponent<DelayedFadeOut>();
            float[] fadeTimes = { 0f, -1f, float.NaN };
            foreach (float fadeTime in fadeTimes)
            {
                GameObject fading = new GameObject("Fading");
                IEnumerator steps = fading.AddComponent<DelayedFadeOut>().FadeOut(fadeTime);
                c.False("fade time " + fadeTime + " ends at once", steps.MoveNext());
            }
            IEnumerator real = fade.FadeOut(0.5f);
            c.True("a real fade takes frames", real.MoveNext());
            c.Near("half way", DelayedFadeOut.FadeAlpha(0.25f, 0.5f), 0.5f, 0f);
            c.Near("no fade time: faded, not 0/0", DelayedFadeOut.FadeAlpha(0f, 0f), 0f, 0f);

            TrailStarSpawner spawner = owner.AddComponent<TrailStarSpawner>();
            spawner.minInterval = 0f;
            c.False("no interval: no stars, the coroutine ends", spawner.Spawning().MoveNext());
            spawner.burstChance = 100f;
            spawner.Tick(59.9f);
            c.False("no burst before a minute", spawner.bursting);
            spawner.Tick(0.2f);
            c.True("a burst at the minute", spawner.bursting && spawner.burstClock == 0f);
            spawner.Tick(2.5f);
            spawner.Tick(0.1f);
            c.True("the burst over, the clock starts again", !spawner.bursting && spawner.burstClock > 0f);

            c.Same("three colours: the first throw takes the second", TapThrower.NextColor(0, 3), 1);
            c.Same("no colours: the index stays", TapThrower.NextColor(2, 0), 2);
            Object.DestroyImmediate(owner);
            Object.DestroyImmediate(moving);
            return c.Text();
        }

        public static string Microphone()
        {
            Cases c = new Cases();
            float[] rms = { 0.1f, 0.01f, 1f, 0f, 0.001f, 2f, float.NaN };
            float[] levels = { 0.5f, 0f, 1f, 0f, 0f, 1f, 0f };
            for (int i = 0; i < rms.Length; ++i)
                c.Near("rms " + rms[i], MicrophoneLevel.LevelOfRms(rms[i]), levels[i], 1e-6f);
            c.Near("no samples", MicrophoneLevel.LevelOf(new float[0]), 0f, 0f);
            c.Near("silence", MicrophoneLevel.LevelOf(new float[8820]), 0f, 0f);
            c.Near("a full-scale square", MicrophoneLevel.LevelOf(new float[] { 1f, -1f, 1f, -1f }), 1f, 1e-6f);
            c.Same("a window across the clip's start", MicrophoneLevel.ReadStart(100, 8820, 4 * 44100), 100 + 4 * 44100 - 8820);
            c.Same("a window inside the clip", MicrophoneLevel.ReadStart(9000, 8820, 4 * 44100), 180);
            GameObject holder = new GameObject("Microphone Holder");
            holder.SetActive(false);
            MicrophoneLevel microphone = holder.AddComponent<MicrophoneLevel>();
            c.Same("the default window", microphone.WindowSamples(), 8820);
            microphone.window = 0f;
            c.Same("no window, no samples", microphone.WindowSamples(), 0);
            microphone.window = 0.2f;
            microphone.frequency = 0;
            c.Same("no rate, no samples", microphone.WindowSamples(), 0);
            Object.DestroyImmediate(holder);
            return c.Text();
        }
    }
}
