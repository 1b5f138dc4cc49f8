# Build steps that turn readable sources under data/ into what an installation ships:
#  - every data/models/*.json becomes configAll/<name>.dll (Base64 of the JSON text)
#    beside the executables;
#  - the system's openssl program is packed into openssl.zip, which is compiled into
#    the application's assets together with the language files and the two asset
#    configuration files.

find_program(VESMAR_BASE64 base64 REQUIRED)
find_program(VESMAR_OPENSSL openssl REQUIRED)
find_program(VESMAR_ZIP zip REQUIRED)

file(GLOB VESMAR_MODEL_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/models/*.json")
set(VESMAR_MODEL_DLLS)
foreach(src IN LISTS VESMAR_MODEL_SOURCES)
  get_filename_component(name "${src}" NAME_WE)
  set(out "${VESMAR_BIN_DIR}/configAll/${name}.dll")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VESMAR_BIN_DIR}/configAll"
    COMMAND ${VESMAR_BASE64} -w 0 "${src}" > "${out}"
    DEPENDS "${src}"
    COMMENT "Packing model configuration ${name}.dll"
    VERBATIM)
  list(APPEND VESMAR_MODEL_DLLS "${out}")
endforeach()
add_custom_target(vesmar_model_configs ALL DEPENDS ${VESMAR_MODEL_DLLS})

# Called from the directory of the target that compiles the assets, so that the rule
# that makes openssl.zip is visible to it.
macro(vesmar_openssl_zip_rule)
  if(WIN32)
    set(VESMAR_OPENSSL_NAME openssl.exe)
  else()
    set(VESMAR_OPENSSL_NAME openssl)
  endif()
  set(VESMAR_ASSET_STAGE "${CMAKE_BINARY_DIR}/asset_stage")
  set(VESMAR_OPENSSL_ZIP "${VESMAR_ASSET_STAGE}/openssl.zip")
  file(MAKE_DIRECTORY "${VESMAR_ASSET_STAGE}/openssl")
  add_custom_command(OUTPUT "${VESMAR_OPENSSL_ZIP}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VESMAR_ASSET_STAGE}/openssl"
    COMMAND ${CMAKE_COMMAND} -E copy "${VESMAR_OPENSSL}" "${VESMAR_ASSET_STAGE}/openssl/${VESMAR_OPENSSL_NAME}"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${VESMAR_OPENSSL_ZIP}"
    COMMAND ${VESMAR_ZIP} -q -X "${VESMAR_OPENSSL_ZIP}" "${VESMAR_OPENSSL_NAME}"
    WORKING_DIRECTORY "${VESMAR_ASSET_STAGE}/openssl"
    DEPENDS "${VESMAR_OPENSSL}"
    COMMENT "Packing the OpenSSL tool"
    VERBATIM)
endmacro()
