# Copies the freshly built database template to the program's files/data.mdb only when that file does not exist:
# an office's records survive every rebuild.
if(NOT EXISTS "${TARGET}")
    get_filename_component(dir "${TARGET}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${TEMPLATE}" "${TARGET}")
    message(STATUS "Laid out ${TARGET}")
endif()
