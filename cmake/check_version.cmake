# Checks that the manual page and both changelogs carry the version set in
# CMakeLists.txt: cmake -DVERSION=X.Y.Z -DSOURCE=dir -P check_version.cmake
foreach(check "rodelak.1;\"rodelak ${VERSION}\""
              "CHANGELOG.md;## ${VERSION} - "
              "packaging/changelog;rodelak (${VERSION})")
  list(GET check 0 file)
  list(GET check 1 text)
  file(READ ${SOURCE}/${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} does not name version ${VERSION}")
  endif()
endforeach()
