// Screen-space GUI textures: the texture tinted by the element's colour, where a colour of 0.5
// grey leaves the texture unchanged (hence the doubling), blended over the frame by its alpha.
Shader "Hidden/Internal-GUITexture" {
    Properties {
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "ForceSupported" = "True" "Queue" = "Overlay" }
        Lighting Off
        Blend SrcAlpha OneMinusSrcAlpha
        ZTest Always
        Cull Off
        ZWrite Off
        Fog { Mode Off }
        Pass {
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 color;
varying mediump vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
varying lowp vec4 color;
varying mediump vec2 uv;
void main()
{
    gl_FragColor = 2.0 * texture2D(_MainTex, uv) * color;
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 color;
out mediump vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
in lowp vec4 color;
in mediump vec2 uv;
void main()
{
    fragColor = 2.0 * texture(_MainTex, uv) * color;
}
#endif
"
                }
            }
        }
    }
    SubShader {
        Tags { "ForceSupported" = "True" "Queue" = "Overlay" }
        Lighting Off
        Blend SrcAlpha OneMinusSrcAlpha
        ZTest Always
        Cull Off
        ZWrite Off
        Fog { Mode Off }
        BindChannels {
            Bind "vertex", vertex
            Bind "color", color
            Bind "texcoord", texcoord0
        }
        Pass {
            SetTexture [_MainTex] { combine primary * texture double, primary * texture double }
        }
    }
    Fallback Off
}
