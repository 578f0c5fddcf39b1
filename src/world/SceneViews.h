// Hands the persons the scene file created to the trigger code's person
// table (the other level tables are read and switched where the scene file
// put them).
#pragma once

// Called at the end of every scene-file read (also after a rejected file,
// for the sections that were read).
void PublishSceneTables();
