// The main window's status line after a tick's result, in the window's language.
#pragma once

#include <QString>

#include "core/BrinCore.h"

// "Сервер не отвечает, проверьте настройки сети" after NoAnswer, "Неверный логин или
// пароль..." after Rejected; a null string after the other results, which leave the line as it is.
QString ResultStatusText(PollResult result);
