using System.Collections;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Records from a microphone, plays the recording muted through one shared source (so that the
    // engine's audio analysis hears it) and turns the latest window of samples into a loudness
    // level: -40 dB and below give 0, 0 dB gives 1. Without a microphone (headless, no capture
    // device) the recording is silent and the level stays 0. A small window picks the device and
    // switches the analysers between their sources.
    public class MicrophoneLevel : MonoBehaviour
    {
        public AudioClip clip;
        public string deviceName = "";
        public int frequency = 44100;
        public int clipLength = 4;
        public float window = 0.2f;
        public float level;
        public int listeners;
        public bool showWindow;
        public Rect windowRect = new Rect(20f, 20f, 120f, 50f);

        static AudioSource sharedSource;

        public const string SharedObjectName = "Microphone Playback";
        public const string DevicePreference = "OrvelDemo@microphone";
        const int WindowId = 3900;
        const string WindowTitle = "Microphone";
        const string AnalyserSuffix = " samples itself";

        static void Log(string text) { Debug.Log("MicrophoneLevel: " + text); }

        public static AudioSource GetSharedSource()
        {
            if (sharedSource == null)
            {
                GameObject holder = new GameObject(SharedObjectName);
                Object.DontDestroyOnLoad(holder);
                sharedSource = holder.AddComponent<AudioSource>();
            }
            if (sharedSource != null)
            {
                sharedSource.volume = 1f;
                sharedSource.mute = true;
                sharedSource.loop = true;
                sharedSource.playOnAwake = false;
            }
            return sharedSource;
        }

        void OnEnable()
        {
            Log("listening on \"" + deviceName + "\"");
            listeners += 1;
            if (listeners == 1)
                StartCoroutine(Listen());
        }

        void OnDisable()
        {
            Log("no longer listening on \"" + deviceName + "\"");
            if (listeners > 0)
                listeners -= 1;
        }

        public void ClampFrequency(string device)
        {
            int min, max;
            Microphone.GetDeviceCaps(device, out min, out max);
            if (min != 0 || max != 0)
                frequency = Mathf.Clamp(frequency, min, max);
        }

        // The samples of one analysis window: none when the window or the rate is not positive.
        public int WindowSamples()
        {
            int n = (int)(window * frequency);
            return n > 0 ? n : 0;
        }

        // Where the window ending at pos starts, wrapping over the clip's start.
        public static int ReadStart(int pos, int sampleCount, int clipSamples)
        {
            if (pos < sampleCount)
                pos += clipSamples;
            return pos - sampleCount;
        }

        // clamp01(0.5 × (2 + log10(rms))); silence and an empty window give 0.
        public static float LevelOf(float[] samples)
        {
            if (samples == null || samples.Length == 0)
                return 0f;
            double sum = 0.0;
            for (int i = 0; i < samples.Length; ++i)
                sum += (double)samples[i] * samples[i];
            float rms = (float)System.Math.Sqrt(sum / samples.Length);
            return LevelOfRms(rms);
        }

        public static float LevelOfRms(float rms)
        {
            if (!(rms > 0f))
                return 0f;
            return Mathf.ClampToUnit(0.5f * (2f + Mathf.Log10(rms)));
        }

        IEnumerator Listen()
        {
            while (listeners > 0)
            {
                string device = PlayerPrefs.GetString(DevicePreference, "");
                deviceName = device;
                ClampFrequency(device);
                Log("recording \"" + device + "\" at " + frequency + " Hz");
                clip = Microphone.Start(device, true, clipLength, frequency);
                float[] samples = new float[WindowSamples()];
                AudioSource source = GetSharedSource();
                if (source != null)
                {
                    source.clip = clip;
                    source.Play();
                }
                while (deviceName == device && listeners > 0)
                {
                    yield return null;
                    if (clip == null || samples.Length == 0)
                    {
                        level = 0f;
                        continue;
                    }
                    int pos = ReadStart(Microphone.GetPosition(device), samples.Length, clipLength * frequency);
                    clip.GetData(samples, pos);
                    if (source != null)
                        source.timeSamples = pos + samples.Length;
                    level = LevelOf(samples);
                }
                if (source != null)
                {
                    source.Stop();
                    source.clip = null;
                }
                Log("stopped recording \"" + device + "\"");
                Microphone.End(device);
            }
        }

        void OnGUI()
        {
            if (showWindow)
                windowRect = GUIAutoLayout.Window(WindowId, windowRect, DrawWindow, WindowTitle, GUIAutoLayout.FixedWidth(100f));
        }

        void DrawWindow(int id)
        {
            GUIAutoLayout.Label("Device");
            string[] devices = Microphone.devices;
            if (devices != null)
            {
                GUIAutoLayout.BeginRow();
                foreach (string device in devices)
                    if (GUIAutoLayout.Button(device))
                        PlayerPrefs.SetString(DevicePreference, device);
                GUIAutoLayout.EndRow();
            }
            Object[] analysers = Object.FindObjectsOfType(typeof(SpectrumAnalyser));
            if (analysers != null)
                foreach (Object o in analysers)
                {
                    SpectrumAnalyser analyser = (SpectrumAnalyser)o;
                    bool own = GUIAutoLayout.Toggle(analyser.ownSampling, analyser.gameObject.name + AnalyserSuffix);
                    if (own != analyser.ownSampling)
                        analyser.SetOwnSampling(own);
                }
            GUI.DragWindow(new Rect(0f, 0f, 10000f, 20f));
        }
    }
}
