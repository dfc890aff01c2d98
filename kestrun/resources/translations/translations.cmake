# Interface catalogues: the <name>.ts files beside this script (written by catalogue.py
# from catalogue.json) are compiled by lrelease into <name>.qm and held in kestrun_core's
# resources as ":/qm/<name>.qm". Included from kestrun/CMakeLists.txt after kestrun_core.
file(GLOB kestrun_ts_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.ts)
set(kestrun_qm_dir ${CMAKE_CURRENT_BINARY_DIR}/translations)
file(MAKE_DIRECTORY ${kestrun_qm_dir})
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
