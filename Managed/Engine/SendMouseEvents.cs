namespace OrvelEngine
{
    static partial class SendMouseEvents
    {
        // Called by the player loop once per frame. The OnMouse messages need hit tests against the
        // cameras, which the managed side does not have: no object is ever under the mouse and
        // nothing is sent.
        static void DoSendMouseEvents(int skipRTCameras)
        {
        }
    }
}
