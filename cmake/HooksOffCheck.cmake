# The check that test sources build where the engine's test hooks are not compiled in (the
# ThreadSanitizer build, the fuzz build, a developer's default build).
#
# Only a source that names a hook can compile differently with and without the hooks: every other
# source preprocesses alike in both, and the sanitizer build compiles it already. So the check
# compiles, in a build without hooks, just the test sources that name a hook, each with the flags of
# the test program it belongs to, batched into units as there: a few units instead of every test
# program.
#
# A hook is a name the engine declares inside an `#ifdef MW_TEST_HOOKS` block; a test header that
# names one passes the need on to the sources that include it.

set(MW_HOOK_KEYWORDS void if return sizeof decltype const static inline)

# The names declared or used inside the engine's and the platform's hook blocks.
function(mw_test_hook_names out)
  file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/terrakit/*.h ${PROJECT_SOURCE_DIR}/platform/*.h)
  set(names MW_TEST_HOOKS test_hooks)
  foreach(header ${headers})
    file(STRINGS ${header} guarded REGEX "MW_TEST_HOOKS")
    if(NOT guarded)
      continue()
    endif()
    file(READ ${header} text)
    # A block runs from its #ifdef to the next directive (#else or #endif; hook blocks do not nest).
    string(REGEX MATCHALL "#ifdef MW_TEST_HOOKS[^#]*" blocks "${text}")
    foreach(block ${blocks})
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(" calls "${block}")
      foreach(call ${calls})
        string(REGEX REPLACE "\\($" "" name "${call}")
        if(NOT name IN_LIST MW_HOOK_KEYWORDS)
          list(APPEND names ${name})
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The files under tests/ whose text names a hook, or includes a test header that does.
function(mw_files_naming_hooks out)
  mw_test_hook_names(names)
  file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h)
  set(texts)
  set(found)
  set(pattern "${names}")
  # Each round adds the test headers found in the round before to the names looked for.
  while(pattern)
    string(REPLACE ";" "|" alternatives "${pattern}")
    set(pattern)
    foreach(file ${files})
      if(file IN_LIST found)
        continue()
      endif()
      file(READ ${file} text)
      if(text MATCHES "(^|[^A-Za-z0-9_./])(${alternatives})([^A-Za-z0-9_]|$)")
        list(APPEND found ${file})
        if(file MATCHES "\\.h$")
          file(RELATIVE_PATH included ${PROJECT_SOURCE_DIR} ${file})
          string(REPLACE "." "\\." included "${included}")
          list(APPEND pattern "${included}")
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# mw_hooks_off_check_here(): for every executable of the calling directory, an object library
# that compiles its sources naming a hook (imported targets such as Qt's are seen only in the
# directory that found them, so each directory calls this at its end).
function(mw_hooks_off_check_here)
  if(MW_TEST_HOOKS)
    return()
  endif()
  get_property(scanned GLOBAL PROPERTY MW_FILES_NAMING_HOOKS_SCANNED)
  if(NOT scanned)
    mw_files_naming_hooks(found)
    set_property(GLOBAL PROPERTY MW_FILES_NAMING_HOOKS "${found}")
    set_property(GLOBAL PROPERTY MW_FILES_NAMING_HOOKS_SCANNED TRUE)
  endif()
  get_property(naming GLOBAL PROPERTY MW_FILES_NAMING_HOOKS)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(selected)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
      if(source IN_LIST naming)
        list(APPEND selected ${source})
      endif()
    endforeach()
    if(NOT selected)
      continue()
    endif()
    set(check ${target}_without_hooks)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${selected})
    # Batched into units as the test program batches them (all of them in one unit, as a rule):
    # what they include is parsed once a unit, which costs less than a precompiled header would.
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES UNITY_BUILD_BATCH_SIZE)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${check} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY MW_HOOKS_OFF_CHECKS ${check})
  endforeach()
endfunction()

# The one target that builds every directory's check: call after the directories have called
# mw_hooks_off_check_here.
function(mw_add_hooks_off_check_target)
  if(MW_TEST_HOOKS)
    return()
  endif()
  get_property(checks GLOBAL PROPERTY MW_HOOKS_OFF_CHECKS)
  add_custom_target(test_sources_without_hooks)
  if(checks)
    add_dependencies(test_sources_without_hooks ${checks})
  endif()
endfunction()
