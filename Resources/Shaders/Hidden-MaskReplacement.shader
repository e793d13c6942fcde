// The mask camera's replacement shader: every opaque object is drawn in solid white over the
// mask's transparent black, so that the mask's alpha says where the glowing objects are.
Shader "Hidden/Mask Replacement" {
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            ZTest LEqual
            Cull Back
            ZWrite On
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
varying mediump vec2 uv;
void main()
{
    gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out mediump vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in mediump vec2 uv;
void main()
{
    fragColor = vec4(1.0, 1.0, 1.0, 1.0);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
