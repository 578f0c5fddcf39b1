// The model and animation import tools: the start-up runs one of them when
// the import-tool mode is on (ImportToolMode 1: the model tool, 2: the
// animation tool) and then ends. The file they work on is ImportToolFile
// (from "-importmodel <file.msh>" or "-importanim <file.anm>").
#pragma once

#include <functional>
#include <string>

#include "editor/AnimationFile.h"

extern std::string ImportToolFile;

// Merges the animations of a folder of numbered model files into one
// animation file.
void ImportModelTool();
// Compacts an animation file and writes it back under the same name.
void ImportAnimationTool();

namespace anim {

using LogLine = std::function<void(const std::string&)>;

// The numbered models beside `chosenFile` ("%3.3d.msh", then "%2.2d.msh"
// and "%1.1d.msh" for numbers that fit) merged into one animation: the first
// model's skeleton, one record per number, records n and n + 128 filled from
// each other. A model that cannot be read is left out with a log line.
// Returns the count of models merged.
int MergeNumberedModels(const std::string& chosenFile, File& out, const LogLine& log);

// The model tool's work: the merge written as "full.anm" in the folder.
// False (with a log line) when it cannot be written.
bool WriteMergedAnimation(const std::string& chosenFile, const LogLine& log);

// The animation tool's work: reads the file, compacts it and writes it back
// (through a temporary file, so a failure leaves the old file whole). False
// with a log line naming the file when it cannot be read or written.
bool CompactAnimationFile(const std::string& path, const LogLine& log);

}  // namespace anim
