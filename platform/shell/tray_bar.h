// The tray's drawing on the screen, private to the shell.
#pragma once

namespace platform::shell {

// Draws the tray from the icons as they stand now, makes its area the screen's
// shell overlay, and has the windows repaint what a smaller tray uncovered. Called
// after every change of the icons, never under the shell's state lock. Any thread.
void RefreshTray();

}  // namespace platform::shell
