# The packages' pinned digests, checked when the project is configured. A digest with a typing
# error would make every download fail its check and be fetched again, so a value that is not
# exactly 64 hexadecimal digits stops the configure here, naming the setting. Upper-case digits
# are lowered, since the job compares digests as lower-case text.

# is_sha256_hex(VALUE OUT): OUT is true when VALUE is exactly 64 lower-case hexadecimal digits.
function(is_sha256_hex value out)
  string(LENGTH "${value}" length)
  if(length EQUAL 64 AND value MATCHES "^[0-9a-f]+$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# check_digest_setting(NAME): NAME's value is empty or a SHA-256 in hex; in the caller's scope
# NAME becomes its lower-case form (the cache keeps what was given).
function(check_digest_setting name)
  set(value "${${name}}")
  if(value STREQUAL "")
    return()
  endif()
  string(TOLOWER "${value}" lowered)
  string(LENGTH "${lowered}" length)
  is_sha256_hex("${lowered}" valid)
  if(NOT valid)
    message(FATAL_ERROR
      "${name} must be a SHA-256 of 64 hexadecimal digits, or empty; it is \"${value}\" "
      "(${length} characters). Take it with sha256sum of the file the server serves.")
  endif()
  set(${name} "${lowered}" PARENT_SCOPE)
endfunction()

# require_pins_in_release(NAME...): a Release build ships, so each digest must be set, unless
# AllowUnpinned is on (test builds that serve files of their own). A build with a publisher key
# (cmake/PublisherKey.cmake) pins every package and does not call this.
function(require_pins_in_release)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  if(NOT type STREQUAL "RELEASE" OR AllowUnpinned)
    return()
  endif()
  set(missing "")
  foreach(name IN LISTS ARGN)
    if("${${name}}" STREQUAL "")
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " names)
    message(FATAL_ERROR
      "A Release build pins every package; not set: ${names}. Pass the SHA-256 of each "
      "package, or the publisher's key as PublisherKeySha256, or -DAllowUnpinned=ON for a "
      "test build.")
  endif()
endfunction()
