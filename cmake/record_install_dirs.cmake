# Runs first in every install: notes which of the directories the install is
# about to fill do not exist yet, so that the uninstall can remove them again
# once they are empty. Given: RASTREL_BUILD_DIR, RASTREL_INSTALL_DIRS.
# The record is that of the prefix under DESTDIR, where the files land.
# Below DESTDIR the prefix itself and its parents are the install's too.
get_filename_component(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(top "${root}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  get_filename_component(top "$ENV{DESTDIR}" ABSOLUTE)
endif()
string(MD5 key "${root}")
set(record "${RASTREL_BUILD_DIR}/install_created_dirs-${key}.txt")
set(created "")
if(EXISTS "${record}")
  file(STRINGS "${record}" created)
endif()
foreach(dir IN LISTS RASTREL_INSTALL_DIRS)
  if(IS_ABSOLUTE "${dir}")
    set(path "$ENV{DESTDIR}${dir}")
  else()
    set(path "${root}/${dir}")
  endif()
  # The directory and each of its parents below the prefix (below DESTDIR).
  while(NOT path STREQUAL top AND NOT path STREQUAL "/" AND NOT path STREQUAL "")
    if(NOT IS_DIRECTORY "${path}")
      list(APPEND created "${path}")
    endif()
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
list(JOIN created "\n" text)
file(WRITE "${record}" "${text}\n")
