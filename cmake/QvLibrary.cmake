# One library per subsystem layer; every source file in its folders (and below) belongs to it,
# so adding a type never means editing a list. Includes are written from the repository root.
function(qv_add_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINK" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  set(sources)
  foreach(folder ${ARG_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# One GoogleTest program per test folder, each file a group of cases. LABEL names the kind of
# suite (unit, widgets, peer, e2e) so `ctest -L` can pick them.
function(qv_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL;FOLDER" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_FOLDER}/*.cpp ${ARG_FOLDER}/*.h)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "qv_add_test_suite(${name}): LABEL missing")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} qv_testmain)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QV_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# tests/<subsystem>/<folder>/ becomes the program test_<subsystem>_<folder>.
function(qv_add_tests subsystem folder label)
  qv_add_test_suite(test_${subsystem}_${folder} FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/${folder}
                    LABEL ${label} LINK ${ARGN})
endfunction()
