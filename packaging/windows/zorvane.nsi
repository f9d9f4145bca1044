; The Windows installer: the programs and the README into Program Files, a
; Start-menu entry with the program's icon, an entry in the system's list of
; installed programs, and an uninstaller. /S installs (and uninstalls)
; silently. Built by scripts/package-windows:
;   makensis -DVERSION=1.0.0 -DSTAGING=folder -DICON=zorvane.ico -DOUTFILE=setup.exe zorvane.nsi
; A 64-bit installer, like the programs it carries.
Target amd64-unicode
SetCompressor /SOLID lzma
Name "Zorvane ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Zorvane"
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvane"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Zorvane"
  SetOutPath "$INSTDIR"
  File "${STAGING}/zorvane.exe"
  File "${STAGING}/zorvane-harvest.exe"
  File "${STAGING}/zorvane-demo-site.exe"
  File "${STAGING}/README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Zorvane.lnk" "$INSTDIR\zorvane.exe" "" "$INSTDIR\zorvane.exe" 0
  SetRegView 64
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zorvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvane.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Zorvane.lnk"
  Delete "$INSTDIR\zorvane.exe"
  Delete "$INSTDIR\zorvane-harvest.exe"
  Delete "$INSTDIR\zorvane-demo-site.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetRegView 64
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
