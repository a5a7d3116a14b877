# Makes a man page and a bash completion script from a program's --help
# text, for programs that cannot make their own:
#   cmake -DPROGRAM=path -DNAME=rdfdbd -DVERSION=1.0.0 -DSUMMARY=text
#         -DMAN=out.1 -DCOMPLETION=out.bash [-DREADME=file.md
#         "-DSECTIONS=Users;Commands"] -P help-to-man.cmake
# README and SECTIONS add those "### " sections of the Markdown file, as
# they are written there, after the help text.
# With -DSELF=ON the program makes both from its own help texts
# (--help-man, --help-bash).
if(SELF)
    execute_process(COMMAND ${PROGRAM} --help-man OUTPUT_FILE ${MAN} RESULT_VARIABLE man_status)
    execute_process(COMMAND ${PROGRAM} --help-bash OUTPUT_FILE ${COMPLETION} RESULT_VARIABLE bash_status)
    if(NOT man_status EQUAL 0 OR NOT bash_status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} cannot write its man page or completion")
    endif()
    return()
endif()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
endif()

# roff: backslashes and hyphens escaped, no line may start with a request.
function(roff_text input output)
    string(REPLACE "\\" "\\e" text "${input}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${output} "${text}" PARENT_SCOPE)
endfunction()
roff_text("${help}" text)

set(sections "")
if(README)
    file(READ ${README} readme)
    foreach(section IN LISTS SECTIONS)
        string(FIND "${readme}" "\n### ${section}\n" start)
        if(start EQUAL -1)
            message(FATAL_ERROR "${README} has no section '${section}'")
        endif()
        string(LENGTH "\n### ${section}\n" heading)
        math(EXPR start "${start} + ${heading}")
        string(SUBSTRING "${readme}" ${start} -1 body)
        string(FIND "${body}" "\n### " end)
        if(NOT end EQUAL -1)
            string(SUBSTRING "${body}" 0 ${end} body)
        endif()
        string(TOUPPER "${section}" title)
        roff_text("${body}" body)
        string(APPEND sections ".SH ${title}\n.nf\n${body}\n.fi\n")
    endforeach()
endif()

string(TOUPPER ${NAME} upper)
file(WRITE ${MAN}
    ".TH ${upper} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
    ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
    ".SH DESCRIPTION\n.nf\n${text}.fi\n"
    "${sections}"
    ".SH SEE ALSO\nvesmer(1)\n")

string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
list(JOIN options " " words)
file(WRITE ${COMPLETION}
    "# bash completion for ${NAME}, made from '${NAME} --help'\n"
    "_${NAME}()\n{\n"
    "    local current=\${COMP_WORDS[COMP_CWORD]}\n"
    "    if [[ \$current == -* ]]; then\n"
    "        COMPREPLY=(\$(compgen -W \"${words}\" -- \"\$current\"))\n"
    "    else\n"
    "        mapfile -t COMPREPLY < <(compgen -f -- \"\$current\")\n"
    "    fi\n}\n"
    "complete -o filenames -F _${NAME} ${NAME}\n")
