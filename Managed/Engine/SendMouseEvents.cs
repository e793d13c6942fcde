namespace OrvelEngine
{
    static partial class SendMouseEvents
    {
        // Called by the player loop once per frame. The OnMouse messages need the camera and input
        // API of the managed side, which add the hit tests in a file of their own; until then no
        // object is under the mouse and nothing is sent.
        static void DoSendMouseEvents(int skipRTCameras)
        {
        }
    }
}
