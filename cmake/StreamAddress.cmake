# The stream address goes into the program as data: checked here, then written into a generated
# source as an escaped string literal.

# Stops the configure step with one message unless ADDRESS is a usable rtsp:// or rtsps:// address:
# the rule of livestream::isStreamAddress (scheme in any case; an authority, up to the first '/' or
# '?', whose host part after its last '@' is not empty; no control characters).
function(orvane_check_stream_address address)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 controls)
  if(address STREQUAL "")
    set(why "it is empty")
  elseif(address MATCHES "[${controls}]")
    set(why "it holds a control character")
  elseif(NOT address MATCHES "^[Rr][Tt][Ss][Pp][Ss]?://([^/?]*)")
    set(why "it is not an rtsp:// or rtsps:// address")
  else()
    set(authority "${CMAKE_MATCH_1}")
    string(FIND "${authority}" "@" at REVERSE)
    math(EXPR host "${at} + 1")
    string(SUBSTRING "${authority}" ${host} -1 host)
    if(host STREQUAL "")
      set(why "it names no host")
    endif()
  endif()
  if(DEFINED why)
    message(FATAL_ERROR "ORVANE_STREAM_ADDRESS is refused: ${why} (give an address such as rtsp://camera.local).")
  endif()
endfunction()

# Adds a static library TARGET that defines orvane::streamAddress() as ADDRESS.
function(orvane_add_stream_address target address)
  orvane_check_stream_address("${address}")
  string(REPLACE "\\" "\\\\" literal "${address}")
  string(REPLACE "\"" "\\\"" literal "${literal}")
  # No trigraphs in C++17, so "??" needs no escape.
  set(ORVANE_STREAM_ADDRESS_LITERAL "${literal}")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/src/address/StreamAddress.cpp.in" "${source}" @ONLY)
  add_library(${target} STATIC "${source}")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()
