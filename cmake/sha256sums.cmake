# CPack post-build script: writes SHA256SUMS beside the packages (in CPACK_PACKAGE_DIRECTORY,
# where CPack copies them once this script has run), one line per package in sha256sum's format
# ("DIGEST  NAME"), so that `sha256sum -c SHA256SUMS` checks them.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SHA256 ${package} digest)
    get_filename_component(name ${package} NAME)
    string(APPEND sums "${digest}  ${name}\n")
endforeach()
if(sums STREQUAL "")
    message(FATAL_ERROR "SHA256SUMS: CPack made no package")
endif()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
