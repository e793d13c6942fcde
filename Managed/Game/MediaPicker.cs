using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using OrvelEngine;
using Object = OrvelEngine.Object;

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
        [NonSerialized] public DanceManager sceneManager;
        [NonSerialized] public SpectrumAnalyser analyser;
        [NonSerialized] public CameraRig cameraRig;
        [NonSerialized] public IntroductionSequence appearanceController;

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

        // The main screen's messages: every one goes on to the behaviours of this object, then the
        // scene's relay hands it to the dance manager, the camera rig or the introduction.
        public void OnShellMessage(string text)
        {
            SendMessage(ListenerMethod, text, SendMessageOptions.DontRequireReceiver);
            Relay(text);
        }

        // The relay of a "head:argument" message; anything else is ignored.
        public void Relay(string text)
        {
            if (text == null)
                return;
            string[] parts = text.Split(new char[] { ':' }, StringSplitOptions.RemoveEmptyEntries);
            if (parts.Length != 2)
            {
                // The three messages without an argument that the main screen sends bare.
                if (parts.Length == 1 && (text == "Confirmation-view-Done" || text == "Start-appearance-dancers" || text == "Introduction-set-trigger"))
                    RelayBare(text);
                return;
            }
            string head = parts[0];
            string argument = parts[1];
            if (RelayBare(head))
                return;
            if (SaveData.IsConfirmationPending())
                return;
            MessageRouter.Dispatch(head, argument);
            string chosenDancer = SaveData.GetCharacterName();
            switch (head)
            {
            case "DoneSettingsView":
                if (argument == "YES")
                {
                    if (IsStageChanged())
                    {
                        StopMusic();
                        Initializer.LoadStageScene();
                        ++stageLoads;
                    }
                    else if (sceneManager != null)
                    {
                        sceneManager.SendMessage("OnRefreshSettings");
                        if (IsDancerChanged())
                            sceneManager.SendMessage("OnChangeDancer");
                    }
                }
                else if (argument == "NO" && sceneManager != null)
                    sceneManager.SendMessage("OnRefreshSettings");
                break;
            case "ToolBarItem":
                RelayToolBar(argument, chosenDancer);
                break;
            case "Main-view-Entered-Foreground":
                if (IsStageChanged())
                {
                    StopMusic();
                    Initializer.LoadStageScene();
                    ++stageLoads;
                }
                break;
            case "Main-view-Camera-Button":
                if (cameraRig != null)
                    cameraRig.SendMessage("OnCameraButton", argument);
                break;
            case "Main-view-Tap-Single":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnTap", argument);
                break;
            case "Main-view-Tap-Double":
                if (cameraRig != null)
                    cameraRig.SendMessage("OnDoubleTap");
                break;
            case "Main-view-Pinch":
                if (cameraRig != null)
                    cameraRig.SendMessage("OnPinch", argument);
                break;
            case "Main-view-Pan":
                if (cameraRig != null)
                    cameraRig.SendMessage("OnPan", argument);
                break;
            case "Main-view-Swipe-Right":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnSwipeRight");
                break;
            case "Main-view-Swipe-Left":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnSwipeLeft");
                break;
            case "Main-view-Long-Press":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnLongPress", argument);
                break;
            case "Main-view-Device-Rotated":
                if (cameraRig != null)
                    cameraRig.SendMessage("OnDeviceRotated", argument);
                break;
            }
        }

        // The heads handled even before the data-provision confirmation; true when it was one.
        bool RelayBare(string head)
        {
            switch (head)
            {
            case "Confirmation-view-Done":
                confirmationDone = true;
                return true;
            case "Introduction-set-trigger":
                if (sceneManager != null)
                {
                    appearanceController = sceneManager.GetComponent<IntroductionSequence>();
                    if (appearanceController != null)
                        appearanceController.SendMessage("OnIntroductionTrigger");
                }
                return true;
            case "Start-appearance-dancers":
                RefreshTitleAndArtist();
                if (sceneManager != null)
                    sceneManager.BroadcastMessage("OnStartAppearance", SendMessageOptions.DontRequireReceiver);
                return true;
            }
            return false;
        }

        void RelayToolBar(string argument, string chosenDancer)
        {
            switch (argument)
            {
            case "ShakeBegan":
                SoundEffectPlayer player = SoundEffectPlayer.Instance;
                if (player != null)
                    player.SendMessage("PlaySound", SoundEffect.ShakeBegan, SendMessageOptions.DontRequireReceiver);
                break;
            case "ShakeEnded":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnShakeEnded");
                break;
            case "StartMusic":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnMusicStarted");
                RefreshTitleAndArtist();
                break;
            case "ChangeMusic":
                if (sceneManager != null)
                    sceneManager.SendMessage("OnMusicStarted");
                RefreshTitleAndArtist();
                if (chosenDancer == RandomDancer && sceneManager != null)
                    sceneManager.SendMessage("OnSelectDancer", -1);
                break;
            }
        }

        // The selection screen's key for a dancer drawn at random.
        public const string RandomDancer = "random";

        // Scene loads the relay started, for the player's summary.
        [NonSerialized] public int stageLoads;

        public bool IsStageChanged()
        {
            string scene = ResourceData.GetStageScene(SaveData.GetStageName());
            return scene != StageSceneIn();
        }

        // The stage's scene that is in: the loaded level, or, beside a kept start level (whose
        // name the loaded level keeps), the scene the Initializer brought in last.
        public static string StageSceneIn()
        {
            if (Initializer.KeepStartLevel && !string.IsNullOrEmpty(Initializer.LastScene))
                return Initializer.LastScene;
            return Application.loadedLevelName;
        }

        public bool IsDancerChanged()
        {
            if (sceneManager == null || sceneManager.CurrentDancerKey == null)
                return false;
            string chosen = SaveData.GetCharacterName();
            return chosen != sceneManager.CurrentDancerKey || chosen == RandomDancer;
        }

        public void ApplyDancerChange()
        {
            if (!IsDancerChanged())
                return;
            sceneManager.SendMessage("OnRefreshSettings");
            sceneManager.SendMessage("OnChangeDancer");
        }

        // The scene's manager is the one that runs the stage: beside the lobby's persistent manager
        // a stage scene may bring its own, which takes the stage (and the relayed gestures, the
        // introduction's triggers with them) when it comes in.
        public void AttachToScene()
        {
            sceneManager = DanceManager.Instance;
            if (sceneManager == null)
            {
                enabled = false;
                return;
            }
            sceneManager.SendMessage("OnBridgeAttached");
            cameraRig = Object.FindFirstObjectOfType<CameraRig>();
        }

        public void DetachFromScene()
        {
            if (sceneManager != null)
                sceneManager.SendMessage("OnBridgeDetached");
            sceneManager = null;
            cameraRig = null;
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
