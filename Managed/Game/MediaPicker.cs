using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using OrvelEngine;

namespace DanceFloor
{
    // The scripts' end of the channel to the main screen, on a persistent object of the dance scene:
    // it names itself the receiver of the main screen's messages, pulls the playing song's spectrum
    // into the SpectrumAnalyser of its own object every frame, and keeps the song's title and artist.
    public class MediaPicker : MonoBehaviour
    {
        [DllImport("__Internal")]
        static extern void SetReceiver(string objectName, string methodName);
        [DllImport("__Internal")]
        static extern void ReadItem(out IntPtr buffer, out int length);
        [DllImport("__Internal")]
        public static extern int GetPlaybackState();
        [DllImport("__Internal")]
        public static extern void StopMusic();
        [DllImport("__Internal")]
        public static extern void PlayMusic();
        [DllImport("__Internal")]
        public static extern void DisplayDiscriptionTips(DiscriptionTips.Kind kind, bool visible, DiscriptionTips.Trasition transition);
        [DllImport("__Internal")]
        public static extern void ShowDiscription(int page);
        [DllImport("__Internal")]
        public static extern void setSpecailMark(int mark);
        [DllImport("__Internal")]
        public static extern void CompleteAppearance();
        [DllImport("__Internal")]
        public static extern int AuthorizationStatusForCameraDevice();
        [DllImport("__Internal")]
        public static extern void RequestAccessForCameraDevice();
        [DllImport("__Internal")]
        public static extern bool IsGrantedCameraDevice();
        [DllImport("__Internal")]
        public static extern bool IsDoneRequestAccessForCameraDevice();
        [DllImport("__Internal")]
        public static extern void ShowAskPermissionForCameraDevice();
        [DllImport("__Internal")]
        static extern void GetTitleAndArtist(out IntPtr buffer, out int length);

        // Links of the scene's relay, set by the scene scripts that attach this object to a scene,
        // and the analyser, found at start: run-time state, never stored with the scene.
        [NonSerialized] public MonoBehaviour sceneManager;
        [NonSerialized] public SpectrumAnalyser analyser;
        [NonSerialized] public MonoBehaviour cameraRig;
        [NonSerialized] public MonoBehaviour appearanceController;

        static bool confirmationDone;
        static string currentTitle;
        static string currentArtist;

        // The method under which the main screen's messages arrive.
        public const string ReceiverMethod = "OnShellMessage";
        // Until the scene's relay takes the messages over, they go on to the behaviours of this object.
        const string ListenerMethod = "OnMainScreenMessage";

        public static bool ConfirmationDone { get { return confirmationDone; } set { confirmationDone = value; } }
        public static string CurrentTitle { get { return currentTitle; } set { currentTitle = value; } }
        public static string CurrentArtist { get { return currentArtist; } set { currentArtist = value; } }

        // A string-list buffer (each UTF-8 text followed by one zero byte) as its texts; the buffer is
        // freed here, after the copy. Bytes after the last zero byte are no whole text and are dropped.
        public static string[] StringsFromBuffer(IntPtr buffer, int length)
        {
            if (length <= 0 || buffer == IntPtr.Zero)
                return null;
            byte[] bytes = new byte[length];
            Marshal.Copy(buffer, bytes, 0, length);
            iOS_Common.FreeIntPtr(buffer);
            return DecodeStrings(bytes);
        }

        public static string[] DecodeStrings(byte[] bytes)
        {
            List<string> texts = new List<string>();
            int start = 0;
            for (int i = 0; i < bytes.Length; ++i)
                if (bytes[i] == 0)
                {
                    texts.Add(Encoding.UTF8.GetString(bytes, start, i - start));
                    start = i + 1;
                }
            return texts.ToArray();
        }

        public static void RefreshTitleAndArtist()
        {
            currentTitle = "";
            currentArtist = "";
            IntPtr buffer;
            int length;
            GetTitleAndArtist(out buffer, out length);
            // An empty title and artist still come in a block of their own, which is ours to free.
            if (length <= 0 && buffer != IntPtr.Zero)
            {
                iOS_Common.FreeIntPtr(buffer);
                return;
            }
            string[] texts = StringsFromBuffer(buffer, length);
            if (texts == null)
                return;
            if (texts.Length > 0)
                currentTitle = texts[0];
            if (texts.Length > 1)
                currentArtist = texts[1];
        }

        void Start()
        {
            analyser = GetComponent<SpectrumAnalyser>();
            SetReceiver(gameObject.name, ReceiverMethod);
        }

        void OnShellMessage(string text)
        {
            if (text == "Confirmation-view-Done")
                confirmationDone = true;
            else if (text == "Start-appearance-dancers" || text == "ToolBarItem:StartMusic" || text == "ToolBarItem:ChangeMusic")
                RefreshTitleAndArtist();
            SendMessage(ListenerMethod, text, SendMessageOptions.DontRequireReceiver);
        }

        void Update()
        {
            if (analyser == null || analyser.spectrum == null)
                return;
            bool playing = GetPlaybackState() == 1;
            analyser.SetMusicPlaying(playing);
            float[] spectrum = analyser.spectrum;
            if (!playing)
            {
                Array.Clear(spectrum, 0, spectrum.Length);
                analyser.Analyse();
                return;
            }
            IntPtr buffer;
            int length;
            ReadItem(out buffer, out length);
            Pump(analyser, buffer, length);
        }

        // Copies the native spectrum (length bytes of floats, the music reader's own buffer, never
        // freed here) into the analyser's array, at most its length, zeroes the rest and analyses it.
        // Nothing to copy clears the array and analyses nothing.
        public static void Pump(SpectrumAnalyser analyser, IntPtr buffer, int length)
        {
            float[] spectrum = analyser.spectrum;
            int count = buffer != IntPtr.Zero ? Math.Min(length / 4, spectrum.Length) : 0;
            if (count <= 0)
            {
                Array.Clear(spectrum, 0, spectrum.Length);
                return;
            }
            Marshal.Copy(buffer, spectrum, 0, count);
            Array.Clear(spectrum, count, spectrum.Length - count);
            analyser.Analyse();
        }
    }

    // Which on-screen tips are still to be shown; a tip once dismissed is remembered in the player
    // preferences.
    public class DiscriptionTips
    {
        public enum Kind
        {
            None = 0,
            Shake = 1,
            TwoFingerSwipe = 2,
            LongPressOutside = 3,
            LongPressInside = 4,
            UnlockCharacter = 5,
            DataProvision = 6,
            Unused7 = 7,
            Unused8 = 8,
        }

        public enum Trasition
        {
            Fade = 0,
            SlideToRight = 1,
            SlideToLeft = 2,
        }

        public static readonly string[] TipKeys = { "", "tips_done_shake", "tips_done_two_finger_swipe", "tips_done_long_press_outside",
                                                    "tips_done_long_press_inside", "tips_done_unlock_character", "", "", "" };

        public bool IsTipPending(Kind kind)
        {
            string key = TipKeys[(int)kind];
            if (key.Length == 0)
                return false;
            return !PlayerPrefs.HasKey(key) || PlayerPrefs.GetInt(key) == 0;
        }

        public void SetTipPending(Kind kind, bool pending)
        {
            string key = TipKeys[(int)kind];
            if (key.Length == 0)
                return;
            PlayerPrefs.SetInt(key, pending ? 0 : 1);
            PlayerPrefs.Save();
        }
    }

    // The buffers the natives hand out, and the system log.
    public static class iOS_Common
    {
        [DllImport("__Internal")]
        public static extern void FreeIntPtr(IntPtr pointer);
        [DllImport("__Internal")]
        public static extern void ReleaseIntPtr(IntPtr pointer);
        [DllImport("__Internal")]
        public static extern void iOS_NSLog(string text);
    }
}
