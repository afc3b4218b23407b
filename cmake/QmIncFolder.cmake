# Run with cmake -P: fills the program's Inc folder, which new projects name in their compiler
# flags, with the generated family headers (flat, so "#include <Tarne00_defs.h>" finds them).
#   -DEXAMPLES=<Examples folder> -DINC=<Inc folder> -DREADME=<text file to put beside them>
file(REMOVE_RECURSE ${INC})
file(MAKE_DIRECTORY ${INC})
file(GLOB headers ${EXAMPLES}/*/Header_Files/*)
foreach(header ${headers})
    file(COPY ${header} DESTINATION ${INC})
endforeach()
file(COPY ${README} DESTINATION ${INC})
file(TOUCH ${INC}/.generated)
