using System;
using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // The music's analyser: the magnitude spectrum (written in place each frame by MediaPicker from
    // the main screen's FFT, or sampled here from an audio source) reduced to eight logarithmic band
    // levels, a spread (the log of the spectrum's variance) and a count of its peaks.
    public class SpectrumAnalyser : AnalyserPanel
    {
        // The analysis' arrays and results are run-time state, never stored with the scene.
        [NonSerialized] public float[] bands;
        public AudioSource audioSource;
        [NonSerialized] public float[] spectrum;
        [NonSerialized] public float[] waveform;
        public float levelSetting;
        public int spectrumSize = 1024;
        public bool ownSampling;
        public bool useAudioSource;
        public float sampleInterval = 0.02f;
        [NonSerialized] public float spread;
        [NonSerialized] public float peakCount;
        [NonSerialized] public int waveformSize;
        [NonSerialized] public bool musicPlaying;

        public static int bandCount = 8;

        const int WaveformLength = 4096;
        // A rise counts as a peak only when its top is above this.
        const float PeakFloor = 0.01f;

        public override void Awake()
        {
            base.Awake();
            spectrum = new float[spectrumSize > 0 ? spectrumSize : 0];
            bands = new float[bandCount];
            waveform = null;
        }

        IEnumerator Start()
        {
            while (true)
            {
                if (useAudioSource && audioSource != null && audioSource.clip != null)
                {
                    if (waveform == null)
                    {
                        waveformSize = WaveformLength;
                        waveform = new float[WaveformLength];
                    }
                    audioSource.GetOutputData(waveform, 0);
                    audioSource.GetSpectrumData(spectrum, 0, FFTWindow.BlackmanHarris);
                    ComputeBands();
                    ComputeSpread();
                    CountPeaks();
                    musicPlaying = audioSource.isPlaying;
                }
                yield return new WaitForSeconds(sampleInterval);
            }
        }

        public void Analyse()
        {
            if (useAudioSource)
                return;
            ComputeBands();
            ComputeSpread();
            CountPeaks();
        }

        // Band i ends at N^((i+1)/B) (N bins, B bands): with 1024 bins and 8 bands the edges fall at
        // 2.38, 5.66, 13.45, 32, ... 1024, so every bin lies in exactly one band. A band's level is
        // the square root of its mean magnitude over the band's width. A band that no bin starts in
        // (a short spectrum) is 0 rather than the 0/0 of that formula.
        public void ComputeBands() { SplitBands(spectrum, bands); }

        // The band split over any number of bands; the equalizers and the particle sets split the
        // same spectrum into bands of their own count with it.
        public static void SplitBands(float[] values, float[] levels)
        {
            if (values == null || levels == null)
                return;
            int n = values.Length;
            int b = levels.Length;
            float logN = Mathf.Log(n);
            int j = 0;
            for (int i = 0; i < b; ++i)
            {
                float end = n > 0 ? Mathf.Exp(logN * (i + 1) / b) : 0f;
                if (end <= j)
                {
                    levels[i] = 0f;
                    continue;
                }
                float scale = 1f / (end - j);
                float sum = 0f;
                // A whole j lies below end exactly when it lies below end rounded up.
                int stop = Math.Min(n, (int)Math.Ceiling(end));
                for (; j < stop; ++j)
                    sum += values[j];
                levels[i] = Mathf.Sqrt(scale * sum);
            }
        }

        // ln(mean of squares - square of mean). The variance is clamped at 0, since rounding can take
        // it a little below for a flat spectrum: silence gives -infinity, never NaN.
        public void ComputeSpread()
        {
            // The array in a local: the loop's bound is its length, so the runtime drops the checks.
            float[] values = spectrum;
            if (values == null)
                return;
            int n = values.Length;
            float sum = 0f, sumSquares = 0f;
            for (int k = 0; k < values.Length; ++k)
            {
                float v = values[k];
                sum += v;
                sumSquares += v * v;
            }
            float mean = n > 0 ? sum / n : 0f;
            float meanSquare = n > 0 ? sumSquares / n : 0f;
            float variance = meanSquare - mean * mean;
            spread = Mathf.Log(variance > 0f ? variance : 0f);
        }

        // A peak is a rise whose top passed PeakFloor, counted when the values stop rising.
        public void CountPeaks()
        {
            float[] values = spectrum;
            if (values == null)
                return;
            int peaks = 0;
            float top = 0f, previous = 0f;
            for (int k = 0; k < values.Length; ++k)
            {
                float v = values[k];
                if (v - previous > 0f)
                    top = Mathf.Max(top, v);
                else if (top > PeakFloor)
                {
                    ++peaks;
                    top = 0f;
                }
                previous = v;
            }
            peakCount = peaks;
        }

        public override void OnGUI() { base.OnGUI(); }

        public bool IsMusicPlaying() { return musicPlaying; }
        public void SetMusicPlaying(bool playing) { musicPlaying = playing; }
        public void SetOwnSampling(bool own) { ownSampling = own; }
    }
}
