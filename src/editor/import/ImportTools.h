// The model and animation import tools: the start-up runs one of them when
// the animation-tool setting asks for it. Each returns when its import is
// done.
#pragma once

// Merges the animations of a folder of numbered model files into one
// animation file.
void ImportModelTool();
// Compacts an animation file and writes it back under the same name.
void ImportAnimationTool();
