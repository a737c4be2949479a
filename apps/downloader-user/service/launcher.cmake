# The launcher: product table, product folders and executables, the uninstall guard
# (stateless, built and tested alone), and the launcher and shell-open operations of
# the service.
add_library(tx_launcher_pkgs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/launcher_products.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/product_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/product_exe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inside_root.cpp
)
target_include_directories(tx_launcher_pkgs PUBLIC ${CMAKE_SOURCE_DIR}/apps/downloader-user)
target_link_libraries(tx_launcher_pkgs PUBLIC tx_base tx_winpath tx_platform tx_manifest
  nlohmann_json::nlohmann_json)

tx_add_test(launcher_pkgs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/product_exe_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inside_root_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/launcher_products_test.cpp
  LIBS tx_launcher_pkgs tx_testing)

target_sources(tx_service PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uninstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_open_ops.cpp
)
target_link_libraries(tx_service PUBLIC tx_launcher_pkgs tx_sysdep tx_pipeline_pkgs)

tx_add_test(launcher_ops_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/launcher_actions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uninstall_test.cpp
  LIBS tx_service_testing)
