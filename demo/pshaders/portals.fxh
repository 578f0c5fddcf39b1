// The portal quads of the mirror pass (position and colour, 16 bytes a
// vertex). "PortalsD" draws the quad in its vertex colour (the mirror pass
// multiplies the scene by it for the mirror's tint); "PortalsDZ" draws it at
// the far plane without colour, which puts the depth inside the mirror back
// to the far value before the reflected view is drawn.

float4x4 WorldViewProj;

struct PortalOut {
  float4 pos : POSITION;
  float4 colour : COLOR0;
};

PortalOut PortalVS(float3 pos : POSITION, float4 colour : COLOR0) {
  PortalOut o;
  o.pos = mul(float4(pos, 1.0), WorldViewProj);
  o.colour = colour;
  return o;
}

PortalOut PortalFarVS(float3 pos : POSITION, float4 colour : COLOR0) {
  PortalOut o;
  o.pos = mul(float4(pos, 1.0), WorldViewProj);
  o.pos.z = o.pos.w;
  o.colour = colour;
  return o;
}

float4 PortalPS(float4 colour : COLOR0) : COLOR { return colour; }

technique PortalsD {
  pass P0 {
    VertexShader = compile vs_2_0 PortalVS();
    PixelShader = compile ps_2_0 PortalPS();
  }
}

technique PortalsDZ {
  pass P0 {
    ColorWriteEnable = 0;
    VertexShader = compile vs_2_0 PortalFarVS();
    PixelShader = compile ps_2_0 PortalPS();
  }
}
