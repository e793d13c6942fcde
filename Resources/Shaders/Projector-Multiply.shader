// Blob shadows and other darkening projections: the cookie, faded out towards the projector's far
// plane by the fall-off texture, multiplies the colour already in the frame. Drawn by projectors,
// which hand the vertex shader _Projector (object space into the cookie's 0..1 square, divided by
// w) and _ProjectorClip (x: the depth between near and far as 0..1). Outside the cookie's square,
// behind the projector and beyond its far plane the colour is white: the frame is left as it is.
Shader "Projector/Multiply" {
    Properties {
        _ShadowTex ("Cookie", 2D) = "gray" {}
        _FalloffTex ("FallOff", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Pass {
            ZWrite Off
            Offset -1, -1
            Fog { Mode Off }
            ColorMask RGB
            Blend DstColor Zero
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Projector;
uniform highp mat4 _ProjectorClip;
varying highp vec4 uvShadow;
varying highp float depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uvShadow = _Projector * _glesVertex;
    depth = (_ProjectorClip * _glesVertex).x;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _ShadowTex;
uniform sampler2D _FalloffTex;
varying highp vec4 uvShadow;
varying highp float depth;
void main()
{
    lowp vec4 result = vec4(1.0);
    if (uvShadow.w > 0.0 && depth >= 0.0 && depth <= 1.0)
    {
        highp vec2 uv = uvShadow.xy / uvShadow.w;
        if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0)
        {
            lowp vec4 cookie = texture2D(_ShadowTex, uv);
            lowp float falloff = texture2D(_FalloffTex, vec2(depth, 0.5)).a;
            result = vec4(mix(vec3(1.0), cookie.rgb, falloff), 1.0);
        }
    }
    gl_FragColor = result;
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Projector;
uniform highp mat4 _ProjectorClip;
out highp vec4 uvShadow;
out highp float depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uvShadow = _Projector * _glesVertex;
    depth = (_ProjectorClip * _glesVertex).x;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _ShadowTex;
uniform sampler2D _FalloffTex;
in highp vec4 uvShadow;
in highp float depth;
void main()
{
    lowp vec4 result = vec4(1.0);
    if (uvShadow.w > 0.0 && depth >= 0.0 && depth <= 1.0)
    {
        highp vec2 uv = uvShadow.xy / uvShadow.w;
        if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0)
        {
            lowp vec4 cookie = texture(_ShadowTex, uv);
            lowp float falloff = texture(_FalloffTex, vec2(depth, 0.5)).a;
            result = vec4(mix(vec3(1.0), cookie.rgb, falloff), 1.0);
        }
    }
    fragColor = result;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
