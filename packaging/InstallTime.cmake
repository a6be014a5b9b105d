# Runs while installing (cmake --install, cpack), when the prefix is known: writes the desktop
# entry and the user unit, which name the installed programs, and installs them.
# Set before: ORVANE_SOURCE_DIR, ORVANE_OUT, ORVANE_APP_ID, ORVANE_BINDIR (relative or absolute)
# and ORVANE_DATADIR (relative).
if(IS_ABSOLUTE "${ORVANE_BINDIR}")
  set(_bindir "${ORVANE_BINDIR}")
else()
  set(_bindir "${CMAKE_INSTALL_PREFIX}/${ORVANE_BINDIR}")
endif()

# Desktop entry: the program quoted, the characters Exec reserves escaped inside the quotes,
# then the backslashes escaped once more as in every string value.
set(_exec "${_bindir}/orvane")
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "\"" "\\\"" _exec "${_exec}")
string(REPLACE "`" "\\`" _exec "${_exec}")
string(REPLACE "$" "\\$" _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")
string(REPLACE "\\" "\\\\" ORVANE_DESKTOP_EXEC "\"${_exec}\"")

# User unit: the folder inside double quotes, with backslash, quote and specifier escapes.
set(_unit "${_bindir}")
string(REPLACE "\\" "\\\\" _unit "${_unit}")
string(REPLACE "\"" "\\\"" _unit "${_unit}")
string(REPLACE "%" "%%" ORVANE_UNIT_BINDIR "${_unit}")

configure_file("${ORVANE_SOURCE_DIR}/desktop.in" "${ORVANE_OUT}/at-install/${ORVANE_APP_ID}.desktop" @ONLY)
configure_file("${ORVANE_SOURCE_DIR}/orvane-fax-watch.service.in" "${ORVANE_OUT}/at-install/orvane-fax-watch.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVANE_DATADIR}/applications" TYPE FILE
     FILES "${ORVANE_OUT}/at-install/${ORVANE_APP_ID}.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${ORVANE_OUT}/at-install/orvane-fax-watch.service")
