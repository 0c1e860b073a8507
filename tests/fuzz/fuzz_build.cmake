# The fuzz build (QUOR_FUZZ): the engine, SQLite and the asset rules under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the libFuzzer targets
# of tests/fuzz. Nothing else is built. Needs clang:
#   cmake -S . -B build-fuzz -G Ninja -DQUOR_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# Included from the top CMakeLists.txt; paths are relative to the top.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUOR_FUZZ needs clang (libFuzzer): configure with "
                      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
# Recoverable only so that ubsan.supp can name the one known site (run.sh
# sets halt_on_error, so every other report still ends the run).
add_compile_options(-fsanitize-recover=pointer-overflow)
add_link_options(-fsanitize=address,undefined)
# Coverage feedback for our own code only, so the fuzzer spends its time on
# the engine's paths.
set(QUOR_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)


add_subdirectory(third_party/sqlite)
# SQLite itself is fuzzed by its own project: here it runs unsanitized, so
# that a target's time goes to the engine's code (the schema changes of an
# import cost a third as much). Its memory still comes from the sanitized
# allocator, so the engine's misuse of what SQLite hands out is still caught.
target_compile_options(sqlite3 PRIVATE -fno-sanitize=all)
add_subdirectory(src/common)
add_subdirectory(src/db_manager)
add_subdirectory(src/invoke)
add_subdirectory(tools/embed_assets)
target_compile_options(quor_common PRIVATE ${QUOR_FUZZ_COVERAGE})
target_compile_options(quor_db_manager PRIVATE ${QUOR_FUZZ_COVERAGE})
target_compile_options(quor_engine PRIVATE ${QUOR_FUZZ_COVERAGE})

add_subdirectory(tests/fuzz)
