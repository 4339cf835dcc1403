# The local resource server: the archive provider, its set-up, the response builders and
# the client's resource hooks. No toolkit; tests link it with a stand-in engine.
add_library(velmora_resource_server STATIC
            ${CMAKE_CURRENT_LIST_DIR}/resource_setup.cc
            ${CMAKE_CURRENT_LIST_DIR}/vorn_archive_provider.cc
            ${CMAKE_CURRENT_LIST_DIR}/stream_response.cc
            ${CMAKE_CURRENT_LIST_DIR}/resource_hooks.cc)
target_include_directories(velmora_resource_server PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velmora_resource_server PUBLIC velmora_cef velmora_base)
