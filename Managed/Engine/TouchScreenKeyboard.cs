using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    public enum TouchScreenKeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        public uint keyboardKind;
        public uint autoCorrect;
        public uint multiLine;
        public uint secureEntry;
        public uint alertStyle;
    }

    // The on-screen keyboard a script opens for text input; m_Ptr is the engine's keyboard object.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TouchScreenKeyboard
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public TouchScreenKeyboard(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
                                   bool alert, string textPlaceholder)
        {
            TouchScreenKeyboard_InternalConstructorHelperArguments arguments = new TouchScreenKeyboard_InternalConstructorHelperArguments();
            arguments.keyboardKind = (uint)(int)keyboardType;
            arguments.autoCorrect = autocorrection ? 1u : 0u;
            arguments.multiLine = multiline ? 1u : 0u;
            arguments.secureEntry = secure ? 1u : 0u;
            arguments.alertStyle = alert ? 1u : 0u;
            TouchScreenKeyboard_InternalConstructorHelper(ref arguments, text, textPlaceholder);
        }

        ~TouchScreenKeyboard()
        {
            Destroy();
        }

        // Without alert style and with an empty placeholder.
        public static TouchScreenKeyboard OpenKeyboard(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
                                                       bool secure)
        {
            return OpenKeyboard(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        public static TouchScreenKeyboard OpenKeyboard(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
                                                       bool secure, bool alert, string textPlaceholder)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
        }

        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool done { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Destroy();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void TouchScreenKeyboard_InternalConstructorHelper(ref TouchScreenKeyboard_InternalConstructorHelperArguments arguments, string text,
                                                                  string textPlaceholder);
    }

    // The keyboard of the older script API.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class iPhoneKeyboard
    {
        [NonSerialized] internal IntPtr m_Ptr;

        ~iPhoneKeyboard()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Destroy();
    }
}
