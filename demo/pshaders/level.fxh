// The level's techniques: "HardGeomLMap" draws the map's polygons with the
// material texture (stage 0) times the baked light map (stage 1); "PortalsD"
// draws a mirror's quad in the mirror tint and "PortalsDZ" puts the far depth
// into the mirror's pixels.

float4x4 WorldViewProj;
float4 TexDuDv;
float4 ClipPlane0;

sampler2D DiffuseMap : register(s0);
sampler2D LightMap : register(s1);

struct LevelOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
  float2 lightUv : TEXCOORD1;
  float4 local : TEXCOORD2;
};

LevelOut LevelVS(float3 pos : POSITION, float2 uv : TEXCOORD0, float2 lightUv : TEXCOORD1) {
  LevelOut o;
  o.pos = mul(float4(pos, 1.0), WorldViewProj);
  o.uv = uv + TexDuDv.xy;
  o.lightUv = lightUv;
  o.local = float4(pos, 1.0);
  return o;
}

float4 LevelPS(float2 uv : TEXCOORD0, float2 lightUv : TEXCOORD1, float4 local : TEXCOORD2) : COLOR {
#ifdef CLIPPLANE
  clip(dot(local, ClipPlane0));
#endif
  float4 colour = tex2D(DiffuseMap, uv);
  float4 light = tex2D(LightMap, lightUv);
  return float4(colour.rgb * light.rgb, colour.a);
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
