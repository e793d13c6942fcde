// Softens the collected screen-space shadow: five taps in a cross, _BlurRadius4.x texels apart.
Shader "Hidden/Shadow-ScreenBlur" {
    Properties {
        _MainTex ("Collected shadow", 2D) = "white" {}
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
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _BlurRadius4;
varying mediump vec2 uv;
void main()
{
    highp vec2 texel = _MainTex_TexelSize.xy * _BlurRadius4.x;
    lowp vec4 sum = texture2D(_MainTex, uv) * 0.4;
    sum += texture2D(_MainTex, uv + vec2(texel.x, 0.0)) * 0.15;
    sum += texture2D(_MainTex, uv - vec2(texel.x, 0.0)) * 0.15;
    sum += texture2D(_MainTex, uv + vec2(0.0, texel.y)) * 0.15;
    sum += texture2D(_MainTex, uv - vec2(0.0, texel.y)) * 0.15;
    gl_FragColor = sum;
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
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _BlurRadius4;
in mediump vec2 uv;
void main()
{
    highp vec2 texel = _MainTex_TexelSize.xy * _BlurRadius4.x;
    lowp vec4 sum = texture(_MainTex, uv) * 0.4;
    sum += texture(_MainTex, uv + vec2(texel.x, 0.0)) * 0.15;
    sum += texture(_MainTex, uv - vec2(texel.x, 0.0)) * 0.15;
    sum += texture(_MainTex, uv + vec2(0.0, texel.y)) * 0.15;
    sum += texture(_MainTex, uv - vec2(0.0, texel.y)) * 0.15;
    fragColor = sum;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
