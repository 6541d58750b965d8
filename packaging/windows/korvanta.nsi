; The Korvanta installer: a per-user installation without administrator rights into
; %LOCALAPPDATA%\Programs\Korvanta, a Start-menu entry and an uninstaller.
; Built by scripts/windows/package with
;   makensis -DSOURCE=<program folder> -DOUTFILE=<setup.exe> -DVERSION=<x.y.z> -DICON=<.ico>
;            -DUNINSTALL_LIST=<file> korvanta.nsi
; UNINSTALL_LIST holds one "Delete" line per installed file and one "RMDir" line per folder,
; deepest first, so the uninstaller removes what it installed and nothing else.
; A 64-bit installer for a 64-bit program (and for a Wine without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvanta"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Korvanta"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvanta"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Korvanta ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Korvanta.exe"
; The guide for a first look; the program shows the same under "?" > "Hilfe".
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LIESMICH.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "LIESMICH.txt anzeigen"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "Korvanta"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"
  CreateShortCut "$SMPROGRAMS\Korvanta.lnk" "$INSTDIR\Korvanta.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Korvanta"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Korvanta-Team"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Korvanta.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Korvanta.lnk"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; "Mit der Sitzung starten": the Run value goes when it is Korvanta's own, known by the
  ; argument Korvanta puts at its end, or the bare path of this Korvanta.exe that earlier
  ; versions wrote. Another program's value of that name stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Korvanta"
  StrCpy $1 $0 "" -12
  StrCmp $1 " --autostart" removeRun
  StrCmp $0 '"$INSTDIR\Korvanta.exe"' removeRun keepRun
  removeRun:
    DeleteRegValue HKCU "${RUN_KEY}" "Korvanta"
  keepRun:
SectionEnd
