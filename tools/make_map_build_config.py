#!/usr/bin/env python3
"""Writes the level compiler's settings "saves/config_map_build.cfg".

The file is what the "Radiosity setup" dialog saves: 14 little-endian fields,
44 bytes, no header. Without a display the compiler takes its answers from
it. Two presets for the demo's set-up:

  direct  the demo level keeps the light of its bake: one occlusion pass
          whose occluders are white (min AO grey 255) leaves every light map
          as it is
  bounce  the engine's defaults: an occlusion pass and a colour pass with
          the first ambient preset, which bring the bounced light in

Usage: tools/make_map_build_config.py direct|bounce [output]
       (default output demo/saves/config_map_build.cfg)
"""
import os
import struct
import sys

# (name, struct format, default) in file order.
FIELDS = [
    ("Fov", "<f", 120.0),
    ("Dist", "<f", 1500.0),
    ("RadiosityPasses", "<i", 2),
    ("EnablePortals", "<B", 1),
    ("EnableWarnings", "<i", 1),
    ("SoftShadows", "<B", 1),
    ("AmbientPreset", "<i", 0),
    ("Antialiasing", "<B", 0),
    ("LightmapQuality", "<B", 0),
    ("BuildAmbientOcclusion", "<i", 0),
    ("MinAOColor", "<i", 64),
    ("FogStartDist", "<i", 20),
    ("QuickCalc", "<i", 0),
    ("ToonShading", "<i", 0),
]

PRESETS = {
    "direct": {"RadiosityPasses": 1, "MinAOColor": 255},
    "bounce": {},
}


def config_bytes(preset):
    values = PRESETS[preset]
    return b"".join(struct.pack(fmt, values.get(name, default)) for name, fmt, default in FIELDS)


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in PRESETS:
        sys.exit(__doc__)
    out = sys.argv[2] if len(sys.argv) > 2 else "demo/saves/config_map_build.cfg"
    data = config_bytes(sys.argv[1])
    assert len(data) == 44
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
