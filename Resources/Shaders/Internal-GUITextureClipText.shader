// The immediate-mode GUI's text: the font texture's alpha is the glyphs' coverage, the vertex
// colour (times _Color) the text's colour; cut to the current GUI clip through the clip texture.
Shader "Hidden/Internal-GUITextureClipText" {
    Properties {
        _MainTex ("Texture", 2D) = "white" {}
        _Color ("Text Color", Color) = (1,1,1,1)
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
uniform lowp vec4 _Color;
varying lowp vec4 color;
varying mediump vec2 uv;
varying mediump vec2 clipUV;
void main()
{
    lowp vec4 c = color * _Color;
    c.a *= texture2D(_MainTex, uv).a * texture2D(_GUIClipTexture, clipUV).a;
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
uniform lowp vec4 _Color;
in lowp vec4 color;
in mediump vec2 uv;
in mediump vec2 clipUV;
void main()
{
    lowp vec4 c = color * _Color;
    c.a *= texture(_MainTex, uv).a * texture(_GUIClipTexture, clipUV).a;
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
