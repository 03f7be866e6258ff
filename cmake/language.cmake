# The language of every target of this project, the main build and the fuzz
# build alike: C++20 without compiler extensions.  Directory-scoped, so a
# project that includes this one keeps its own.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
