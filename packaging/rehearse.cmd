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
rem This file's folder, taken before any shift: a shift moves %0 too.
set "kit=%~dp0"
if "%~1"=="" goto usage
if /i "%~1"=="reset" goto reset
rem The kit's own printers: never a scenario that the environment names.
set "QX40SIM_SCENARIO="
set "QX40SIM_FAULTS="
set "last="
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
set "last=%~1"
shift
goto collect
:all
set arguments=%*
:find_last
if "%~1"=="" goto run
set "last=%~1"
shift
goto find_last
:run
rem The samples, from the package's top folder too: sample.ini names its images beside it.
set "moved="
if /i "%last%"=="sample.ini" if not exist "sample.ini" if exist "%kit%sample.ini" set "moved=1"
if defined moved pushd "%kit%"
echo REHEARSAL: the printers below are simulated. No real printer is touched.
echo.
"%kit%qx40fwup.exe" %arguments%
set "result=%ERRORLEVEL%"
if defined moved popd
echo.
echo REHEARSAL ended: no real printer was touched.
exit /b %result%

:reset
set "state=%kit%printers.state"
if not exist "%state%" (
    echo No printers.state to delete: the simulated printers start afresh.
    exit /b 0
)
set "why="
for %%f in ("%state%") do set "attributes=%%~af"
if /i "%attributes:~1,1%"=="r" set "why=the file is read-only (attrib -r printers.state clears that)."
if defined why goto undeleted
rem del says why it failed on its error output, and sets no status: the file tells.
for /f "delims=" %%e in ('del "%state%" 2^>^&1') do set "why=%%e"
if not exist "%state%" (
    echo Deleted printers.state: the simulated printers start afresh.
    exit /b 0
)
if not defined why set "why=the kit's folder cannot be written."
:undeleted
echo Could not delete %state%: %why%
exit /b 1

:usage
echo Usage: rehearse.cmd SETTINGS-FILE
echo        rehearse.cmd --list [SETTINGS-FILE]
echo        rehearse.cmd --faults FILE SETTINGS-FILE
echo        rehearse.cmd reset
echo Rehearses an upgrade against simulated printers. No real printer is touched.
echo Try it with the samples: rehearse.cmd sample.ini
exit /b 2
