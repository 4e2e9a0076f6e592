# The Windows installer, made by scripts/windows with Debian's makensis:
#   makensis -DVERSION=1.0.0 -DSTAGE=DIR -DFILES=files.nsh -DOUTFILE=setup.exe flyover.nsi
# STAGE is the folder `cmake --install` staged (the zip's contents); FILES,
# written from it, lists each file and folder so that the uninstaller
# removes exactly what was installed and nothing a user put beside it.
# A 64-bit installer: it runs where the programs do, sees the 64-bit
# system folder and registry without redirection, and needs no 32-bit Wine
# to be tested.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Flyover"

Name "Flyover ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Flyover"
BrandingText "flyover ${VERSION}"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "flyover"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "flyover ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The flyover developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the flyover developers, MIT licence"

!define MUI_FINISHPAGE_RUN "$INSTDIR\flyover.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

# For all users: the Start-menu entry in the common menu, the screensaver
# in the system folder, the entry in Add/Remove Programs under HKLM.
Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd
Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

!include "${FILES}"

Section "flyover"
  !insertmacro flyover_install_files
!if /FileExists "${STAGE}/flyover.scr"
  # The Screen Saver settings list the .scr files of the system folder.
  SetOutPath "$SYSDIR"
  File "${STAGE}/flyover.scr"
  SetOutPath "$INSTDIR"
!endif
  CreateShortCut "$SMPROGRAMS\Flyover.lnk" "$INSTDIR\flyover.exe" "" "$INSTDIR\flyover.exe" 0 \
    SW_SHOWNORMAL "" "The fly-over of a voxel landscape"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Flyover"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The flyover developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\flyover.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  Delete "$SYSDIR\flyover.scr"
  Delete "$SMPROGRAMS\Flyover.lnk"
  !insertmacro flyover_remove_files
  Delete "$INSTDIR\uninstall.exe"
  # Only if empty: what a user saved there (screenshots, flights) stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
