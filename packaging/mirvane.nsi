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
!define MUI_FINISHPAGE_RUN ""
!define MUI_FINISHPAGE_RUN_TEXT "Run Mirvane now"
!define MUI_FINISHPAGE_RUN_FUNCTION RunMirvaneNow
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
; Aborts when the user declines. An elevated Mirvane can neither be sent WM_CLOSE nor opened by
; a setup that is not elevated: after three rounds that leave its window in place the user is
; asked to close it and choose Retry, or Cancel, which ends setup (silent mode cancels, with
; exit code 2).
!macro DEFINE_END_RUNNING_MIRVANE prefix
Function ${prefix}EndRunningMirvane
  FindWindow $0 "${MAIN_WINDOW_CLASS}"
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Mirvane is running. It will be closed to continue." /SD IDOK IDOK close_it
  Abort
close_it:
  StrCpy $4 0
  ${DoWhile} $0 != 0
    ${If} $4 >= 3
      MessageBox MB_RETRYCANCEL|MB_ICONSTOP "Mirvane could not be closed (it may be running as administrator). Close it from its tray menu or Task Manager, then choose Retry." /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    retry:
      StrCpy $4 0
    ${EndIf}
    IntOp $4 $4 + 1
    StrCpy $1 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1)'
    System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    StrCpy $2 0
    ${If} $1 <> 0
      ; SYNCHRONIZE | PROCESS_TERMINATE
      System::Call 'kernel32::OpenProcess(i 0x00100001, i 0, i r1) p .r2'
    ${EndIf}
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 15000) i .r3'
      ${If} $3 != 0
        System::Call 'kernel32::TerminateProcess(p r2, i 1)'
        System::Call 'kernel32::WaitForSingleObject(p r2, i 10000)'
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2)'
    ${Else}
      ; Out of reach: the close it was sent may still be under way.
      Sleep 2000
    ${EndIf}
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

Var Elevated

; Pops a process handle and pushes its integrity level (the last sub-authority of its token's
; mandatory label), 0 when it cannot be read.
Function IntegrityLevel
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  ; TOKEN_QUERY 8; TokenIntegrityLevel 25
  System::Call 'advapi32::OpenProcessToken(p r0, i 8, *p .r1) i .r2'
  ${If} $2 <> 0
    System::Alloc 256
    Pop $3
    System::Call 'advapi32::GetTokenInformation(p r1, i 25, p r3, i 256, *i .r2) i .r2'
    ${If} $2 <> 0
      ; TOKEN_MANDATORY_LABEL starts with the label's SID pointer.
      System::Call '*$3(p .r2)'
      System::Call 'advapi32::GetSidSubAuthorityCount(p r2) p .r0'
      System::Call '*$0(&i1 .r0)'
      IntOp $0 $0 - 1
      System::Call 'advapi32::GetSidSubAuthority(p r2, i r0) p .r0'
      System::Call '*$0(i .r4)'
    ${EndIf}
    System::Free $3
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether this setup runs above the shell's integrity level ("Run as administrator", or a
; standard user's setup elevated with an administrator's credentials). Compared with the shell
; rather than read from TokenElevation, which Wine sets for every program.
!macro READ_ELEVATION
  StrCpy $Elevated 0
  System::Call 'user32::GetShellWindow() p .r0'
  ${If} $0 P<> 0
    StrCpy $1 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1)'
    ; PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r1) p .r2'
    ${If} $2 P<> 0
      Push $2
      Call IntegrityLevel
      Pop $3
      System::Call 'kernel32::CloseHandle(p r2)'
      System::Call 'kernel32::GetCurrentProcess() p .r2'
      Push $2
      Call IntegrityLevel
      Pop $4
      ${If} $3 <> 0
      ${AndIf} $4 > $3
        StrCpy $Elevated 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; An elevated setup would start Mirvane elevated, out of reach of the user's programs' windows:
; it is then started through the shell (Explorer), which runs it at the shell's level.
Function RunMirvaneNow
  ${If} $Elevated == 1
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\Mirvane.exe"'
  ${Else}
    Exec '"$INSTDIR\Mirvane.exe"'
  ${EndIf}
FunctionEnd

Function .onInit
  ; "Run as administrator" installs into the administrator's profile.
  !insertmacro READ_ELEVATION
  ${If} $Elevated == 1
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Setup is running as administrator. Mirvane installs for one user and needs no administrator rights: it will be installed for the account setup runs as ($LOCALAPPDATA). To install it for yourself, cancel and start setup without $\"Run as administrator$\"." /SD IDOK IDOK +2
    Abort
  ${EndIf}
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

; The settings stay unless the user asks; the logs under %APPDATA%\Mirvane always stay. Only the
; settings files Mirvane knows by name go, and a folder only once empty: the install folder may
; be one the user chose, holding files of their own.
Section /o "un.Remove my settings" SecUninstallSettings
  !insertmacro REMOVE_SETTINGS
  RMDir "$INSTDIR"
SectionEnd
