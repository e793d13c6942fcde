// A procedural sky: the zenith colour overhead, the horizon colour all around at eye level and the
// ground colour below, blended by the height of the view direction. The sky cube gives each vertex
// its position as the three-component texture coordinate, which is the direction from the camera;
// it is normalized per pixel, so the blend follows the view direction and not the cube's faces.
// Drawn behind the scene: no depth writes, no culling (the camera sits inside the cube), no fog.
Shader "Skybox/Gradient" {
    Properties {
        _ZenithColor ("Zenith", Color) = (0.16, 0.3, 0.62, 1)
        _HorizonColor ("Horizon", Color) = (0.74, 0.78, 0.86, 1)
        _GroundColor ("Ground", Color) = (0.26, 0.24, 0.22, 1)
    }
    SubShader {
        Tags { "Queue" = "Background" "RenderType" = "Background" }
        Pass {
            ZWrite Off
            Cull Off
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec3 direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    direction = _glesMultiTexCoord0.xyz;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _ZenithColor;
uniform lowp vec4 _HorizonColor;
uniform lowp vec4 _GroundColor;
varying mediump vec3 direction;
void main()
{
    mediump float height = normalize(direction).y;
    lowp vec4 sky = mix(_HorizonColor, _ZenithColor, sqrt(max(height, 0.0)));
    lowp vec4 ground = mix(_HorizonColor, _GroundColor, sqrt(max(-height, 0.0)));
    gl_FragColor = height >= 0.0 ? sky : ground;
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
out mediump vec3 direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    direction = _glesMultiTexCoord0.xyz;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform lowp vec4 _ZenithColor;
uniform lowp vec4 _HorizonColor;
uniform lowp vec4 _GroundColor;
in mediump vec3 direction;
void main()
{
    mediump float height = normalize(direction).y;
    lowp vec4 sky = mix(_HorizonColor, _ZenithColor, sqrt(max(height, 0.0)));
    lowp vec4 ground = mix(_HorizonColor, _GroundColor, sqrt(max(-height, 0.0)));
    fragColor = height >= 0.0 ? sky : ground;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
