// The immediate-mode GUI's texture blits (GUI.DrawTexture without alpha blending of its own): the
// texture's colour tinted by the vertex colour, its alpha the tint's alpha, cut to the current GUI
// clip through the clip texture.
Shader "Hidden/Internal-GUITextureBlit" {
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
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
varying lowp vec4 color;
varying mediump vec2 uv;
varying mediump vec2 clipUV;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
    uv = _glesMultiTexCoord0.xy;
    clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
varying lowp vec4 color;
varying mediump vec2 uv;
varying mediump vec2 clipUV;
void main()
{
    lowp vec4 c = vec4(texture2D(_MainTex, uv).rgb * color.rgb, color.a);
    c.a *= texture2D(_GUIClipTexture, clipUV).a;
    gl_FragColor = c;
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
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
out lowp vec4 color;
out mediump vec2 uv;
out mediump vec2 clipUV;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
    uv = _glesMultiTexCoord0.xy;
    clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
in lowp vec4 color;
in mediump vec2 uv;
in mediump vec2 clipUV;
void main()
{
    lowp vec4 c = vec4(texture(_MainTex, uv).rgb * color.rgb, color.a);
    c.a *= texture(_GUIClipTexture, clipUV).a;
    fragColor = c;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
