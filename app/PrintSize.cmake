# Prints the size of the linked executable (cmake -DFILE=... -P PrintSize.cmake).
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message(STATUS "${name}: ${size} bytes")
