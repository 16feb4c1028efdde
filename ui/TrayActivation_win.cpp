// The tray on Windows: a single left click does nothing, a double click shows the window.
#include "ui/TrayIcon.h"

const bool kTrayTriggerShowsWindow = false;
