#include "LevelLoadBuilders.inc"
