# Run at install time (and so when CPack stages a package): writes the rehearsal kit's sample
# images, which packaging/sample.ini names, into the kit's folder. qx40_mkimage is the command
# that runs qx40mkimage: in a cross build the Windows program under the emulator. Made here
# rather than by the build, so that a plain cross build never needs the emulator.
set(kit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/rehearsal")
file(MAKE_DIRECTORY "${kit}")
# File, size, seed, and the program block the simulated printer then shows.
set(samples
    "sample_usb.fw|8192|1|SMPLUSB|SAMPLE USB|2026/01/01|02.10"
    "sample_main.fw|32768|2|SMPLMAIN|SAMPLE MAIN|2026/01/01|03.02"
    "sample_dsp.fw|16384|3|SMPLDSP|SAMPLE DSP|2026/01/01|01.0a"
    "sample_table.fw|4096|4|SMPLTBL|SAMPLE TABLE|2026/01/01|00.07")
foreach(sample IN LISTS samples)
    string(REPLACE "|" ";" fields "${sample}")
    list(GET fields 0 file)
    message(STATUS "Making the sample image: ${kit}/${file}")
    execute_process(COMMAND ${qx40_mkimage} ${fields}
                    WORKING_DIRECTORY "${kit}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
