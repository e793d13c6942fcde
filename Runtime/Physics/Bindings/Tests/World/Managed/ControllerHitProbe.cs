using OrvelEngine;

namespace PhysicsWorldTests
{
    // Records the surfaces its character controller touches, with what the ControllerColliderHit holds.
    public class ControllerHitProbe : MonoBehaviour
    {
        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            CollisionProbe.Trace.Add("hit " + hit.collider.gameObject.name + " own " + (hit.controller != null && hit.controller.gameObject == gameObject) +
                                     " normal " + hit.normal.x.ToString("0.0") + " length " + hit.moveLength.ToString("0.0"));
        }
    }
}
