; An update program made with Inno Setup 6: it copies upgradelog.dll into the
; installation, records the installation in the registry, then logs through
; the DLL. Setup is a 32-bit program, so it takes the shipped 32-bit DLL.
; Built from the repository's top folder after `make build` (ISCC from the
; npm package innosetup, unpacked; it writes into build/):
;   ISCC.exe /DUPGRADELOG_DLL=dist\win32\bin\upgradelog.dll /Obuild /Fupdate_inno examples\update_inno.iss
; `make demo` builds and runs it, the 32-bit tests check what it logs.
; It installs where AppPath says (an update), else into
; {autopf}\DemoApp: C:\Program Files (x86)\DemoApp on 64-bit Windows.
; Run it silently, or into a folder of your choice with /DIR:
;   update_inno.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/DIR=C:\Some App" "/LOG=C:\setup.txt"
#ifndef UPGRADELOG_DLL
  #error name the DLL to ship: /DUPGRADELOG_DLL=<path of the 32-bit upgradelog.dll>
#endif

[Setup]
AppName=DemoApp
AppVersion=1.0
; Where AppPath says, as NSIS's InstallDirRegKey: an update that installed
; elsewhere would point AppPath at a folder with no switch, and log nothing.
; (Uninstallable=no keeps no previous folder of Setup's own to go by.)
DefaultDirName={reg:HKLM32\SOFTWARE\Vorq,AppPath|{autopf}\DemoApp}
DisableDirPage=yes
DisableProgramGroupPage=yes
DisableReadyPage=yes
Uninstallable=no
PrivilegesRequired=admin
OutputBaseFilename=update_inno

[Files]
; Copied into the installation; the [Code] imports below load the copy that
; Setup extracts into its temporary folder when the first call is made.
Source: "{#UPGRADELOG_DLL}"; DestDir: "{app}"; Flags: ignoreversion

[Registry]
; The 32-bit view, which the 32-bit DLL reads, also when Setup runs in 64-bit mode.
Root: HKLM32; Subkey: "SOFTWARE\Vorq"; ValueType: string; ValueName: "AppPath"; ValueData: "{app}"

[Code]
// String is UTF-16 in Inno Setup 6: LogMessageW writes it as UTF-8.
// files: is the form that runs on a first install: the app constant has no
// value when Setup processes the imports at start-up. delayload: the DLL is
// loaded at the first call, and finds the installation then (AppPath, once
// [Registry] has written it), once for the whole run.
procedure LogMessageW(Text: String);
  external 'LogMessageW@files:upgradelog.dll cdecl setuponly delayload';
// AnsiString: the text in the machine's code page, bytes as they are.
procedure LogMessage(Text: AnsiString);
  external 'LogMessage@files:upgradelog.dll cdecl setuponly delayload';

var
  RunMarked: Boolean;

{ A first line that marks the run: process ids are reused, so runs of
  different programs can share a file. }
procedure MarkRun(Step: String);
begin
  if RunMarked then
    Exit;
  RunMarked := True;
  LogMessageW('=== DemoApp 1.0 setup started ' + GetDateTimeString('yyyy-mm-dd hh:nn:ss', '-', ':') +
    ' (' + Step + ') ===');
end;

function InitializeSetup(): Boolean;
begin
  { An update: AppPath is there already, so the DLL loaded now logs into the
    installation. On a first install the first call waits for [Registry]:
    loaded now, the DLL would log into Setup's temporary folder, deleted
    with it. }
  if RegValueExists(HKLM32, 'SOFTWARE\Vorq', 'AppPath') then
    MarkRun('update');
  Result := True;
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    MarkRun('first install');
    LogMessageW('installed into ' + ExpandConstant('{app}'));
    LogMessageW('copying Zoë’s Документы\文档 🚀');
    LogMessage('ANSI: Zoë Док');
  end else if CurStep = ssDone then
    LogMessageW('update done');
end;

procedure DeinitializeSetup();
begin
  { Called also when Setup stops early; nothing is logged then unless the
    DLL was already loaded. }
  if RunMarked then
    LogMessageW('setup ends');
end;
