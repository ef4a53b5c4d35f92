#pragma once
// The system icon theme the commands' icons come from.
//
// Thread contract: window thread, after the application exists.

namespace norvane::app {

// A bare X server or the offscreen platform runs no desktop environment, so
// Qt names no theme, or one without icons: then an installed theme with the
// standard command icons is chosen. A desktop's own theme stays.
void UseInstalledIconTheme();

}  // namespace norvane::app
