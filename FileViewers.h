#pragma once
// The viewers the editor dispatcher takes from the libraries beside it (the image viewer, the
// hex editor, the device's PNG variant), installed once at start-up.

void InstallFileViewers();
