// What the core services reach of the subsystems above them, bound by the
// application at start-up: console commands and hooks, the profiler's screen
// output and the debug queues' device renderer.
#pragma once

// Binds the renderer's, sound's, physics', the interface's and the game
// object's console commands, the console's typing and line hooks, the
// profiler's screen output, the debug queues' device renderer and the arcs
// of the volume outlines.
void BindCoreServices();
