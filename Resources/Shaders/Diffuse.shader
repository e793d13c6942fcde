// The plain lit surface of the stage's props and the default of new materials: a texture tinted by
// a colour. The base pass lights it per vertex by the main directional light, the SH (ambient, the
// lights left to SH and the light probes) and, with VERTEXLIGHT_ON, four point lights; the
// additive pass adds one more light per draw, per pixel, for each light kind. Light colours count
// twice, the convention of the light set-up (the vertex lights' colours carry the factor already).
// The vertex-lit path takes the subshaders of "VertexLit".
Shader "Diffuse" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        LOD 200
        Pass {
            Name "FORWARD"
            Tags { "LightMode" = "ForwardBase" }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp mat4 _Object2World;
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    // Ambient, the lights beyond the per-pixel and per-vertex ones, and the probes: the nine SH
    // coefficients evaluated at the normal.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 sh;
    sh.r = dot(orvel_SHAr, n);
    sh.g = dot(orvel_SHAg, n);
    sh.b = dot(orvel_SHAb, n);
    highp vec4 quadratic = n.xyzz * n.yzzx;
    sh.r += dot(orvel_SHBr, quadratic);
    sh.g += dot(orvel_SHBg, quadratic);
    sh.b += dot(orvel_SHBb, quadratic);
    sh += orvel_SHC.rgb * (n.x * n.x - n.y * n.y);
    // The main directional light; _WorldSpaceLightPos0 is the direction towards it.
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    mediump vec3 sum = max(sh, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
#ifdef VERTEXLIGHT_ON
    // Four point lights at once, one per component; their colours carry the factor 2 already.
    highp vec3 world = (_Object2World * _glesVertex).xyz;
    highp vec4 toLightX = orvel_4LightPosX0 - world.x;
    highp vec4 toLightY = orvel_4LightPosY0 - world.y;
    highp vec4 toLightZ = orvel_4LightPosZ0 - world.z;
    highp vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(0.000001));
    highp vec4 ndotl = max(vec4(0.0), toLightX * normal.x + toLightY * normal.y + toLightZ * normal.z);
    highp vec4 diffuse = ndotl * inversesqrt(lengthSq) / (1.0 + lengthSq * orvel_4LightAtten0);
    sum += orvel_LightColor[0].rgb * diffuse.x + orvel_LightColor[1].rgb * diffuse.y +
           orvel_LightColor[2].rgb * diffuse.z + orvel_LightColor[3].rgb * diffuse.w;
#endif
    light = sum;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "VERTEXLIGHT_ON" }
                    "!!GLES
#define VERTEXLIGHT_ON
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp mat4 _Object2World;
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    // Ambient, the lights beyond the per-pixel and per-vertex ones, and the probes: the nine SH
    // coefficients evaluated at the normal.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 sh;
    sh.r = dot(orvel_SHAr, n);
    sh.g = dot(orvel_SHAg, n);
    sh.b = dot(orvel_SHAb, n);
    highp vec4 quadratic = n.xyzz * n.yzzx;
    sh.r += dot(orvel_SHBr, quadratic);
    sh.g += dot(orvel_SHBg, quadratic);
    sh.b += dot(orvel_SHBb, quadratic);
    sh += orvel_SHC.rgb * (n.x * n.x - n.y * n.y);
    // The main directional light; _WorldSpaceLightPos0 is the direction towards it.
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    mediump vec3 sum = max(sh, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
#ifdef VERTEXLIGHT_ON
    // Four point lights at once, one per component; their colours carry the factor 2 already.
    highp vec3 world = (_Object2World * _glesVertex).xyz;
    highp vec4 toLightX = orvel_4LightPosX0 - world.x;
    highp vec4 toLightY = orvel_4LightPosY0 - world.y;
    highp vec4 toLightZ = orvel_4LightPosZ0 - world.z;
    highp vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(0.000001));
    highp vec4 ndotl = max(vec4(0.0), toLightX * normal.x + toLightY * normal.y + toLightZ * normal.z);
    highp vec4 diffuse = ndotl * inversesqrt(lengthSq) / (1.0 + lengthSq * orvel_4LightAtten0);
    sum += orvel_LightColor[0].rgb * diffuse.x + orvel_LightColor[1].rgb * diffuse.y +
           orvel_LightColor[2].rgb * diffuse.z + orvel_LightColor[3].rgb * diffuse.w;
#endif
    light = sum;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp mat4 _Object2World;
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    // Ambient, the lights beyond the per-pixel and per-vertex ones, and the probes: the nine SH
    // coefficients evaluated at the normal.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 sh;
    sh.r = dot(orvel_SHAr, n);
    sh.g = dot(orvel_SHAg, n);
    sh.b = dot(orvel_SHAb, n);
    highp vec4 quadratic = n.xyzz * n.yzzx;
    sh.r += dot(orvel_SHBr, quadratic);
    sh.g += dot(orvel_SHBg, quadratic);
    sh.b += dot(orvel_SHBb, quadratic);
    sh += orvel_SHC.rgb * (n.x * n.x - n.y * n.y);
    // The main directional light; _WorldSpaceLightPos0 is the direction towards it.
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    mediump vec3 sum = max(sh, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
#ifdef VERTEXLIGHT_ON
    // Four point lights at once, one per component; their colours carry the factor 2 already.
    highp vec3 world = (_Object2World * _glesVertex).xyz;
    highp vec4 toLightX = orvel_4LightPosX0 - world.x;
    highp vec4 toLightY = orvel_4LightPosY0 - world.y;
    highp vec4 toLightZ = orvel_4LightPosZ0 - world.z;
    highp vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(0.000001));
    highp vec4 ndotl = max(vec4(0.0), toLightX * normal.x + toLightY * normal.y + toLightZ * normal.z);
    highp vec4 diffuse = ndotl * inversesqrt(lengthSq) / (1.0 + lengthSq * orvel_4LightAtten0);
    sum += orvel_LightColor[0].rgb * diffuse.x + orvel_LightColor[1].rgb * diffuse.y +
           orvel_LightColor[2].rgb * diffuse.z + orvel_LightColor[3].rgb * diffuse.w;
#endif
    light = sum;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
#ifdef VERTEXLIGHT_ON
uniform highp mat4 _Object2World;
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    // Ambient, the lights beyond the per-pixel and per-vertex ones, and the probes: the nine SH
    // coefficients evaluated at the normal.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 sh;
    sh.r = dot(orvel_SHAr, n);
    sh.g = dot(orvel_SHAg, n);
    sh.b = dot(orvel_SHAb, n);
    highp vec4 quadratic = n.xyzz * n.yzzx;
    sh.r += dot(orvel_SHBr, quadratic);
    sh.g += dot(orvel_SHBg, quadratic);
    sh.b += dot(orvel_SHBb, quadratic);
    sh += orvel_SHC.rgb * (n.x * n.x - n.y * n.y);
    // The main directional light; _WorldSpaceLightPos0 is the direction towards it.
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    mediump vec3 sum = max(sh, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
#ifdef VERTEXLIGHT_ON
    // Four point lights at once, one per component; their colours carry the factor 2 already.
    highp vec3 world = (_Object2World * _glesVertex).xyz;
    highp vec4 toLightX = orvel_4LightPosX0 - world.x;
    highp vec4 toLightY = orvel_4LightPosY0 - world.y;
    highp vec4 toLightZ = orvel_4LightPosZ0 - world.z;
    highp vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(0.000001));
    highp vec4 ndotl = max(vec4(0.0), toLightX * normal.x + toLightY * normal.y + toLightZ * normal.z);
    highp vec4 diffuse = ndotl * inversesqrt(lengthSq) / (1.0 + lengthSq * orvel_4LightAtten0);
    sum += orvel_LightColor[0].rgb * diffuse.x + orvel_LightColor[1].rgb * diffuse.y +
           orvel_LightColor[2].rgb * diffuse.z + orvel_LightColor[3].rgb * diffuse.w;
#endif
    light = sum;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
                }
            }
        }
        Pass {
            Name "FORWARD"
            Tags { "LightMode" = "ForwardAdd" }
            ZWrite Off
            ZTest LEqual
            Blend One One
            Fog { Color (0, 0, 0, 0) }
            Program "vp" {
                SubProgram "gles " {
                    Keywords { "POINT" }
                    "!!GLES
#define POINT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = textureCube(_LightTexture0, lightCoord).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture2D(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" }
                    "!!GLES
#define SPOT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = textureCube(_LightTexture0, lightCoord).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture2D(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES
#define DIRECTIONAL
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = textureCube(_LightTexture0, lightCoord).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture2D(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES
#define POINT_COOKIE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = textureCube(_LightTexture0, lightCoord).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture2D(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES
#define DIRECTIONAL_COOKIE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
varying mediump vec2 uv;
varying highp vec3 normal;
varying highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
varying highp vec3 lightCoord;
#endif
#ifdef SPOT
varying highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = textureCube(_LightTexture0, lightCoord).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture2D(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" }
                    "!!GLES3#version 300 es
#define POINT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec3 normal;
out highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
out highp vec3 lightCoord;
#endif
#ifdef SPOT
out highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
in mediump vec2 uv;
in highp vec3 normal;
in highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
in highp vec3 lightCoord;
#endif
#ifdef SPOT
in highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" }
                    "!!GLES3#version 300 es
#define SPOT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec3 normal;
out highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
out highp vec3 lightCoord;
#endif
#ifdef SPOT
out highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
in mediump vec2 uv;
in highp vec3 normal;
in highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
in highp vec3 lightCoord;
#endif
#ifdef SPOT
in highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec3 normal;
out highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
out highp vec3 lightCoord;
#endif
#ifdef SPOT
out highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
in mediump vec2 uv;
in highp vec3 normal;
in highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
in highp vec3 lightCoord;
#endif
#ifdef SPOT
in highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES3#version 300 es
#define POINT_COOKIE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec3 normal;
out highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
out highp vec3 lightCoord;
#endif
#ifdef SPOT
out highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
in mediump vec2 uv;
in highp vec3 normal;
in highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
in highp vec3 lightCoord;
#endif
#ifdef SPOT
in highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL_COOKIE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec3 normal;
out highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
out highp vec3 lightCoord;
#endif
#ifdef SPOT
out highp vec4 lightCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
in mediump vec2 uv;
in highp vec3 normal;
in highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
in highp vec3 lightCoord;
#endif
#ifdef SPOT
in highp vec4 lightCoord;
#endif
void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = texture(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = texture(_LightTexture0, lightCoord.xy).a;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
}
#endif
"
                }
            }
        }
    }
    Fallback "VertexLit"
}
