#!/usr/bin/env python3
"""Writes the settings template "saves/config.cfg" of the demo game folder.

The file is the engine's settings file: 88 little-endian fields, 445 bytes,
no header. The template holds the engine's start values with these changes
for the demo: a 1024 x 768 window, settings already confirmed (no settings
dialog on the first start), loose files instead of the package, sound not
muted, and the action keys filled in, including the console key (action 64,
the grave accent key).

Usage: tools/make_config_template.py [output]   (default demo/saves/config.cfg)
"""
import os
import struct
import sys

# (name, struct format, value) in file order.
DEFAULT_KEYS = [200, 208, 203, 205, 157, 241, 240, 242, 28, 26, 27, 22, 210, 46,
                47, 19, 2, 3, 4, 5, 6, 7, 8, 9, 63, 67, 239, 238]
CONSOLE_ACTION = 64
CONSOLE_KEY = 0x29


def action_keys():
    keys = bytearray(128)
    keys[:len(DEFAULT_KEYS)] = bytes(DEFAULT_KEYS)
    keys[CONSOLE_ACTION] = CONSOLE_KEY
    return bytes(keys)


FIELDS = [
    ("Color32Bit", "<i", 1),
    ("TripleBuffering", "<i", 1),
    ("CharacterShadows", "<i", 1),
    ("OffscreenFrame2", "<i", 0),
    ("TextureCompression", "<i", 1),
    ("Mirrors", "<i", 1),
    ("ScenePostprocessing", "<i", 1),
    ("MapDetailSwitch", "<i", 1),
    ("SettingsSwitch9", "<i", 0),
    ("DrawDistance", "<i", 0),
    ("ResolutionIndex", "<i", 0),
    ("AnisotropyLevel", "<i", 0),
    ("TextureFiltering", "<i", 0),
    ("TextureQuality", "<i", 0),
    ("LightMapQuality", "<i", 0),
    ("BumpMapQuality", "<i", 0),
    ("SkyProjection", "<i", 0),
    ("PixelShadersAvailable", "<i", 1),
    ("BumpMapping", "<i", 1),
    ("AntialiasingIndex", "<i", 0),
    ("Gamma", "<i", 50),
    ("DetailTexture", "<i", 1),
    ("DrawVegetation", "<i", 1),
    ("VegetationDensity", "<i", 0),
    ("VegetationRange", "<i", 25),
    ("SoundOn", "<i", 1),
    ("UseEax", "<i", 0),
    ("SpeakerConfig", "<i", 0),
    ("Virtualization3D", "<i", 0),
    ("SoundHardwareAcceleration", "<i", 1),
    ("MusicOn", "<i", 1),
    ("MusicVolume", "<i", 100),
    ("NPatches", "<B", 1),
    ("NPatchRefinement", "<i", 2),
    ("ShadowQuality", "<i", 1),
    ("SaveSlot", "<i", 0),
    ("PlayerClass", "<B", 0),
    ("RefreshRateIndex", "<i", 0),
    ("SelfShadowing", "<i", 1),
    ("VegetationAnimation", "<i", 1),
    ("OcclusionCulling", "<i", 0),
    ("PixelShaderVersion", "<i", 3),
    ("VertexShaderVersion", "<i", 0),
    ("SoftShadows", "<i", 1),
    ("DynamicMusicVolume", "<i", 50),
    ("SoundVolume", "<i", 100),
    ("ObjectShadows", "<i", 0),
    ("ActionKeyTable", "128s", action_keys()),
    ("SettingsConfirmed", "<B", 1),
    ("MouseSpeed", "<f", 1.0),
    ("MouseInvert", "<i", 0),
    ("ProfileBlock", "32s", bytes(32)),
    ("reserved", "32s", bytes(32)),
    ("LevelBumpMapping", "<i", 1),
    ("ParallaxMapping", "<i", 1),
    ("HdrEffects", "<B", 1),
    ("reserved byte", "<B", 0),
    ("Windowed", "<B", 1),
    ("UseFrameCounter", "<B", 1),
    ("OffscreenFrame", "<B", 0),
    ("EnableVideo", "<B", 1),
    ("NewRendererSwitch", "<B", 1),
    ("HdrQuality", "<i", 0),
    ("AmbientOcclusion", "<B", 0),
    ("ScreenWidth", "<f", 1024.0),
    ("ScreenHeight", "<f", 768.0),
    ("usePackage", "<B", 0),
    ("NoBlood", "<B", 0),
    ("NoDeadBodies", "<B", 0),
    ("SoundNotMuted", "<i", 1),
    ("GraphicsQuality", "<i", 0),
    ("Ssao", "<B", 1),
    ("ParallaxOption", "<B", 1),
    ("Sunrays", "<B", 1),
    ("BumpOption", "<B", 1),
    ("CameraAutoTracking", "<B", 1),
    ("MotionBlur", "<B", 1),
    ("VolumetricRays", "<B", 1),
    ("LowShadows", "<B", 1),
    ("HdrOption", "<B", 1),
    ("Specular", "<B", 1),
    ("LightsNearClip", "<B", 1),
    ("GrassOption", "<B", 1),
    ("DepthOfField", "<B", 1),
    ("DrawDialogText", "<B", 1),
    ("Inking", "<i", 1),
    ("PlainCameraOff", "<i", 0),
    ("Fur", "<B", 1),
]


def build():
    assert len(FIELDS) == 88
    data = b"".join(struct.pack(fmt, value) for _, fmt, value in FIELDS)
    assert len(data) == 445, len(data)
    return data


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo", "saves", "config.cfg")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
