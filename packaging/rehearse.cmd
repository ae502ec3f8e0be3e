@echo off
rem Rehearses an upgrade: the tool in this folder, on your settings file and images, against
rem SIMULATED printers (the OVQX40upgrade.dll beside this file is the simulator; rehearsal.ini
rem beside it describes them, and printers.state keeps what they took from run to run).
rem   rehearse.cmd SETTINGS-FILE                 an upgrade
rem   rehearse.cmd --list [SETTINGS-FILE]        an inventory (any of the tool's options)
rem   rehearse.cmd --faults FILE ARGUMENTS...    this run with the faults of FILE laid over
rem                                              rehearsal.ini
rem   rehearse.cmd reset                         the simulated printers start afresh
rem From another script: call rehearse.cmd ... (without "call" that script ends here).
setlocal
if "%~1"=="" goto usage
if /i "%~1"=="reset" goto reset
rem The kit's own printers: never a scenario that the environment names.
set "QX40SIM_SCENARIO="
set "QX40SIM_FAULTS="
if /i not "%~1"=="--faults" goto all
if "%~2"=="" goto usage
if not exist "%~f2" (
    echo REHEARSAL: the fault file %2 is not there.
    exit /b 2
)
set "QX40SIM_FAULTS=%~f2"
shift
shift
set "arguments="
:collect
if "%~1"=="" goto run
set arguments=%arguments% %1
shift
goto collect
:all
set arguments=%*
:run
echo REHEARSAL: the printers below are simulated. No real printer is touched.
echo.
"%~dp0qx40fwup.exe" %arguments%
set "result=%ERRORLEVEL%"
echo.
echo REHEARSAL ended: no real printer was touched.
exit /b %result%

:reset
if exist "%~dp0printers.state" del "%~dp0printers.state"
echo REHEARSAL: the simulated printers start afresh from rehearsal.ini.
exit /b 0

:usage
echo Usage: rehearse.cmd SETTINGS-FILE
echo        rehearse.cmd --list [SETTINGS-FILE]
echo        rehearse.cmd --faults FILE SETTINGS-FILE
echo        rehearse.cmd reset
echo Rehearses an upgrade against simulated printers. No real printer is touched.
echo Try it in this folder with the samples: rehearse.cmd sample.ini
exit /b 2
