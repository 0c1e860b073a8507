# The embedded front end: builds web/ with Vite into the build directory, compresses
# the output into a generated table source (tools/embed_assets, gperf for the key
# hash) and compiles it into the static library quor_assets.
#
# Included from src/main/CMakeLists.txt; every path is relative to this file.

set(QUOR_WEB_DIR ${CMAKE_CURRENT_LIST_DIR}/../../web)
cmake_path(NORMAL_PATH QUOR_WEB_DIR)
set(QUOR_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(QUOR_ASSETS_GEN ${CMAKE_BINARY_DIR}/generated/assets)

find_program(QUOR_NPM npm REQUIRED)
find_program(QUOR_GPERF gperf REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

if(NOT EXISTS ${QUOR_WEB_DIR}/node_modules)
  message(FATAL_ERROR "web/node_modules is missing: run tools/setup.sh (npm ci in web/) first")
endif()

file(GLOB_RECURSE QUOR_WEB_SOURCES CONFIGURE_DEPENDS
  ${QUOR_WEB_DIR}/src/*
  ${QUOR_WEB_DIR}/public/*)
set(QUOR_WEB_INPUTS
  ${QUOR_WEB_SOURCES}
  ${QUOR_WEB_DIR}/index.html
  ${QUOR_WEB_DIR}/package.json
  ${QUOR_WEB_DIR}/package-lock.json
  ${QUOR_WEB_DIR}/tsconfig.json
  ${QUOR_WEB_DIR}/eslint.config.js
  ${QUOR_WEB_DIR}/vite.config.ts
  ${PROJECT_SOURCE_DIR}/CMakeLists.txt)  # project(VERSION), read by vite.config.ts

# The Vite build; its file names carry content hashes, so a stamp stands for them.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/web-dist.stamp
  COMMAND ${QUOR_NPM} run --silent build -- --outDir ${QUOR_WEB_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/web-dist.stamp
  WORKING_DIRECTORY ${QUOR_WEB_DIR}
  DEPENDS ${QUOR_WEB_INPUTS}
  COMMENT "Building the front end (vite)"
  VERBATIM)

add_custom_command(
  OUTPUT ${QUOR_ASSETS_GEN}/asset_data.cc ${QUOR_ASSETS_GEN}/asset_keys.gperf
  COMMAND embed_assets ${QUOR_WEB_DIST} ${QUOR_ASSETS_GEN}
  DEPENDS ${CMAKE_BINARY_DIR}/web-dist.stamp embed_assets
  COMMENT "Compressing the front end into the asset table"
  VERBATIM)

add_custom_command(
  OUTPUT ${QUOR_ASSETS_GEN}/asset_hash.inc
  COMMAND ${QUOR_GPERF} --output-file=${QUOR_ASSETS_GEN}/asset_hash.inc ${QUOR_ASSETS_GEN}/asset_keys.gperf
  DEPENDS ${QUOR_ASSETS_GEN}/asset_keys.gperf
  COMMENT "Making the perfect hash of the asset keys (gperf)"
  VERBATIM)

add_library(quor_assets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/assets.cc
  ${QUOR_ASSETS_GEN}/asset_data.cc
  ${QUOR_ASSETS_GEN}/asset_hash.inc)
target_include_directories(quor_assets PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(quor_assets PRIVATE ${QUOR_ASSETS_GEN})
target_compile_options(quor_assets PRIVATE ${QUOR_WARNINGS})
target_link_libraries(quor_assets PUBLIC PkgConfig::BROTLIDEC)
