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
  ${CMAKE_CURRENT_LIST_DIR}/package_path.cpp
)
target_include_directories(tx_pipeline_pkgs PUBLIC ${CMAKE_SOURCE_DIR}/apps/downloader-user)
target_link_libraries(tx_pipeline_pkgs PUBLIC tx_base tx_winpath tx_platform tx_manifest nlohmann_json::nlohmann_json)

tx_add_test(pipeline_pkgs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/installedversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_order_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ideahome_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/centerhome_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_path_test.cpp
  LIBS tx_pipeline_pkgs tx_testing)

# The service's operations.
target_sources(tx_service PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/job_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_component_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_image_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline_ops.cpp
)
target_link_libraries(tx_service PUBLIC tx_pipeline_pkgs tx_archivex tx_unzipx tx_demozip tx_fetchdl
  tx_onesetupcache tx_sysdep)

tx_add_test(pipeline_service_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/job_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/component_install_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/download_queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pipeline_ops_test.cpp
  LIBS tx_service_testing tx_archivex_builders)
