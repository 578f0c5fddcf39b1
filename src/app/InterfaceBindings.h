// What the in-game interface reaches of the entities, bound at start-up.
#pragma once

void BindInterfaceEntityHooks();
