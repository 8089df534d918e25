# The pinned publisher keys, checked when the project is configured: PublisherKeySha256 is
# empty, or one or more SHA-256 values (64 hexadecimal digits each, comma-separated, for a key
# change) of the signing certificate's public key, as scripts/key-digest prints them. A value
# with a typing error would make every signed package fail its check, so it stops the configure
# here, naming the setting. Upper-case digits are lowered and spaces dropped, since the job
# compares the values as lower-case text.

# check_publisher_key_setting(NAME): in the caller's scope NAME becomes the checked list, lower
# case, its values joined by commas.
function(check_publisher_key_setting name)
  set(value "${${name}}")
  if(value STREQUAL "")
    return()
  endif()
  string(TOLOWER "${value}" lowered)
  string(REPLACE " " "" lowered "${lowered}")
  set(bad "")
  if(lowered MATCHES "(^,|,,|,$)")
    set(bad "an empty value")
  else()
    string(REPLACE "," ";" keys "${lowered}")
    foreach(key IN LISTS keys)
      is_sha256_hex("${key}" valid)
      if(NOT valid)
        string(LENGTH "${key}" length)
        set(bad "\"${key}\" (${length} characters)")
        break()
      endif()
    endforeach()
  endif()
  if(bad)
    message(FATAL_ERROR
      "${name} must be one or more SHA-256 values of 64 hexadecimal digits, separated by "
      "commas, or empty; \"${value}\" holds ${bad}. Take each with scripts/key-digest of "
      "the publisher's signing certificate.")
  endif()
  set(${name} "${lowered}" PARENT_SCOPE)
endfunction()
