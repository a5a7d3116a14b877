# The warnings of the project's own targets, the server's included: each
# links vesmer_warnings. Included by the whole tree and by the server when it
# builds on its own.
include_guard(GLOBAL)
add_library(vesmer_warnings INTERFACE)
target_compile_options(vesmer_warnings INTERFACE "$<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall;-Wextra>")
