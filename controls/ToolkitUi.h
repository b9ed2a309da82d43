#pragma once
// The toolkit's side of the seams that code without windows reaches the user through: its dialogs
// behind ui::UserInterface and the desktop behind platform::ShellOpener.

namespace ui {

// Makes the toolkit's dialogs the default user interface and the desktop the default opener of
// links and files. Once, as the toolkit starts (the program and the window tests).
void InstallToolkitUi();

}  // namespace ui
