// What the player's orders reach of the entities and the AI, bound at start-up.
#pragma once

void BindPlayerOrderHooks();
