# add_translation_catalogues(<target> JSON <catalogue.json> PREFIX <resource prefix> DIR <build dir>)
#
# The interface catalogues of one program: kestrun's catalogue.py writes one <name>.ts per
# catalogue of the JSON document (with the texts of every texts-<area>.json beside it) into
# <build dir>/ts, lrelease compiles each into <build dir>/<name>.qm, and <target> holds them
# in its resources as ":<prefix>/<name>.qm". A document that is not sound (a text missing in
# a language, a repeated source, a lost %1) fails the build. The catalogue names come from
# the document, so adding a catalogue there re-runs the configuration.
set(TRANSLATION_CATALOGUE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../kestrun/resources/translations/catalogue.py)
get_filename_component(TRANSLATION_CATALOGUE_SCRIPT ${TRANSLATION_CATALOGUE_SCRIPT} ABSOLUTE)

function(add_translation_catalogues target)
  cmake_parse_arguments(arg "" "JSON;PREFIX;DIR" "" ${ARGN})
  if(NOT arg_JSON OR NOT arg_PREFIX OR NOT arg_DIR)
    message(FATAL_ERROR "add_translation_catalogues: JSON, PREFIX and DIR are needed")
  endif()
  get_filename_component(json_dir ${arg_JSON} DIRECTORY)
  file(GLOB areas CONFIGURE_DEPENDS ${json_dir}/texts-*.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_JSON})
  set(ts_dir ${arg_DIR}/ts)
  file(MAKE_DIRECTORY ${arg_DIR} ${ts_dir})

  file(READ ${arg_JSON} document)
  string(JSON count LENGTH "${document}" catalogues)
  math(EXPR last "${count} - 1")
  set(ts_files)
  foreach(index RANGE ${last})
    string(JSON name MEMBER "${document}" catalogues ${index})
    list(APPEND ts_files ${ts_dir}/${name}.ts)
  endforeach()

  # One run writes every catalogue, or none when the document is not sound.
  add_custom_command(
    OUTPUT ${ts_files}
    COMMAND python3 ${TRANSLATION_CATALOGUE_SCRIPT} --json ${arg_JSON} --out ${ts_dir}
    DEPENDS ${arg_JSON} ${areas} ${TRANSLATION_CATALOGUE_SCRIPT}
    COMMENT "Writing the interface catalogues of ${target}")
  set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION ${arg_DIR})
  qt5_add_translation(qm_files ${ts_files})

  set(qrc "<RCC>\n  <qresource prefix=\"${arg_PREFIX}\">\n")
  foreach(qm ${qm_files})
    get_filename_component(qm_name ${qm} NAME)
    string(APPEND qrc "    <file alias=\"${qm_name}\">${qm}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(WRITE ${arg_DIR}/${target}_catalogues.qrc.in "${qrc}")
  configure_file(${arg_DIR}/${target}_catalogues.qrc.in ${arg_DIR}/${target}_catalogues.qrc COPYONLY)

  # rcc runs after lrelease: qt5_add_resources makes the generated source depend on the .qm files.
  qt5_add_resources(qm_sources ${arg_DIR}/${target}_catalogues.qrc)
  target_sources(${target} PRIVATE ${qm_sources})
endfunction()
