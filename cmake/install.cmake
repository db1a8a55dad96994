# `make install` (tools/install.sh): the engine built for this machine as games/corvane, as
# Debian installs its chess engines, its man page corvane(6), the README and the copyright
# note in share/doc/corvane. The release packages are made by cmake/package instead.
string(TIMESTAMP CORVANE_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/docs/corvane.6.in ${CMAKE_BINARY_DIR}/corvane.6 @ONLY)
install(PROGRAMS $<TARGET_FILE:corvane_x64> DESTINATION games RENAME corvane)
install(FILES ${CMAKE_BINARY_DIR}/corvane.6 DESTINATION share/man/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/copyright DESTINATION share/doc/corvane)
