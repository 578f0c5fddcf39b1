// The step of a frame that turns the scene into the picture. The shader path
// brings the scene target over the current render target and, in the
// deferred mode ("deffered" 1), runs the deferred pass chain over it; then
// the trails and the debug queues. The fixed-function path copies the screen
// copy over the target.
#pragma once

void DrawFinalComposite();
