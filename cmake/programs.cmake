# What the programs are built from, for the main build and the fuzz build
# alike: kiv_programs, the programs' header includes/drevla.h (which includes
# libkiv.h, the target kiv must exist), and decode_stream, decode's stream
# logic apart so that its tests and its fuzz target link it.
set(kiv_root ${CMAKE_CURRENT_LIST_DIR}/..)

add_library(kiv_programs INTERFACE)
target_include_directories(kiv_programs INTERFACE
  ${kiv_root}/includes $<TARGET_PROPERTY:kiv,INTERFACE_INCLUDE_DIRECTORIES>)

add_library(decode_stream STATIC ${kiv_root}/srcs/decode_stream.cpp)
kiv_warnings(decode_stream)
target_link_libraries(decode_stream PUBLIC kiv_programs)
