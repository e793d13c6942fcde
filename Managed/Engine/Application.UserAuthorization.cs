using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Asking the user for the camera and the microphone.
    public sealed partial class Application
    {
        // The operation is done once the user answered (at once when the modes are granted
        // already, or when another request is still pending, which is reported).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(UserAuthorization mode);

        // Whether every mode asked for is granted.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasUserAuthorization(UserAuthorization mode);

        // The authorization dialog's answer to the pending request.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ReplyToUserAuthorizationRequest(bool reply, bool remember);

        // An answer that is not remembered for later requests.
        internal static void ReplyToUserAuthorizationRequest(bool reply)
        {
            ReplyToUserAuthorizationRequest(reply, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetUserAuthorizationRequestMode_Internal();

        // The modes of the pending request; 0 when none is pending.
        internal static UserAuthorization GetUserAuthorizationRequestMode()
        {
            return (UserAuthorization)GetUserAuthorizationRequestMode_Internal();
        }
    }
}
