# Writes a module-definition file that exports the printer library's operations by ordinal only,
# with no names, as the maker's library does. The operations come from the one list in
# printerlib/printer_library.h. On 32-bit Windows the standard-call names carry their argument
# bytes. Operations named after `library_name` are left out.
function(qx40_write_library_def out_file library_name)
    set(header_file "${PROJECT_SOURCE_DIR}/printerlib/printer_library.h")
    # The file is read here, at configure time: an edit to it must configure again, or the
    # libraries keep exporting the old ordinals.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header_file}")
    file(READ "${header_file}" header)
    string(REGEX MATCHALL "X\\(Prn[A-Za-z]+, [0-9]+, [A-Za-z]+, [0-9]+\\)" lines "${header}")
    set(text "LIBRARY ${library_name}\nEXPORTS\n")
    set(count 0)
    foreach(line IN LISTS lines)
        string(REGEX MATCH "X\\((Prn[A-Za-z]+), ([0-9]+), [A-Za-z]+, ([0-9]+)\\)" entry "${line}")
        set(name ${CMAKE_MATCH_1})
        set(ordinal ${CMAKE_MATCH_2})
        set(bytes ${CMAKE_MATCH_3})
        math(EXPR count "${count} + 1")
        if(name IN_LIST ARGN)
            continue()  # left out on purpose
        endif()
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            string(APPEND text "    ${name}@${bytes} @${ordinal} NONAME\n")
        else()
            string(APPEND text "    ${name} @${ordinal} NONAME\n")
        endif()
    endforeach()
    if(NOT count EQUAL 10)
        message(FATAL_ERROR "printer_library.h lists ${count} operations, not ten")
    endif()
    file(WRITE "${out_file}" "${text}")
endfunction()
