using System;
using OrvelEngine;

namespace EngineApiTests
{
    // Physics query defaults over a recording raycast binding, and PlayerPrefs over an in-memory
    // store the test program installs (PeripheryStore: "refuse" makes it refuse every write).
    public static class PeripheryCases
    {
        // The recording binding keeps the distance and mask the managed overloads passed.
        public static string RaycastDefaults()
        {
            Cases c = new Cases();
            RaycastHit hit;
            Ray ray = new Ray(new Vector3(0, 0, 0), new Vector3(0, 0, 1));
            c.False("Raycast(ray, out hit) answers the binding's false", Physics.Raycast(ray, out hit));
            c.Same("its distance bits", (int)Cases.Bits(PeripheryProbe.LastDistance()), unchecked((int)0x7F800000));
            c.Same("its mask", PeripheryProbe.LastMask(), -5);
            Physics.Raycast(ray, out hit, 12.5f, 1 << 8);
            c.Same("Raycast(ray, out hit, d, mask) distance", PeripheryProbe.LastDistance(), 12.5f);
            c.Same("Raycast(ray, out hit, d, mask) mask", PeripheryProbe.LastMask(), 256);
            Physics.RaycastAll(ray);
            c.Same("RaycastAll(ray) distance bits", (int)Cases.Bits(PeripheryProbe.LastDistance()), unchecked((int)0x7F800000));
            c.Same("RaycastAll(ray) mask", PeripheryProbe.LastMask(), -5);
            return c.Text();
        }

        public static string Preferences()
        {
            Cases c = new Cases();
            c.Same("GetInt of a key never written", PlayerPrefs.GetInt("never"), 0);
            c.Same("GetInt with a default", PlayerPrefs.GetInt("never", 7), 7);
            c.Same("GetString of a key never written", PlayerPrefs.GetString("never"), "");
            PlayerPrefs.SetInt("show@runs", 3);
            c.Same("'@' and '_' name one entry", PlayerPrefs.GetInt("show_runs"), 3);
            c.True("HasKey through the other spelling", PlayerPrefs.HasKey("show_runs"));
            PlayerPrefs.SetString("title", "Tonight");
            c.Same("GetInt of a text key", PlayerPrefs.GetInt("title", -1), -1);
            c.Same("the text", PlayerPrefs.GetString("title"), "Tonight");
            PeripheryProbe.Refuse(true);
            c.Raises("SetInt refused", () => PlayerPrefs.SetInt("title", 1), "PreferenceStoreException");
            c.Raises("SetFloat refused", () => PlayerPrefs.SetFloat("title", 1f), "PreferenceStoreException");
            c.Raises("SetString refused", () => PlayerPrefs.SetString("title", "x"), "PreferenceStoreException");
            PeripheryProbe.Refuse(false);
            c.Same("a refused write changed nothing", PlayerPrefs.GetString("title"), "Tonight");
            return c.Text();
        }
    }

    public static class PeripheryProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern float LastDistance();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int LastMask();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Refuse(bool refuse);
    }
}
