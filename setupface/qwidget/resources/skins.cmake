# The plug-in's skin: default.css (written by hand) and the pictures it names, drawn by
# make-skins.py in 1x and @2x. Sets skins_resource_cpp, the compiled resource.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(skins_dir ${CMAKE_CURRENT_SOURCE_DIR}/resources)
set(skins_out ${CMAKE_CURRENT_BINARY_DIR}/skins)
set(skins_names
  install uninstall uninstall_front
  headset headset_hover min min_hover close close_hover
  attention xinsui folder folder_hover prompt_close prompt_close_hover
  checkbox checkbox_hover checkbox_checked checkbox_checked_hover
  pthbtn_close pthbtn_open)

set(skins_qrc_entries "")
set(skins_pictures "")
foreach(name ${skins_names})
  set(pictures ${skins_out}/img/skins/${name}.png ${skins_out}/img/skins/${name}@2x.png)
  add_custom_command(
    OUTPUT ${pictures}
    COMMAND Python3::Interpreter ${skins_dir}/make-skins.py --out ${skins_out}/img/skins ${name}
    DEPENDS ${skins_dir}/make-skins.py ${CMAKE_SOURCE_DIR}/kestrun/resources/tools/make-artwork.py
    COMMENT "Drawing skin picture ${name}"
    VERBATIM)
  list(APPEND skins_pictures ${pictures})
  string(APPEND skins_qrc_entries
    "    <file alias=\"img/skins/${name}.png\">${skins_out}/img/skins/${name}.png</file>\n"
    "    <file alias=\"img/skins/${name}@2x.png\">${skins_out}/img/skins/${name}@2x.png</file>\n")
endforeach()

set(skins_qrc ${skins_out}/setupface_skins.qrc)
file(GENERATE OUTPUT ${skins_qrc} CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/\">
    <file alias=\"qss/default.css\">${skins_dir}/default.css</file>
${skins_qrc_entries}  </qresource>
</RCC>
")

set(skins_resource_cpp ${skins_out}/qrc_setupface_skins.cpp)
add_custom_command(
  OUTPUT ${skins_resource_cpp}
  COMMAND Qt5::rcc --name setupface_skins --output ${skins_resource_cpp} ${skins_qrc}
  DEPENDS ${skins_qrc} ${skins_dir}/default.css ${skins_pictures}
  COMMENT "Compiling the setupface skin resource"
  VERBATIM)
