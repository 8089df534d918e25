# cmake -P: the files of the signature-check table, made from one small program (IMAGE) with the
# test signing material (SIGNING, tools/signing), and HEADER, which names them for the test.
#   -DIMAGE= -DSIGNING= -DSIGN_CMAKE= -DVARY=<vary_certificate_table.py> -DPYTHON=
#   -DOUT=<folder> -DHEADER=<TrustFixtures.h>
include(${SIGN_CMAKE})
include(${SIGNING}/keys.cmake)
file(MAKE_DIRECTORY ${OUT})
file(COPY_FILE ${IMAGE} ${OUT}/unsigned.exe)
sign_file(${IMAGE} ${OUT}/publisher.exe ${SIGNING}/publisher-chain.pem ${SIGNING}/publisher.key)
sign_file(${IMAGE} ${OUT}/other.exe ${SIGNING}/other-chain.pem ${SIGNING}/other.key)
# Signed by the other key, but carrying the pinned publisher's certificate first: only the
# certificate that made the signature may count.
file(READ ${SIGNING}/publisher.pem publisher)
file(READ ${SIGNING}/other-chain.pem other_chain)
file(WRITE ${OUT}/bundle.pem "${publisher}${other_chain}")
sign_file(${IMAGE} ${OUT}/other-bundling-publisher.exe ${OUT}/bundle.pem ${SIGNING}/other.key)
# The pinned key with other digests: weaker ones that must not count, and a stronger one.
foreach(hash md5 sha1 sha384)
  sign_file(${IMAGE} ${OUT}/publisher-${hash}.exe ${SIGNING}/publisher-chain.pem
            ${SIGNING}/publisher.key ${hash})
endforeach()
# The pinned publisher's signature with unsigned attributes: a time stamp and a nested second
# signature, which signing tools add, and a blob of no known kind, alone or after a time stamp.
set(time_stamp -TSA-certs ${SIGNING}/timestamp-chain.pem -TSA-key ${SIGNING}/timestamp.key)
add_to_signature(${OUT}/publisher.exe ${OUT}/publisher-timestamped.exe ${time_stamp})
sign_file(${OUT}/publisher.exe ${OUT}/publisher-nested.exe ${SIGNING}/publisher-chain.pem
          ${SIGNING}/publisher.key sha384 -nest)
add_to_signature(${OUT}/publisher.exe ${OUT}/publisher-blob.exe -addUnauthenticatedBlob)
add_to_signature(${OUT}/publisher-timestamped.exe ${OUT}/publisher-timestamped-blob.exe
                 -addUnauthenticatedBlob)
# The pinned publisher's signed file with bytes added to its certificate table, or after it.
execute_process(COMMAND ${PYTHON} ${VARY} ${OUT}/publisher.exe ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make the certificate table's variants")
endif()
file(SHA256 ${OUT}/unsigned.exe unsigned_sha256)
file(WRITE ${HEADER}
  "// Made by MakeTrustFixtures.cmake.\n#pragma once\n"
  "#define TRUST_FIXTURES \"${OUT}/\"\n"
  "#define PUBLISHER_KEY \"${TestPublisherKeySha256}\"\n"
  "#define OTHER_KEY \"${TestOtherKeySha256}\"\n"
  "#define AUTHORITY_KEY \"${TestAuthorityKeySha256}\"\n"
  "#define UNSIGNED_SHA256 \"${unsigned_sha256}\"\n")
