# Embeds the Mozilla root certificates of Debian's ca-certificates package into velnor_native as one PEM
# text (native/transport/trust_roots.h). The set is fixed at build time; the system store is never read.
set(VELNOR_MOZILLA_ROOTS_DIR "/usr/share/ca-certificates/mozilla"
    CACHE PATH "Folder of the Mozilla root certificates embedded into the transport")
file(GLOB velnor_root_files CONFIGURE_DEPENDS "${VELNOR_MOZILLA_ROOTS_DIR}/*.crt")
list(SORT velnor_root_files)
list(LENGTH velnor_root_files VELNOR_ROOT_COUNT)
if(VELNOR_ROOT_COUNT EQUAL 0)
  message(WARNING "no root certificates in ${VELNOR_MOZILLA_ROOTS_DIR}: every wss connection will fail")
endif()
set(VELNOR_ROOTS_PEM "")
foreach(f IN LISTS velnor_root_files)
  file(READ "${f}" pem)
  string(APPEND VELNOR_ROOTS_PEM "${pem}\n")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/trust_roots_data.cpp.in"
               "${CMAKE_CURRENT_BINARY_DIR}/generated/trust_roots_data.cpp" @ONLY)
target_sources(velnor_native PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated/trust_roots_data.cpp")
