# Installs the build into a temporary prefix and runs the installed pondrel-cli there:
#   cmake -DBUILD_DIR=build -DDEMO_DIR=examples/demo -P InstallTest.cmake
# The prefix lies outside the build tree, so the program can only find its lists where the
# installation put them; changing the installed known-values list changes what it reports.

set(temporary "$ENV{TMPDIR}")
if(NOT temporary)
  set(temporary /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(root "${temporary}/pondrel-install-${suffix}")
set(prefix "${root}/prefix")

function(fail message)
  file(REMOVE_RECURSE "${root}")
  message(FATAL_ERROR "${message}")
endfunction()

# Runs the installed pondrel-cli with the arguments given, in a folder that holds none of its files.
function(run_installed_cli output)
  execute_process(COMMAND "${prefix}/bin/pondrel-cli" ${ARGN} WORKING_DIRECTORY "${root}/elsewhere"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("pondrel-cli ${ARGN} ended with ${status}:\n${out}\n${err}")
  endif()
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${root}/elsewhere" "${root}/level")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("cmake --install failed (${status}):\n${out}\n${err}")
endif()
foreach(installed bin/pondrel bin/pondrel-cli share/pondrel/Pondrel.knownvalues.txt
        share/pondrel/Pondrel.ignoretextures.txt share/applications/pondrel.desktop
        share/icons/hicolor/scalable/apps/pondrel.svg)
  if(NOT EXISTS "${prefix}/${installed}")
    fail("the installation has no ${installed}")
  endif()
endforeach()

foreach(file demo.scn demo.grf demo-130.pid demo-130.swp)
  file(COPY "${DEMO_DIR}/${file}" DESTINATION "${root}/level")
endforeach()
run_installed_cli(report verify "${root}/level/demo.scn")
if(NOT report MATCHES "\nFinished verification\\.\n\n$" OR report MATCHES "ERROR|WARNING|NOTE")
  fail("the installed pondrel-cli does not verify the demo cleanly:\n${report}")
endif()

# The lists it read are the installed ones: with a known-values list that holds none of the demo's
# value names, each is reported.
file(WRITE "${prefix}/share/pondrel/Pondrel.knownvalues.txt" "Unrelated\n")
run_installed_cli(report verify "${root}/level/demo.scn")
if(NOT report MATCHES "WARNING: Unknown value 'Class' found in \"Sky\"\\.")
  fail("the installed pondrel-cli did not read the installed known-values list:\n${report}")
endif()

file(REMOVE_RECURSE "${root}")
