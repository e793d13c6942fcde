using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace OrvelBenchmarks
{
    // An effect whose value goes into a colour, as the light and material effects' colour numbers
    // do: the red, green and blue add the value and clamp.
    public class ColourArithmeticEffect : ChannelEffect
    {
        public Color colour = new Color(0.5f, 0.5f, 0.5f, 1f);

        public override void Apply(GameObject target, float value)
        {
            ColorProperty.Change(ref colour, 8, value - 0.5f);
        }
    }

    // The stage effects of one frame from the analyser, without the scene: the analyser's bands,
    // an equalizer of 64 bars with their peak markers, and 8 channel effects over one band channel
    // each, shaped (scale, clamp, peak hold) into colour arithmetic; run count frames.
    public static class EqualizerTargets
    {
        const int Bars = 64;
        const int Effects = 8;
        static SpectrumAnalyser s_Analyser;
        static SpectrumEqualizer s_Equalizer;
        static BandChannel[] s_Channels;
        static ColourArithmeticEffect[] s_Effects;

        static GameObject s_Owner;

        // The effects' objects under one owner; Destroy takes them all away again.
        public static void Make(float[] spectrum)
        {
            s_Owner = new GameObject("Equalizer Benchmark");
            s_Analyser = s_Owner.AddComponent<SpectrumAnalyser>();
            s_Analyser.spectrum = spectrum;
            // Bars and markers as components of the owner too: the frame reads only their levels.
            GameObject row = s_Owner;
            s_Equalizer = row.AddComponent<SpectrumEqualizer>();
            s_Equalizer.bars = new EqualizerBar[Bars];
            s_Equalizer.peaks = new EqualizerPeak[Bars];
            for (int i = 0; i < Bars; ++i)
            {
                s_Equalizer.bars[i] = row.AddComponent<EqualizerBar>();
                s_Equalizer.peaks[i] = row.AddComponent<EqualizerPeak>();
            }
            s_Equalizer.Start();
            s_Equalizer.analyser = s_Analyser;
            s_Channels = new BandChannel[Effects];
            s_Effects = new ColourArithmeticEffect[Effects];
            for (int i = 0; i < Effects; ++i)
            {
                s_Channels[i] = s_Owner.AddComponent<BandChannel>();
                s_Channels[i].firstBand = i;
                s_Channels[i].lastBand = i;
                s_Channels[i].analyser = s_Analyser;
                s_Effects[i] = s_Owner.AddComponent<ColourArithmeticEffect>();
                s_Effects[i].BindChannel(s_Channels[i]);
                s_Effects[i].valueScale = 2f;
                s_Effects[i].clampValue = true;
                s_Effects[i].holdPeaks = true;
            }
        }

        public static void Destroy()
        {
            if (s_Owner != null)
                Object.DestroyImmediate(s_Owner);
            s_Owner = null;
        }

        public static float Frames(int count)
        {
            float sum = 0f;
            for (int frame = 0; frame < count; ++frame)
            {
                s_Analyser.ComputeBands();
                s_Equalizer.Step(0.016f);
                for (int i = 0; i < Effects; ++i)
                {
                    s_Channels[i].Update();
                    ColourArithmeticEffect effect = s_Effects[i];
                    effect.Apply(null, effect.ComputeValue(ref effect.heldValue));
                    sum += effect.colour.r;
                }
                sum += s_Equalizer.peaks[0].level;
            }
            return sum;
        }
    }
}
