# Makes Stylorix-<version>-win64.msi with wixl from the files CPack staged:
# as CPack's External generator (beside the zip), or by hand with
#   cmake -DSTAGE=<folder with Stylorix.exe and LIESMICH.txt> -DVERSION=1.2.3.4
#         -DOUT=<file.msi> -P dist/MakeMsi.cmake
# (the Wine tests make a second, newer package that way).
cmake_minimum_required(VERSION 3.25)
set(here ${CMAKE_CURRENT_LIST_DIR})
cmake_path(GET here PARENT_PATH root)

if(CPACK_TEMPORARY_DIRECTORY)
  set(STAGE ${CPACK_TEMPORARY_DIRECTORY})
  set(VERSION ${CPACK_PACKAGE_VERSION})
  set(OUT ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
endif()
foreach(v STAGE VERSION OUT)
  if(NOT ${v})
    message(FATAL_ERROR "MakeMsi: ${v} not given")
  endif()
endforeach()

find_program(WIXL wixl REQUIRED)
# wixl takes the sources by names relative to the descriptor's folder.
set(work ${STAGE}/../msi-work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${here}/Stylorix.wxs ${root}/ui/icons/mainicon.ico DESTINATION ${work})
file(GLOB_RECURSE exe LIST_DIRECTORIES false ${STAGE}/Stylorix.exe)
file(GLOB_RECURSE readme LIST_DIRECTORIES false ${STAGE}/LIESMICH.txt)
if(NOT exe OR NOT readme)
  message(FATAL_ERROR "MakeMsi: ${STAGE} lacks Stylorix.exe or LIESMICH.txt")
endif()
file(COPY ${exe} ${readme} DESTINATION ${work})

execute_process(
  COMMAND ${WIXL} -a x64 -D Version=${VERSION} -D Exe=Stylorix.exe -D ReadMe=LIESMICH.txt
          -D Icon=mainicon.ico -o ${OUT} Stylorix.wxs
  WORKING_DIRECTORY ${work} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wixl failed (${rc}): ${err}")
endif()
file(REMOVE_RECURSE ${work})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${OUT})
