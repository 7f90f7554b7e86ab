# Installation and packaging, included by the top-level CMakeLists.txt:
# the programs, a man page and bash and zsh completions generated from the
# program's own help texts, and a Debian package built with CPack.
#
#   cmake --install build [--prefix /usr/local]
#   cd build && cpack            # specprobe_<version>_<arch>.deb

include(GNUInstallDirs)

# The generators read the help texts and the command table through the
# front-end library; see tools/gen_help_model.h.
add_executable(gen_manpage tools/gen_manpage.cpp tools/gen_help_model.cpp)
target_link_libraries(gen_manpage PRIVATE specprobe_cmd)
add_executable(gen_completions tools/gen_completions.cpp tools/gen_help_model.cpp)
target_link_libraries(gen_completions PRIVATE specprobe_cmd)

set(SPECPROBE_MAN_PAGE ${CMAKE_BINARY_DIR}/specprobe.1)
set(SPECPROBE_BASH_COMPLETION ${CMAKE_BINARY_DIR}/completions/specprobe)
set(SPECPROBE_ZSH_COMPLETION ${CMAKE_BINARY_DIR}/completions/_specprobe)
add_custom_command(
  OUTPUT ${SPECPROBE_MAN_PAGE}
  COMMAND gen_manpage ${SPECPROBE_MAN_PAGE}
  DEPENDS gen_manpage
  COMMENT "Generating the man page specprobe.1")
add_custom_command(
  OUTPUT ${SPECPROBE_BASH_COMPLETION} ${SPECPROBE_ZSH_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completions
  COMMAND gen_completions ${SPECPROBE_BASH_COMPLETION} ${SPECPROBE_ZSH_COMPLETION}
  DEPENDS gen_completions
  COMMENT "Generating the bash and zsh completions")

# Installed man pages are compressed where gzip is at hand, as Debian wants
# them. The reference programs are described in specprobe(1); their names
# lead there.
set(SPECPROBE_MAN_FILES ${SPECPROBE_MAN_PAGE})
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  set(man1 ${CMAKE_BINARY_DIR}/man1)
  set(SPECPROBE_MAN_FILES ${man1}/specprobe.1.gz ${man1}/specprobe-toml-decoder.1.gz
                          ${man1}/specprobe-toml-encoder.1.gz)
  add_custom_command(
    OUTPUT ${SPECPROBE_MAN_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man1}
    COMMAND ${CMAKE_COMMAND} -E copy ${SPECPROBE_MAN_PAGE} ${man1}/specprobe.1
    COMMAND ${GZIP_EXECUTABLE} -9nf ${man1}/specprobe.1
    COMMAND ${CMAKE_COMMAND} -E create_symlink specprobe.1.gz ${man1}/specprobe-toml-decoder.1.gz
    COMMAND ${CMAKE_COMMAND} -E create_symlink specprobe.1.gz ${man1}/specprobe-toml-encoder.1.gz
    DEPENDS ${SPECPROBE_MAN_PAGE}
    COMMENT "Compressing the man page")
endif()
add_custom_target(docs ALL DEPENDS ${SPECPROBE_MAN_FILES} ${SPECPROBE_BASH_COMPLETION}
                                   ${SPECPROBE_ZSH_COMPLETION})

install(TARGETS specprobe specprobe-toml-decoder specprobe-toml-encoder
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SPECPROBE_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads completions/<command> on first use, under /usr and
# /usr/local alike.
install(FILES ${SPECPROBE_BASH_COMPLETION}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# zsh searches site-functions under /usr/local; Debian's zsh searches
# vendor-completions under /usr. The prefix is known only when installing
# (CPack installs under /usr), so the choice is made then.
set(SPECPROBE_ZSH_COMPLETION_DIR "" CACHE STRING
    "Install directory of the zsh completion (default: chosen by the install prefix)")
if(SPECPROBE_ZSH_COMPLETION_DIR)
  install(FILES ${SPECPROBE_ZSH_COMPLETION} DESTINATION ${SPECPROBE_ZSH_COMPLETION_DIR})
else()
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(SPECPROBE_ZSH_DIR \"${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions\")
    else()
      set(SPECPROBE_ZSH_DIR \"${CMAKE_INSTALL_DATADIR}/zsh/site-functions\")
    endif()")
  install(FILES ${SPECPROBE_ZSH_COMPLETION} DESTINATION "\${SPECPROBE_ZSH_DIR}")
endif()

# ---- Debian package -------------------------------------------------------

# The home page is written once, in the program's sources.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmd/specprobe/web_addresses.h home_page_line
     REGEX "kHomePage = \"")
string(REGEX REPLACE ".*kHomePage = \"([^\"]*)\".*" "\\1" SPECPROBE_HOME_PAGE "${home_page_line}")

set(SPECPROBE_PACKAGE_CONTACT "specprobe developers <packages@specprobe.dev>" CACHE STRING
    "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME specprobe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SPECPROBE_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "conformance tester for TOML decoders and encoders")
set(CPACK_PACKAGE_DESCRIPTION
    "specprobe runs a TOML decoder or encoder once per test case of the corpus it carries \
(TOML 1.0.0 and 1.1.0), judges every answer and reports as text, JSON or a \
known-failures script. It also installs a reference decoder and encoder.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SPECPROBE_HOME_PAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A static build needs no library; otherwise dpkg-shlibdeps names them.
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(NOT SPECPROBE_STATIC AND DPKG_SHLIBDEPS_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(NOT SPECPROBE_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
