# Read by cpack before it makes the Debian package: the package's dependencies on libraries, found by
# dpkg-shlibdeps over what the programs link. cpack's own run (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) would see
# only the installed file, the creator; the eBook window program that the file carries, and starts when
# an author opens a book, links Qt WebEngine, Multimedia and more. One run over both gives one relation
# per library package, at the higher of the two versions.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(programs "${CPACK_QUILLARY_SHIPPED_FILE}" "${CPACK_QUILLARY_WINDOW_PROGRAM}")
set(arguments)
foreach(program IN LISTS programs)
    if(NOT EXISTS "${program}")
        message(FATAL_ERROR "${program} is missing: build first (make build)")
    endif()
    list(APPEND arguments "-e${program}")
endforeach()
# dpkg-shlibdeps reads debian/control of the folder it runs in; an empty one will do.
set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(MAKE_DIRECTORY ${work}/debian)
file(TOUCH ${work}/debian/control)
execute_process(COMMAND dpkg-shlibdeps -O ${arguments}
                WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT output MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps could not read ${programs}: ${errors}")
endif()
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
