using System;
using System.Runtime.InteropServices;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // The analyser's three passes, its panels' window identifiers and the spectrum pump.
    public static class AnalyserCases
    {
        static SpectrumAnalyser MakeAnalyser(out GameObject owner)
        {
            owner = new GameObject("Analyser");
            return owner.AddComponent<SpectrumAnalyser>();
        }

        static float[] OneBin(int length, int bin, float value)
        {
            float[] spectrum = new float[length];
            spectrum[bin] = value;
            return spectrum;
        }

        public static string Bands()
        {
            Cases c = new Cases();
            GameObject owner;
            SpectrumAnalyser analyser = MakeAnalyser(out owner);
            c.Same("spectrum made at wake", analyser.spectrum != null ? analyser.spectrum.Length : -1, 1024);
            c.Same("bands made at wake", analyser.bands != null ? analyser.bands.Length : -1, 8);

            analyser.spectrum = OneBin(1024, 3, 1f);
            analyser.ComputeBands();
            c.Near("bin 3 in band 1", analyser.bands[1], 0.614f, 0.001f);
            for (int i = 0; i < 8; ++i)
                if (i != 1)
                    c.Near("band " + i + " of bin 3", analyser.bands[i], 0f, 0f);

            // Each bin lies in exactly one band, at the edges 2.38, 5.66, 13.45, 32, 76.1, 181.02, 430.5.
            int[,] bins = { { 0, 0 }, { 2, 0 }, { 3, 1 }, { 5, 1 }, { 6, 2 }, { 13, 2 }, { 14, 3 }, { 31, 3 }, { 32, 4 }, { 76, 4 },
                            { 77, 5 }, { 181, 5 }, { 182, 6 }, { 430, 6 }, { 431, 7 }, { 1023, 7 } };
            for (int row = 0; row < bins.GetLength(0); ++row)
            {
                analyser.spectrum = OneBin(1024, bins[row, 0], 1f);
                analyser.ComputeBands();
                int lit = -1, count = 0;
                for (int i = 0; i < 8; ++i)
                    if (analyser.bands[i] > 0f)
                    {
                        lit = i;
                        ++count;
                    }
                c.Same("bin " + bins[row, 0] + " band", lit, bins[row, 1]);
                c.Same("bin " + bins[row, 0] + " bands lit", count, 1);
            }

            // A short spectrum leaves bands no bin starts in (with 16 bins band 1 ends at bin 2 exactly, where band 0 ended): they are 0, never NaN.
            analyser.spectrum = new float[16];
            for (int k = 0; k < 16; ++k)
                analyser.spectrum[k] = 1f;
            analyser.ComputeBands();
            for (int i = 0; i < 8; ++i)
                c.False("short spectrum band " + i + " NaN", float.IsNaN(analyser.bands[i]));
            analyser.spectrum = new float[0];
            analyser.ComputeBands();
            for (int i = 0; i < 8; ++i)
                c.Near("empty spectrum band " + i, analyser.bands[i], 0f, 0f);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string SpreadAndPeaks()
        {
            Cases c = new Cases();
            GameObject owner;
            SpectrumAnalyser analyser = MakeAnalyser(out owner);
            analyser.spectrum = new float[1024];
            analyser.Analyse();
            c.Near("silence spread", analyser.spread, float.NegativeInfinity, 0f);
            c.Near("silence peaks", analyser.peakCount, 0f, 0f);
            // A flat spectrum's variance may round below 0: clamped, so -infinity rather than NaN.
            for (int k = 0; k < 1024; ++k)
                analyser.spectrum[k] = 0.7f;
            analyser.ComputeSpread();
            c.False("flat spread NaN", float.IsNaN(analyser.spread));
            for (int k = 0; k < 1024; ++k)
                analyser.spectrum[k] = (k & 1) == 0 ? 1f : 0f;
            analyser.ComputeSpread();
            c.Near("alternating spread = ln 0.25", analyser.spread, (float)Math.Log(0.25), 1e-5f);
            analyser.spectrum = new float[0];
            analyser.ComputeSpread();
            c.Near("empty spread", analyser.spread, float.NegativeInfinity, 0f);

            float[][] spectra = { new float[] { 0.1f, 0.2f, 0.3f, 0.4f }, new float[] { 0f, 0.5f, 0.2f, 0f }, new float[] { 0f, 0.01f, 0f },
                                  new float[] { 0f, 0.5f, 0f, 0.3f, 0.1f, 0.4f }, new float[] { 0f, 0.2f, 0.6f } };
            float[] peaks = { 0f, 1f, 0f, 2f, 0f };
            for (int i = 0; i < spectra.Length; ++i)
            {
                analyser.spectrum = spectra[i];
                analyser.CountPeaks();
                c.Near("peaks of spectrum " + i, analyser.peakCount, peaks[i], 0f);
            }
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string WindowIds()
        {
            Cases c = new Cases();
            int next = AnalyserPanel.NextWindowId;
            GameObject a = new GameObject("PanelA"), b = new GameObject("PanelB");
            AnalyserPanel first = a.AddComponent<SpectrumAnalyser>();
            AnalyserPanel second = b.AddComponent<ChannelPanel>();
            c.Same("first panel", first.windowId, next);
            c.Same("second panel", second.windowId, next + 1);
            c.Same("window width", first.windowRect.width, 200f);
            c.Same("first panel found", AnalyserPanel.FindFirstPanel() != null, true);
            c.Near("full-scale bar", AnalyserPanel.BarLength(10f), 90f, 0f);
            c.Near("bar past full scale", AnalyserPanel.BarLength(-25f), -90f, 0f);
            c.Near("half bar", AnalyserPanel.BarLength(2.5f), 45f, 1e-5f);
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(b);
            return c.Text();
        }

        // The pump's copy from a native block of floats of the given byte length.
        static void PumpFloats(SpectrumAnalyser analyser, float[] values, int byteLength)
        {
            IntPtr block = Marshal.AllocHGlobal(Math.Max(values.Length * 4, 4));
            Marshal.Copy(values, 0, block, values.Length);
            MediaPicker.Pump(analyser, block, byteLength);
            Marshal.FreeHGlobal(block);
        }

        public static string Pump()
        {
            Cases c = new Cases();
            GameObject owner;
            SpectrumAnalyser analyser = MakeAnalyser(out owner);
            for (int k = 0; k < 1024; ++k)
                analyser.spectrum[k] = 7f;
            // 512 floats, as the main screen hands them: the tail is zeroed, the bands follow.
            float[] half = new float[512];
            half[3] = 1f;
            PumpFloats(analyser, half, 2048);
            c.Near("copied bin", analyser.spectrum[3], 1f, 0f);
            c.Near("zeroed tail", analyser.spectrum[700], 0f, 0f);
            c.Near("analysed", analyser.bands[1], 0.614f, 0.001f);
            // Longer than the array: capped.
            float[] tall = new float[1500];
            for (int k = 0; k < tall.Length; ++k)
                tall[k] = 2f;
            PumpFloats(analyser, tall, 6000);
            c.Near("capped last bin", analyser.spectrum[1023], 2f, 0f);
            // Nothing read (0, negative, a null block): cleared, and the bands are left as they were.
            float band = analyser.bands[7];
            int[] lengths = { 0, -8, 3 };
            for (int i = 0; i < lengths.Length; ++i)
            {
                PumpFloats(analyser, tall, lengths[i]);
                c.Near("cleared for length " + lengths[i], analyser.spectrum[5], 0f, 0f);
                c.Near("not analysed for length " + lengths[i], analyser.bands[7], band, 0f);
            }
            MediaPicker.Pump(analyser, IntPtr.Zero, 2048);
            c.Near("null block cleared", analyser.spectrum[1], 0f, 0f);
            Object.DestroyImmediate(owner);
            return c.Text();
        }
    }
}
