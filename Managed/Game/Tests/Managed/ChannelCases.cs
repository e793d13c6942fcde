using System.Collections;
using System.Collections.Generic;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // An effect that records what it is handed.
    public class RecordingEffect : ChannelEffect
    {
        public List<float> applied = new List<float>();
        public List<GameObject> targetsSeen = new List<GameObject>();
        public override void Apply(GameObject target, float value)
        {
            applied.Add(value);
            targetsSeen.Add(target);
        }
    }

    public class RecordingTrigger : TriggeredEffect
    {
        public List<float> firings = new List<float>();
        public override void Fire(GameObject target, float value) { firings.Add(value); }
    }

    // Channels over an analyser's bands, and the effects that read them.
    public static class ChannelCases
    {
        static GameObject MakePanel(string name, out SpectrumAnalyser analyser)
        {
            GameObject panel = new GameObject(name);
            analyser = panel.AddComponent<SpectrumAnalyser>();
            return panel;
        }

        public static string BandChannels()
        {
            Cases c = new Cases();
            SpectrumAnalyser analyser;
            GameObject panel = MakePanel("Panel", out analyser);
            BandChannel band = panel.AddComponent<BandChannel>();
            band.firstBand = 2;
            band.lastBand = 3;
            band.Start();
            analyser.bands[2] = 3f;
            analyser.bands[3] = 4f;
            band.Update();
            c.Near("rms of bands 2-3", band.level, 3.5355f, 1e-4f);
            c.Near("first change is the level", band.change, band.level, 0f);
            band.Update();
            c.Near("constant level, no change", band.change, 0f, 0f);
            c.Near("previous level", band.previousLevel, band.level, 0f);

            BandSetChannel set = panel.AddComponent<BandSetChannel>();
            set.firstBand = 2;
            set.lastBand = 4;
            set.weights = new BandWeight[] { new BandWeight() };
            set.weights[0].weight = 2f;
            set.Start();
            c.Same("weights one a band", set.weights.Length, 3);
            c.Near("kept weight", set.weights[0].weight, 2f, 0f);
            c.Near("new weight", set.weights[2].weight, 1f, 0f);
            set.Update();
            c.Near("weighted level", set.levels[0], 6f, 0f);
            c.Near("unweighted level", set.levels[1], 4f, 0f);
            c.Near("level change", set.changes[1], 4f, 0f);
            c.Near("the base level is untouched", set.level, 0f, 0f);

            analyser.levelSetting = 0.75f;
            AnalyserLevelChannel levelChannel = panel.AddComponent<AnalyserLevelChannel>();
            levelChannel.multiplier = 2f;
            levelChannel.Start();
            levelChannel.Update();
            c.Near("analyser's level", levelChannel.level, 1.5f, 0f);

            // Without an analyser a channel reads silence.
            GameObject bare = new GameObject("Bare");
            BandChannel alone = bare.AddComponent<BandChannel>();
            alone.Start();
            alone.Update();
            c.Near("no analyser", alone.level, 0f, 0f);
            InputChannel input = bare.AddComponent<InputChannel>();
            input.inputIndex = 40;
            input.Update();
            c.Near("an index outside the input table", input.level, 0f, 0f);
            c.Same("input table", InputTable.Count, 21);
            Object.DestroyImmediate(bare);
            Object.DestroyImmediate(panel);
            return c.Text();
        }

        // The band range's repairs; the warnings are counted by the caller.
        public static string BandRanges()
        {
            Cases c = new Cases();
            int[,] ranges = { { 9, 12, 7, 7 }, { -2, 3, 0, 3 }, { 5, 2, 5, 5 } };
            for (int row = 0; row < ranges.GetLength(0); ++row)
            {
                int first = ranges[row, 0], last = ranges[row, 1];
                BandRange.Clamp(ref first, ref last, null);
                c.Same("first of row " + row, first, ranges[row, 2]);
                c.Same("last of row " + row, last, ranges[row, 3]);
            }
            return c.Text();
        }

        static RecordingEffect MakeEffect(GameObject owner, AnalyserChannel channel)
        {
            RecordingEffect effect = owner.AddComponent<RecordingEffect>();
            effect.BindChannel(channel);
            return effect;
        }

        public static string Shaping()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Effects");
            BandChannel channel = owner.AddComponent<BandChannel>();
            channel.channelName = "Beat";
            RecordingEffect effect = MakeEffect(owner, channel);
            c.Same("bound name", effect.sourceChannelName, "Beat");
            channel.level = 0.5f;
            effect.valueScale = 2f;
            effect.clampValue = true;
            effect.offset = 0.25f;
            effect.Update();
            c.Near("scaled, clamped, offset", effect.applied[0], 1.25f, 1e-6f);
            c.Same("applied to its own object", effect.targetsSeen[0], owner);

            effect.applied.Clear();
            effect.clampValue = false;
            effect.valueScale = 1f;
            effect.offset = 0f;
            effect.holdPeaks = true;
            float[] levels = { 1f, 0f, 0f, 0f };
            float[] held = { 1f, 0.98f, 0.9604f, 0.941192f };
            for (int i = 0; i < levels.Length; ++i)
            {
                channel.level = levels[i];
                effect.Update();
                c.Near("held " + i, effect.applied[i], held[i], 1e-5f);
            }
            effect.applied.Clear();
            effect.heldValue = 0f;
            effect.invert = true;
            float[] minima = { -1f, -0.98f, -0.9604f };
            for (int i = 0; i < minima.Length; ++i)
            {
                channel.level = i == 0 ? 1f : 0.2f;
                effect.Update();
                c.Near("inverted held " + i, effect.applied[i], minima[i], 1e-5f);
            }
            effect.applied.Clear();
            effect.active = false;
            effect.holdPeaks = false;
            effect.invert = false;
            effect.offset = 0.5f;
            effect.Update();
            c.Near("inactive starts from 0", effect.applied[0], 0.5f, 0f);

            // Outputs: 0 the level, 1 the previous level, 2 and others the change.
            channel.level = 3f;
            channel.previousLevel = 2f;
            channel.change = 1f;
            int[] outputs = { 0, 1, 2, 7 };
            float[] read = { 3f, 2f, 1f, 1f };
            for (int i = 0; i < outputs.Length; ++i)
            {
                effect.output = outputs[i];
                c.Near("output " + outputs[i], effect.SelectOutput(), read[i], 0f);
            }
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string TargetsAndLinks()
        {
            Cases c = new Cases();
            SpectrumAnalyser analyser;
            GameObject panel = MakePanel("MusicPanel", out analyser);
            BandChannel beat = panel.AddComponent<BandChannel>();
            beat.channelName = "Beat";
            GameObject effectObject = new GameObject("Lights");
            GameObject left = new GameObject("Left"), right = new GameObject("Right");
            left.transform.parent = effectObject.transform;
            right.transform.parent = effectObject.transform;
            left.AddComponent<EffectTargetMarker>();
            right.AddComponent<EffectTargetMarker>();
            RecordingEffect effect = effectObject.AddComponent<RecordingEffect>();
            c.True("targets found at wake", effect.hasTargets);
            effect.panelName = "MusicPanel";
            effect.sourceChannelName = "Beat";
            effect.Start();
            c.Same("panel linked", effect.panel, (AnalyserPanel)analyser);
            c.Same("channel linked", effect.sourceChannel, (AnalyserChannel)beat);
            beat.level = 0.5f;
            effect.Update();
            c.Same("one value a target", effect.applied.Count, 2);
            c.Same("targets in order", effect.targetsSeen.Count == 2 && effect.targetsSeen[0] == left && effect.targetsSeen[1] == right, true);

            // A panel that is not there: the effect stays idle.
            RecordingEffect lost = new GameObject("Lost").AddComponent<RecordingEffect>();
            lost.panelName = "NoSuchPanel";
            lost.Start();
            lost.Update();
            c.Same("idle without a panel", lost.applied.Count, 0);
            RecordingEffect unnamed = new GameObject("Unnamed").AddComponent<RecordingEffect>();
            unnamed.panelName = "MusicPanel";
            unnamed.sourceChannelName = "Nothing";
            unnamed.Start();
            unnamed.Update();
            c.Same("idle without a channel", unnamed.applied.Count, 0);
            Object.DestroyImmediate(lost.gameObject);
            Object.DestroyImmediate(unnamed.gameObject);
            Object.DestroyImmediate(effectObject);
            Object.DestroyImmediate(panel);
            return c.Text();
        }

        public static string Triggers()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Trigger");
            RecordingTrigger trigger = owner.AddComponent<RecordingTrigger>();
            trigger.skipCount = 2;
            trigger.countdown = trigger.skipCount;
            // Rises of more than 0.25: the first two only count down, the third fires, two more skipped.
            float[] values = { 0f, 0.5f, 0f, 0.5f, 0f, 0.5f, 0f, 0.5f, 0f, 0.5f, 0f, 0.5f };
            for (int i = 0; i < values.Length; ++i)
                trigger.Apply(owner, values[i]);
            c.Same("fired on the third and sixth rise", trigger.firings.Count, 2);
            int[] modes = { 0, 1, 2, 3, 9 };
            bool[] falling = { true, false, true, false, false };
            bool[] rising = { false, true, false, true, false };
            for (int i = 0; i < modes.Length; ++i)
            {
                trigger.triggerMode = modes[i];
                trigger.threshold = 0.25f;
                trigger.previousValue = 0.6f;
                c.Same("mode " + modes[i] + " from 0.6 to 0.1", trigger.Trigger(0.1f), falling[i]);
                trigger.previousValue = 0f;
                c.Same("mode " + modes[i] + " from 0 to 0.5", trigger.Trigger(0.5f), rising[i]);
            }
            // A delayed firing waits, then fires with the value of its trigger frame.
            trigger.firings.Clear();
            trigger.delay = 0.5f;
            IEnumerator delayed = trigger.DelayedFire(owner, 0.75f);
            c.True("first step", delayed.MoveNext());
            c.True("waits its delay", delayed.Current is WaitForSeconds);
            c.Same("not yet fired", trigger.firings.Count, 0);
            c.False("second step ends", delayed.MoveNext());
            c.Same("fired with its value", trigger.firings.Count == 1 && trigger.firings[0] == 0.75f, true);
            Object.DestroyImmediate(owner);
            return c.Text();
        }
    }
}
