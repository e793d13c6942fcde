using System;
using OrvelEngine;

namespace DanceFloor
{
    // Clicks on the dance's beat: one beat every 40 frames at tempo 1, counted as DancerController
    // counts its frames. The click is a short clip the script makes itself (AudioClip.Create, then
    // SetData): a 2 kHz tone that dies away within 10 ms, played by an AudioSource on this object.
    public class BeatClicker : MonoBehaviour
    {
        // The dance's tempo (the dancers' own is 1).
        float tempo = 1.0f;

        const int FramesPerBeatAtTempoOne = 40;
        const int ClickFrequency = 44100;
        const int ClickSamples = 441;

        AudioSource source;
        int frame;
        int clicks;

        void Start()
        {
            source = gameObject.GetComponent<AudioSource>();
            if (source == null)
                source = gameObject.AddComponent<AudioSource>();
            if (source == null)
            {
                Debug.LogWarning("BeatClicker: no AudioSource could be added; the beat stays silent");
                enabled = false;
                return;
            }
            float[] samples = new float[ClickSamples];
            for (int i = 0; i < samples.Length; ++i)
            {
                double t = (double)i / ClickFrequency;
                samples[i] = (float)(0.8 * Math.Exp(-i / 80.0) * Math.Cos(2.0 * Math.PI * 2000.0 * t));
            }
            AudioClip click = AudioClip.Create("Click", ClickSamples, 1, ClickFrequency, false, false);
            click.SetData(samples, 0);
            source.playOnAwake = false;
            source.clip = click;
        }

        void Update()
        {
            if (source == null)
                return;
            ++frame;
            int framesPerBeat = Math.Max(1, (int)Math.Round(FramesPerBeatAtTempoOne / Math.Max(tempo, 0.01f)));
            if (frame % framesPerBeat != 0)
                return;
            source.Play();
            if (++clicks == 1)
                Debug.Log("BeatClicker: first click at frame " + frame);
        }
    }
}
