@echo off
rem Rehearses an upgrade: the tool in this folder, on your settings file and images, against
rem SIMULATED printers (the OVQX40upgrade.dll beside this file is the simulator; rehearsal.ini
rem beside it describes them, and printers.state keeps what they took from run to run).
rem   rehearse.cmd SETTINGS-FILE                 an upgrade
rem   rehearse.cmd --list [SETTINGS-FILE]        an inventory (any of the tool's options)
rem   rehearse.cmd --faults FILE ARGUMENTS...    this run with the faults of FILE laid over
rem                                              rehearsal.ini (among the options, anywhere)
rem   rehearse.cmd reset                         the simulated printers start afresh
rem From another script: call rehearse.cmd ... (without "call" that script ends here).
rem The arguments are read as the tool reads them, so that an option typed after the settings
rem file is refused here with the line to type, which must name this script: the tool's own line
rem typed in the package's top folder would run a real upgrade.
setlocal
rem This file's folder, taken before any shift: a shift moves %0 too.
set "kit=%~dp0"
if "%~1"=="" goto usage
if /i "%~1"=="reset" goto reset
rem The kit's own printers: never a scenario that the environment names.
set "QX40SIM_SCENARIO="
set "QX40SIM_FAULTS="
rem arguments: what the tool gets (all but --faults FILE); before: the options before the
rem settings file as typed, --faults FILE among them; moved: those typed after it.
set "arguments="
set "before="
set "moved="
set "settings="
set "typed="
set "plain="
set "late="
set "faults="
set "given="
set "list="
set "plan="
set "status="
if "%~1"=="-h" goto pass
if "%~1"=="/?" goto pass

:leading
if "%~1"=="" goto checked
if /i "%~1"=="--faults" goto faults_before
set "argument=%~1"
if not "%argument:~0,2%"=="--" goto settings
set "before=%before% %1"
if "%~1"=="--list" set "list=1"
if "%~1"=="--plan" set "plan=1"
if "%~1"=="--exit-status" set "status=1"
if "%~1"=="--list" goto next_before
if "%~1"=="--plan" goto next_before
if "%~1"=="--exit-status" goto next_before
rem Any other option is a command of the tool's own, or one it does not know: the rest is its.
goto pass
:next_before
set "arguments=%arguments% %1"
shift
goto leading
:faults_before
if "%~2"=="" goto usage
set "faults=%~f2"
set "given=%2"
set "before=%before% %1 %2"
shift
shift
goto leading

:settings
set "settings=%~1"
set "typed=%1"
set "arguments=%arguments% %1"
shift
:after
if "%~1"=="" goto checked
if /i "%~1"=="--faults" goto faults_after
if "%~1"=="--history" goto alone
if "%~1"=="--sha256" goto alone
if "%~1"=="--help" goto alone
if "%~1"=="--version" goto alone
if "%~1"=="-h" goto alone
if "%~1"=="/?" goto alone
set "argument=%~1"
if "%~1"=="--list" goto late_list
if "%~1"=="--plan" goto late_plan
if "%~1"=="--exit-status" goto late_status
rem An option the tool does not know: the tool says so, whatever came before it.
if "%argument:~0,2%"=="--" set "late="
if "%argument:~0,2%"=="--" goto pass
set "arguments=%arguments% %1"
set "plain=%plain% %1"
shift
goto after
:late_list
if not defined late set "late=%~1"
if not defined list set "moved=%moved% %1"
set "list=1"
set "arguments=%arguments% %1"
shift
goto after
:late_plan
if not defined late set "late=%~1"
if not defined plan set "moved=%moved% %1"
set "plan=1"
set "arguments=%arguments% %1"
shift
goto after
:late_status
if not defined late set "late=%~1"
if not defined status set "moved=%moved% %1"
set "status=1"
set "arguments=%arguments% %1"
shift
goto after
:faults_after
if "%~2"=="" goto usage
if not defined late set "late=%~1"
set "faults=%~f2"
set "given=%2"
set "moved=%moved% %1 %2"
shift
shift
goto after

rem An option that is a command of its own after the settings file: the line to type is that
rem command with what it reads, --sha256 every file typed.
:alone
if "%~1"=="--history" goto alone_with_rest
if "%~1"=="--sha256" goto alone_with_rest
echo Error: The option %~1 must come before the settings file: rehearse.cmd %~1
exit /b 2
:alone_with_rest
set "late=%~1"
set "line=%~1"
if "%~1"=="--sha256" set "line=%~1 %typed%%plain%"
:alone_rest
shift
if "%~1"=="" goto refuse
set "line=%line% %1"
goto alone_rest

rem The rest goes to the tool as it stands.
:pass
if "%~1"=="" goto checked
set "arguments=%arguments% %1"
shift
goto pass

:checked
rem --list and --plan together: the tool says that they do not go together.
if defined list if defined plan set "late="
if not defined late goto faults
rem Each option before the settings file, in the order typed.
set "line=%before%%moved% %typed%"
set "line=%line:~1%"
goto refuse
:faults
if not defined faults goto run
if not exist "%faults%" (
    echo REHEARSAL: the fault file %given% is not there.
    exit /b 2
)
set "QX40SIM_FAULTS=%faults%"
goto run

:refuse
echo Error: The option %late% must come before the settings file: rehearse.cmd %line%
exit /b 2

:run
rem The samples, from the package's top folder too: sample.ini names its images beside it.
set "samples="
if /i "%settings%"=="sample.ini" if not exist "sample.ini" if exist "%kit%sample.ini" set "samples=1"
if defined samples pushd "%kit%"
echo REHEARSAL: the printers below are simulated. No real printer is touched.
echo.
"%kit%qx40fwup.exe" %arguments%
set "result=%ERRORLEVEL%"
if defined samples popd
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
echo        rehearse.cmd --faults FILE [OPTIONS] SETTINGS-FILE
echo        rehearse.cmd reset
echo Rehearses an upgrade against simulated printers. No real printer is touched.
echo Try it with the samples: rehearse.cmd sample.ini
exit /b 2
