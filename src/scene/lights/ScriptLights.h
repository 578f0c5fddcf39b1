// World lights made by scripts and by level-object lamps. Both append
// WorldLight records to the main light list; a light's index in the list is
// its handle. The script functions are bound into Lua by the scripting
// runtime under the names "AddScriptWorldLight", "SetScriptLightPosition",
// "SetLightDirection", "SetWorldLightEffect" and "DisableScriptLight".
#pragma once

#include <cstdint>

// The Lua-visible light description, members in the order Lua sees them.
struct LightDesc {
  int32_t type = 0;  // 0 point, other values spot
  float a = 0, r = 0, g = 0, b = 0;  // 0..255
  float atten_start = 0;
  float atten_end = 0;
  float fov = 0;  // full cone angle in degrees
  uint8_t shadows = 0;
  uint8_t shade_quality = 0;
  uint8_t specular = 0;
  uint8_t dinamic = 0;  // effect kind + 1 (0 steady)
};

// Creates a light; returns its index. rotation: radians (x pitch, y yaw,
// z roll).
int32_t AddScriptWorldLight(int32_t type, const float position[3], const float rotation[3], uint32_t packedColour,
                            float attenStart, float attenEnd, float fovDegrees, uint8_t shadows,
                            uint8_t shadeQuality, uint8_t specular, uint8_t dinamic);
// The Lua form: packs the colour (a << 24 | r << 16 | g << 8 | b).
int32_t AddScriptWorldLight(const LightDesc& desc, const float position[3], const float rotation[3]);
// Setters of the script functions; an index outside the list is ignored.
void SetScriptLightPosition(int32_t index, const float position[3]);
void SetLightDirection(int32_t index, const float target[3]);
void DisableScriptLight(int32_t index);
// (SetWorldLightEffect: world/WorldLights.h.)

// At level start, after the map's lights: one light for every level object
// that exists, is active, shown, not destroyed and has a lamp.
void CreateObjectLights();
