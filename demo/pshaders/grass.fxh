// Grass of the deferred mode: the baked grass batches (position, normal,
// texture coordinates, sway weight) swaying in the wind. GrassWindDir holds
// the wind (xyz) and the time in seconds (w); WindPlane is the vertical plane
// through the eye across the wind, so that blades on either side lean apart
// a little; GrassParam holds the sway amplitude (x), the sway speed (y) and
// the share of the light colour over the ambient (z). The texture on stage 0
// is the grass texture; texels below the alpha reference are cut.

// WorldViewProj is the scene file's (level.fxh), included before this part.
float4x4 World;
float4 GrassParam = float4(0.1, 3.0, 0.62, 0.0);
float4 GrassWindDir;
float4 WindPlane;
float4 LightColor;
float4 GrassTexParam;
float4 GrassExtra;

sampler2D GrassTexture;

struct GrassOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
  float3 light : TEXCOORD1;
  float3 normal : TEXCOORD2;
  float depth : TEXCOORD3;
};

GrassOut GrassVS(float3 pos : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0, float sway : TEXCOORD1) {
  GrassOut o;
  float3 world = mul(float4(pos, 1.0), World).xyz;
  float side = dot(float4(world, 1.0), WindPlane) >= 0.0 ? 1.0 : -1.0;
  float wave = sin(GrassWindDir.w * GrassParam.y + world.x * 0.01 + world.z * 0.013);
  float3 lean = GrassWindDir.xyz * (1.0 + wave * GrassParam.x) + float3(side, 0.0, side) * wave * GrassParam.x;
  world += lean * sway;
  o.pos = mul(float4(world, 1.0), WorldViewProj);
  o.uv = uv;
  float up = saturate(normal.y * 0.5 + 0.5);
  o.light = float3(1.0 - GrassParam.z, 1.0 - GrassParam.z, 1.0 - GrassParam.z) + LightColor.rgb * GrassParam.z * up;
  o.normal = mul(normal, (float3x3)World);
  o.depth = o.pos.w;
  return o;
}

GBufferOut GrassPS(float2 uv : TEXCOORD0, float3 light : TEXCOORD1, float3 normal : TEXCOORD2,
                   float depth : TEXCOORD3) {
  float4 texel = tex2D(GrassTexture, uv);
  clip(texel.a - 0.627);
  return GBuffer(texel, light, 0.0, normal, depth);
}

technique MRTAnimGrassInterpolatedNormal {
  pass P0 {
    CullMode = NONE;
    AlphaBlendEnable = FALSE;
    VertexShader = compile vs_2_0 GrassVS();
    PixelShader = compile ps_2_0 GrassPS();
  }
}
