# What `--target package` puts in the release packages (CPack). Windows: a ZIP that unpacks into
# one folder with the tool, a technician's README.txt, an example settings file and a rehearsal
# kit with sample images and their settings; the simulated library lives only in the kit.
# Linux: a tarball for rehearsing.
set(package_dir ${CMAKE_BINARY_DIR}/package)

# Copies a text file for Windows readers, with CRLF line ends and the version filled in.
function(qx40_windows_text source destination)
    file(READ ${source} text)
    string(REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
    string(REPLACE "@SYSTEM@" "${QX40_PACKAGE_SYSTEM}" text "${text}")
    string(REPLACE "@BITS@" "${QX40_PACKAGE_BITS}" text "${text}")
    string(REPLACE "@SYSTEM_FOLDER@" "${QX40_PACKAGE_SYSTEM_FOLDER}" text "${text}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${destination} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(QX40_PACKAGE_SYSTEM win32)
        set(QX40_PACKAGE_BITS 32)
        # Where the 32-bit tool's loads from the system folder end up.
        set(QX40_PACKAGE_SYSTEM_FOLDER "SysWOW64 on 64-bit Windows, System32 on 32-bit Windows")
    else()
        set(QX40_PACKAGE_SYSTEM win64)
        set(QX40_PACKAGE_BITS 64)
        set(QX40_PACKAGE_SYSTEM_FOLDER "System32")
    endif()
    set(source ${PROJECT_SOURCE_DIR}/packaging)
    qx40_windows_text(${source}/README.txt ${package_dir}/README.txt)
    qx40_windows_text(${source}/upgrade.ini ${package_dir}/upgrade.ini)
    qx40_windows_text(${source}/rehearsal.ini ${package_dir}/rehearsal.ini)
    qx40_windows_text(${source}/sample.ini ${package_dir}/sample.ini)
    install(TARGETS qx40fwup RUNTIME DESTINATION .)
    install(FILES ${package_dir}/README.txt ${package_dir}/upgrade.ini
                  ${PROJECT_SOURCE_DIR}/docs/report.schema.json
                  ${PROJECT_SOURCE_DIR}/docs/history.schema.json DESTINATION .)
    install(TARGETS qx40fwup OVQX40upgrade RUNTIME DESTINATION rehearsal)
    install(FILES ${package_dir}/rehearsal.ini ${package_dir}/sample.ini ${source}/rehearse.cmd
            DESTINATION rehearsal)
    # The sample images beside sample.ini, so that a rehearsal runs from the unzipped folder
    # before the real images are at hand.
    set(mkimage ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qx40mkimage>)
    install(CODE "set(qx40_mkimage \"${mkimage}\")")
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/sample_images.cmake)
    set(CPACK_GENERATOR ZIP)
else()
    set(QX40_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
    # The library beside the tool, where the tool looks for it.
    install(TARGETS qx40fwup qx40mkimage RUNTIME DESTINATION bin)
    install(TARGETS OVQX40upgrade LIBRARY DESTINATION bin)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/demo/upgrade.ini ${PROJECT_SOURCE_DIR}/demo/rehearsal.ini
            DESTINATION examples)
    set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME qx40fwup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qx40fwup-${PROJECT_VERSION}-${QX40_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
# Checksums beside the package: PACKAGE.sha256 from CPack, and SHA256SUMS (sha256sum's format)
# that deployments check the package against before they push it.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sha256sums.cmake)
include(CPack)
