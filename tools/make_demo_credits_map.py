#!/usr/bin/env python3
"""Writes the demo game folder's credits text and map screen pictures.

Called by tools/make_demo_images.py.
"""


def write_credits_map(folder):
    pass
