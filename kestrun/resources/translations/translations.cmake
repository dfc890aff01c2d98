# Interface catalogues: catalogue.py writes one <name>.ts per catalogue of catalogue.json
# (with the texts of every texts-<area>.json beside it)
# into the build tree, lrelease compiles each into <name>.qm, and kestrun_core holds them
# in its resources as ":/qm/<name>.qm". Included from kestrun/CMakeLists.txt after
# kestrun_core. The names come from catalogue.json, so adding a catalogue there re-runs
# the configuration.
set(kestrun_catalogue_json ${CMAKE_CURRENT_LIST_DIR}/catalogue.json)
set(kestrun_catalogue_script ${CMAKE_CURRENT_LIST_DIR}/catalogue.py)
# The texts of each area of the program live in texts-<area>.json beside catalogue.json;
# the glob re-runs the configuration when one is added or removed.
file(GLOB kestrun_catalogue_areas CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/texts-*.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kestrun_catalogue_json})
set(kestrun_qm_dir ${CMAKE_CURRENT_BINARY_DIR}/translations)
set(kestrun_ts_dir ${kestrun_qm_dir}/ts)
file(MAKE_DIRECTORY ${kestrun_qm_dir} ${kestrun_ts_dir})

file(READ ${kestrun_catalogue_json} kestrun_catalogue_text)
string(JSON kestrun_catalogue_count LENGTH "${kestrun_catalogue_text}" catalogues)
math(EXPR kestrun_catalogue_last "${kestrun_catalogue_count} - 1")
set(kestrun_ts_files)
foreach(index RANGE ${kestrun_catalogue_last})
  string(JSON name MEMBER "${kestrun_catalogue_text}" catalogues ${index})
  list(APPEND kestrun_ts_files ${kestrun_ts_dir}/${name}.ts)
endforeach()

# One run writes every catalogue; it fails (and so does the build) when catalogue.json
# is not sound: a text missing in a language, a repeated source, a lost %1.
add_custom_command(
  OUTPUT ${kestrun_ts_files}
  COMMAND python3 ${kestrun_catalogue_script} --json ${kestrun_catalogue_json} --out ${kestrun_ts_dir}
  DEPENDS ${kestrun_catalogue_json} ${kestrun_catalogue_areas} ${kestrun_catalogue_script}
  COMMENT "Writing the interface catalogues from catalogue.json")
set_source_files_properties(${kestrun_ts_files} PROPERTIES OUTPUT_LOCATION ${kestrun_qm_dir})
qt5_add_translation(kestrun_qm_files ${kestrun_ts_files})

set(kestrun_qm_qrc_text "<RCC>\n  <qresource prefix=\"/qm\">\n")
foreach(qm ${kestrun_qm_files})
  get_filename_component(qm_name ${qm} NAME)
  string(APPEND kestrun_qm_qrc_text "    <file alias=\"${qm_name}\">${qm}</file>\n")
endforeach()
string(APPEND kestrun_qm_qrc_text "  </qresource>\n</RCC>\n")
file(WRITE ${kestrun_qm_dir}/translations.qrc.in "${kestrun_qm_qrc_text}")
configure_file(${kestrun_qm_dir}/translations.qrc.in ${kestrun_qm_dir}/translations.qrc COPYONLY)

# rcc runs after lrelease: qt5_add_resources makes the generated source depend on the .qm files.
qt5_add_resources(kestrun_qm_sources ${kestrun_qm_dir}/translations.qrc)
target_sources(kestrun_core PRIVATE ${kestrun_qm_sources})
