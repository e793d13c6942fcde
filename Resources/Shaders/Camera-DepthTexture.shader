// Renders the camera's depth into a colour target where the device has no depth textures: the
// linear depth (0 at the eye, 1 at the far plane) packed into the four 8-bit channels.
Shader "Hidden/Camera-DepthTexture" {
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp float depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    depth = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
varying highp float depth;
void main()
{
    // Each channel keeps the fraction the one before cannot hold.
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * clamp(depth, 0.0, 0.999999));
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = bytes;
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _ProjectionParams;
out highp float depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    depth = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in highp float depth;
void main()
{
    // Each channel keeps the fraction the one before cannot hold.
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * clamp(depth, 0.0, 0.999999));
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    fragColor = bytes;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
