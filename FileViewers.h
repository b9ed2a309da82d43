#pragma once
// The viewers the editor dispatcher takes from the libraries beside it (the image viewer, the
// hex editor, the device's PNG variant, the device files over AFC), installed once at start-up.

void InstallFileViewers();
