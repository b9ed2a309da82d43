#pragma once
// The viewers the editor dispatcher takes from the libraries above it (the image viewer, the
// device's PNG variant), installed once at start-up.

void InstallFileViewers();
