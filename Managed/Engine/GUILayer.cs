using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Makes the camera on its game object draw the GUI elements, and finds the element under a
    // screen position.
    public sealed partial class GUILayer : Behaviour
    {
        // The topmost element under the screen position (pixels, rows from the bottom), or null:
        // null outside the camera's viewport; elements on the "Ignore Raycast" layer are never hit.
        public GUIElement HitTest(Vector3 screenPosition)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }
}
