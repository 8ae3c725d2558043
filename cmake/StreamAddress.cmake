# The stream address goes into the program as data: checked here, then written into a generated
# source as an escaped string literal.

# Stops the configure step with one message unless ADDRESS is a usable rtsp:// or rtsps:// address:
# the rule of livestream::isStreamAddress (scheme in any case; an authority, up to the first '/' or
# '?', whose host part after its last '@' is a host name or a bracketed IPv6 address, with a port of
# digits if any; no control characters; no login that decodes to a NUL). The message never holds the
# address, which may hold a password.
function(orvane_check_stream_address address)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 controls)
  set(escape "%[0-9A-Fa-f][0-9A-Fa-f]")
  set(name "([-A-Za-z0-9._~!$&'()*+,;=]|${escape})+")
  set(ipv6 "\\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*(%25([-A-Za-z0-9._~]|${escape})+)?\\]")
  set(hint "give an address such as rtsp://camera.local")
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
    set(login "")
    if(at GREATER -1)
      string(SUBSTRING "${authority}" 0 ${at} login)
    endif()
    if(host STREQUAL "")
      set(why "it names no host")
    elseif(NOT host MATCHES "^(${name}|${ipv6})(:([0-9][0-9]?[0-9]?[0-9]?[0-9]?))?$" OR CMAKE_MATCH_6 GREATER 65535)
      set(why "its host part is not a host with a port of digits")
      set(hint "a raw '/' or '?' in a login ends the host part early: percent-escape them, '/' as %2F and '?' as %3F")
    elseif(login MATCHES "%00")
      set(why "its login decodes to a NUL byte (%00)")
      set(hint "a login cannot hold one: give the login without it")
    endif()
  endif()
  if(DEFINED why)
    message(FATAL_ERROR "ORVANE_STREAM_ADDRESS is refused: ${why} (${hint}).")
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
