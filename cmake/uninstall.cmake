# Removes what an install wrote, as listed in its manifest, and then the
# directories that install created, where they are empty.
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
# The manifest names the files without DESTDIR, as they would lie after a
# plain install: an install staged under DESTDIR is uninstalled with the
# same DESTDIR in the environment, and the files under it are removed.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest '${MANIFEST}': nothing was installed from this build.")
endif()
file(STRINGS "${MANIFEST}" installed)
set(root "")
foreach(file IN LISTS installed)
  set(file "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  if(file MATCHES "^(.*)/bin/rastrel$")
    set(root "${CMAKE_MATCH_1}")
  endif()
endforeach()

get_filename_component(buildDir "${MANIFEST}" DIRECTORY)
if(root)
  get_filename_component(root "${root}" ABSOLUTE)
  string(MD5 key "${root}")
  set(record "${buildDir}/install_created_dirs-${key}.txt")
  if(EXISTS "${record}")
    file(STRINGS "${record}" created)
    # Deepest first, so a parent is empty once its children are gone.
    list(SORT created)
    list(REVERSE created)
    foreach(dir IN LISTS created)
      if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
        file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
        if(NOT left)
          message(STATUS "Removing ${dir}")
          file(REMOVE_RECURSE "${dir}")
        endif()
      endif()
    endforeach()
    file(REMOVE "${record}")
  endif()
endif()
