# AddressSanitizer and UndefinedBehaviorSanitizer for a whole build,
# GoogleTest included: with VESMER_SANITIZE on, the flags join
# CMAKE_<LANG>_FLAGS and the linker flags before any target is made. The
# native-asan preset turns it on; the server built on its own does so for
# RDFDBD_SANITIZE. Included by whichever build comes first.
include_guard(GLOBAL)
option(VESMER_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)
if(VESMER_SANITIZE)
    set(sanitizers "-fsanitize=address,undefined")
    string(APPEND CMAKE_C_FLAGS " ${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all")
    string(APPEND CMAKE_CXX_FLAGS " ${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all")
    foreach(kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${sanitizers}")
    endforeach()
endif()
