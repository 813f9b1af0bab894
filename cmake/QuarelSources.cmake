# Every product source, compiled once into the product library.
set(QUAREL_SOURCES
    src/processor/ParameterLayout.cpp
    src/processor/QuarelProcessor.cpp
    src/processor/PluginFactory.cpp
    src/dsp/Engine.cpp
    src/dsp/BandModel.cpp
    src/editor/GainStep.cpp
    src/editor/SkinImageCache.cpp
    src/ostival/platform/Platform.cpp
    src/vesk/online/InstanceToken.cpp
)
list(TRANSFORM QUAREL_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
