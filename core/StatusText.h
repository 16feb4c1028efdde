// The status line's words after an attempt that failed, in the programs' source language: the
// window shows their translation, brin-cli the words themselves.
#pragma once

#include "core/BrinCore.h"

// Marks a text for the window's translation tools, which are told it is QT_TRANSLATE_NOOP,
// without core depending on Qt: the text itself, untouched.
#define BRIN_WINDOW_TEXT(context, text) text

// Null after the results that leave the status line as it is.
inline const char* ResultStatusWords(PollResult result) {
    switch (result) {
        case NoAnswer:
            return BRIN_WINDOW_TEXT("Brin2Dlg", "Сервер не отвечает, проверьте настройки сети");
        case Rejected:
            return BRIN_WINDOW_TEXT("Brin2Dlg", "Неверный логин или пароль...");
        case NoEvent:
        case Lost:
            break;
    }
    return nullptr;
}
