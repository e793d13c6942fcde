// The deferred path's lighting pass: adds one light's diffuse term into the light buffer from
// the normals buffer (world-space normals in red, green and blue). The light's direction towards
// the surface comes in _LightDir, its colour in _LightColor.
Shader "Hidden/Internal-PrePassLighting" {
    SubShader {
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
uniform highp mat4 glstate_matrix_mvp;
varying highp vec4 clipPosition;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    clipPosition = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _LightDir;
uniform lowp vec4 _LightColor;
varying highp vec4 clipPosition;
void main()
{
    // The light's volume is drawn in the scene: its pixel's place on the screen finds the normal.
    highp vec2 screenUV = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, screenUV).rgb * 2.0 - 1.0);
    highp float lambert = max(0.0, dot(normal, -normalize(_LightDir.xyz)));
    gl_FragColor = vec4(_LightColor.rgb * lambert, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
out highp vec4 clipPosition;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    clipPosition = gl_Position;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _LightDir;
uniform lowp vec4 _LightColor;
in highp vec4 clipPosition;
void main()
{
    // The light's volume is drawn in the scene: its pixel's place on the screen finds the normal.
    highp vec2 screenUV = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, screenUV).rgb * 2.0 - 1.0);
    highp float lambert = max(0.0, dot(normal, -normalize(_LightDir.xyz)));
    fragColor = vec4(_LightColor.rgb * lambert, 0.0);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
