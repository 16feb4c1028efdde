// The main window's status line after a tick's result, in the window's language.
#pragma once

#include <QString>

#include "core/BrinCore.h"

// The words of core/StatusText.h translated, after NoAnswer and Rejected; a null string after
// the other results, which leave the line as it is.
QString ResultStatusText(PollResult result);
