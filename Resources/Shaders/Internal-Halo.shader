// Halos around lights: the fall-off texture's alpha times the halo's vertex colour, added over the
// scene with a soft blend that brightens dark pixels more than bright ones; tested against depth,
// not written.
Shader "Hidden/Internal-Halo" {
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            ZWrite Off
            Cull Off
            Fog { Mode Off }
            Blend OneMinusDstColor One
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
uniform sampler2D _HaloFalloff;
varying lowp vec4 color;
varying mediump vec2 uv;
void main()
{
    gl_FragColor = texture2D(_HaloFalloff, uv).a * color;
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
uniform sampler2D _HaloFalloff;
in lowp vec4 color;
in mediump vec2 uv;
void main()
{
    fragColor = texture(_HaloFalloff, uv).a * color;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
