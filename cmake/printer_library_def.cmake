# Writes a module-definition file that exports the printer library's operations by ordinal only,
# with no names, as the maker's library does. On 32-bit Windows the standard-call names carry
# their argument bytes.
function(qx40_write_library_def out_file library_name)
    set(operations
        "PrnOpen 50 8" "PrnGetPrinterList 6 4" "PrnSelectByNumber 7 8" "PrnSelectBySerial 8 8"
        "PrnStartDownload 51 16" "PrnSendData 53 12" "PrnEndDownload 52 4" "PrnClose 3 0"
        "PrnGetInfo 9 12" "PrnGetStatus 15 4")
    set(text "LIBRARY ${library_name}\nEXPORTS\n")
    foreach(entry IN LISTS operations)
        string(REPLACE " " ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 ordinal)
        list(GET fields 2 bytes)
        if(name IN_LIST ARGN)
            continue()  # left out on purpose
        endif()
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            string(APPEND text "    ${name}@${bytes} @${ordinal} NONAME\n")
        else()
            string(APPEND text "    ${name} @${ordinal} NONAME\n")
        endif()
    endforeach()
    file(WRITE "${out_file}" "${text}")
endfunction()
