// The zoom capture: while the zoom view asks for it, the finished frame is
// copied at half the screen size into the zoom capture surface, and the
// camera-view widget shows that picture in a rectangle of its own target.
#pragma once

#include "platform/d3d9/d3d9.h"

// The half-size capture surface (a render-target surface of at least half
// the screen width and height). Made on first use; released with the other
// default-pool objects before a device reset.
extern IDirect3DSurface9* ZoomCaptureSurface;
// Makes the surface when it does not exist; false when the device cannot.
bool CreateZoomCaptureSurface();
void ReleaseZoomCaptureSurface();

// The copy at the end of the deferred chain: while the zoom view's capture
// flag is set, render target 0 goes into the rectangle (0, 0, screen width /
// 2, screen height / 2) of the capture surface with linear filtering.
void CopyZoomCapture();

// Stretches the captured rectangle (0, 0, screen width / 2, screen height /
// 2) into `destination` of render target 0 with linear filtering. Nothing
// while no capture surface exists.
void DrawZoomCapture(const RECT& destination);
