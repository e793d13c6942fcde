// A flat mirror: its tint blended with the scene rendered from the viewing camera mirrored in the
// surface's plane (_ReflectionTex), looked up where _ReflectionMatrix projects the surface's point
// into that picture. The tint's alpha is how much of the reflection shows.
Shader "FX/Reflective Floor" {
    Properties {
        _Color ("Tint (A = reflectivity)", Color) = (0.16, 0.16, 0.2, 0.75)
        _ReflectionTex ("Reflection", 2D) = "black" {}
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        LOD 100
        Pass {
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _ReflectionMatrix;
varying highp vec4 reflectionPosition;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    reflectionPosition = _ReflectionMatrix * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _ReflectionTex;
uniform lowp vec4 _Color;
varying highp vec4 reflectionPosition;
void main()
{
    lowp vec4 reflection = texture2D(_ReflectionTex, reflectionPosition.xy / reflectionPosition.w);
    gl_FragColor = vec4(mix(_Color.rgb, reflection.rgb, _Color.a), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _ReflectionMatrix;
out highp vec4 reflectionPosition;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    reflectionPosition = _ReflectionMatrix * _glesVertex;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _ReflectionTex;
uniform lowp vec4 _Color;
in highp vec4 reflectionPosition;
void main()
{
    lowp vec4 reflection = texture(_ReflectionTex, reflectionPosition.xy / reflectionPosition.w);
    fragColor = vec4(mix(_Color.rgb, reflection.rgb, _Color.a), 1.0);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
