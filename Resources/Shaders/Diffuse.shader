// The plain lit surface of the stage's props and the default of new materials: a texture tinted by
// a colour. Written by scripts/make_lit_shaders.py: edit the script, not this file.
//
// Forward path: the base pass lights it per vertex by the main directional light, the SH (ambient,
// the lights left to SH and the light probes) and, with VERTEXLIGHT_ON, four point lights; the
// additive pass adds one more light per draw, per pixel, for each light kind (LIGHT1_POINT: and a
// second point light in the same draw). Light colours count
// twice, the convention of the light set-up (the vertex lights' colours carry the factor already).
// Both receive the shadow of their light through the shadow keywords: SHADOWS_DEPTH (a depth map,
// compared by the sampler with SHADOWS_NATIVE, averaged over four taps with SHADOWS_SOFT),
// SHADOWS_SCREEN (a directional light's map, looked up directly on these devices) and SHADOWS_CUBE
// (a point light's distances).
// Deferred path: the base pass writes the world-space normals, the final pass the albedo lit by
// the light buffer and the SH.
// The shadow caster writes the depth (with the light's bias), or for a point light the distance.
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
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_DEPTH" }
                    "!!GLES
#define SHADOWS_DEPTH
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_SCREEN" }
                    "!!GLES
#define SHADOWS_SCREEN
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                    "!!GLES
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "VERTEXLIGHT_ON" }
                    "!!GLES
#define VERTEXLIGHT_ON
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_DEPTH" }
                    "!!GLES
#define VERTEXLIGHT_ON
#define SHADOWS_DEPTH
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES
#define VERTEXLIGHT_ON
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_SCREEN" }
                    "!!GLES
#define VERTEXLIGHT_ON
#define SHADOWS_SCREEN
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                    "!!GLES
#define VERTEXLIGHT_ON
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
varying mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
#ifdef RECEIVES_SHADOWS
varying mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    gl_FragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_DEPTH" }
                    "!!GLES3#version 300 es
#define SHADOWS_DEPTH
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define SHADOWS_SCREEN
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_SCREEN" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_DEPTH" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_DEPTH
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_SCREEN
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "VERTEXLIGHT_ON" "SHADOWS_SCREEN" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define VERTEXLIGHT_ON
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
out mediump vec3 directLight;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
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
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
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
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
#ifdef RECEIVES_SHADOWS
in mediump vec3 directLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    fragColor = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    fragColor = vec4(albedo.rgb * light, albedo.a);
#endif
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
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" }
                    "!!GLES
#define SPOT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES
#define DIRECTIONAL
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES
#define POINT_COOKIE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES
#define DIRECTIONAL_COOKIE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT" "LIGHT1_POINT" }
                    "!!GLES
#define POINT
#define LIGHT1_POINT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "LIGHT1_POINT" }
                    "!!GLES
#define SPOT
#define LIGHT1_POINT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" }
                    "!!GLES
#define SPOT
#define SHADOWS_DEPTH
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT" "SHADOWS_CUBE" }
                    "!!GLES
#define POINT
#define SHADOWS_CUBE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                    "!!GLES
#define DIRECTIONAL
#define SHADOWS_SCREEN
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                    "!!GLES
#define DIRECTIONAL
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
varying highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
varying highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
varying highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
varying highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
varying highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2DEXT(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
varying highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    gl_FragColor = vec4(part0 + part1, 0.0);
#else
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" }
                    "!!GLES3#version 300 es
#define POINT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" }
                    "!!GLES3#version 300 es
#define SPOT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES3#version 300 es
#define POINT_COOKIE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL_COOKIE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" "LIGHT1_POINT" }
                    "!!GLES3#version 300 es
#define POINT
#define LIGHT1_POINT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "LIGHT1_POINT" }
                    "!!GLES3#version 300 es
#define SPOT
#define LIGHT1_POINT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define POINT
#define SHADOWS_CUBE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#define SHADOWS_SCREEN
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#define SHADOWS_SCREEN
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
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
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
out highp vec3 toLight1;
#endif
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
out highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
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
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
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
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
in highp vec3 toLight1;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
in highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
in highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return texture(_ShadowMapTexture, coord);
#else
    return float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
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
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = texture(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    fragColor = vec4(part0 + part1, 0.0);
#else
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"
                }
            }
        }
        Pass {
            Name "PREPASS"
            Tags { "LightMode" = "PrePassBase" }
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
varying highp vec3 normal;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
varying highp vec3 normal;
void main()
{
    // The world-space normal mapped into 0..1; alpha 0: no specular.
    gl_FragColor = vec4(normalize(normal) * 0.5 + 0.5, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
out highp vec3 normal;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in highp vec3 normal;
void main()
{
    // The world-space normal mapped into 0..1; alpha 0: no specular.
    fragColor = vec4(normalize(normal) * 0.5 + 0.5, 0.0);
}
#endif
"
                }
            }
        }
        Pass {
            Name "PREPASS"
            Tags { "LightMode" = "PrePassFinal" }
            ZWrite Off
            ZTest LEqual
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec4 screenPosition;
varying mediump vec3 ambient;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    screenPosition = gl_Position;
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
    ambient = max(sh, vec3(0.0));
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump sampler2D _LightBuffer;
varying mediump vec2 uv;
varying highp vec4 screenPosition;
varying mediump vec3 ambient;
void main()
{
    mediump vec4 texel = texture2D(_LightBuffer, screenPosition.xy / screenPosition.w * 0.5 + 0.5);
#ifdef HDR_LIGHT_PREPASS_ON
    // The lights added up.
    mediump vec3 light = texel.rgb;
#else
    // Each light multiplied in exp2(-its light) over white; a texel of 0 (beyond 8-bit range) is
    // held at a bright but finite light.
    mediump vec3 light = -log2(max(texel.rgb, vec3(0.001)));
#endif
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * (light + ambient), albedo.a);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "HDR_LIGHT_PREPASS_ON" }
                    "!!GLES
#define HDR_LIGHT_PREPASS_ON
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying highp vec4 screenPosition;
varying mediump vec3 ambient;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    screenPosition = gl_Position;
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
    ambient = max(sh, vec3(0.0));
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump sampler2D _LightBuffer;
varying mediump vec2 uv;
varying highp vec4 screenPosition;
varying mediump vec3 ambient;
void main()
{
    mediump vec4 texel = texture2D(_LightBuffer, screenPosition.xy / screenPosition.w * 0.5 + 0.5);
#ifdef HDR_LIGHT_PREPASS_ON
    // The lights added up.
    mediump vec3 light = texel.rgb;
#else
    // Each light multiplied in exp2(-its light) over white; a texel of 0 (beyond 8-bit range) is
    // held at a bright but finite light.
    mediump vec3 light = -log2(max(texel.rgb, vec3(0.001)));
#endif
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * (light + ambient), albedo.a);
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
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec4 screenPosition;
out mediump vec3 ambient;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    screenPosition = gl_Position;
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
    ambient = max(sh, vec3(0.0));
}
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump sampler2D _LightBuffer;
in mediump vec2 uv;
in highp vec4 screenPosition;
in mediump vec3 ambient;
void main()
{
    mediump vec4 texel = texture(_LightBuffer, screenPosition.xy / screenPosition.w * 0.5 + 0.5);
#ifdef HDR_LIGHT_PREPASS_ON
    // The lights added up.
    mediump vec3 light = texel.rgb;
#else
    // Each light multiplied in exp2(-its light) over white; a texel of 0 (beyond 8-bit range) is
    // held at a bright but finite light.
    mediump vec3 light = -log2(max(texel.rgb, vec3(0.001)));
#endif
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * (light + ambient), albedo.a);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "HDR_LIGHT_PREPASS_ON" }
                    "!!GLES3#version 300 es
#define HDR_LIGHT_PREPASS_ON
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out highp vec4 screenPosition;
out mediump vec3 ambient;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    screenPosition = gl_Position;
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
    ambient = max(sh, vec3(0.0));
}
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump sampler2D _LightBuffer;
in mediump vec2 uv;
in highp vec4 screenPosition;
in mediump vec3 ambient;
void main()
{
    mediump vec4 texel = texture(_LightBuffer, screenPosition.xy / screenPosition.w * 0.5 + 0.5);
#ifdef HDR_LIGHT_PREPASS_ON
    // The lights added up.
    mediump vec3 light = texel.rgb;
#else
    // Each light multiplied in exp2(-its light) over white; a texel of 0 (beyond 8-bit range) is
    // held at a bright but finite light.
    mediump vec3 light = -log2(max(texel.rgb, vec3(0.001)));
#endif
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * (light + ambient), albedo.a);
}
#endif
"
                }
            }
        }
        Pass {
            Name "SHADOWCASTER"
            Tags { "LightMode" = "ShadowCaster" }
            ZWrite On
            ZTest LEqual
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
// Declared first and unconditionally: the fog edit puts its declarations behind the leading
// preprocessor lines, which therefore must not open a conditional.
uniform highp vec4 _LightPositionRange;
#ifdef SHADOWS_CUBE
varying highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = bytes;
#else
    // Only the depth counts.
    gl_FragColor = vec4(0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_CUBE" }
                    "!!GLES
#define SHADOWS_CUBE
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
// Declared first and unconditionally: the fog edit puts its declarations behind the leading
// preprocessor lines, which therefore must not open a conditional.
uniform highp vec4 _LightPositionRange;
#ifdef SHADOWS_CUBE
varying highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = bytes;
#else
    // Only the depth counts.
    gl_FragColor = vec4(0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
// Declared first and unconditionally: the fog edit puts its declarations behind the leading
// preprocessor lines, which therefore must not open a conditional.
uniform highp vec4 _LightPositionRange;
#ifdef SHADOWS_CUBE
in highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    fragColor = bytes;
#else
    // Only the depth counts.
    fragColor = vec4(0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define SHADOWS_CUBE
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
// Declared first and unconditionally: the fog edit puts its declarations behind the leading
// preprocessor lines, which therefore must not open a conditional.
uniform highp vec4 _LightPositionRange;
#ifdef SHADOWS_CUBE
in highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    fragColor = bytes;
#else
    // Only the depth counts.
    fragColor = vec4(0.0);
#endif
}
#endif
"
                }
            }
        }
    }
    Fallback "VertexLit"
}
