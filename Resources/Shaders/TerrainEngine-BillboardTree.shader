// The terrain's far trees: each quad's four vertices stand at the tree's foot; the second UVs
// give the corner, which opens along the imposter camera's right and up axes, and the first UVs
// pick the tree's prototype from the imposter texture (its bottom or top by the sign of y). The
// up axis leans back at steep pitches (its w, the squash factor). Cut out by the picture's alpha.
Shader "Hidden/TerrainEngine/BillboardTree" {
    Properties {
        _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Transparent-100" "IgnoreProjector" = "True" "RenderType" = "TreeBillboard" }
        Pass {
            Cull Off
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
attribute vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _TreeBillboardCameraRight;
uniform highp vec4 _TreeBillboardCameraUp;
uniform highp vec4 _TreeBillboardCameraFront;
uniform highp vec4 _TreeBillboardCameraPos;
uniform highp vec4 _TreeBillboardDistances;
varying mediump vec2 uv;
varying lowp vec4 color;
void main()
{
    highp vec4 vertex = _glesVertex;
    highp vec3 offset = vertex.xyz - _TreeBillboardCameraPos.xyz;
    highp float sqrDistance = dot(offset.xz, offset.xz);
    vertex.xyz += _glesMultiTexCoord1.x * _TreeBillboardCameraRight.xyz;
    vertex.xyz += _glesMultiTexCoord1.y * mix(vec3(0.0, 1.0, 0.0), _TreeBillboardCameraUp.xyz, _TreeBillboardCameraUp.w);
    // Trees beyond the tree distance are not drawn.
    if (sqrDistance > _TreeBillboardDistances.x)
        vertex.xyz = _glesVertex.xyz;
    gl_Position = glstate_matrix_mvp * vertex;
    uv = vec2(_glesMultiTexCoord0.x, _glesMultiTexCoord0.y > 0.0 ? 1.0 : 0.0);
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
varying mediump vec2 uv;
varying lowp vec4 color;
void main()
{
    lowp vec4 c = texture2D(_MainTex, uv);
    if (c.a < 0.5)
        discard;
    gl_FragColor = vec4(c.rgb * color.rgb, 1.0);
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
in vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _TreeBillboardCameraRight;
uniform highp vec4 _TreeBillboardCameraUp;
uniform highp vec4 _TreeBillboardCameraFront;
uniform highp vec4 _TreeBillboardCameraPos;
uniform highp vec4 _TreeBillboardDistances;
out mediump vec2 uv;
out lowp vec4 color;
void main()
{
    highp vec4 vertex = _glesVertex;
    highp vec3 offset = vertex.xyz - _TreeBillboardCameraPos.xyz;
    highp float sqrDistance = dot(offset.xz, offset.xz);
    vertex.xyz += _glesMultiTexCoord1.x * _TreeBillboardCameraRight.xyz;
    vertex.xyz += _glesMultiTexCoord1.y * mix(vec3(0.0, 1.0, 0.0), _TreeBillboardCameraUp.xyz, _TreeBillboardCameraUp.w);
    // Trees beyond the tree distance are not drawn.
    if (sqrDistance > _TreeBillboardDistances.x)
        vertex.xyz = _glesVertex.xyz;
    gl_Position = glstate_matrix_mvp * vertex;
    uv = vec2(_glesMultiTexCoord0.x, _glesMultiTexCoord0.y > 0.0 ? 1.0 : 0.0);
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
in mediump vec2 uv;
in lowp vec4 color;
void main()
{
    lowp vec4 c = texture(_MainTex, uv);
    if (c.a < 0.5)
        discard;
    fragColor = vec4(c.rgb * color.rgb, 1.0);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
