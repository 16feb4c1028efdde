// The tray on Linux: hosts over D-Bus report their left click as one activation, so it shows the
// window; an X11 notification area's double click still does too.
#include "ui/TrayIcon.h"

const bool kTrayTriggerShowsWindow = true;
