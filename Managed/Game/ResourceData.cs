using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace DanceFloor
{
    // The kinds of dancer the catalogue's "Dancer Kind" field names.
    public enum DancerKind
    {
        Unknown = 0,
        Humanoid = 1,
        Animal = 2,
        Figure = 3,
    }

    // The catalogue of dancers, dances and stages, through the main screen's natives. The fields
    // only the scripts read: a dancer's "Partner List" (keys joined by ","), its "Dancer Kind", a
    // dance's "Has Variation" ("YES") and a stage's "Scene Name".
    public static class ResourceData
    {
        [DllImport("__Internal")]
        static extern void GetArrayFromCharacterResouces(string field, out IntPtr buffer, out int length);
        [DllImport("__Internal")]
        static extern void GetArrayFromStageResouces(string field, out IntPtr buffer, out int length);
        [DllImport("__Internal")]
        public static extern string GetFromCharacterResources(string key, string field);
        [DllImport("__Internal")]
        public static extern string GetFromDanceResources(string key, string field);
        [DllImport("__Internal")]
        public static extern string GetFromStageResources(string key, string field);
        [DllImport("__Internal")]
        public static extern int GetIntFromStageResources(string key, string field);

        public const string PartnerListField = "Partner List";
        public const string DancerKindField = "Dancer Kind";
        public const string VariationField = "Has Variation";
        public const string SceneField = "Scene Name";
        public const string RandomDancer = "random";
        const string NoDance = "---";

        public static string[] StringsFromBuffer(IntPtr buffer, int length) { return MediaPicker.StringsFromBuffer(buffer, length); }

        public static string[] GetCharacterArray(string field)
        {
            IntPtr buffer;
            int length;
            GetArrayFromCharacterResouces(field, out buffer, out length);
            return StringsFromBuffer(buffer, length);
        }

        public static string[] GetStageArray(string field)
        {
            IntPtr buffer;
            int length;
            GetArrayFromStageResouces(field, out buffer, out length);
            return StringsFromBuffer(buffer, length);
        }

        static List<string> ListOf(string[] texts) { return texts != null ? new List<string>(texts) : new List<string>(); }

        public static string[] GetCharacterKeys()
        {
            List<string> keys = ListOf(GetCharacterArray("Key"));
            keys.Remove(RandomDancer);
            return keys.ToArray();
        }

        public static string[] GetCharacterColumn()
        {
            List<string> dances = ListOf(GetCharacterArray("Dance Name"));
            dances.Remove(NoDance);
            return dances.ToArray();
        }

        public static string GetCharacterValueA(string key) { return GetFromCharacterResources(key, "Dance Name"); }
        public static string GetCharacterValueB(string key) { return GetFromCharacterResources(key, "Model Name"); }

        public static string[] GetCharacterList(string key)
        {
            string text = GetFromCharacterResources(key, PartnerListField);
            if (text == null || text == NoDance)
                return new string[0];
            return text.Split(new char[] { ',' }, StringSplitOptions.RemoveEmptyEntries);
        }

        public static DancerKind GetCharacterType(string key)
        {
            string text = GetFromCharacterResources(key, DancerKindField);
            if (text == null || !Enum.IsDefined(typeof(DancerKind), text))
                return DancerKind.Unknown;
            return (DancerKind)Enum.Parse(typeof(DancerKind), text);
        }

        public static string GetStageScene(string key) { return GetFromStageResources(key, SceneField); }
        public static bool IsDanceFlagSet(string key) { return GetFromDanceResources(key, VariationField) == "YES"; }
        public static bool IsStageFlagSet(string key) { return GetIntFromStageResources(key, "IsUseOrientation") != 0; }
    }

    // The player preferences the scripts read; on this platform they are the app's saved data, so
    // the app's own keys read directly.
    public static class SaveData
    {
        [DllImport("__Internal")]
        static extern void GetArrayFromSaveData(string key, out IntPtr list, out int count);
        [DllImport("__Internal")]
        public static extern int GetIntFromSaveData(string key);
        [DllImport("__Internal")]
        public static extern bool GetBoolFromSaveData(string key);

        public const string SettingFlagKey = "dance_setting_flag";
        public static readonly DiscriptionTips Tips = new DiscriptionTips();

        // The saved integer list under the key (the native's block of count 32-bit integers, freed here).
        public static int[] GetArray(string key)
        {
            IntPtr list;
            int count;
            GetArrayFromSaveData(key, out list, out count);
            if (list == IntPtr.Zero || count <= 0)
                return new int[0];
            int[] values = new int[count];
            Marshal.Copy(list, values, 0, count);
            iOS_Common.FreeIntPtr(list);
            return values;
        }

        public static string GetStageName() { return PlayerPrefs.GetString("Stage Name"); }
        public static string GetCharacterName() { return PlayerPrefs.GetString("Character Main Name"); }
        public static bool GetSettingFlag() { return PlayerPrefs.GetInt(SettingFlagKey) != 0; }
        public static bool IsConfirmationPending() { return !PlayerPrefs.HasKey("done_confirmation_key") || PlayerPrefs.GetInt("done_confirmation_key") == 0; }
        public static void SetConfirmationPending(bool pending) { PlayerPrefs.SetInt("done_confirmation_key", pending ? 0 : 1); }
        public static bool IsIntroductionPending() { return !PlayerPrefs.HasKey("done_introduction_key") || PlayerPrefs.GetInt("done_introduction_key") == 0; }
    }
}
