; The per-user installer of the window client: no administrator, into
; %LOCALAPPDATA%\Programs\brin2, a Start-menu entry that works in %APPDATA%\brin2
; (--user-dir) and, when chosen, a start at login. The uninstaller removes what
; the installer put down and nothing of the user's: brin.ini, history.ini and
; ping.bat in %APPDATA%\brin2 stay, and so does anything of theirs in the
; program's folder.
;   makensis -DVERSION=.. -DSTAGE=DIR -DICON=.. -DPICTURE=BMP -DOUTFILE=.. brin2.nsi
; /S installs silently; /AUTOSTART with it turns the start at login on.
; provider.ini beside the installer is installed beside brin2.exe; /IP=, /PORT=
; and /SUPPORT= write one instead (for a silent install of a provider's own).
; It speaks English or Russian, chosen as the window chooses: the first of the
; user's Windows display languages that it has, Russian when it has none of them.
; 64-bit, as the programs are (and as Wine runs it without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PRODUCT "Сорвель-А"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\brin2"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\brin2"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The program's own picture instead of the installer system's.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\brin2.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--user-dir"
; Without the description box the list takes the page's whole width, so that a
; component's name is not cut short in either language.
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first one is the language of a user who reads neither.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString AutostartName ${LANG_RUSSIAN} "Запускать при входе в систему"
LangString AutostartName ${LANG_ENGLISH} "Start at login"
LangString ShortcutComment ${LANG_RUSSIAN} "Баланс, трафик и сообщения провайдера"
LangString ShortcutComment ${LANG_ENGLISH} "Balance, traffic and the provider's messages"

VIProductVersion "${VERSION}.0"
!macro VersionKeys lang description
  VIAddVersionKey /LANG=${lang} "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=${lang} "FileDescription" "${description}"
  VIAddVersionKey /LANG=${lang} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${lang} "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=${lang} "LegalCopyright" "Copyright 2026 the ${PRODUCT} developers"
!macroend
!insertmacro VersionKeys ${LANG_RUSSIAN} "Установка ${PRODUCT} ${VERSION}"
!insertmacro VersionKeys ${LANG_ENGLISH} "${PRODUCT} ${VERSION} Setup"

; NSIS by itself looks at one language only and falls back on the first inserted;
; the window walks the user's whole list (de, en gives English), and so does this.
!macro ChooseLanguage un
  Function ${un}ChooseLanguage
    StrCpy $LANGUAGE ${LANG_RUSSIAN}
    System::Alloc 4096
    Pop $0
    ; MUI_LANGUAGE_NAME (8): names such as "en-US", one after another, an empty one last.
    System::Call 'kernel32::GetUserPreferredUILanguages(i 8, *i .r1, p r0, *i 2048) i .r2'
    ${If} $2 <> 0
      StrCpy $3 $0
      ${Do}
        System::Call 'kernel32::lstrcpynW(w .r4, p r3, i 85)'
        StrLen $5 $4
        ${IfThen} $5 = 0 ${|} ${ExitDo} ${|}
        StrCpy $6 $4 3
        ${If} $6 == "ru-"
        ${OrIf} $4 == "ru"
          ${ExitDo}
        ${ElseIf} $6 == "en-"
        ${OrIf} $4 == "en"
          StrCpy $LANGUAGE ${LANG_ENGLISH}
          ${ExitDo}
        ${EndIf}
        IntOp $5 $5 + 1
        IntOp $5 $5 * 2
        IntPtrOp $3 $3 + $5
      ${Loop}
    ${EndIf}
    System::Free $0
  FunctionEnd
!macroend
!insertmacro ChooseLanguage ""
!insertmacro ChooseLanguage "un."

; The files the installer puts down, and so the ones the uninstaller takes away.
!macro ProgramFiles what
  !insertmacro ${what} "brin2.exe"
  !insertmacro ${what} "brin-cli.exe"
  !insertmacro ${what} "brin-server.exe"
  !insertmacro ${what} "ping.bat"
  !insertmacro ${what} "README.txt"
!macroend
!macro PutFile name
  File "${STAGE}\${name}"
!macroend
!macro RemoveFile name
  Delete "$INSTDIR\${name}"
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro ProgramFiles PutFile
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brin2.exe" "--user-dir" "$INSTDIR\brin2.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutComment)"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\brin2.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; The program writes its own Run entry, the one its --autostart option keeps.
Section /o "$(AutostartName)" SecAutostart
  ExecWait '"$INSTDIR\brin2.exe" --user-dir --autostart on'
SectionEnd

Function .onInit
  Call ReadProviderOptions
  Call ChooseLanguage
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

; provider.ini: the provider's server, port and support line, read by the
; programs from their own folder. The switches write it in UTF-16 with its byte
; order mark, which keeps a support line in any script as it was typed.
Var ProviderIp
Var ProviderPort
Var ProviderSupport

Function ReadProviderOptions
  ${GetParameters} $0
  ; A whole argument in quotes ("/SUPPORT=+7 495 123-45-67", as PowerShell and
  ; other programs quote one with blanks) reads as /SUPPORT="+7 495 123-45-67".
  ${WordReplace} $0 '"/IP=' '/IP="' "+" $0
  ${WordReplace} $0 '"/PORT=' '/PORT="' "+" $0
  ${WordReplace} $0 '"/SUPPORT=' '/SUPPORT="' "+" $0
  ClearErrors
  ${GetOptions} $0 "/IP=" $ProviderIp
  ClearErrors
  ${GetOptions} $0 "/PORT=" $ProviderPort
  ClearErrors
  ${GetOptions} $0 "/SUPPORT=" $ProviderSupport
  ClearErrors
FunctionEnd

!macro ProviderLine key value
  ${If} ${value} != ""
    FileWriteUTF16LE $0 "${key} = ${value}$\r$\n"
  ${EndIf}
!macroend

Section "-provider.ini" SecProvider
  SetOutPath "$INSTDIR"
  ${If} "$ProviderIp$ProviderPort$ProviderSupport" != ""
    FileOpen $0 "$INSTDIR\provider.ini" w
    FileWriteWord $0 0xFEFF
    FileWriteUTF16LE $0 "# Written by the installer's /IP=, /PORT= and /SUPPORT=$\r$\n"
    !insertmacro ProviderLine "IP" $ProviderIp
    !insertmacro ProviderLine "Port" $ProviderPort
    !insertmacro ProviderLine "Support" $ProviderSupport
    FileClose $0
  ${ElseIf} ${FileExists} "$EXEDIR\provider.ini"
    CopyFiles /SILENT "$EXEDIR\provider.ini" "$INSTDIR\provider.ini"
  ${EndIf}
SectionEnd

Section "-un.provider.ini"
  Delete "$INSTDIR\provider.ini"
SectionEnd

Function un.onInit
  Call un.ChooseLanguage
FunctionEnd

Section "Uninstall"
  ; The login start goes only when it is this copy's; a portable copy's stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "brin2"
  StrLen $1 '"$INSTDIR\brin2.exe"'
  StrCpy $2 $0 $1
  ${If} $2 == '"$INSTDIR\brin2.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "brin2"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro ProgramFiles RemoveFile
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; not when the user keeps files of their own there
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
