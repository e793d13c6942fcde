using System;
using OrvelEngine;

namespace DanceFloor
{
    // The beat's sparkles: fires the legacy particle emitter on this object in bursts on the music's
    // beat. The beat is what the music's analyser (the SpectrumAnalyser on "MessageLogger") hears: the
    // two lowest bands rising above their running mean, at most one burst in MinSecondsBetween of game
    // time. While the analyser hears nothing (no music, or silence), the dance's own beat clock stands
    // in: a burst every SecondsPerBeat of game time from the first frame on (the bar's downbeat). Both
    // follow the game time, so that a beat gets its burst at any frame rate.
    public class BeatSparkles : MonoBehaviour
    {
        const int BurstSize = 24;

        const float Rise = 1.3f;
        const float Floor = 0.002f;
        const float MinSecondsBetween = 0.2f;
        const float SecondsPerBeat = 40.0f / 60.0f;

        ParticleEmitter emitter;
        SpectrumAnalyser analyser;
        float mean;
        int frame;
        float lastBurst = float.NegativeInfinity;
        long lastClockBeat = -1;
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
                beat = level > mean * Rise + Floor && Time.time - lastBurst >= MinSecondsBetween;
                mean = mean * 0.9f + level * 0.1f;
            }
            else
            {
                long clockBeat = (long)Math.Floor(Time.time / SecondsPerBeat);
                beat = clockBeat != lastClockBeat;
                lastClockBeat = clockBeat;
            }
            if (!beat)
                return;
            emitter.Emit(BurstSize);
            lastBurst = Time.time;
            if (++bursts == 1)
                Debug.Log("BeatSparkles: first burst at frame " + frame + (hearing ? " on the music's beat" : " on the dance's beat clock"));
        }
    }
}
