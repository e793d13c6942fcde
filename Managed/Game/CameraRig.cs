using System;
using System.Globalization;
using OrvelEngine;
using Object = OrvelEngine.Object;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // One step of the rig's automatic camera work: a rail, and the rules that decide when it is
    // done (end rule: 0 the paths ended, 1 they wrapped this frame, 2 they looped often enough;
    // combine rule: 0 the position path, 1 the look path, 2 either, 3 both) and whether the rig
    // takes it (skip, chance in percent).
    [Serializable]
    public class CameraPreset
    {
        public CameraRail rail;
        public int combineRule;
        public int endRule;
        public int loopThreshold;
        public bool skip;
        public int chance = 100;
    }

    // The free orbit round the dancer: angles in radians about the target, the field of view in
    // degrees and a pan offset.
    [Serializable]
    public class OrbitState
    {
        public bool valid;
        public float pitch;
        public float yaw;
        public float fieldOfView;
        public Vector3 target;
        public Vector3 panOffset;
        public bool lockPitch;
        public float maximumPitch = 1.5533431f;
        public float minimumPitch = -1.5533431f;

        public OrbitState(bool lockPitch) { this.lockPitch = lockPitch; }

        public void SetFromPositions(Vector3 cameraPosition, Vector3 point, float cameraFieldOfView)
        {
            target = point;
            Vector3 d = cameraPosition - point;
            yaw = Mathf.Atan2(d.z, d.x);
            pitch = Mathf.Atan2(d.y, Mathf.Sqrt(d.x * d.x + d.z * d.z));
            fieldOfView = cameraFieldOfView;
            valid = true;
        }

        public void Pose(float distance, out Vector3 position, out Quaternion rotation) { PoseAt(distance, yaw, pitch, out position, out rotation); }

        void PoseAt(float distance, float atYaw, float atPitch, out Vector3 position, out Quaternion rotation)
        {
            Vector3 v = new Vector3(distance * Mathf.Cos(atPitch) * Mathf.Cos(atYaw), distance * Mathf.Sin(atPitch),
                                    distance * Mathf.Cos(atPitch) * Mathf.Sin(atYaw));
            rotation = Quaternion.LookRotation(-v);
            position = target + v;
        }

        public void GyroPose(Quaternion attitude, float distance, out Vector3 position, out Quaternion rotation)
        {
            Vector3 d = Quaternion.Inverse(attitude) * new Vector3(1f, 0f, 0f);
            float y = Mathf.Atan2(d.z, d.x) + yaw;
            float p = Mathf.Clamp(Mathf.Atan2(d.y, Mathf.Sqrt(d.x * d.x + d.z * d.z)) + pitch, minimumPitch, maximumPitch);
            PoseAt(distance, y, p, out position, out rotation);
        }

        // The lowest pitch at which the lower edge of the near plane stays above the ground, with a
        // margin of 2 degrees. The arc cosines take clamped arguments: a target higher than the
        // camera's reach would otherwise give a NaN pitch that poisons every later pose.
        public float MinPitch(float distance, float nearClip)
        {
            if (lockPitch)
                return minimumPitch;
            float h = nearClip * Mathf.Tan(fieldOfView * 0.5f * 0.017453292f);
            float a = distance - nearClip;
            float d = Mathf.Sqrt(a * a + h * h);
            if (!(d > 0f))
                return minimumPitch;
            return -1.5707964f + Mathf.Acos(Mathf.Clamp(target.y / d, -1f, 1f)) + Mathf.Acos(Mathf.Clamp(a / d, -1f, 1f)) + 0.034906585f;
        }

        public void PanLimits(float distance, float margin, out float minimum, out float maximum)
        {
            float v = Mathf.Max(Mathf.Abs(distance * Mathf.Tan(fieldOfView * 0.5f * 0.017453292f)) - margin, 0f);
            minimum = -v;
            maximum = v;
        }

        public bool FollowTarget(Vector3 point)
        {
            target = Vector3.Lerp(target, point, 0.01f);
            return true;
        }
    }

    // A transform's pose, copied when made.
    [Serializable]
    public class PoseSnapshot
    {
        public Vector3 position;
        public Quaternion rotation;

        public PoseSnapshot(Transform t)
        {
            position = t != null ? t.position : Vector3.Zero;
            rotation = t != null ? t.rotation : Quaternion.identity;
        }
    }

    // Drives the dance scene's main camera in one of three modes: 0, automatic camera work along a
    // chain of rails; 1, a free orbit round the dancer steered by pinch and pan gestures (and the
    // gyroscope when asked); 2, the pose the camera had at start. The camera button changes modes,
    // "camera_preference" gives the mode at start; each change eases the camera over to the new
    // mode's pose and settles when close enough.
    public class CameraRig : MonoBehaviour
    {
        public CameraPreset[] presets;
        [NonSerialized] public OrbitState orbit;
        [NonSerialized] public PoseSnapshot startPose;
        [NonSerialized] public DanceManager sceneManager;
        public bool useGyroscope;
        public bool loopPresets;
        [NonSerialized] public Vector3 startPosition;
        [NonSerialized] public Quaternion startRotation;
        [NonSerialized] public int presetIndex;
        [NonSerialized] public int settledMode = NoMode;
        [NonSerialized] public int targetMode = NoMode;
        [NonSerialized] public int requestedMode = NoMode;
        public float distance = 3.5f;
        [NonSerialized] public float baseFieldOfView = 60f;
        [NonSerialized] public float zoomAtGestureStart = 1f;
        [NonSerialized] public float zoom = 1f;
        [NonSerialized] public float lastReportedZoom = 1f;
        public float minimumFieldOfView = 10f;
        public float maximumFieldOfView = 80f;
        public float panMargin = 1f;
        [NonSerialized] public Vector2 lookOffset;
        [NonSerialized] public Vector2 appliedLookOffset;
        [NonSerialized] public Vector2 lastReportedAngles;
        [NonSerialized] public bool introductionPending;
        public bool lockPitch;
        public bool applyPanOffset;

        // Counters for the player's summary: mode changes settled and the rails the chain took.
        [NonSerialized] public int settledChanges;
        [NonSerialized] public int railsTaken;

        public const int NoMode = 3;
        public const string ModePreference = "camera_preference";
        const float SettleSquaredDistance = 0.001f;
        const float SettleAngle = 0.01f;

        static Camera MainCamera() { return Camera.main; }

        float NearClip()
        {
            Camera camera = MainCamera();
            return camera != null ? camera.nearClipPlane : 0.3f;
        }

        void Awake()
        {
            introductionPending = SaveData.IsConfirmationPending();
            Camera camera = MainCamera();
            if (camera != null)
            {
                startPosition = camera.transform.position;
                startRotation = camera.transform.rotation;
            }
        }

        void Start() { Begin(); }

        public void Begin()
        {
            orbit = new OrbitState(lockPitch);
            Camera camera = MainCamera();
            startPose = new PoseSnapshot(camera != null ? camera.transform : null);
            foreach (CameraRail rail in Object.FindObjectsOfType<CameraRail>())
                rail.enabled = false;
            if (camera != null)
                baseFieldOfView = camera.fieldOfView;
            zoomAtGestureStart = zoom = 1f;
            lookOffset = appliedLookOffset = Vector2.Zero;
            if (presets == null || presets.Length == 0)
            {
                targetMode = 1;
                settledMode = requestedMode = NoMode;
                return;
            }
            presetIndex = Mathf.Clamp(presetIndex, 0, presets.Length - 1);
            CameraRail current = presets[presetIndex].rail;
            if (current != null)
            {
                current.Restart();
                current.enabled = true;
            }
            // Only the three modes exist: another saved value would set a change that never settles.
            int saved = PlayerPrefs.GetInt(ModePreference);
            targetMode = saved >= 0 && saved <= 2 ? saved : 0;
            settledMode = requestedMode = NoMode;
            if (!introductionPending && targetMode == 0 && current != null)
                current.SendMessage("OnRailShown", SendMessageOptions.DontRequireReceiver);
        }

        CameraRail CurrentRail { get { return presets != null && presets.Length > 0 && presetIndex < presets.Length ? presets[presetIndex].rail : null; } }

        void FreezeRail()
        {
            CameraRail rail = CurrentRail;
            if (rail != null)
                rail.frozen = true;
        }

        public bool IsSettled { get { return targetMode == settledMode; } }

        void LateUpdate() { Step(); }

        // One frame of the rig.
        public void Step()
        {
            if (introductionPending)
            {
                FreezeRail();
                return;
            }
            if (targetMode != settledMode)
            {
                if (targetMode == 0)
                    EnterRails();
                else if (targetMode == 1)
                    EnterOrbit();
                else if (targetMode == 2)
                    EnterStartPose();
                return;
            }
            if (requestedMode != NoMode)
            {
                targetMode = requestedMode;
                settledMode = requestedMode = NoMode;
                return;
            }
            if (settledMode == 0)
                RunRails();
            else if (settledMode == 1)
                RunOrbit();
        }

        // The angle in degrees between two rotations, exact down to small angles: the arc cosine of
        // a single-precision dot product cannot tell apart angles below about 0.04 degrees, and
        // an ease that must come within 0.01 degrees would never settle (the rig would then ignore
        // every gesture). From the conjugate product's vector and scalar parts instead.
        public static float AngleBetween(Quaternion a, Quaternion b)
        {
            double x = (double)a.w * b.x - (double)a.x * b.w - (double)a.y * b.z + (double)a.z * b.y;
            double y = (double)a.w * b.y + (double)a.x * b.z - (double)a.y * b.w - (double)a.z * b.x;
            double z = (double)a.w * b.z - (double)a.x * b.y + (double)a.y * b.x - (double)a.z * b.w;
            double w = (double)a.w * b.w + (double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z;
            return (float)(2.0 * Math.Atan2(Math.Sqrt(x * x + y * y + z * z), Math.Abs(w)) * 57.29577951308232);
        }

        // Eases the camera a fraction of the way to a pose; true when it is there (and snapped).
        static bool EaseTo(Transform camera, Vector3 position, Quaternion rotation, float fraction, bool extraCondition)
        {
            if (camera == null)
                return extraCondition;
            camera.position = Vector3.Lerp(camera.position, position, fraction);
            camera.rotation = Quaternion.Slerp(camera.rotation, rotation, fraction);
            if ((camera.position - position).squaredLength < SettleSquaredDistance && AngleBetween(camera.rotation, rotation) < SettleAngle &&
                extraCondition)
            {
                camera.position = position;
                camera.rotation = rotation;
                return true;
            }
            return false;
        }

        void Settle(int mode)
        {
            settledMode = mode;
            ++settledChanges;
        }

        void EnterRails()
        {
            CameraRail rail = CurrentRail;
            if (rail == null)
                return;
            rail.frozen = false;
            Vector3 position;
            Quaternion rotation;
            rail.ComputePose(out position, out rotation);
            if (zoomAtGestureStart != 1f)
                EaseZoomBack();
            Camera camera = MainCamera();
            if (EaseTo(camera != null ? camera.transform : null, position, rotation, 0.125f, zoomAtGestureStart == 1f))
            {
                Settle(0);
                orbit.valid = false;
            }
        }

        void EaseZoomBack()
        {
            zoomAtGestureStart = Mathf.Clamp(zoomAtGestureStart, baseFieldOfView / maximumFieldOfView, baseFieldOfView / minimumFieldOfView);
            float value = zoomAtGestureStart + (1f - zoomAtGestureStart) * 0.25f;
            if ((value - 1f) * (value - 1f) < 0.0001f)
                value = 1f;
            zoomAtGestureStart = value;
            zoom = value;
            Camera camera = MainCamera();
            if (camera != null)
                camera.fieldOfView = baseFieldOfView / value;
        }

        Vector3 CameraPosition()
        {
            Camera camera = MainCamera();
            return camera != null ? camera.transform.position : startPosition;
        }

        void OrbitPose(out Vector3 position, out Quaternion rotation)
        {
            if (useGyroscope)
                orbit.GyroPose(Input.mainGyro.attitude, distance, out position, out rotation);
            else
                orbit.Pose(distance, out position, out rotation);
        }

        public void EnterOrbit()
        {
            FreezeRail();
            if (!orbit.valid)
            {
                Vector3 point;
                GetDancerTarget(out point);
                Camera camera = MainCamera();
                orbit.SetFromPositions(CameraPosition(), point, camera != null ? camera.fieldOfView : baseFieldOfView);
                orbit.pitch = Mathf.Clamp(orbit.pitch, orbit.MinPitch(distance, NearClip()), orbit.maximumPitch);
                lookOffset = appliedLookOffset = Vector2.Zero;
            }
            Vector3 position;
            Quaternion rotation;
            OrbitPose(out position, out rotation);
            Camera main = MainCamera();
            if (main != null)
                main.fieldOfView = orbit.fieldOfView;
            if (EaseTo(main != null ? main.transform : null, position, rotation, 0.25f, true))
                Settle(1);
        }

        void EnterStartPose()
        {
            FreezeRail();
            Camera camera = MainCamera();
            if (EaseTo(camera != null ? camera.transform : null, startPose.position, startPose.rotation, 0.25f, true))
            {
                Settle(2);
                orbit.valid = false;
            }
        }

        // The chain's steady step: when the current rail is done by its preset's rules, the next
        // preset that is not skipped and wins its chance takes over.
        public void RunRails()
        {
            CameraPreset p = presets[presetIndex];
            CameraRail r = p.rail;
            if (r == null)
                return;
            bool a, b;
            if (p.endRule == 0)
            {
                a = r.positionEnded;
                b = r.lookEnded;
            }
            else if (p.endRule == 1)
            {
                a = r.positionWrapped;
                b = r.lookWrapped;
            }
            else if (p.endRule == 2)
            {
                a = r.positionLoops >= p.loopThreshold;
                b = r.lookLoops >= p.loopThreshold;
            }
            else
                return;
            bool done = p.combineRule == 0 ? a : p.combineRule == 1 ? b : p.combineRule == 2 ? (a || b) : p.combineRule == 3 ? (a && b) : false;
            if (!done)
                return;
            r.enabled = false;
            int count = presets.Length;
            for (int tried = 0; tried < count; ++tried)
            {
                presetIndex = loopPresets ? (presetIndex + 1) % count : presetIndex + 1;
                if (presetIndex >= count)
                {
                    presetIndex = 0;
                    enabled = false;
                }
                CameraPreset next = presets[presetIndex];
                if (next.skip)
                    continue;
                if (next.chance >= Random.Range(0, 100))
                    break;
            }
            CameraRail chosen = presets[presetIndex].rail;
            if (chosen != null)
            {
                chosen.Restart();
                chosen.enabled = enabled;
                chosen.frozen = false;
            }
            ++railsTaken;
        }

        void RunOrbit()
        {
            Vector3 point;
            if (GetDancerTarget(out point))
            {
                orbit.FollowTarget(point);
                orbit.pitch = Mathf.Clamp(orbit.pitch, orbit.MinPitch(distance, NearClip()), orbit.maximumPitch);
            }
            float low, high;
            orbit.PanLimits(distance, panMargin, out low, out high);
            orbit.panOffset.y = Mathf.Clamp(orbit.panOffset.y, low, high);
            Vector3 position;
            Quaternion rotation;
            OrbitPose(out position, out rotation);
            if (applyPanOffset)
                position = position + rotation * orbit.panOffset;
            Camera camera = MainCamera();
            if (camera == null)
                return;
            camera.transform.position = position;
            camera.transform.rotation = rotation;
            camera.fieldOfView = orbit.fieldOfView;
        }

        // The point the orbit turns about: the first dancer's head height above the stage's middle.
        // False without a manager, dancers, an animator or (for a model that is no humanoid) a head.
        public bool GetDancerTarget(out Vector3 point)
        {
            point = new Vector3(0f, 0.7f, 0f);
            // The manager that runs the stage (a stage scene's own beside the lobby's).
            if (sceneManager == null)
                sceneManager = DanceManager.Instance;
            if (sceneManager == null || sceneManager.Dancers == null || sceneManager.Dancers.Length == 0 || sceneManager.Dancers[0] == null)
                return false;
            Animator animator = sceneManager.Dancers[0].GetComponent<Animator>();
            if (animator == null)
                return false;
            Transform head = animator.GetBoneTransform(HumanBodyBones.Head);
            if (head == null)
                return false;
            point = new Vector3(0f, head.position.y, 0f);
            return true;
        }

        static bool ParseFloat(string text, out float value)
        {
            return float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value) && !float.IsNaN(value) && !float.IsInfinity(value);
        }

        // The main screen's camera button: the mode to change to, taken at once when the rig is
        // settled, else when the change under way has settled. Modes other than 0-2 are ignored.
        public void OnCameraButton(string text)
        {
            if (text == null)
                return;
            string[] parts = text.Split(new char[] { ',' }, StringSplitOptions.RemoveEmptyEntries);
            int mode;
            if (parts.Length != 1 || !int.TryParse(parts[0], NumberStyles.Integer, CultureInfo.InvariantCulture, out mode))
                return;
            if (mode < 0 || mode > 2 || presets == null || presets.Length == 0)
                return;
            if (IsSettled)
            {
                targetMode = mode;
                settledMode = NoMode;
            }
            else
                requestedMode = mode;
        }

        // Pinch zoom on the field of view: "Start<scale>", "<scale>" while it moves, "End".
        public void OnPinch(string text)
        {
            if (text == null || !IsSettled)
                return;
            if (text == "End")
            {
                zoomAtGestureStart = zoom;
                return;
            }
            bool started = text.StartsWith("Start", StringComparison.Ordinal);
            if (started)
                text = text.Substring(5);
            if (settledMode == 0)
                return;
            float scale;
            if (!ParseFloat(text, out scale) || !(scale > 0f))
                return;
            float fov = Mathf.Clamp(baseFieldOfView / (zoomAtGestureStart * scale), minimumFieldOfView, maximumFieldOfView);
            orbit.fieldOfView = fov;
            zoom = baseFieldOfView / fov;
            orbit.pitch = Mathf.Clamp(orbit.pitch, orbit.MinPitch(distance, NearClip()), orbit.maximumPitch);
            if (started || Mathf.Abs(1f / zoom - lastReportedZoom) > 0.2f)
            {
                PlayCameraSound();
                lastReportedZoom = 1f / zoom;
            }
        }

        static void PlayCameraSound()
        {
            SoundEffectPlayer player = SoundEffectPlayer.Instance;
            if (player != null)
                player.PlaySound(SoundEffect.CameraMoved);
        }

        // Orbit steering: "[Start]dx,dy,fingers"; one finger turns, two pan.
        public void OnPan(string text)
        {
            if (text == null || !IsSettled || settledMode != 1 || text == "End")
                return;
            bool started = text.StartsWith("Start", StringComparison.Ordinal);
            if (started)
                text = text.Substring(5);
            string[] parts = text.Split(new char[] { ',' }, StringSplitOptions.RemoveEmptyEntries);
            float dx, dy;
            int fingers;
            if (parts.Length != 3 || !ParseFloat(parts[0], out dx) || !ParseFloat(parts[1], out dy) ||
                !int.TryParse(parts[2], NumberStyles.Integer, CultureInfo.InvariantCulture, out fingers))
                return;
            if (fingers == 1)
            {
                orbit.yaw = orbit.yaw - dx * 0.0002f;
                orbit.pitch = Mathf.Clamp(orbit.pitch - dy * 0.00015f, orbit.MinPitch(distance, NearClip()), orbit.maximumPitch);
                Vector2 angles = new Vector2(orbit.yaw, orbit.pitch);
                Vector2 moved = new Vector2(angles.x - lastReportedAngles.x, angles.y - lastReportedAngles.y);
                if (started || Mathf.Sqrt(moved.x * moved.x + moved.y * moved.y) > 0.6f)
                {
                    PlayCameraSound();
                    lastReportedAngles = angles;
                }
            }
            else if (fingers == 2)
                orbit.panOffset.y = orbit.panOffset.y + dy * 0.0001f;
        }

        public void OnDeviceRotated(string text)
        {
            int degrees;
            if (text == null || !int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out degrees))
                return;
            if (degrees == 0)
                Screen.orientation = ScreenOrientation.Portrait;
            else if (degrees == 90)
                Screen.orientation = ScreenOrientation.LandscapeLeft;
            else if (degrees == 270)
                Screen.orientation = ScreenOrientation.LandscapeRight;
        }

        public void ReloadCameraMode()
        {
            if (!IsSettled)
                return;
            int saved = PlayerPrefs.GetInt(ModePreference);
            if (saved < 0 || saved > 2)
                return;
            targetMode = saved;
            settledMode = NoMode;
        }

        public void ResumeRails()
        {
            enabled = true;
            CameraRail rail = CurrentRail;
            if (rail != null)
                rail.enabled = true;
        }

        // The time the introduction handed the camera over (negative before), for the summary.
        [NonSerialized] public float introductionEndTime = -1f;

        public void EndIntroduction()
        {
            introductionPending = false;
            introductionEndTime = Time.time;
        }

        public void ApplyLookOffset()
        {
            appliedLookOffset = new Vector2(Mathf.Clamp(appliedLookOffset.x, -15f, 15f), Mathf.Clamp(appliedLookOffset.y, -15f, 15f));
            appliedLookOffset = new Vector2(appliedLookOffset.x * 0.75f, appliedLookOffset.y * 0.75f);
            Camera camera = MainCamera();
            if (camera != null)
                camera.transform.rotation = Quaternion.Euler(lookOffset.x + appliedLookOffset.x, lookOffset.y + appliedLookOffset.y,
                                                             camera.transform.worldEulerAngles.z);
            if (appliedLookOffset.x * appliedLookOffset.x + appliedLookOffset.y * appliedLookOffset.y < 0.0001f)
                appliedLookOffset = Vector2.Zero;
        }

        // The relayed double tap: the rig has nothing to do on it.
        public void OnDoubleTap() { }
    }
}
