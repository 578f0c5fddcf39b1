// The console's use of the resource manager: reading "startLevel.txt" from
// disk, testing that a level file exists and writing the package reports.
#pragma once

#include <string>

// Reads a file from disk whole; false when it cannot be opened.
bool ConsoleReadDiskFile(const char* name, std::string& bytes);
// True when the file exists in the package or on disk.
bool ConsoleResourceExists(const std::string& name);
// Writes the package reports ("res_info").
void ConsoleWriteResourceReports();
