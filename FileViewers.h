#pragma once
// The viewers the editor dispatcher takes from the libraries above it (the image viewer, the
// device's PNG variant, the device files over AFC), installed once at start-up.

void InstallFileViewers();
