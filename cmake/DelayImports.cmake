# The patch program starts elevated from folders such as Downloads. Every DLL
# it imports at start must be a known system DLL that imports nothing from
# the program's folder; the user-interface and shell DLLs are not (Wine's
# user32 even imports version.dll), so they are delay-loaded: the first call
# loads them, after the program has restricted the DLL search to the system
# folder. wintrust and crypt32 are loaded by the signature check itself, from
# the system folder, before its first call (container/signature_check.cpp).
# Every library of ours links tessara_delayed_dlls for these DLLs, so
# that its calls resolve to the delay-load libraries and never to the plain
# import libraries that the compiler adds at the end of every link.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(delay_machine i386:x86-64)
else()
  set(delay_machine i386)
endif()
set(delay_libs)
foreach(dll user32 comctl32 shell32 ole32 shlwapi imm32 bcrypt wintrust crypt32)
  set(out ${CMAKE_BINARY_DIR}/delay/lib${dll}_delay.a)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/delay_import_lib.sh ${TOOL_PREFIX}-nm ${TOOL_PREFIX}-dlltool
            ${delay_machine} ${CMAKE_FIND_ROOT_PATH}/lib/lib${dll}.a ${dll}.dll ${out}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/delay_import_lib.sh)
  list(APPEND delay_libs ${out})
endforeach()
add_custom_target(tessara_delay_import_libs DEPENDS ${delay_libs})
add_library(tessara_delayed_dlls INTERFACE)
add_dependencies(tessara_delayed_dlls tessara_delay_import_libs)
target_link_libraries(tessara_delayed_dlls INTERFACE ${delay_libs})
