// The screen-space shadow blur of Hidden/Shadow-ScreenBlur with its eight taps turned by an angle
// of its own at every pixel. Written by scripts/make_lit_shaders.py: edit the script, not this
// file.
Shader "Hidden/Shadow-ScreenBlurRotated" {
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
#define ROTATED
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 orvel_ShadowBlurParams;
uniform highp vec4 _BlurOffsets[8];
varying highp vec2 uv;
// The depth of the surface at a screen position: 0 at the eye, 1 at the far plane.
highp float LinearDepth01(highp vec2 at)
{
    return 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, at).r + _ZBufferParams.y);
}
void main()
{
    highp float centre = LinearDepth01(uv);
    // orvel_ShadowBlurParams is (0.2 / far, 4 x softness fade / far): a tap counts fully on the
    // same surface and not at all once its depth differs from the centre's by 0.2 units plus
    // 4 x fade units per far distance of depth, so shadows do not bleed across silhouettes.
    highp float tolerance = orvel_ShadowBlurParams.x + orvel_ShadowBlurParams.y * centre;
#ifdef ROTATED
    // A rotation of the taps per pixel trades the pattern's banding for noise.
    highp float angle = 6.2831853 * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    highp vec2 turn = vec2(cos(angle), sin(angle));
#endif
    mediump float sum = texture2D(_MainTex, uv).r;
    mediump float total = 1.0;
    for (int i = 0; i < 8; ++i)
    {
        highp vec2 offset = _BlurOffsets[i].xy;
#ifdef ROTATED
        offset = vec2(offset.x * turn.x - offset.y * turn.y, offset.x * turn.y + offset.y * turn.x);
#endif
        highp vec2 at = uv + offset;
        mediump float weight = clamp(1.0 - abs(LinearDepth01(at) - centre) / tolerance, 0.0, 1.0);
        sum += texture2D(_MainTex, at).r * weight;
        total += weight;
    }
    gl_FragColor = vec4(sum / total);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#define ROTATED
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 orvel_ShadowBlurParams;
uniform highp vec4 _BlurOffsets[8];
in highp vec2 uv;
// The depth of the surface at a screen position: 0 at the eye, 1 at the far plane.
highp float LinearDepth01(highp vec2 at)
{
    return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, at).r + _ZBufferParams.y);
}
void main()
{
    highp float centre = LinearDepth01(uv);
    // orvel_ShadowBlurParams is (0.2 / far, 4 x softness fade / far): a tap counts fully on the
    // same surface and not at all once its depth differs from the centre's by 0.2 units plus
    // 4 x fade units per far distance of depth, so shadows do not bleed across silhouettes.
    highp float tolerance = orvel_ShadowBlurParams.x + orvel_ShadowBlurParams.y * centre;
#ifdef ROTATED
    // A rotation of the taps per pixel trades the pattern's banding for noise.
    highp float angle = 6.2831853 * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    highp vec2 turn = vec2(cos(angle), sin(angle));
#endif
    mediump float sum = texture(_MainTex, uv).r;
    mediump float total = 1.0;
    for (int i = 0; i < 8; ++i)
    {
        highp vec2 offset = _BlurOffsets[i].xy;
#ifdef ROTATED
        offset = vec2(offset.x * turn.x - offset.y * turn.y, offset.x * turn.y + offset.y * turn.x);
#endif
        highp vec2 at = uv + offset;
        mediump float weight = clamp(1.0 - abs(LinearDepth01(at) - centre) / tolerance, 0.0, 1.0);
        sum += texture(_MainTex, at).r * weight;
        total += weight;
    }
    fragColor = vec4(sum / total);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
