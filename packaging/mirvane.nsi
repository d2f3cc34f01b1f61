; The Mirvane installer: per user, no administrator rights, into %LOCALAPPDATA%\Programs\Mirvane.
; scripts/package passes VERSION, STAGE (the portable folder laid out by release.py), FILES (the
; file lists release.py wrote for it) and OUTFILE.
Unicode true
; Debian's 64-bit Wine cannot run 32-bit programs, and Windows on x64 needs no 32-bit installer.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define MAIN_WINDOW_CLASS "MirvaneMainWindow"

Name "Mirvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Mirvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Mirvane ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Mirvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Mirvane"
VIAddVersionKey "FileDescription" "Mirvane ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Mirvane"

!define MUI_ICON "${STAGE}\mirvane-icon.ico"
!define MUI_UNICON "${STAGE}\mirvane-icon.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Mirvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Mirvane now"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends a running Mirvane after asking (silent mode does not ask): its window is asked to close,
; and a process that has not ended after 15 s (a notice waiting for a click) is ended by force.
; Aborts when the user declines.
!macro DEFINE_END_RUNNING_MIRVANE prefix
Function ${prefix}EndRunningMirvane
  FindWindow $0 "${MAIN_WINDOW_CLASS}"
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Mirvane is running. It will be closed to continue." /SD IDOK IDOK close_it
  Abort
close_it:
  ${DoWhile} $0 != 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1)'
    ; SYNCHRONIZE | PROCESS_TERMINATE
    System::Call 'kernel32::OpenProcess(i 0x00100001, i 0, i r1) p .r2'
    System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    System::Call 'kernel32::WaitForSingleObject(p r2, i 15000) i .r3'
    ${If} $3 != 0
      System::Call 'kernel32::TerminateProcess(p r2, i 1)'
      System::Call 'kernel32::WaitForSingleObject(p r2, i 10000)'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r2)'
    FindWindow $0 "${MAIN_WINDOW_CLASS}"
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING_MIRVANE ""
!insertmacro DEFINE_END_RUNNING_MIRVANE "un."

; Pops two paths and pushes 1 when both files hold the same bytes, else 0 (also when either
; cannot be read).
Function FilesEqual
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  StrCpy $R6 0
  ClearErrors
  FileOpen $R2 $R0 r
  IfErrors done
  FileOpen $R3 $R1 r
  IfErrors close_first
next_byte:
  ClearErrors
  FileReadByte $R2 $R4
  IfErrors first_ended
  FileReadByte $R3 $R5
  IfErrors close_both
  StrCmp $R4 $R5 next_byte close_both
first_ended:
  ClearErrors
  FileReadByte $R3 $R5
  IfErrors 0 close_both
  StrCpy $R6 1
close_both:
  FileClose $R3
close_first:
  FileClose $R2
done:
  StrCpy $R0 $R6
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; A settings file is replaced only when the user has not changed it: when it is the copy the
; previous installation put there (kept under factory\). Edited files stay as they are.
!macro INSTALL_SETTING name
  StrCpy $0 1
  ${If} ${FileExists} "$INSTDIR\config\${name}"
    Push "$INSTDIR\config\${name}"
    Push "$INSTDIR\factory\config\${name}"
    Call FilesEqual
    Pop $0
  ${EndIf}
  ${If} $0 == 1
    SetOutPath "$INSTDIR\config"
    File "${STAGE}\config\${name}"
  ${EndIf}
  SetOutPath "$INSTDIR\factory\config"
  File "${STAGE}\config\${name}"
!macroend

Section "Mirvane" SecProgram
  SectionIn RO
  Call EndRunningMirvane
  !insertmacro INSTALL_PROGRAM_FILES
  !insertmacro INSTALL_SETTINGS
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Mirvane.lnk" "$INSTDIR\Mirvane.exe" "" "$INSTDIR\Mirvane.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Mirvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Mirvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Mirvane.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Start Mirvane when I sign in" SecRunAtSignIn
  WriteRegStr HKCU "${RUN_KEY}" "Mirvane" '"$INSTDIR\Mirvane.exe"'
SectionEnd

Section "-RunAtSignInOff"
  ${IfNot} ${SectionIsSelected} ${SecRunAtSignIn}
    DeleteRegValue HKCU "${RUN_KEY}" "Mirvane"
  ${EndIf}
SectionEnd

Function .onInit
  ; An upgrade keeps the choice made at the first installation; /RUNATSIGNIN makes it for a
  ; silent installation.
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "Mirvane"
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRunAtSignIn}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RUNATSIGNIN" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRunAtSignIn}
  ${EndIf}
FunctionEnd

Section "un.Mirvane" SecUninstallProgram
  SectionIn RO
  Call un.EndRunningMirvane
  !insertmacro REMOVE_PROGRAM_FILES
  !insertmacro REMOVE_FACTORY_SETTINGS
  Delete "$SMPROGRAMS\Mirvane.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Mirvane"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

; The settings stay unless the user asks; the logs under %APPDATA%\Mirvane always stay.
Section /o "un.Remove my settings" SecUninstallSettings
  RMDir /r "$INSTDIR\config"
  RMDir "$INSTDIR"
SectionEnd
