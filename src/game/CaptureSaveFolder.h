// The menu manager's save folder, where the deferred renderer's environment
// cube ("cubetemp.dds") is written. Until the menu owns a save folder of its
// own this is the profile folder of the user data folder.
#pragma once

// Ends with a separator.
const char* MenuSaveFolderText();
