# Turns the string table of a Windows resource file into a C++ table for systems without
# resources. Usage: cmake -DRC_FILE=in.rc -DOUT_FILE=out.cpp -P rc_to_table.cmake
file(STRINGS "${RC_FILE}" lines)
set(entries "")
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([0-9]+)[ \t]*,?[ \t]*\"(.*)\"[ \t]*$")
        set(id "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_2}")
        # A resource string writes a quote as two; C writes it escaped. Other escapes mean the
        # same in both languages and pass through.
        string(REPLACE "\"\"" "\\\"" text "${text}")
        string(APPEND entries "    {${id}u, \"${text}\"},\n")
        math(EXPR count "${count} + 1")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${RC_FILE} holds no string table rows")
endif()
file(WRITE "${OUT_FILE}.tmp"
    "// Generated from ${RC_FILE}; edit that file, not this one.\n"
    "#include \"platform/message_table.h\"\n\n"
    "const MessageEntry kMessageTable[] = {\n${entries}};\n"
    "const unsigned kMessageTableCount = ${count};\n")
file(COPY_FILE "${OUT_FILE}.tmp" "${OUT_FILE}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_FILE}.tmp")
