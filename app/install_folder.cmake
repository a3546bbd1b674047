# Install-time part of the program folder (run by `cmake --install`): the settings examples become
# the settings files when there are none yet, and the desktop entry names the folder the programs
# were installed into. ZORMINA_SOURCE_DIR and ZORMINA_BINARY_DIR are set by the install rules of the top-level
# CMakeLists.txt.

# The folder as the programs will run from it, and the same folder under DESTDIR, where files land.
set(zormina_folder "${CMAKE_INSTALL_PREFIX}")
set(zormina_landing "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(zormina_folder MATCHES "[\r\n]")
  message(FATAL_ERROR "A program folder name with a line break cannot go into a desktop entry.")
endif()

# Settings that are there stay as they are: they hold the installation's passwords.
foreach(pair "update/updater/update.ini.example|update.ini" "app/zormina.ini.example|zormina.ini")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 example)
  list(GET pair 1 name)
  if(EXISTS "${zormina_landing}/${name}" OR IS_SYMLINK "${zormina_landing}/${name}")
    message(STATUS "Kept: ${zormina_landing}/${name}")
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE FILE RENAME "${name}"
         PERMISSIONS OWNER_READ OWNER_WRITE FILES "${ZORMINA_SOURCE_DIR}/${example}")
  endif()
endforeach()

# The desktop entry. Exec holds the program as one quoted argument (a backslash, double quote,
# back quote and dollar sign escaped inside the quotes, a percent sign doubled); both values then get
# the escapes of a desktop entry string, where a backslash is doubled.
set(exec "${zormina_folder}/Zormina")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(exec "\"${exec}\"")
string(REPLACE "\\" "\\\\" ZORMINA_DESKTOP_EXEC "${exec}")
string(REPLACE "\\" "\\\\" ZORMINA_DESKTOP_ICON "${zormina_folder}/zormina.svg")
# Made in the build tree, one per install folder, then installed under its own name.
string(MD5 zormina_folder_id "${zormina_folder}")
set(zormina_entry "${ZORMINA_BINARY_DIR}/desktop-entries/${zormina_folder_id}/zormina.desktop")
configure_file("${ZORMINA_SOURCE_DIR}/app/zormina.desktop.in" "${zormina_entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE FILE FILES "${zormina_entry}")
