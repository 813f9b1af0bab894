# Gives a test program the paths of tests/TestPaths.h, in one generated source file of its own: the other test
# objects then do not depend on the build folder, and the compiler cache shares them between clones. Generator
# expressions are welcome (for example $<TARGET_FILE:...>); a path not given is empty.
function(quarel_test_paths target)
    set(keys DATA SUPPORT SETTINGS_CLIENT LOG_WRITER SCREENSHOTS VST3_BINARY_DIR VST3_BINARY CLAP MANUAL_FIGURES MANUAL_SOURCE)
    set(names dataDir supportDir settingsClient logWriter screenshotDir vst3BinaryDir vst3Binary clapPath manualFigures manualSource)
    cmake_parse_arguments(PATH "" "${keys}" "" ${ARGN})
    set(content "#include \"TestPaths.h\"\n\nnamespace testpaths\n{\n")
    foreach(key name IN ZIP_LISTS keys names)
        string(APPEND content "const char* ${name}() { return \"${PATH_${key}}\"; }\n")
    endforeach()
    string(APPEND content "}\n")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/test_paths/${target}.cpp")
    file(GENERATE OUTPUT "${source}" CONTENT "${content}")
    set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON GENERATED ON)
    target_sources(${target} PRIVATE "${source}")
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endfunction()
