; An update program made with NSIS 3, Unicode: it copies upgradelog.dll into
; the installation, records the installation in the registry, then logs
; through the copy there. Text of type t reaches LogMessageW and is logged
; as UTF-8; ?c is the DLL's calling convention (cdecl).
;   makensis -DTARGET=x86-unicode -DUPGRADELOG_DLL=<the 32-bit upgradelog.dll> update_nsis.nsi
; A 32-bit installer (NSIS's default) needs the 32-bit DLL; `make demo`
; builds this one for amd64 with the 64-bit DLL.
Unicode true
!ifndef TARGET
  !define TARGET x86-unicode
!endif
Target ${TARGET}
!ifndef OUTFILE
  !define OUTFILE update_nsis.exe
!endif
Name "DemoApp update"
OutFile "${OUTFILE}"
InstallDir "C:\DemoApp"
InstallDirRegKey HKLM "SOFTWARE\Vorq" "AppPath"
RequestExecutionLevel admin
SilentInstall silent

!define LOG '$INSTDIR\upgradelog.dll::LogMessage'

Section
  SetOutPath "$INSTDIR"
  File "${UPGRADELOG_DLL}"
  ; AppPath first: the DLL finds the installation there when it loads.
  WriteRegStr HKLM "SOFTWARE\Vorq" "AppPath" "$INSTDIR"

  System::Call '${LOG}(t "update started in $INSTDIR") ?c'
  System::Call '${LOG}(t "copying Zoë’s Документы\文档 🚀") ?c'
  ; ?u unloads the DLL after the last call.
  System::Call '${LOG}(t "update done") ?cu'
SectionEnd
