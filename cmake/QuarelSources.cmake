# Every product source under src/, compiled once into the product library. The CLAP entry and
# wrapper under src/clap/ belong to the CLAP deliverable alone.
file(GLOB_RECURSE QUAREL_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../src/*.cpp")
list(FILTER QUAREL_SOURCES EXCLUDE REGEX "/src/clap/")
