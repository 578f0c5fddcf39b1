// The model and animation import tools run by the application set-up.
#pragma once

void ImportModelTool();
void ImportAnimationTool();
