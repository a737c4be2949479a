# Catalogue operations: loading from the web site, a file or the built-in sample.
target_sources(tx_service PRIVATE ${CMAKE_CURRENT_LIST_DIR}/catalogue_ops.cpp)
target_link_libraries(tx_service PUBLIC tx_manifest tx_netclient)

tx_add_test(catalogue_ops_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_ops_test.cpp LIBS tx_service_testing)
