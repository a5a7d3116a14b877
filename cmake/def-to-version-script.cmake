# Turns the EXPORTS list of a .def file into a GNU ld version script.
include(${CMAKE_CURRENT_LIST_DIR}/def-names.cmake)
names_of_def(${DEF} names)
set(lines)
foreach(name IN LISTS names)
    string(APPEND lines "    ${name};\n")
endforeach()
file(WRITE ${OUT} "{\n  global:\n${lines}  local: *;\n};\n")
