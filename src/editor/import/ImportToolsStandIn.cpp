#include "editor/import/ImportTools.h"

// The import tools are not built yet; each returns at once.
void ImportModelTool() {}
void ImportAnimationTool() {}
