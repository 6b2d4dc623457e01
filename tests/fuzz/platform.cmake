# The Run value as the registry gives it, against the program's path.
set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
set(root ${PROJECT_SOURCE_DIR})
add_executable(fuzz_run_value ${CMAKE_CURRENT_LIST_DIR}/FuzzRunValue.cpp
               ${root}/platform/AutoStart.cpp ${root}/platform/Utf.cpp)
target_include_directories(fuzz_run_value PRIVATE ${root}/platform)
target_compile_options(fuzz_run_value PRIVATE ${fuzz_flags})
target_link_options(fuzz_run_value PRIVATE ${fuzz_flags})
target_link_libraries(fuzz_run_value PRIVATE stylorix_warnings)
set_target_properties(fuzz_run_value PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz)
