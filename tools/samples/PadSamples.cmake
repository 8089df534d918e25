# cmake -P: the served sample installers. Each image is padded with zero bytes after its end
# (the loader ignores what follows the image) and signed with the test publisher's key, at
# exactly the size of the real package; their SHA-256 digests go to DIGESTS (as CMake
# settings). VARIANTS receives other versions of the package for the update tests: a newer one
# signed by the same publisher, and one not signed at all.
#   -DCOMPONENT= -DPACKAGE= -DOUT= -DVARIANTS= -DCOMPONENT_SIZE= -DPACKAGE_SIZE= -DDIGESTS=
#   -DSIGNING=<make-test-certificates folder> -DSIGN_CMAKE=<tools/signing/Sign.cmake>
include(${SIGN_CMAKE})
set(chain ${SIGNING}/publisher-chain.pem)
set(key ${SIGNING}/publisher.key)
file(MAKE_DIRECTORY ${OUT} ${VARIANTS})
pad_and_sign(${COMPONENT} ${OUT}/UnityWebPlayer.exe ${COMPONENT_SIZE} ${chain} ${key})
pad_and_sign(${PACKAGE} ${OUT}/OrvakQPSetup.exe ${PACKAGE_SIZE} ${chain} ${key})
pad_and_sign(${PACKAGE} ${VARIANTS}/OrvakQPSetup-newer.exe ${PACKAGE_SIZE} ${chain} ${key}
             "newer version")
pad_to(${PACKAGE} ${VARIANTS}/OrvakQPSetup-unsigned.exe ${PACKAGE_SIZE})
file(SHA256 ${OUT}/UnityWebPlayer.exe component)
file(SHA256 ${OUT}/OrvakQPSetup.exe package)
file(WRITE ${DIGESTS} "set(ComponentSha256 ${component})\nset(PackageSha256 ${package})\n")
message(STATUS "UnityWebPlayer.exe ${component}")
message(STATUS "OrvakQPSetup.exe ${package}")
