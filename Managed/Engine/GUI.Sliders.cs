namespace OrvelEngine
{
    // Horizontal and vertical value sliders over the slider handler.
    public partial class GUI
    {
        public static float HorizontalValueSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalValueSlider(position, value, leftValue, rightValue, currentSkin.hSliderTrackStyle, currentSkin.hSliderThumbStyle);
        }
        public static float HorizontalValueSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle track, GUIStyle thumb)
        {
            return ValueSlider(position, value, 0, leftValue, rightValue, track, thumb, true, GUIUtility.GetControlID(sliderHint, FocusType.Native, position));
        }

        public static float VerticalValueSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return VerticalValueSlider(position, value, topValue, bottomValue, currentSkin.vSliderTrackStyle, currentSkin.vSliderThumbStyle);
        }
        public static float VerticalValueSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle track, GUIStyle thumb)
        {
            return ValueSlider(position, value, 0, topValue, bottomValue, track, thumb, false, GUIUtility.GetControlID(sliderHint, FocusType.Native, position));
        }

        internal static float ValueSlider(Rect position, float value, float pageSize, float startValue, float endValue, GUIStyle track, GUIStyle thumb,
                                          bool horizontal, int id)
        {
            GUIUtility.CheckOnGUI();
            return new SliderHandler(position, value, pageSize, startValue, endValue, track, thumb, horizontal, id).Run();
        }
    }
}
