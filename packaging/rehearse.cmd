@echo off
rem Rehearses an upgrade: the tool in this folder, on your settings file and images, against
rem SIMULATED printers (the OVQX40upgrade.dll beside this file is the simulator).
setlocal
if "%~1"=="" (
    echo Usage: rehearse.cmd SETTINGS-FILE
    echo Rehearses an upgrade against simulated printers. No real printer is touched.
    exit /b 2
)
echo REHEARSAL: the printers below are simulated. No real printer is touched.
echo.
set "QX40SIM_SCENARIO=%~dp0rehearsal.ini"
"%~dp0qx40fwup.exe" "%~1"
set "result=%ERRORLEVEL%"
echo.
echo REHEARSAL ended: no real printer was touched.
exit /b %result%
