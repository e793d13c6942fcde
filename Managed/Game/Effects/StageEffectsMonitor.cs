using System.Text;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Keeps the account of the stage's music-driven effects for the run's summary: how many bars
    // and channel effects the stage has, the range the driven light's intensity went through, the
    // particle sets' switches and bursts. Once a second it also writes the second's detail: the
    // first row's bar levels and the light's colour and intensity. Both go into the preferences
    // the player prints ("OrvelDemo@effects", "OrvelDemo@effects-second").
    public class StageEffectsMonitor : MonoBehaviour
    {
        public string lightName = "Stage Effect Light";
        [System.NonSerialized] public float minIntensity = float.MaxValue;
        [System.NonSerialized] public float maxIntensity = float.MinValue;
        Light effectLight;
        int lastSecond = -1;
        int frames;

        public const string SummaryPreference = "OrvelDemo@effects";
        public const string SecondPreference = "OrvelDemo@effects-second";

        void LateUpdate()
        {
            if (effectLight == null)
            {
                GameObject found = GameObject.Find(lightName);
                effectLight = found != null ? found.GetComponent<Light>() : null;
            }
            // The first frames show the scene's own values, before any effect ran.
            if (effectLight != null && ++frames > 2)
            {
                minIntensity = Mathf.Min(minIntensity, effectLight.intensity);
                maxIntensity = Mathf.Max(maxIntensity, effectLight.intensity);
            }
            int second = (int)Time.time;
            if (second == lastSecond)
                return;
            lastSecond = second;
            PlayerPrefs.SetString(SummaryPreference, Summary());
            PlayerPrefs.SetString(SecondPreference, Detail());
        }

        public string Summary()
        {
            int bars = Object.FindObjectsOfType(typeof(EqualizerBar)).Length;
            int effects = Object.FindObjectsOfType(typeof(ChannelEffect)).Length;
            int switches = 0, bursts = 0;
            foreach (Object o in Object.FindObjectsOfType(typeof(ParticleSetSwitcher)))
            {
                ParticleSetSwitcher switcher = (ParticleSetSwitcher)o;
                switches += switcher.switches;
                bursts += switcher.burstsStarted;
            }
            string light = effectLight == null || minIntensity > maxIntensity
                ? "no driven light"
                : "light \"" + lightName + "\" intensity " + F(minIntensity) + "-" + F(maxIntensity);
            return bars + " bars, " + effects + " channel effects, " + light + ", particle set switches " + switches + ", bursts " + bursts;
        }

        public string Detail()
        {
            StringBuilder text = new StringBuilder();
            text.Append("bars");
            SpectrumEqualizer row = (SpectrumEqualizer)Object.FindFirstObjectOfType(typeof(SpectrumEqualizer));
            if (row != null && row.bars != null)
                foreach (EqualizerBar bar in row.bars)
                    text.Append(' ').Append(bar != null ? F(bar.level) : "-");
            if (effectLight != null)
            {
                Color c = effectLight.color;
                text.Append("; light \"").Append(lightName).Append("\" colour (").Append(F(c.r)).Append(", ").Append(F(c.g)).Append(", ")
                    .Append(F(c.b)).Append(") intensity ").Append(F(effectLight.intensity));
            }
            return text.ToString();
        }

        static string F(float v) { return v.ToString("0.0#", System.Globalization.CultureInfo.InvariantCulture); }
    }
}
