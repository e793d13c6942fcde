using OrvelEngine;

namespace DanceFloor
{
    // Watches the accelerometer for a left-right-centre wrist shake within a second of the first
    // tilt; shakeState (3 = shake completed) is for other code to poll. It logs each new touch.
    public class ShakeDetector : MonoBehaviour
    {
        public int shakeState;
        public float shakeTimer;

        void Start()
        {
            Debug.Log("ShakeDetector on");
        }

        void Update()
        {
            if (Input.touchCount > 0 && Input.GetTouch(0).phase == TouchPhase.Began)
                Debug.Log("ShakeDetector: a touch began");
            bool hasEvent = Input.accelerationEventCount > 0;
            Step(Time.deltaTime, hasEvent, hasEvent ? Input.acceleration.x : 0f);
        }

        // One frame: the timer runs out (abandoning the shake), then an acceleration event moves
        // the state on.
        public void Step(float dt, bool accelerationEvent, float x)
        {
            if (shakeTimer > 0f)
            {
                shakeTimer -= dt;
                if (shakeTimer <= 0f)
                {
                    shakeTimer = 0f;
                    shakeState = 0;
                }
            }
            if (!accelerationEvent)
                return;
            switch (shakeState)
            {
                case 0:
                    if (x < -0.75f)
                    {
                        shakeTimer = 1.0f;
                        shakeState = 1;
                    }
                    break;
                case 1:
                    if (x > 0.75f)
                        shakeState = 2;
                    break;
                case 2:
                    if (x > -0.25f && x < 0.25f)
                        shakeState = 3;
                    break;
                case 3:
                    shakeState = 0;
                    break;
            }
        }
    }

    // Moves its object on the floor with the arrow keys: up/down along z, right/left along x.
    public class ArrowKeyMover : MonoBehaviour
    {
        public float step = 0.1f;

        void Start() { }

        void Update()
        {
            transform.position = Move(transform.position, step, Input.GetKey(KeyCodeValue.Up), Input.GetKey(KeyCodeValue.Down),
                                      Input.GetKey(KeyCodeValue.Right), Input.GetKey(KeyCodeValue.Left));
        }

        public static Vector3 Move(Vector3 p, float step, bool up, bool down, bool right, bool left)
        {
            if (up)
                p.z += step;
            if (down)
                p.z -= step;
            if (right)
                p.x += step;
            if (left)
                p.x -= step;
            return p;
        }
    }
}
