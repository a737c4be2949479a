# The install pipeline: job table, download queue, dependency order, component install,
# installed-version stamps, IDEA and disk-image discovery, install path preview.
#
# The stateless packages live in their own small library so that they build and test
# without the rest of the service.
add_library(tx_pipeline_pkgs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/installedversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ideahome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/centerhome.cpp
)
target_include_directories(tx_pipeline_pkgs PUBLIC ${CMAKE_SOURCE_DIR}/apps/downloader-user)
target_link_libraries(tx_pipeline_pkgs PUBLIC tx_base tx_winpath tx_platform tx_manifest)

target_link_libraries(tx_service PUBLIC tx_pipeline_pkgs)

tx_add_test(pipeline_pkgs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/installedversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_order_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ideahome_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/centerhome_test.cpp
  LIBS tx_pipeline_pkgs tx_testing)
