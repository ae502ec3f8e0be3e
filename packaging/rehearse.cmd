@echo off
rem Rehearses an upgrade: the tool in this folder, on your settings file and images, against
rem SIMULATED printers (the OVQX40upgrade.dll beside this file is the simulator).
rem From another script: call rehearse.cmd SETTINGS-FILE (without "call" that script ends here).
setlocal
if "%~1"=="" (
    echo Usage: rehearse.cmd SETTINGS-FILE
    echo Rehearses an upgrade against simulated printers. No real printer is touched.
    echo Try it in this folder with the samples: rehearse.cmd sample.ini
    exit /b 2
)
rem The tool clears the console as it starts, which wipes the line below; the window's title
rem keeps saying it for as long as the rehearsal runs.
title REHEARSAL - SIMULATED printers, no real printer is touched
echo REHEARSAL: the printers below are simulated. No real printer is touched.
echo.
set "QX40SIM_SCENARIO=%~dp0rehearsal.ini"
"%~dp0qx40fwup.exe" "%~1"
set "result=%ERRORLEVEL%"
echo.
echo REHEARSAL ended: no real printer was touched.
rem The title would outlive the script: a real upgrade started later in this window must not
rem run under it.
title %ComSpec%
exit /b %result%
