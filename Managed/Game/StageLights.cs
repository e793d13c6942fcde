using OrvelEngine;

namespace DanceFloor
{
    // Rides on the blue lamp and plays the stage's lights with the show: the blue lamp's intensity
    // dims and swells again along a curve of the game time (a 4 s loop), and the red lamp's Animation
    // cross-fades between its pulse and its flicker every 1.5 s. Another script may colour the
    // lamps each frame; this one leaves their colours to their clips and sets only the intensity.
    public class StageLights : MonoBehaviour
    {
        const string PulseClip = "Lamp Pulse";
        const string FlickerClip = "Lamp Flicker";
        const float CrossFadeEvery = 1.5f;
        const float FadeLength = 0.5f;

        Light blueLamp;
        Animation redLamp;
        AnimationCurve swell;
        float nextCrossFade;
        bool flickering;
        int crossFades;

        static void Log(string text) { Debug.Log("StageLights: " + text); }

        void OnEnable()
        {
            blueLamp = GetComponent<Light>();
            GameObject red = GameObject.Find("Red Lamp");
            redLamp = red != null ? red.GetComponent<Animation>() : null;
            // From the lamp's stored 3 down to 0.8 at 2 s and back up by 4 s; the keys are given out
            // of order (the curve sorts them) and the loop repeats.
            swell = new AnimationCurve(new Keyframe(2f, 0.8f), new Keyframe(0f, 3f), new Keyframe(4f, 3f));
            swell.preWrapMode = WrapMode.Loop;
            swell.postWrapMode = WrapMode.Loop;
            nextCrossFade = Time.time + CrossFadeEvery;
            if (blueLamp == null)
                Log("no light on \"" + gameObject.name + "\"; the intensity stays");
            if (redLamp == null)
                Log("the red lamp has no Animation; nothing to cross-fade");
        }

        void LateUpdate()
        {
            float now = Time.time;
            if (blueLamp != null)
                blueLamp.intensity = swell.Evaluate(now);
            if (redLamp == null || now < nextCrossFade)
                return;
            nextCrossFade = now + CrossFadeEvery;
            flickering = !flickering;
            string clip = flickering ? FlickerClip : PulseClip;
            redLamp.CrossFade(clip, FadeLength);
            crossFades++;
            Log("cross-fade " + crossFades + " to \"" + clip + "\" at " + now.ToString("0.00") + " s; blue lamp intensity " +
                (blueLamp != null ? blueLamp.intensity.ToString("0.00") : "-"));
        }
    }
}
