// Lens flares: the flare texture tinted by each element's vertex colour, added onto the frame over
// everything (no depth test or write).
Shader "Hidden/Internal-Flare" {
    SubShader {
        Tags { "Queue" = "Overlay" }
        Pass {
            ZTest Always
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            Blend One One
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
uniform sampler2D _FlareTexture;
varying lowp vec4 color;
varying mediump vec2 uv;
void main()
{
    gl_FragColor = texture2D(_FlareTexture, uv) * color;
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
uniform sampler2D _FlareTexture;
in lowp vec4 color;
in mediump vec2 uv;
void main()
{
    fragColor = texture(_FlareTexture, uv) * color;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
