using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using OrvelEngine;
using Object = OrvelEngine.Object;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // One tips request: which tip, after how long, for how long (0: until dismissed).
    public struct InstructionParam
    {
        public DiscriptionTips.Kind kind;
        public float delay;
        public float duration;

        public InstructionParam(DiscriptionTips.Kind kind, float delay, float duration)
        {
            this.kind = kind;
            this.delay = delay;
            this.duration = duration;
        }
    }

    // Shows the main screen's tips one at a time, each after its delay and for its duration or until
    // dismissed, and remembers that a tip was seen. It sits beside the bridge (MediaPicker), whose
    // natives draw the tips.
    public class TipsPresenter : MonoBehaviour
    {
        [NonSerialized] public MediaPicker companion;
        public float defaultDelay = 10.0f;
        public float defaultDuration = 5.0f;
        [NonSerialized] public bool confirmationPending;
        [NonSerialized] public bool dismissed;
        [NonSerialized] public DiscriptionTips.Kind currentKind;
        [NonSerialized] public DiscriptionTips.Trasition hideTransition;
        [NonSerialized] public bool showing;
        // Tips shown and hidden, for the player's summary.
        [NonSerialized] public int shownCount;

        void Awake()
        {
            companion = GetComponent<MediaPicker>();
            if (companion == null)
                enabled = false;
        }

        void Start()
        {
            confirmationPending = SaveData.IsConfirmationPending();
            if (!confirmationPending)
                ShowTips(DiscriptionTips.Kind.None + "," + defaultDelay.ToString(CultureInfo.InvariantCulture) + "," +
                         defaultDuration.ToString(CultureInfo.InvariantCulture));
        }

        // "kind,delay,duration"; kind None draws one of the tips still to be seen at random.
        // Returns whether a tip was requested.
        public bool ShowTips(string command)
        {
            if (command == null)
                return false;
            string[] parts = command.Split(new char[] { ',' }, StringSplitOptions.RemoveEmptyEntries);
            float delay, duration;
            if (parts.Length != 3 || !float.TryParse(parts[1], NumberStyles.Float, CultureInfo.InvariantCulture, out delay) ||
                !float.TryParse(parts[2], NumberStyles.Float, CultureInfo.InvariantCulture, out duration))
                return false;
            DiscriptionTips.Kind kind;
            if (!TryKind(parts[0], out kind))
                return false;
            if (kind == DiscriptionTips.Kind.None)
            {
                List<DiscriptionTips.Kind> pending = new List<DiscriptionTips.Kind>();
                foreach (DiscriptionTips.Kind k in Enum.GetValues(typeof(DiscriptionTips.Kind)))
                    if (SaveData.Tips.IsTipPending(k))
                        pending.Add(k);
                if (pending.Count == 0)
                    return false;
                kind = pending[Random.Range(0, pending.Count)];
            }
            currentKind = kind;
            StartCoroutine("TipsRoutine", new InstructionParam(kind, delay, duration));
            return true;
        }

        // Only the enumeration's member names (not numbers) name a kind.
        static bool TryKind(string name, out DiscriptionTips.Kind kind)
        {
            kind = DiscriptionTips.Kind.None;
            foreach (string member in Enum.GetNames(typeof(DiscriptionTips.Kind)))
                if (member == name)
                {
                    kind = (DiscriptionTips.Kind)Enum.Parse(typeof(DiscriptionTips.Kind), name);
                    return true;
                }
            return false;
        }

        IEnumerator TipsRoutine(InstructionParam p)
        {
            if (p.delay > 0f)
            {
                float countdown = p.delay;
                while (countdown > 0f)
                {
                    // Another tip is up: this one's delay starts again once it is gone.
                    if (showing)
                        countdown = p.delay;
                    countdown -= Time.deltaTime;
                    if (countdown > 0f)
                        yield return null;
                }
            }
            else
                while (showing)
                    yield return new WaitForSeconds(0.5f);
            showing = true;
            MediaPicker.DisplayDiscriptionTips(p.kind, true, DiscriptionTips.Trasition.Fade);
            dismissed = false;
            ++shownCount;
            if (p.duration == 0f)
                while (!dismissed)
                    yield return null;
            else
            {
                float left = p.duration;
                while (!dismissed && left > 0f)
                {
                    yield return null;
                    left -= Time.deltaTime;
                }
            }
            MediaPicker.DisplayDiscriptionTips(p.kind, false, hideTransition);
            SaveData.Tips.SetTipPending(p.kind, false);
            showing = false;
            dismissed = false;
        }

        public void DismissTips(DiscriptionTips.Trasition transition)
        {
            hideTransition = transition;
            dismissed = true;
        }

        public DiscriptionTips.Kind CurrentKind() { return currentKind; }
    }

    // The first-launch introduction on the dance manager's object: on the main screen's first
    // trigger it asks for the data-provision confirmation (first launch only), brings the dancers
    // on, shows the tutorial when their appearance starts and, on the second trigger, hands the
    // camera over to its rig.
    public class IntroductionSequence : MonoBehaviour
    {
        [NonSerialized] public bool stepTrigger;
        [NonSerialized] public bool appearanceTrigger;

        public const string FinishedMessage = "IntroductionDone";

        public bool TakeStepTrigger()
        {
            bool was = stepTrigger;
            stepTrigger = false;
            return was;
        }

        public bool TakeAppearanceTrigger()
        {
            bool was = appearanceTrigger;
            appearanceTrigger = false;
            return was;
        }

        public void SetStepTrigger(bool value) { stepTrigger = value; }
        public void SetAppearanceTrigger(bool value) { appearanceTrigger = value; }
        public void OnIntroductionTrigger() { stepTrigger = true; }
        public void OnStartAppearance() { appearanceTrigger = true; }
        public void OnAppearanceFinished(int slot) { }

        IEnumerator Start() { return Run(); }

        // The introduction's steps, a frame (or a wait) at a time.
        public IEnumerator Run()
        {
            CameraRig rig = Object.FindFirstObjectOfType<CameraRig>();
            while (!TakeStepTrigger())
                yield return null;
            if (SaveData.IsIntroductionPending())
            {
                yield return new WaitForSeconds(0.5f);
                MediaPicker.ConfirmationDone = false;
                MediaPicker.DisplayDiscriptionTips(DiscriptionTips.Kind.DataProvision, true, DiscriptionTips.Trasition.Fade);
                while (!MediaPicker.ConfirmationDone)
                    yield return new WaitForSeconds(0.5f);
            }
            yield return new WaitForSeconds(0.5f);
            DanceManager manager = GetComponent<DanceManager>();
            if (manager == null)
                manager = DanceManager.Instance;
            if (manager != null && manager.Dancers != null)
            {
                foreach (GameObject dancer in manager.Dancers)
                {
                    DanceSyncEffect sync = dancer != null ? dancer.GetComponent<DanceSyncEffect>() : null;
                    if (sync != null)
                        sync.SetHidden(false);
                }
                // The saved dancer waits hidden for its first appearance: this lets it come on.
                manager.ReleaseDancers(null);
            }
            while (!TakeAppearanceTrigger())
                yield return null;
            yield return new WaitForSeconds(0.5f);
            MediaPicker.ShowDiscription(0);
            while (!TakeStepTrigger())
                yield return null;
            yield return new WaitForSeconds(0.5f);
            // The stage's scene may have come in after the introduction started (beside a start
            // level): its rig is looked up again for the hand-over.
            if (rig == null)
                rig = Object.FindFirstObjectOfType<CameraRig>();
            if (rig != null)
                rig.SendMessage("EndIntroduction");
            SendMessageUpwards(FinishedMessage);
            Object.Destroy(this);
        }
    }
}
