using System;
using System.Globalization;
using System.Text;
using OrvelEngine;

namespace OrvelAudioTests
{
    // Makes clips and plays sources through the managed AudioClip, AudioSource and Microphone,
    // answering in text, so that the native tests see what a script sees.
    public static class AudioProbe
    {
        static string F(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        static string Join(float[] values)
        {
            if (values == null)
                return "null";
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < values.Length; ++i)
                text.Append(i == 0 ? "" : " ").Append(F(values[i]));
            return text.ToString();
        }

        static string Kind(Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }

        static AudioClip Ramp(string name, int frames, int channels)
        {
            AudioClip clip = AudioClip.Create(name, frames, channels, 44100, false, false);
            float[] data = new float[frames * channels];
            for (int i = 0; i < data.Length; ++i)
                data[i] = (i + 1) * 0.1f;
            clip.SetData(data, 0);
            return clip;
        }

        // The properties of a made clip, then its samples read back whole and from an offset.
        public static string ClipRoundTrip()
        {
            AudioClip clip = Ramp("ramp", 4, 2);
            float[] all = new float[8];
            clip.GetData(all, 0);
            float[] tail = new float[4];
            clip.GetData(tail, 2);
            // An odd-length array holds whole frames only: the last float stays.
            float[] odd = new float[3];
            odd[2] = -1.0f;
            clip.GetData(odd, 1);
            return clip.name + " " + clip.samples + "x" + clip.channels + "@" + clip.frequency + " length " + F(clip.length) +
                   " ready " + clip.isReadyToPlay + " | " + Join(all) + " | " + Join(tail) + " | " + Join(odd);
        }

        // A clip filled by its reader, with the position set first.
        public static string ReaderFills()
        {
            StringBuilder calls = new StringBuilder();
            int next = 0;
            AudioClip clip = AudioClip.Create("reader", 5000, 1, 22050, false, false,
                delegate (float[] data) {
                    calls.Append(" read ").Append(data.Length);
                    for (int i = 0; i < data.Length; ++i)
                        data[i] = (next++ % 10) * 0.1f;
                },
                delegate (int position) { calls.Append("position ").Append(position); });
            float[] some = new float[3];
            clip.GetData(some, 4097);
            return calls.ToString() + " | " + Join(some);
        }

        // What one bad call raises (or "ok").
        public static string BadInput(string which)
        {
            AudioClip clip = Ramp("bad", 4, 1);
            try
            {
                switch (which)
                {
                case "set offset at count": clip.SetData(new float[1], 4); break;
                case "set offset -1": clip.SetData(new float[1], -1); break;
                case "set null": clip.SetData(null, 0); break;
                case "set empty": clip.SetData(new float[0], 0); break;
                case "get null": clip.GetData(null, 0); break;
                case "get offset -1": clip.GetData(new float[1], -1); break;
                case "set last": clip.SetData(new float[1], 3); break;
                case "create length 0": AudioClip.Create("x", 0, 1, 44100, false, false); break;
                case "create channels and frequency 0": AudioClip.Create("x", 4, 0, 0, false, false); break;
                case "create frequency 0": AudioClip.Create("x", 4, 1, 0, false, false); break;
                case "create null name": AudioClip.Create(null, 4, 1, 44100, false, false); break;
                case "output null": new GameObject("o").AddComponent<AudioSource>().GetOutputData(null, 0); break;
                case "spectrum null": new GameObject("s").AddComponent<AudioSource>().GetSpectrumData(null, 0, FFTWindow.Hanning); break;
                case "dead clip": { AudioClip dead = Ramp("dead", 2, 1); OrvelEngine.Object.DestroyImmediate(dead); int n = dead.samples; } break;
                }
                return "ok";
            }
            catch (Exception e)
            {
                return Kind(e);
            }
        }

        // Too long a write keeps what fits; too long a read copies what there is.
        public static string Overlong()
        {
            AudioClip clip = Ramp("long", 3, 1);
            clip.SetData(new float[] { 7, 8, 9 }, 1);
            float[] read = new float[4];
            clip.GetData(read, 1);
            return Join(read);
        }

        static AudioSource s_Source;

        // A source on a new game object, playing a clip of count frames of value (mono).
        public static string PlayClick(string how)
        {
            GameObject gameObject = new GameObject("Clicker");
            AudioSource source = gameObject.AddComponent<AudioSource>();
            AudioClip clip = AudioClip.Create("click", 4, 1, 44100, false, false);
            clip.SetData(new float[] { 0.5f, -0.5f, 0.25f, -0.25f }, 0);
            source.clip = clip;
            s_Source = source;
            switch (how)
            {
            case "now": source.Play(); break;
            case "samples": source.Play(441UL); break;
            case "delayed": source.PlayDelayed(0.01f); break;
            case "delayed -1": source.PlayDelayed(-1.0f); break;
            case "quiet": source.volume = 0.5f; source.Play(); break;
            case "loud": source.volume = 3.0f; source.Play(); break;
            case "loop": source.loop = true; source.Play(); break;
            case "from 2": source.timeSamples = 2; source.Play(); break;
            case "disabled": source.enabled = false; source.Play(); break;
            case "no clip": source.clip = null; source.Play(); break;
            }
            return source.isPlaying ? "playing" : "stopped";
        }

        // Plays the source again (from the clip's start).
        public static void Replay() { s_Source.Play(); }
        public static string IsPlaying() { return s_Source.isPlaying ? "playing" : "stopped"; }
        public static void StopSource() { s_Source.Stop(); }
        public static string Output(int count, int channel) { return Join(s_Source.GetOutputData(count, channel)); }
        public static string Spectrum(int count)
        {
            float[] bins = s_Source.GetSpectrumData(count, 0, FFTWindow.Rectangular);
            return F(bins[2]);
        }

        public static string Microphones(int length)
        {
            string[] devices = Microphone.devices;
            AudioClip clip = Microphone.Start("", false, length, 44100);
            int low, high;
            Microphone.GetDeviceCaps("", out low, out high);
            Microphone.End("");
            return "devices " + devices.Length + " clip " + (clip == null ? "null" : clip.name) + " position " +
                   Microphone.GetPosition("") + " caps " + low + "-" + high;
        }
    }
}
