; An update program made with NSIS 3, Unicode: it copies upgradelog.dll into
; the installation, records the installation in the registry, then logs
; through the copy there. Text of type t reaches LogMessageW and is logged
; as UTF-8; ?c is the DLL's calling convention (cdecl). The DLL's path is
; in double quotes in every call: unquoted, a path with a parenthesis in it
; ("C:\Program Files (x86)\DemoApp", where an x86 installer goes on 64-bit
; Windows) is not read as the DLL's, nothing is loaded, and every line is
; lost without a word.
; Built from the repository's top folder after `make build`, into build/
; (makensis works in the script's folder, so the paths are absolute):
;   makensis -DTARGET=x86-unicode -DUPGRADELOG_DLL="$PWD/dist/win32/bin/upgradelog.dll" \
;       -DOUTFILE="$PWD/build/update_nsis_x86.exe" examples/update_nsis.nsi
; A 32-bit installer (NSIS's default, and the usual case) needs the 32-bit
; DLL, an amd64 one (-DTARGET=amd64-unicode) the 64-bit DLL. `make demo`
; builds both and runs the amd64 one; the 32-bit tests run the 32-bit one.
; It installs into "Program Files\DemoApp" ($PROGRAMFILES: Program Files
; (x86) for an x86 installer on 64-bit Windows; $PROGRAMFILES64 for amd64),
; or where AppPath says. Run it silently into a folder of your choice with
; /D=C:\Some App (last on the command line, no quotes, spaces and all).
Unicode true
!ifndef TARGET
  !define TARGET x86-unicode
!endif
Target ${TARGET}
; Named on the command line, so the program never lands in the source tree.
!ifndef OUTFILE
  !error "name the program to write, outside the source tree: -DOUTFILE=<path>"
!endif
!include FileFunc.nsh

Name "DemoApp update"
OutFile "${OUTFILE}"
!if ${TARGET} == amd64-unicode
  InstallDir "$PROGRAMFILES64\DemoApp"
!else
  InstallDir "$PROGRAMFILES\DemoApp"
!endif
; An installed application's folder, as AppPath names it: an update that
; installed elsewhere would point AppPath at a folder with no switch.
InstallDirRegKey HKLM "SOFTWARE\Vorq" "AppPath"
RequestExecutionLevel admin
SilentInstall silent

Section
  SetOutPath "$INSTDIR"
  File "${UPGRADELOG_DLL}"
  ; AppPath first: the DLL finds the installation there when it loads.
  WriteRegStr HKLM "SOFTWARE\Vorq" "AppPath" "$INSTDIR"
  ; A first line that marks the run: process ids are reused.
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  System::Call '"$INSTDIR\upgradelog.dll"::LogMessage(t "=== DemoApp update 1.0 started $2-$1-$0 $4:$5:$6 ===") ?c'
  System::Call '"$INSTDIR\upgradelog.dll"::LogMessage(t "update started in $INSTDIR") ?c'
  System::Call '"$INSTDIR\upgradelog.dll"::LogMessage(t "copying Zoë’s Документы\文档 🚀") ?c'
  ; ?u unloads the DLL after the last call.
  System::Call '"$INSTDIR\upgradelog.dll"::LogMessage(t "update done") ?cu'
SectionEnd
