# The engine under src/dsp/ stands on its own: the processor, the interface and the plug-in
# wrappers build on it, never the other way round. A quoted include inside src/dsp/ names either a
# file of the same folder or a path under dsp/; nothing climbs out with "../".
# Runs at configure time and as a test (cmake -P cmake/CheckEngineIncludes.cmake).
file(GLOB_RECURSE quarel_engine_files "${CMAKE_CURRENT_LIST_DIR}/../src/dsp/*.h" "${CMAKE_CURRENT_LIST_DIR}/../src/dsp/*.cpp")
set(quarel_engine_violations "")
foreach(file IN LISTS quarel_engine_files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
        if(target MATCHES "\\.\\." OR (target MATCHES "/" AND NOT target MATCHES "^dsp/"))
            get_filename_component(name "${file}" NAME)
            string(APPEND quarel_engine_violations "\n  ${name}: ${line}")
        endif()
    endforeach()
endforeach()
if(quarel_engine_violations)
    message(FATAL_ERROR "src/dsp/ may include only its own files:${quarel_engine_violations}")
endif()
