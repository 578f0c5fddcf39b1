// The level's techniques: "HardGeomLMap" draws the map's polygons with the
// material texture (stage 0) times the baked light map (stage 1); "PortalsD"
// draws a mirror's quad in the mirror tint and "PortalsDZ" puts the far depth
// into the mirror's pixels.

float4x4 WorldViewProj;
float4 TexDuDv;
float4 ClipPlane0;
float4 DepthParam;  // x: 1 / the frame's far distance
float4 ViewEye;     // the camera position of the world pass

sampler2D DiffuseMap : register(s0);
sampler2D LightMap : register(s1);

// Every surface of the world pass writes four colours. Target 0 is the scene
// target: the lit colour, as the forward path shows it. In the deferred mode
// targets 1 to 3 are the deferred buffers the light passes read:
//   1 deferred buffer 1: view depth / far distance in x, y and z
//   2 deferred buffer 2: world normal x 0.5 + 0.5, reflection in a
//   3 deferred buffer 0: surface colour (albedo), glow in a
// Without them (the forward path) only target 0 is written.
struct GBufferOut {
  float4 colour : COLOR0;
  float4 depth : COLOR1;
  float4 normal : COLOR2;
  float4 albedo : COLOR3;
};

GBufferOut GBuffer(float4 albedo, float3 light, float glow, float3 normal, float viewDepth) {
  GBufferOut o;
  o.colour = float4(albedo.rgb * light + albedo.rgb * glow, albedo.a);
  float d = viewDepth * DepthParam.x;
  o.depth = float4(d, d, d, 1.0);
  o.normal = float4(normalize(normal) * 0.5 + 0.5, 0.0);
  o.albedo = float4(albedo.rgb, glow);
  return o;
}

struct LevelOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
  float2 lightUv : TEXCOORD1;
  float4 local : TEXCOORD2;
  float depth : TEXCOORD3;
};

LevelOut LevelVS(float3 pos : POSITION, float2 uv : TEXCOORD0, float2 lightUv : TEXCOORD1) {
  LevelOut o;
  o.pos = mul(float4(pos, 1.0), WorldViewProj);
  o.uv = uv + TexDuDv.xy;
  o.lightUv = lightUv;
  o.local = float4(pos, 1.0);
  o.depth = o.pos.w;
  return o;
}

// The level's polygons are flat: their normal is the one of the plane the
// pixel's neighbours span, turned to the side the polygon is seen from.
GBufferOut LevelPS(float2 uv : TEXCOORD0, float2 lightUv : TEXCOORD1, float4 local : TEXCOORD2,
                   float depth : TEXCOORD3) {
#ifdef CLIPPLANE
  clip(dot(local, ClipPlane0));
#endif
  float4 colour = tex2D(DiffuseMap, uv);
  float4 light = tex2D(LightMap, lightUv);
  float3 normal = cross(ddy(local.xyz), ddx(local.xyz));
  if (dot(normal, normal) < 1e-12) normal = float3(0.0, 1.0, 0.0);
  if (dot(normal, ViewEye.xyz - local.xyz) < 0.0) normal = -normal;
  return GBuffer(colour, light.rgb, 0.0, normal, depth);
}

technique HardGeomLMap {
  pass P0 {
    VertexShader = compile vs_2_0 LevelVS();
    PixelShader = compile ps_2_0 LevelPS();
  }
}

struct QuadOut {
  float4 pos : POSITION;
};

QuadOut MirrorVS(float3 pos : POSITION) {
  QuadOut o;
  o.pos = mul(float4(pos, 1.0), WorldViewProj);
  return o;
}

// The far depth: z equal to w.
QuadOut MirrorDepthVS(float3 pos : POSITION) {
  QuadOut o;
  o.pos = mul(float4(pos, 1.0), WorldViewProj);
  o.pos.z = o.pos.w;
  return o;
}

float4 MirrorTintPS() : COLOR { return float4(0.85, 0.9, 0.95, 1.0); }

technique PortalsD {
  pass P0 {
    ColorWriteEnable = 15;
    VertexShader = compile vs_2_0 MirrorVS();
    PixelShader = compile ps_2_0 MirrorTintPS();
  }
}

technique PortalsDZ {
  pass P0 {
    ColorWriteEnable = 0;
    VertexShader = compile vs_2_0 MirrorDepthVS();
    PixelShader = compile ps_2_0 MirrorTintPS();
  }
}
