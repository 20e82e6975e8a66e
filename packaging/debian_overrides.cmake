# Run by cpack once the files are staged: Lintian's overrides for the Debian package, which a plain
# cmake --install has no use for. (file(INSTALL) would add DESTDIR, which cpack has set to this folder.)
if(CPACK_GENERATOR STREQUAL "DEB")
    set(overrides ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
    file(MAKE_DIRECTORY ${overrides})
    file(COPY_FILE ${CPACK_QUILLARY_LINTIAN_OVERRIDES} ${overrides}/quillary)
endif()
