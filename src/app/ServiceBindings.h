// What the core services reach of the subsystems above them, bound by the
// application at start-up: console commands and hooks, the profiler's screen
// output, the debug queues' device renderer and the device objects' steps
// into the subsystems above the device layer.
#pragma once

// Binds the renderer's, sound's, physics', the interface's and the game
// object's console commands, the console's typing and line hooks, the
// profiler's screen output, the debug queues' device renderer, the arcs of
// the volume outlines, the level objects' drawing hooks, the release and
// restore steps of the default-pool objects above the device, what a
// full-screen video changes of the sounds and subtitles, and the subsystems'
// hooks (below).
void BindCoreServices();

// Binds the hooks the engine subsystems call the layers above them through
// (the physics' and the persons' AI events, entities, scripts, tools, level
// queries, view tests and lights; the level world's physics rays, volumes,
// scene file steps and trigger actions; the effects' attached
// lights, view test, person bones and water volumes; the sound's occluder
// volumes; the frames' game, interface, menu, save and worker steps; the
// script API's modules, and what the scripts and the game reach of the
// entities, the player camera and the interface, and the saved game's
// manager files). The test and benchmark programs bind them as the program
// does.
void BindSubsystemHooks();
