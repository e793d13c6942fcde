using System;
using System.Collections;
using System.Runtime.InteropServices;
using System.Text;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // Writes down the relayed messages that reach the dance manager's object.
    public class RelayRecorder : MonoBehaviour
    {
        public static StringBuilder log = new StringBuilder();
        public void OnChangeDancer() { log.Append("ChangeDancer;"); }
        public void OnTap(string text) { log.Append("Tap ").Append(text).Append(';'); }
        public void OnSwipeRight() { log.Append("SwipeRight;"); }
        public void OnSwipeLeft() { log.Append("SwipeLeft;"); }
        public void OnLongPress(string text) { log.Append("LongPress ").Append(text).Append(';'); }
        public void OnIntroductionTrigger() { log.Append("IntroductionTrigger;"); }
    }

    // The start scene, the main screen's relay and scene bootstrap, tips, touch and look-at, the
    // small scene behaviours and the camera gaze.
    public static class SceneCases
    {
        [DllImport("__Internal")]
        static extern IntPtr TestTakeShellCalls();
        [DllImport("__Internal")]
        static extern void TestSetLoadedLevel(string name);

        static string ShellCalls()
        {
            IntPtr text = TestTakeShellCalls();
            string calls = Marshal.PtrToStringAnsi(text);
            iOS_Common.FreeIntPtr(text);
            return calls;
        }

        public static string Start()
        {
            Cases c = new Cases();
            ShellCalls();
            Initializer.ReportStart();
            c.Same("the start report: conversion, event 595, the reporter given back", ShellCalls(), "Conversion Start;Ltv 595;Released;");
            string[] cases = {
                // saved stage: saved afterwards, the shell's calls
                "EqualizerW0000:EqualizerW0000:Load Stage;",
                "Nowhere0000:EqualizerW0000:Orientation 1;Load Stage;",
                ":EqualizerW0000:Orientation 1;Load Stage;",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split(':');
                PlayerPrefs.SetString("Stage Name", parts[0]);
                Initializer.LoadStageScene();
                c.Same("stage '" + parts[0] + "' saved", PlayerPrefs.GetString("Stage Name"), parts[1]);
                c.Same("stage '" + parts[0] + "' loads", ShellCalls(), parts[2]);
            }
            return c.Text();
        }

        public static string Relay()
        {
            Cases c = new Cases();
            PlayerPrefs.SetInt("done_confirmation_key", 1);
            PlayerPrefs.SetString("Stage Name", "EqualizerW0000");
            PlayerPrefs.SetString("Character Main Name", "Alpaca0000");
            TestSetLoadedLevel("Stage");
            GameObject managerObject = new GameObject("Manager");
            DanceManager manager = managerObject.AddComponent<DanceManager>();
            managerObject.AddComponent<RelayRecorder>();
            GameObject rigObject = new GameObject("Rig");
            CameraRig rig = rigObject.AddComponent<CameraRig>();
            rig.introductionPending = false;
            rig.Begin();
            rig.Step();
            rig.baseFieldOfView = 60f;
            GameObject bridgeObject = new GameObject("Bridge");
            MediaPicker bridge = bridgeObject.AddComponent<MediaPicker>();
            bridge.DetachFromScene();
            bridge.AttachToScene();
            c.True("attached: the manager and the rig found, the manager told", bridge.sceneManager == manager && bridge.cameraRig == rig && manager.bridgeAttached);
            manager.CurrentDancerKey = "Alpaca0000";
            string[] cases = {
                // chosen dancer | message | manager's settings refreshes | recorded | shell calls
                "Alpaca0000|DoneSettingsView:NO|1||",
                "Heron0000|DoneSettingsView:YES|2|ChangeDancer;|",
                "Alpaca0000|DoneSettingsView:YES|3||",
                "Alpaca0000|DoneSettingsView:MAYBE|3||",
                "random|DoneSettingsView:YES|4|ChangeDancer;|",
                "Alpaca0000|DoneSettingsView|4||",
                "Alpaca0000|ToolBarItem:|4||",
                "Alpaca0000|Main-view-Tap-Single:0.5:0.5|4||",
                "Alpaca0000|Main-view-Tap-Single:1,x|4|Tap 1,x;|",
                "Alpaca0000|Main-view-Swipe-Right:12,0|4|SwipeRight;|",
                "Alpaca0000|Main-view-Swipe-Left:-12,0|4|SwipeLeft;|",
                "Alpaca0000|Main-view-Long-Press:Start0.5,0.5|4|LongPress Start0.5,0.5;|",
                "Alpaca0000|Main-view-Unknown:1|4||",
                "Alpaca0000|Introduction-set-trigger:1|4||",
            };
            foreach (string row in cases)
            {
                string[] parts = row.Split('|');
                PlayerPrefs.SetString("Character Main Name", parts[0]);
                manager.CurrentDancerKey = "Alpaca0000";
                RelayRecorder.log.Length = 0;
                ShellCalls();
                bridge.Relay(parts[1]);
                c.Same(parts[1] + " with " + parts[0] + ": refreshes", manager.settingsRefreshes, int.Parse(parts[2]));
                c.Same(parts[1] + " with " + parts[0] + ": relayed", RelayRecorder.log.ToString(), parts[3]);
                c.Same(parts[1] + " with " + parts[0] + ": shell", ShellCalls(), parts[4]);
            }
            bridge.Relay("Main-view-Pinch:Start2");
            c.Near("a relayed pinch of 2 zooms 60 degrees to 30", rig.orbit.fieldOfView, 30f, 1e-4f);
            bridge.Relay("Main-view-Pinch:End");
            c.Near("the pinch's end keeps the zoom", rig.zoomAtGestureStart, 2f, 1e-4f);
            TestSetLoadedLevel("Hall");
            bridge.Relay("DoneSettingsView:YES");
            c.Same("another stage: the music stops and its scene loads", ShellCalls(), "StopMusic;Load Stage;");
            c.Same("without a new set-up here", manager.settingsRefreshes, 4);
            // Beside a kept start level the loaded level stays the start's: the stage that is in
            // is the one the Initializer brought in.
            TestSetLoadedLevel("Lobby");
            Initializer.KeepStartLevel = true;
            Initializer.LastScene = "Stage";
            bridge.Relay("DoneSettingsView:YES");
            c.Same("the same stage beside the start level: no load", ShellCalls(), "");
            c.Same("a refresh instead", manager.settingsRefreshes, 5);
            Initializer.KeepStartLevel = false;
            Initializer.LastScene = null;
            manager.settingsRefreshes = 4;
            TestSetLoadedLevel("Stage");

            // Before the data-provision confirmation only the introduction's messages are taken.
            PlayerPrefs.SetInt("done_confirmation_key", 0);
            RelayRecorder.log.Length = 0;
            bridge.Relay("Main-view-Swipe-Right:12,0");
            bridge.Relay("DoneSettingsView:NO");
            c.Same("gestures before the confirmation are ignored", RelayRecorder.log.ToString() + manager.settingsRefreshes, "4");
            MediaPicker.ConfirmationDone = false;
            bridge.Relay("Confirmation-view-Done");
            c.True("the confirmation is taken", MediaPicker.ConfirmationDone);
            IntroductionSequence introduction = managerObject.AddComponent<IntroductionSequence>();
            bridge.Relay("Introduction-set-trigger:1");
            c.True("the trigger reaches the introduction", bridge.appearanceController == introduction && introduction.TakeStepTrigger());
            c.False("and is taken once", introduction.TakeStepTrigger());
            PlayerPrefs.SetInt("done_confirmation_key", 1);

            // The bootstrap's first frame applies a dancer chosen meanwhile.
            PlayerPrefs.SetString("Character Main Name", "Heron0000");
            manager.CurrentDancerKey = "Alpaca0000";
            RelayRecorder.log.Length = 0;
            bridge.ApplyDancerChange();
            c.Same("a dancer chosen meanwhile is set up", RelayRecorder.log.ToString(), "ChangeDancer;");
            bridge.DetachFromScene();
            c.True("detached: the manager told, the links cleared", !manager.bridgeAttached && bridge.sceneManager == null && bridge.cameraRig == null);
            c.False("no dancer change without a manager", bridge.IsDancerChanged());
            Object.DestroyImmediate(bridgeObject);
            Object.DestroyImmediate(rigObject);
            Object.DestroyImmediate(managerObject);
            PlayerPrefs.SetString("Character Main Name", "Alpaca0000");
            return c.Text();
        }

        public static string Tips()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Tips");
            owner.AddComponent<MediaPicker>();
            TipsPresenter tips = owner.AddComponent<TipsPresenter>();
            foreach (string key in DiscriptionTips.TipKeys)
                if (key.Length > 0)
                    PlayerPrefs.SetInt(key, 1);
            string[] refused = { "None,1,2", "Shake,1", "Shake,x,1", "7,1,1", "Nothing,1,1", "", "Shake,1,2,3" };
            foreach (string command in refused)
                c.False("refused: '" + command + "'", tips.ShowTips(command));
            PlayerPrefs.SetInt(DiscriptionTips.TipKeys[(int)DiscriptionTips.Kind.LongPressInside], 0);
            c.True("a random request takes the one pending tip", tips.ShowTips("None,1,2") && tips.CurrentKind() == DiscriptionTips.Kind.LongPressInside);
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string Touch()
        {
            Cases c = new Cases();
            GameObject set = new GameObject("Set"), prop = new GameObject("Prop"), part = new GameObject("Part"), outside = new GameObject("Outside");
            prop.transform.parent = set.transform;
            part.transform.parent = prop.transform;
            TouchLookController look = set.AddComponent<TouchLookController>();
            Ray ray = new Ray(Vector3.Zero, Vector3.Forward);
            RaycastHit hit = new RaycastHit();
            c.False("the controller's own root is no part", look.Touch(set.transform, ray, hit, false));
            c.False("an object outside the set is no part", look.Touch(outside.transform, ray, hit, false));
            c.True("a hit deep in a part touches the part", look.Touch(part.transform, ray, hit, true) && look.touched.ContainsKey(prop));
            Ray second = new Ray(Vector3.One, Vector3.Up);
            look.Touch(part.transform, second, hit, true);
            c.Same("a held touch keeps the first entry", ((RaycastHitData)look.touched[prop]).ray.origin, Vector3.Zero);
            look.ReportTouches();
            c.True("a held touch stays reported", ((RaycastHitData)look.touched[prop]).touched);
            look.ReleaseAll();
            look.Touch(prop.transform, ray, hit, false);
            look.ReportTouches();
            c.False("a short tap is reported once", ((RaycastHitData)look.touched[prop]).touched);
            look.Touch(prop.transform, second, hit, false);
            c.True("a second tap replaces it", ((RaycastHitData)look.touched[prop]).touched && ((RaycastHitData)look.touched[prop]).ray.origin == Vector3.One);
            string[] points = { "0.5,0.25:True", "1:False", "1,2,3:False", "1,x:False", ",0.5,,0.5,:True", ":False" };
            foreach (string row in points)
            {
                string[] parts = row.Split(':');
                Vector3 p;
                c.Same("point '" + parts[0] + "'", TouchLookController.ParsePoint(parts[0], out p).ToString(), parts[1]);
            }
            c.Near("no weight at rest", EaseHandle.Weight(look.easeStart, look.easeEnd, 0f), 0f, 1e-6f);
            c.Near("the full weight is a half", EaseHandle.Weight(look.easeStart, look.easeEnd, 1f), 0.5f, 1e-6f);
            look.looking = true;
            look.StepLook();
            look.StepLook();
            c.Same("no dancers, no frame of turned heads", look.turnedFrames, 0);
            look.animators = new Animator[0];
            for (int i = 2; i < 10; ++i)
                look.StepLook();
            c.Near("ten frames turn the heads fully", look.lookProgress, 1f, 1e-5f);
            c.Same("the frames with a weight count", look.turnedFrames, 8);
            look.looking = false;
            for (int i = 0; i < 11; ++i)
                look.StepLook();
            c.True("and ten back, the weight then stays at 0", look.lookProgress == 0f && look.lastWeight == 0f);
            Object.DestroyImmediate(set);
            Object.DestroyImmediate(outside);
            return c.Text();
        }

        public static string SceneBehaviours()
        {
            Cases c = new Cases();
            c.True("chance 100 always stays", RandomPresence.Stays(100f, 99.99f) && RandomPresence.Stays(100f, 100f));
            c.True("chance 0 stays only on a draw of 0", RandomPresence.Stays(0f, 0f) && !RandomPresence.Stays(0f, 0.01f));
            GameObject owner = new GameObject("Behaviours");
            TextureFrameAnimator frames = owner.AddComponent<TextureFrameAnimator>();
            frames.frames = new AnimateTextureData[] { new AnimateTextureData { duration = 0.5f }, new AnimateTextureData { duration = 0f },
                                                        new AnimateTextureData { duration = 0.5f } };
            frames.Begin();
            frames.Advance(10f);
            c.Same("the wait over, the first frame shows", frames.frame, 0);
            frames.Advance(0.6f);
            c.Same("a frame of duration 0 ends the sequence", frames.frame, -1);
            FaceCamera face = owner.AddComponent<FaceCamera>();
            face.lockX = face.lockY = face.lockZ = true;
            Vector3 self = new Vector3(1f, 2f, 3f);
            c.Same("all axes locked: the object looks at itself", face.Target(new Vector3(7f, 8f, 9f), self), self);
            face.lockX = face.lockY = face.lockZ = false;
            face.flip = true;
            c.Same("flipped, no locks: the camera mirrored", face.Target(new Vector3(7f, 8f, 9f), self), new Vector3(-7f, -8f, -9f));
            HitReaction reaction = owner.AddComponent<HitReaction>();
            reaction.Take(new RaycastHitData(true, new Ray(), new RaycastHit(), true));
            reaction.CountHeld();
            reaction.CountHeld();
            c.True("held through two frames", reaction.held);
            reaction.CountHeld();
            c.False("held clears three frames after the last touch", reaction.held);
            reaction.Take(new RaycastHitData(true, new Ray(), new RaycastHit(), false));
            reaction.CountHeld();
            c.True("a short touch stays until consumed", reaction.ConsumeTouch() && !reaction.ConsumeTouch());
            c.Same("root motion scaled on the ground plane only", RootMotionScaler.Scaled(new Vector3(1f, 1f, 1f), new Vector3(1f, 1f, 1f), 2f),
                   new Vector3(2f, 1f, 2f));
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string Gaze()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Gaze");
            CameraGaze gaze = owner.AddComponent<CameraGaze>();
            Vector3 facing = new Vector3(0f, 0f, 1f);
            Vector3 ahead = new Vector3(0f, 0f, 5f), behind = new Vector3(0f, 0f, -5f);
            float w;
            gaze.gazeProgress = 0.3f;
            c.False("off the rails nothing is set", gaze.Gaze(1, 1, Vector3.Zero, facing, ahead, 0, out w));
            c.Near("and the progress stays", gaze.gazeProgress, 0.3f, 1e-6f);
            c.True("a cut with a winning roll", gaze.Gaze(2, 0, Vector3.Zero, facing, ahead, 10, out w) && gaze.willLook);
            c.Near("starts from no weight and eases in", gaze.gazeProgress, 0.1f, 1e-6f);
            gaze.Gaze(2, 0, Vector3.Zero, facing, behind, 99, out w);
            c.Near("a camera behind the dancer draws no look (the roll only counts at a cut)", gaze.gazeProgress, 0f, 1e-6f);
            gaze.Gaze(3, 0, Vector3.Zero, facing, ahead, 80, out w);
            c.False("a losing roll at the next cut", gaze.willLook);
            Vector3 held;
            c.True("a hand exactly at the floor is held", HandFloorIK.Floored(new Vector3(0f, 0.2f, 0f), 0.2f, out held) && held.y == 0.2f);
            c.True("a hand below is lifted", HandFloorIK.Floored(new Vector3(0f, -1f, 0f), 0.2f, out held) && held.y == 0.2f);
            c.False("a hand above is free", HandFloorIK.Floored(new Vector3(0f, 1f, 0f), 0.2f, out held));
            Object.DestroyImmediate(owner);
            return c.Text();
        }
    }
}
