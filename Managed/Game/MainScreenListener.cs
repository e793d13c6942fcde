using System;
using System.Runtime.InteropServices;
using OrvelEngine;

namespace DanceFloor
{
    // Hears the main screen's messages, which MediaPicker (the receiver the scripts name with the
    // native SetReceiver) passes on to the behaviours of its object; it opens the first tutorial
    // page on the first run (until the saved "done_introduction_key"), once the show's opening is
    // over (2.5 s in), logs every message it receives and, when the music starts or changes, the song's title and
    // artist. When it goes it logs how many messages it received.
    public class MainScreenListener : MonoBehaviour
    {
        [DllImport("__Internal")]
        static extern int GetBoolFromSaveData(string key);
        [DllImport("__Internal")]
        static extern void ShowDiscription(int page);
        [DllImport("__Internal")]
        static extern IntPtr GetTitleAndArtist(out IntPtr buffer, out int length);
        [DllImport("__Internal")]
        static extern void FreeIntPtr(IntPtr pointer);

        int received;

        const float TutorialDelay = 2.5f;

        void Start()
        {
            if (GetBoolFromSaveData("done_introduction_key") == 0)
                Invoke("OpenTutorial", TutorialDelay);
        }

        void OpenTutorial() { ShowDiscription(0); }

        void OnMainScreenMessage(string text)
        {
            ++received;
            Debug.Log("MainScreenListener: " + text);
            if (text == "ToolBarItem:StartMusic" || text == "ToolBarItem:ChangeMusic")
                Debug.Log("MainScreenListener: now playing " + NowPlaying());
        }

        // "title by artist" from the list the native hands out (texts each ended by a zero byte).
        static string NowPlaying()
        {
            IntPtr buffer;
            int length;
            GetTitleAndArtist(out buffer, out length);
            if (buffer == IntPtr.Zero)
                return "nothing";
            byte[] bytes = new byte[length];
            Marshal.Copy(buffer, bytes, 0, length);
            FreeIntPtr(buffer);
            string[] texts = System.Text.Encoding.UTF8.GetString(bytes).Split('\0');
            if (length == 0 || texts.Length == 0 || texts[0].Length == 0)
                return "nothing";
            return texts.Length > 2 && texts[1].Length > 0 ? texts[0] + " by " + texts[1] : texts[0];
        }

        void OnDestroy() { Debug.Log("MainScreenListener: " + received + " messages received"); }
    }
}
