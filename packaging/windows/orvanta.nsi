; The Orvanta installer for Windows, built by the package-windows target:
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with orvanta.exe, ui\, licences\>
;            -DOUTFILE=<setup.exe> -DAPP_ID=<AppUserModelID> [-DICON=<file.ico>] orvanta.nsi
; APP_ID is the program's identity on the desktop (kAppUserModelId in
; src/platform/desktop_notice.h, read from there by the build): Windows shows
; the program's toasts only for an identity a Start-menu shortcut carries.
; A per-user install into the user's programs folder, so the data folder
; beside the program stays writable without administrator rights.

Target amd64-unicode  ; a 64-bit installer for the 64-bit program
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "Win\COM.nsh"
!include "Win\Propkey.nsh"

!ifndef APP_ID
  !error "APP_ID (the program's AppUserModelID) is required"
!endif

!define PRODUCT "Orvanta"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta"
; The running program's hidden session window (src/platform/session_end.h)
; closes it in order on WM_CLOSE; so does the controller window of a version
; from before it had one.
!define SESSION_WINDOW "OrvantaSessionWindow"
!define CONTROLLER_WINDOW "TavuniEngineControllerWin"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "Software\${PRODUCT}" "InstallDir"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvanta.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Sets the AppUserModelID on the shortcut file at $R9 through the shell's
; property store, as Windows documents it for a desktop program's toasts.
!macro SetShortcutAppId UN
Function ${UN}SetShortcutAppId
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Load} $1 '("$R9",${STGM_READWRITE}).r5'
      ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r2)'
      ${If} $5 = 0
      ${AndIf} $2 P<> 0
        System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r3'
        System::Call '*(&w128 "${APP_ID}")p.r4'
        System::Call '*(&i2,&i6,p,&i8)(${VT_LPWSTR},,r4)p.r6'
        ${IPropertyStore::SetValue} $2 '($3,$6)'
        ${IPropertyStore::Commit} $2 ""
        System::Free $3
        System::Free $4
        System::Free $6
        ${IPersistFile::Save} $1 '("$R9",1)'
      ${EndIf}
      ${If} $2 P<> 0
        ${IUnknown::Release} $2 ""
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
FunctionEnd
!macroend
!insertmacro SetShortcutAppId ""

; $R0 = 1 while a running Orvanta holds $INSTDIR\orvanta.exe (a running
; program's file cannot be opened for writing), else 0.
!macro ProgramInUse UN
Function ${UN}ProgramInUse
  StrCpy $R0 0
  IfFileExists "$INSTDIR\orvanta.exe" 0 done
  ClearErrors
  FileOpen $R1 "$INSTDIR\orvanta.exe" a
  ${If} ${Errors}
    StrCpy $R0 1
  ${Else}
    FileClose $R1
  ${EndIf}
  done:
FunctionEnd
!macroend
!insertmacro ProgramInUse ""
!insertmacro ProgramInUse "un."

; A running Orvanta would make replacing or removing its file fail ("Error
; opening file for writing"): the user is asked (a silent run does not ask),
; then every running Orvanta is asked to close, which saves and closes its
; book, and the installer waits until the file is free.
!macro CloseRunningProgram UN VERB
Function ${UN}CloseRunningProgram
  Call ${UN}ProgramInUse
  ${If} $R0 = 0
    Return
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "Orvanta is running. It will be closed now, with your books saved, so that it can be ${VERB}.$\r$\n$\r$\nClick Cancel to leave it running and stop here." IDOK +2
    Abort
  ${EndIf}
  StrCpy $R2 0
  ${Do}
    FindWindow $R3 "${SESSION_WINDOW}"
    ${If} $R3 <> 0
      SendMessage $R3 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
    FindWindow $R3 "${CONTROLLER_WINDOW}"
    ${If} $R3 <> 0
      SendMessage $R3 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
    Sleep 500
    Call ${UN}ProgramInUse
    ${If} $R0 = 0
      Return
    ${EndIf}
    IntOp $R2 $R2 + 1
    ${If} $R2 >= 60
      ${If} ${Silent}
        SetErrorLevel 3
        Abort
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Orvanta is still running. Close it (Save && Quit), then click Retry." IDRETRY +2
      Abort
      StrCpy $R2 0
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro CloseRunningProgram "" "installed"
!insertmacro CloseRunningProgram "un." "removed"

Section "${PRODUCT} (required)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call CloseRunningProgram
  File "${STAGE}\orvanta.exe"
  ; The UI is replaced as a whole, so files a newer version dropped do not linger.
  RMDir /r "$INSTDIR\ui"
  SetOutPath "$INSTDIR\ui"
  File /r "${STAGE}\ui\*.*"
  SetOutPath "$INSTDIR\licences"
  File /r "${STAGE}\licences\*.*"
  SetOutPath "$INSTDIR"
  CreateDirectory "$INSTDIR\data"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orvanta.exe"
  StrCpy $R9 "$SMPROGRAMS\${PRODUCT}.lnk"
  Call SetShortcutAppId
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanta.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Desktop shortcut" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\orvanta.exe"
  StrCpy $R9 "$DESKTOP\${PRODUCT}.lnk"
  Call SetShortcutAppId
SectionEnd

; Uninstalling removes the program and keeps the books: the data folder goes
; only when the user ticks this box (never in a silent uninstall).
Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  Call un.CloseRunningProgram
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\orvanta.exe"
  ; What updates leave beside the program: the previous version, and the
  ; downloads and print jobs of the updates folder.
  Delete "$INSTDIR\orvanta.exe.bak"
  Delete "$INSTDIR\orvanta.exe.failed"
  RMDir /r "$INSTDIR\updates"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR\ui"
  RMDir /r "$INSTDIR\licences"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\${PRODUCT}"
SectionEnd

Section /o "un.Also delete the books, backups and settings (the data folder)" UnSecData
  RMDir /r "$INSTDIR\data"
SectionEnd

Section "-un.Tidy"
  RMDir "$INSTDIR"  ; only when nothing is left in it
SectionEnd
