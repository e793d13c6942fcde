using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // What the controls share between passes: the active skin, the tooltip area, the control-id
    // hints of each control kind, the scroll step, the auto-repeat clock and the open scroll areas.
    public partial class GUI
    {
        static float s_ScrollStepSize = 10;
        static int s_ScrollRepeatOwner;
        static int s_TouchFieldOwner = -1;
        static GUISkin s_Skin;
        static Rect s_TooltipArea;
        // Each control kind keeps its own constant hint, so that a control keeps its id from pass
        // to pass while the controls before it stay the same.
        internal static readonly int panelHint = "Panel".GetHashCode();
        internal static readonly int holdButtonHint = "HoldButton".GetHashCode();
        internal static readonly int toggleHint = "Toggle".GetHashCode();
        internal static readonly int buttonGridHint = "ButtonGrid".GetHashCode();
        internal static readonly int sliderHint = "Slider".GetHashCode();
        internal static readonly int groupHint = "Group".GetHashCode();
        internal static readonly int scrollAreaHint = "ScrollArea".GetHashCode();
        internal static readonly Stack scrollAreaStack = new Stack();
        static DateTime s_NextRepeatTime = DateTime.Now;
        static int s_PagingSide;

        // The value change of one scroll-arrow step.
        internal static float scrollStepSize { get { return s_ScrollStepSize; } set { s_ScrollStepSize = value; } }
        // The scroll control whose arrow auto-repeats (0: none).
        internal static int scrollRepeatOwner { get { return s_ScrollRepeatOwner; } set { s_ScrollRepeatOwner = value; } }
        // The text input that owns the on-screen keyboard (-1: none).
        internal static int touchFieldOwner { get { return s_TouchFieldOwner; } set { s_TouchFieldOwner = value; } }
        // When the next auto-repeat step is due, and the side of the thumb (-1 before, 1 after,
        // 0 none) on which a press in a slider's trough began.
        internal static DateTime nextRepeatTime { get { return s_NextRepeatTime; } set { s_NextRepeatTime = value; } }
        internal static int pagingSide { get { return s_PagingSide; } set { s_PagingSide = value; } }

        // The skin controls draw with when they are given no style; only inside a GUI pass. Null
        // (or a destroyed skin) stands for the default skin.
        public static GUISkin currentSkin
        {
            get
            {
                GUIUtility.CheckOnGUI();
                return s_Skin;
            }
            set
            {
                GUIUtility.CheckOnGUI();
                if (!value)
                    value = GUIUtility.GetDefaultSkin();
                s_Skin = value;
                value.Activate();
            }
        }

        public static Rect tooltipArea { get { return s_TooltipArea; } set { s_TooltipArea = value; } }

        // The materials image drawing blends and copies with.
        public static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
    }
}
