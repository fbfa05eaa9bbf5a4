# The English user interface comes from resources/corrant.en.po; lconvert turns it
# into a .qm file at build time, and the result is embedded as a Qt resource. The
# .po itself is embedded beside it: the form translator reads the entries with
# placeholders ("Seite %1 von %2") from it to recognise texts built from them.
find_program(LCONVERT_EXECUTABLE lconvert PATHS /usr/lib/qt6/bin /usr/lib/qt6/libexec NO_DEFAULT_PATH)
if(NOT LCONVERT_EXECUTABLE)
  find_program(LCONVERT_EXECUTABLE NAMES lconvert lconvert-qt6 REQUIRED)
endif()

set(_po ${CMAKE_CURRENT_SOURCE_DIR}/resources/corrant.en.po)
set(_qm ${CMAKE_CURRENT_BINARY_DIR}/translations/corrant.en.qm)
add_custom_command(OUTPUT ${_qm}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/translations
  COMMAND ${LCONVERT_EXECUTABLE} -if po -of qm -i ${_po} -o ${_qm}
  DEPENDS ${_po}
  COMMENT "Building the English translation")
set(_qrc ${CMAKE_CURRENT_BINARY_DIR}/translations/translations.qrc)
file(WRITE ${_qrc} "<RCC><qresource prefix=\"/translations\"><file alias=\"corrant.en.qm\">corrant.en.qm</file><file alias=\"corrant.en.po\">${_po}</file></qresource></RCC>\n")
add_custom_target(bellwyn_translations DEPENDS ${_qm})
qt6_add_resources(BELLWYN_TRANSLATION_RCC ${_qrc})
set_source_files_properties(${BELLWYN_TRANSLATION_RCC} PROPERTIES OBJECT_DEPENDS ${_qm})
# Resources live in an object library linked into every executable that needs them.
# The images of menus, tool bars and navigators (resources/icons, see its README).
qt6_add_resources(BELLWYN_ICON_RCC ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons.qrc)
add_library(bellwyn_resources OBJECT ${BELLWYN_TRANSLATION_RCC} ${BELLWYN_ICON_RCC})
target_link_libraries(bellwyn_resources PRIVATE Qt6::Core)
add_dependencies(bellwyn_resources bellwyn_translations)
target_link_libraries(bellwyn_core PUBLIC bellwyn_resources)
