// The credits: lines of "txt/credits.txt" rise over the darkened menu
// picture while the final-titles music plays; the menu music path that the
// music player reads in menus.
#pragma once

// Opens the credits file and switches the menu music path.
void StartCredits();
// One frame of the scrolling credits.
void DrawCredits();
// Closes the credits file and restores the menu music path.
void CloseCredits();
