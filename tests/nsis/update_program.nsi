; An update program as an installer author writes one with NSIS 3: Unicode,
; silent, calling the DLL beside it through the System plug-in with cdecl
; (?c). Text of type t reaches LogMessageW, which the plug-in prefers in a
; Unicode build; text of type m goes to LogMessage in the ANSI code page.
; The DLL's path is quoted, as it must be in a folder with a parenthesis in
; its name (the test runs it from one).
;   makensis -DTARGET=amd64-unicode -DOUTFILE=<exe> update_program.nsi
Unicode true
Target ${TARGET}
Name "upgradelog test update"
OutFile "${OUTFILE}"
SilentInstall silent
RequestExecutionLevel user

Section
  System::Call '"$EXEDIR\upgradelog.dll"::LogMessage(t "Copying files") ?c'
  System::Call '"$EXEDIR\upgradelog.dll"::LogMessage(t "C:\Users\Zoë\Документы\文档") ?c'
  System::Call '"$EXEDIR\upgradelog.dll"::LogMessage(t "🚀 done") ?c'
  System::Call '"$EXEDIR\upgradelog.dll"::LogMessage(m "C:\Users\Zoë\Документы\文档") ?c'
SectionEnd
