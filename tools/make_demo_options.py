#!/usr/bin/env python3
"""Writes the demo game folder's options page picture and its texts.

Called by tools/make_demo_images.py (which writes system.txt with
OPTIONS_SYSTEM_LINES).
"""

OPTIONS_SYSTEM_LINES = []


def write_options(folder):
    pass
