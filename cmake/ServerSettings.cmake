# The servers' settings (PackageHost, SiteHost), checked when the project is configured. Each is
# a bare host name, which means plain HTTP on port 80, or a scheme and a host with an optional
# port: http://host[:port] or https://host[:port]. An IPv6 address is written in brackets. A
# value of any other form (a path, a user name, a scheme other than these two, a port outside
# 1 to 65535) stops the configure here, naming the setting, rather than building an installer
# that can never reach its server.

# check_server_setting(NAME): sets NAMEOrigin in the caller's scope to the origin the program
# builds its URLs from: scheme://host, with ":port" only when it is not the scheme's own.
function(check_server_setting name)
  set(value "${${name}}")
  set(host "([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])")
  if(value MATCHES "^(https?)://${host}(:([0-9]+))?/?$")
    set(scheme "${CMAKE_MATCH_1}")
    set(name_part "${CMAKE_MATCH_2}")
    set(port "${CMAKE_MATCH_5}")
  elseif(value MATCHES "^${host}$")
    set(scheme http)
    set(name_part "${value}")
    set(port "")
  else()
    message(FATAL_ERROR
      "${name} must be a host name (plain HTTP on port 80), http://host[:port] or "
      "https://host[:port]; it is \"${value}\". Write an IPv6 address in brackets.")
  endif()
  if(scheme STREQUAL "https")
    set(own_port 443)
  else()
    set(own_port 80)
  endif()
  if(NOT port STREQUAL "")
    string(LENGTH "${port}" digits)
    if(digits GREATER 5 OR port LESS 1 OR port GREATER 65535)
      message(FATAL_ERROR "${name}: the port must be from 1 to 65535; it is ${port} in \"${value}\".")
    endif()
    math(EXPR port "${port}")  # leading zeros go
  endif()
  set(origin "${scheme}://${name_part}")
  if(NOT port STREQUAL "" AND NOT port EQUAL own_port)
    string(APPEND origin ":${port}")
  endif()
  set(${name}Origin "${origin}" PARENT_SCOPE)
endfunction()
