// The mask effect's composite: the camera's image plus a soft glow, the reduced image where the
// reduced mask covers it (point-sampled quarter-size textures, so the glow is blocky and soft).
Shader "Hidden/Mask Composite" {
    Properties {
        _MainTex ("Image", 2D) = "white" {}
        _ReducedTex ("Reduced image", 2D) = "black" {}
        _MaskTex ("Reduced mask", 2D) = "black" {}
    }
    SubShader {
        Pass {
            ZTest Always
            Cull Off
            ZWrite Off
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
uniform sampler2D _MainTex;
uniform sampler2D _ReducedTex;
uniform sampler2D _MaskTex;
varying mediump vec2 uv;
void main()
{
    gl_FragColor = texture2D(_MainTex, uv) + texture2D(_ReducedTex, uv) * (texture2D(_MaskTex, uv).a * 0.35);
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
uniform sampler2D _MainTex;
uniform sampler2D _ReducedTex;
uniform sampler2D _MaskTex;
in mediump vec2 uv;
void main()
{
    fragColor = texture(_MainTex, uv) + texture(_ReducedTex, uv) * (texture(_MaskTex, uv).a * 0.35);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
