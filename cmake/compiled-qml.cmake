# compile_qml_resources(<target> <qrc>...)
#
# The QML and JavaScript files of the given resource files, compiled ahead of time by Qt's
# qmlcachegen into the program. Qt's engine takes a compiled unit of the program before
# the file's text, so a start no longer parses and compiles every page; QML_DISABLE_DISK_CACHE,
# which main sets, turns off only the cache that Qt writes to disk, not these units.
#
# Unlike Qt's qtquick_compiler_add_resources, the files themselves stay in the resources:
# directory imports and the tests list them, and a Qt whose compiled-unit format differs
# from the one built against reads them as before.
#
# <target> is built from what stands in place of the resource files: a resource file that
# holds no QML or JavaScript as it is; one that does as a copy in the build tree (named
# <name>-compiled.qrc, its entries by absolute path, so it reads the same files), and the
# compiled units and their loader, which registers them and that copy.
#
# The target compiled-qml builds the compiled units and loaders alone; <target> is built
# after it, so that a generator which writes a rule per target (Unix Makefiles) never runs
# the same qmlcachegen twice at once.
find_package(Qt5 COMPONENTS Core REQUIRED)
get_target_property(_compiled_qml_qmake Qt5::qmake IMPORTED_LOCATION)
get_filename_component(_compiled_qml_bin ${_compiled_qml_qmake} DIRECTORY)
find_program(QMLCACHEGEN_EXECUTABLE qmlcachegen HINTS ${_compiled_qml_bin} NO_DEFAULT_PATH)
find_program(QMLCACHEGEN_EXECUTABLE qmlcachegen)
if(NOT QMLCACHEGEN_EXECUTABLE)
  message(FATAL_ERROR "qmlcachegen not found (Debian package qtdeclarative5-dev-tools)")
endif()
get_target_property(_compiled_qml_rcc Qt5::rcc IMPORTED_LOCATION)

function(compile_qml_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/compiled-qml)
  file(MAKE_DIRECTORY ${dir})
  set(sources)
  set(mappings)
  set(compiled_qrcs)
  set(generated)
  foreach(qrc ${ARGN})
    get_filename_component(qrc ${qrc} ABSOLUTE)
    get_filename_component(qrc_dir ${qrc} DIRECTORY)
    get_filename_component(qrc_name ${qrc} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
    execute_process(COMMAND ${_compiled_qml_rcc} -list ${qrc} OUTPUT_VARIABLE listed RESULT_VARIABLE listed_result)
    if(NOT listed_result EQUAL 0)
      message(FATAL_ERROR "rcc cannot list ${qrc}")
    endif()
    string(REGEX REPLACE "[\r\n]+" ";" listed "${listed}")
    # qmlcachegen writes into a folder it does not make, and only Ninja makes the folders
    # of a rule's outputs.
    file(MAKE_DIRECTORY ${dir}/${qrc_name})
    set(units)
    foreach(file ${listed})
      if(file MATCHES "\\.(qml|js|mjs)$")
        file(RELATIVE_PATH relative ${qrc_dir} ${file})
        string(REGEX REPLACE "[/.]" "_" unit_name ${relative})
        set(unit ${dir}/${qrc_name}/${unit_name}.cpp)
        add_custom_command(OUTPUT ${unit}
          COMMAND ${QMLCACHEGEN_EXECUTABLE} --resource=${qrc} ${file} -o ${unit}
          DEPENDS ${file} ${qrc}
          COMMENT "Compiling ${relative} ahead of time")
        list(APPEND units ${unit})
      endif()
    endforeach()
    if(NOT units)
      list(APPEND sources ${qrc})
      continue()
    endif()
    # The same entries, read from where they are.
    file(READ ${qrc} text)
    if(text MATCHES "<file [^>]")
      message(FATAL_ERROR "compile_qml_resources: ${qrc} has file attributes, which its copy does not carry")
    endif()
    string(REGEX REPLACE "<file>([^<]*)</file>" "<file alias=\"\\1\">${qrc_dir}/\\1</file>" text "${text}")
    set(copy ${dir}/${qrc_name}-compiled.qrc)
    file(WRITE ${copy}.in "${text}")
    configure_file(${copy}.in ${copy} COPYONLY)
    list(APPEND sources ${copy} ${units})
    list(APPEND generated ${units})
    list(APPEND mappings --resource-file-mapping=${qrc}=${copy})
    list(APPEND compiled_qrcs ${qrc})
  endforeach()
  if(compiled_qrcs)
    # qmlcachegen writes a loader when its output is named qmlcache_loader.cpp.
    set(loader ${dir}/qmlcache_loader.cpp)
    add_custom_command(OUTPUT ${loader}
      COMMAND ${QMLCACHEGEN_EXECUTABLE} ${mappings} ${compiled_qrcs} -o ${loader}
      DEPENDS ${compiled_qrcs}
      COMMENT "Writing the loader of the compiled QML")
    list(APPEND sources ${loader})
    list(APPEND generated ${loader})
  endif()
  target_sources(${target} PRIVATE ${sources})
  if(generated)
    if(NOT TARGET compiled-qml)
      add_custom_target(compiled-qml)
    endif()
    add_custom_target(${target}-compiled-qml DEPENDS ${generated})
    add_dependencies(compiled-qml ${target}-compiled-qml)
    add_dependencies(${target} ${target}-compiled-qml)
  endif()
endfunction()
