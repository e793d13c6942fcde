using System;
using OrvelEngine;

namespace DanceFloor
{
    // The beat's sparkles: fires the legacy particle emitter on this object in bursts on the music's
    // beat. The beat is what the music's analyser (the SpectrumAnalyser on "MessageLogger") hears: the
    // two lowest bands rising above their running mean, at most one burst in MinFramesBetween frames.
    // While the analyser hears nothing (no music, or silence), the dance's own beat clock stands in:
    // a burst every 40 frames at tempo 1 from the first frame on (the bar's downbeat), at BeatClicker's
    // tempo.
    public class BeatSparkles : MonoBehaviour
    {
        const int BurstSize = 24;

        const float Rise = 1.3f;
        const float Floor = 0.002f;
        const int MinFramesBetween = 12;
        const int FramesPerBeat = 40;

        ParticleEmitter emitter;
        SpectrumAnalyser analyser;
        float mean;
        int frame;
        int lastBurst = -1000;
        int bursts;

        void Start()
        {
            emitter = GetComponent<ParticleEmitter>();
            GameObject logger = GameObject.Find("MessageLogger");
            if (logger != null)
                analyser = logger.GetComponent<SpectrumAnalyser>();
            if (emitter == null)
            {
                Debug.LogWarning("BeatSparkles: no particle emitter on \"" + name + "\"; no sparkles");
                enabled = false;
            }
        }

        void Update()
        {
            ++frame;
            float[] bands = analyser != null && analyser.IsMusicPlaying() ? analyser.bands : null;
            float level = bands != null && bands.Length >= 2 ? bands[0] + bands[1] : 0.0f;
            bool hearing = level > 0.0f && !float.IsNaN(level) && !float.IsInfinity(level);
            bool beat;
            if (hearing)
            {
                beat = level > mean * Rise + Floor && frame - lastBurst >= MinFramesBetween;
                mean = mean * 0.9f + level * 0.1f;
            }
            else
            {
                beat = frame % FramesPerBeat == 1;
            }
            if (!beat)
                return;
            emitter.Emit(BurstSize);
            lastBurst = frame;
            if (++bursts == 1)
                Debug.Log("BeatSparkles: first burst at frame " + frame + (hearing ? " on the music's beat" : " on the dance's beat clock"));
        }
    }
}
