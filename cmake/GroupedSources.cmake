# quarel_group_sources(<target> <batch> <out-var>): compiles the target's own sources (under src/, tests/ or
# tools/) in groups of <batch> files, each group one translation unit that includes them, so that JUCE's headers
# are read once a group instead of once a file. The sanitizer build uses it: most of an instrumented file's
# build time is those headers. The groups include the files by relative paths, so that clones in other folders
# share the compiler cache; the grouped files stay in the target for editors but are not compiled on their own.
# <out-var> receives the group files, for per-source options.
function(quarel_group_sources target batch out_var)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(own "")
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        if(path MATCHES "^${PROJECT_SOURCE_DIR}/(src|tests|tools)/.*\\.cpp$")
            list(APPEND own "${path}")
        endif()
    endforeach()
    list(SORT own)

    set(group_dir "${CMAKE_BINARY_DIR}/grouped/${target}")
    set(groups "")
    set(content "")
    set(count 0)
    list(LENGTH own total)
    foreach(path IN LISTS own)
        file(RELATIVE_PATH relative "${group_dir}" "${path}")
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR left "${total} - ${count}")
        list(LENGTH groups index)
        math(EXPR in_group "${count} - ${index} * ${batch}")
        if(in_group EQUAL batch OR left EQUAL 0)
            set(group "${group_dir}/group-${index}.cpp")
            file(CONFIGURE OUTPUT "${group}" CONTENT "${content}")
            list(APPEND groups "${group}")
            set(content "")
        endif()
    endforeach()

    set_source_files_properties(${own} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${groups})
    set(${out_var} ${groups} PARENT_SCOPE)
endfunction()
