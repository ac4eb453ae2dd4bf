; The Tavolix installer for 64-bit Windows, written for NSIS 3 (Debian's
; makensis, target amd64-unicode). The tavolix_installer target of the
; windows preset builds it (packaging/windows/CMakeLists.txt):
;   makensis -DVERSION=1.0.0.0 -DSTAGE=dir -DICON=tavolix.ico -DOUTFILE=setup.exe tavolix.nsi
; STAGE holds the stripped programs, README.md, the user guide in docs\ and
; LICENSE.txt.
;
; Components: the dialog (tavolix.exe, Start menu entry "Tavolix"), the demo
; (tavolix-demo.exe, "Tavolix demo"), the command line (tavolixctl.exe, and
; "Tavolix command line", a command prompt with it on that prompt's PATH),
; and, not chosen unless asked for: the command line's folder on the
; machine's PATH, which tavolixctl.exe edits itself (cli/windows_path.h: the
; PATH may be longer than NSIS's 1024-character strings), and the SCPI
; server tavolixd.exe as the Windows service "tavolixd", which tavolixd.exe
; registers itself (server/windows_service.h). Installed over an earlier
; Tavolix, the installer keeps its folder and its components, and the
; service keeps its options.
;
; Without questions: setup.exe /S [/COMPONENTS=dialog,demo,cli,path,service] [/D=folder]
; (/D= last and unquoted, as NSIS wants it); uninstall.exe /S removes it all.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavolix"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\tavolixd"
!define START_MENU "$SMPROGRAMS\Tavolix"

Name "Tavolix"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tavolix"
BrandingText "Tavolix ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey ProductName "Tavolix"
VIAddVersionKey CompanyName "Orvane"
VIAddVersionKey FileDescription "Tavolix installer"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey LegalCopyright "Copyright (C) 2026 Orvane. Distributed under the MIT License."
VIAddVersionKey OriginalFilename "tavolix-${VERSION}-setup.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!define MUI_COMPONENTSPAGE_TEXT_TOP "Choose what to install. The service lets programs on this computer operate the switches at any time, with no one logged on."
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var Upgrade  ; 1 when installing over an earlier Tavolix, in its folder
Var PathWasAdded  ; 1 when that earlier Tavolix put its folder on the PATH
Var PathWasSelected  ; on the components page, before the last change

; The files and Start menu entries of each component, as any version put
; them; the uninstaller removes them all, the installer those of an earlier
; installation before it puts the chosen ones back.
!macro RemovePrograms
  Delete /REBOOTOK "$INSTDIR\tavolix.exe"
  Delete /REBOOTOK "$INSTDIR\tavolix-demo.exe"
  Delete /REBOOTOK "$INSTDIR\tavolixctl.exe"
  Delete /REBOOTOK "$INSTDIR\tavolixd.exe"
  Delete "${START_MENU}\Tavolix.lnk"
  Delete "${START_MENU}\Tavolix demo.lnk"
  Delete "${START_MENU}\Tavolix command line.lnk"
  RMDir "${START_MENU}"
!macroend

; $0: 1 when the registered service "tavolixd" runs $INSTDIR's tavolixd.exe,
; else 0; $1 its command line, empty when no such service is registered.
!macro ServiceOfThisFolder
  ClearErrors
  ReadRegStr $1 HKLM "${SERVICE_KEY}" ImagePath
  StrCpy $0 0
  ${IfNot} ${Errors}
    StrLen $2 '"$INSTDIR\tavolixd.exe"'
    StrCpy $3 $1 $2
    ${If} $3 == '"$INSTDIR\tavolixd.exe"'  ; StrCmp ignores case, as Windows paths do
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
!macroend

Section "-Prepare"
  Call Prepare  ; below the sections, whose names it needs
SectionEnd

Section "Tavolix (the dialog)" SecDialog
  SetOutPath "$INSTDIR"
  File "${STAGE}\tavolix.exe"
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\Tavolix.lnk" "$INSTDIR\tavolix.exe" "" \
                 "$INSTDIR\tavolix.exe" 0 SW_SHOWNORMAL "" "Operates a Tavolix USB switch"
SectionEnd

Section "Tavolix demo" SecDemo
  SetOutPath "$INSTDIR"
  File "${STAGE}\tavolix-demo.exe"
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\Tavolix demo.lnk" "$INSTDIR\tavolix-demo.exe" "" \
                 "$INSTDIR\tavolix-demo.exe" 0 SW_SHOWNORMAL "" \
                 "Tavolix on two emulated switches, with the switch emulator"
SectionEnd

Section "Command line (tavolixctl)" SecCli
  SetOutPath "$INSTDIR"
  File "${STAGE}\tavolixctl.exe"
  ; A command prompt in the user's folder, with tavolixctl on its PATH and
  ; its help shown. It starts in the system folder: a console started in
  ; $INSTDIR would keep the folder from being removed while it is open.
  CreateDirectory "${START_MENU}"
  SetOutPath "$SYSDIR"
  CreateShortcut "${START_MENU}\Tavolix command line.lnk" "$SYSDIR\cmd.exe" \
                 '/k "title Tavolix command line && cd /d "%USERPROFILE%" && set "PATH=$INSTDIR;%PATH%" && tavolixctl --help"' \
                 "$INSTDIR\tavolixctl.exe" 0 SW_SHOWNORMAL "" \
                 "A command prompt for tavolixctl, the Tavolix command line"
  SetOutPath "$INSTDIR"
SectionEnd

Section /o "Add tavolixctl to the PATH" SecPath
  DetailPrint "Adding $INSTDIR to the PATH"
  nsExec::ExecToLog '"$INSTDIR\tavolixctl.exe" --add-to-path "$INSTDIR"'
  Pop $0
  ${If} $0 == 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" AddedToPath 1
  ${Else}
    MessageBox MB_ICONEXCLAMATION|MB_OK "$INSTDIR could not be added to the PATH: see the details." /SD IDOK
    SetErrorLevel 4
  ${EndIf}
SectionEnd

Section /o "SCPI server as a Windows service" SecService
  SetOutPath "$INSTDIR"
  File "${STAGE}\tavolixd.exe"
  ; Registered anew with this folder's program: a service registered before
  ; keeps its options (tavolixd.exe --install-service without any).
  DetailPrint "Registering and starting the service tavolixd"
  nsExec::ExecToLog '"$INSTDIR\tavolixd.exe" --install-service'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "The service tavolixd did not start: see the details, and its log in $APPDATA\Tavolix\tavolixd.log." /SD IDOK
    SetErrorLevel 3
  ${EndIf}
SectionEnd

Section "-Finish"
  SetOutPath "$INSTDIR"
  File "${STAGE}\README.md"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\docs"
  File "${STAGE}\docs\*.md"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "Tavolix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "Orvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDialog} \
    "tavolix.exe, the dialog that operates a switch; Start menu: Tavolix."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDemo} \
    "tavolix-demo.exe, the dialog on two emulated switches, to try it with none; Start menu: Tavolix demo."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecCli} \
    "tavolixctl.exe for command prompts and scripts; Start menu: Tavolix command line, a prompt for it."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} \
    "Puts the Tavolix folder on the system's PATH, so every new command prompt finds tavolixctl."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecService} \
    "tavolixd.exe as the service tavolixd, started with Windows, on 127.0.0.1:5025 (this computer) only."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function Prepare
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  ; The service's program is replaced below: a service registered from this
  ; folder stops until then, or goes when it is not chosen any more. The
  ; new tavolixd.exe does it, as the one installed may be missing.
  !insertmacro ServiceOfThisFolder
  ${If} $1 != ""
    InitPluginsDir
    File "/oname=$PLUGINSDIR\tavolixd.exe" "${STAGE}\tavolixd.exe"
    ${If} ${SectionIsSelected} ${SecService}
      DetailPrint "Stopping the service tavolixd"
      nsExec::ExecToLog '"$PLUGINSDIR\tavolixd.exe" --stop-service'
      Pop $2
    ${ElseIf} $0 == 1
      DetailPrint "Removing the service tavolixd"
      nsExec::ExecToLog '"$PLUGINSDIR\tavolixd.exe" --remove-service'
      Pop $2
    ${Else}
      StrCpy $2 0  ; another folder's service: left alone
    ${EndIf}
    ${If} $2 != 0
      MessageBox MB_ICONSTOP|MB_OK "The service tavolixd could not be stopped: see the details." /SD IDOK
      SetErrorLevel 1
      Abort
    ${EndIf}
  ${EndIf}
  ; The folder off the PATH when it is not to be on it any more, by the new
  ; tavolixctl.exe.
  ${If} $PathWasAdded == 1
  ${AndIfNot} ${SectionIsSelected} ${SecPath}
    InitPluginsDir
    File "/oname=$PLUGINSDIR\tavolixctl.exe" "${STAGE}\tavolixctl.exe"
    DetailPrint "Taking $INSTDIR off the PATH"
    nsExec::ExecToLog '"$PLUGINSDIR\tavolixctl.exe" --remove-from-path "$INSTDIR"'
    Pop $2
    ${If} $2 != 0
      MessageBox MB_ICONSTOP|MB_OK "$INSTDIR could not be taken off the PATH: see the details." /SD IDOK
      SetErrorLevel 1
      Abort
    ${EndIf}
    DeleteRegValue HKLM "${UNINSTALL_KEY}" AddedToPath
  ${EndIf}
  !insertmacro RemovePrograms
FunctionEnd

; /COMPONENTS=dialog,demo,cli,path,service: exactly these, in any order
; (path brings cli with it).
Function SelectComponents
  Pop $R1
  !insertmacro UnselectSection ${SecDialog}
  !insertmacro UnselectSection ${SecDemo}
  !insertmacro UnselectSection ${SecCli}
  !insertmacro UnselectSection ${SecPath}
  !insertmacro UnselectSection ${SecService}
  StrCpy $R2 0   ; where in the list
  StrCpy $R3 ""  ; the name read so far
  ${Do}
    StrCpy $R4 $R1 1 $R2
    ${If} $R4 == ","
    ${OrIf} $R4 == ""
      ${If} $R3 == "dialog"
        !insertmacro SelectSection ${SecDialog}
      ${ElseIf} $R3 == "demo"
        !insertmacro SelectSection ${SecDemo}
      ${ElseIf} $R3 == "cli"
        !insertmacro SelectSection ${SecCli}
      ${ElseIf} $R3 == "path"
        !insertmacro SelectSection ${SecCli}
        !insertmacro SelectSection ${SecPath}
      ${ElseIf} $R3 == "service"
        !insertmacro SelectSection ${SecService}
      ${Else}
        MessageBox MB_ICONSTOP|MB_OK "/COMPONENTS= takes dialog, demo, cli, path and service, separated by commas, not $\"$R3$\"." /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      StrCpy $R3 ""
      ${IfThen} $R4 == "" ${|} ${ExitDo} ${|}
    ${Else}
      StrCpy $R3 "$R3$R4"
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
FunctionEnd

Function .onInit
  SetShellVarContext all
  ; Over an earlier Tavolix: its folder, and the components it has.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    StrCpy $INSTDIR $0
    StrCpy $Upgrade 1
    ${IfNot} ${FileExists} "$INSTDIR\tavolix.exe"
      !insertmacro UnselectSection ${SecDialog}
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\tavolix-demo.exe"
      !insertmacro UnselectSection ${SecDemo}
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\tavolixctl.exe"
      !insertmacro UnselectSection ${SecCli}
    ${EndIf}
    ReadRegDWORD $PathWasAdded HKLM "${UNINSTALL_KEY}" AddedToPath
    ${If} $PathWasAdded == 1
      !insertmacro SelectSection ${SecPath}
    ${EndIf}
    !insertmacro ServiceOfThisFolder
    ${If} $0 == 1
      !insertmacro SelectSection ${SecService}
    ${EndIf}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/COMPONENTS=" $R1
  ${IfNot} ${Errors}
    Push $R1
    Call SelectComponents
  ${EndIf}
  Call RememberPath
FunctionEnd

; The PATH entry is the command line's folder: choosing it chooses the
; command line, leaving out the command line leaves it out.
Function .onSelChange
  ${If} ${SectionIsSelected} ${SecPath}
  ${AndIfNot} ${SectionIsSelected} ${SecCli}
    ${If} $PathWasSelected == 1
      !insertmacro UnselectSection ${SecPath}
    ${Else}
      !insertmacro SelectSection ${SecCli}
    ${EndIf}
  ${EndIf}
  Call RememberPath
FunctionEnd

Function RememberPath
  StrCpy $PathWasSelected 0
  ${If} ${SectionIsSelected} ${SecPath}
    StrCpy $PathWasSelected 1
  ${EndIf}
FunctionEnd

Function SkipFolderOnUpgrade
  ${If} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The service first, as its program goes below; one registered from
  ; another folder is left alone.
  !insertmacro ServiceOfThisFolder
  ${If} $0 == 1
    DetailPrint "Removing the service tavolixd"
    nsExec::ExecToLog '"$INSTDIR\tavolixd.exe" --remove-service'
    Pop $2
  ${EndIf}
  ; The folder off the PATH (nothing to do when it was not on it).
  ${If} ${FileExists} "$INSTDIR\tavolixctl.exe"
    DetailPrint "Taking $INSTDIR off the PATH"
    nsExec::ExecToLog '"$INSTDIR\tavolixctl.exe" --remove-from-path "$INSTDIR"'
    Pop $2
  ${EndIf}
  !insertmacro RemovePrograms
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\docs\*.md"
  RMDir "$INSTDIR\docs"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files someone else put there stay. A folder still in
  ; use (a console's current folder) goes at the next restart.
  RMDir /REBOOTOK "$INSTDIR"
  ; The service's log.
  Delete "$APPDATA\Tavolix\tavolixd.log"
  Delete "$APPDATA\Tavolix\tavolixd.old.log"
  RMDir "$APPDATA\Tavolix"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
