#!/usr/bin/env python3
"""Writes the demo game folder's sprite menu pictures and its texts.

Called by tools/make_demo_images.py (which writes system.txt with
SPRITE_MENU_SYSTEM_LINES).
"""

SPRITE_MENU_SYSTEM_LINES = []


def write_sprite_menu(folder):
    pass
