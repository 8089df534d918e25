# Included by cmake -P scripts: Authenticode signing with osslsigncode (SHA-256), as a release
# is signed.
#   sign_file(IN OUT CHAIN KEY [HASH [OPTION...]]): OUT is IN signed with KEY; CHAIN is the
#   signer's certificate followed by the ones that certify it (PEM). HASH is the digest (default
#   sha256; the tests also sign with weaker and stronger ones). The OPTIONs go to osslsigncode
#   (the tests add "-nest": a second signature nested in the first).
function(sign_file in out chain key)
  set(hash sha256)
  if(ARGC GREATER 4)
    set(hash ${ARGV4})
  endif()
  set(options)
  if(ARGC GREATER 5)
    list(SUBLIST ARGN 1 -1 options)
  endif()
  file(REMOVE ${out})
  execute_process(COMMAND osslsigncode sign -h ${hash} -certs ${chain} -key ${key} ${options}
                          -in ${in} -out ${out}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "signing ${in} failed: ${output}")
  endif()
endfunction()

# add_to_signature(IN OUT OPTION...): OUT is the signed IN with an unsigned attribute added to
# its signature by osslsigncode's "add" (a time stamp: -TSA-certs CHAIN -TSA-key KEY; a blob of
# no known kind: -addUnauthenticatedBlob). The signature itself stays as it was.
function(add_to_signature in out)
  file(REMOVE ${out})
  execute_process(COMMAND osslsigncode add ${ARGN} -in ${in} -out ${out}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "adding to the signature of ${in} failed: ${output}")
  endif()
endfunction()

# pad_and_sign(IMAGE OUT SIZE CHAIN KEY [MARK]): OUT is IMAGE padded with zeros after its end
# and then signed, exactly SIZE bytes long. The signature is appended after the padding and its
# length does not depend on the contents, so one trial signing tells how much room it takes.
# MARK, when given, is written at the end of the padding: another version of the same program.
function(pad_and_sign image out size chain key)
  set(work ${out}.unsigned)
  pad_to(${image} ${work} ${size})
  sign_file(${work} ${out} ${chain} ${key})
  file(SIZE ${out} signed)
  math(EXPR room "${signed} - ${size}")
  math(EXPR padded "${size} - ${room}")
  pad_to(${image} ${work} ${padded})
  if(ARGC GREATER 5)
    string(LENGTH "${ARGV5}" mark_length)
    math(EXPR mark_at "${padded} - ${mark_length}")
    execute_process(COMMAND bash -c "printf %s \"$1\" | dd of=\"$2\" bs=1 seek=$3 conv=notrunc status=none"
                            mark "${ARGV5}" ${work} ${mark_at}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot mark ${work}")
    endif()
  endif()
  sign_file(${work} ${out} ${chain} ${key})
  file(REMOVE ${work})
  file(SIZE ${out} signed)
  if(NOT signed EQUAL size)
    message(FATAL_ERROR "${out} is ${signed} bytes signed, not ${size}")
  endif()
endfunction()

# pad_to(SOURCE TARGET SIZE): TARGET is SOURCE with zeros after its end, SIZE bytes long.
function(pad_to source target size)
  file(SIZE ${source} actual)
  if(actual GREATER size)
    message(FATAL_ERROR "${source} is ${actual} bytes, more than the ${size} it is padded to")
  endif()
  file(COPY_FILE ${source} ${target})
  execute_process(COMMAND truncate -s ${size} ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot pad ${target}")
  endif()
endfunction()
