# What a bundle installed on a system holds, as the component "bundle":
#   cmake --install build --prefix /opt/velmora --component bundle
# (script/install-system runs this). Every file is named here: the programs, the engine and
# renderer modules, and the Resources the client reads. Nothing is copied from the build's
# own bundle folder as a whole, since a client run from there keeps its state in it (web
# profile, cookies, caches, settings database, stored configuration, downloads). The
# privileged helper is not part of it: script/install-system puts it in root's places.

set(bundle_install COMPONENT bundle EXCLUDE_FROM_ALL)

# Programs and modules.
install(TARGETS Velmora Velmora_Helper RUNTIME DESTINATION bin ${bundle_install})
foreach(alias Velmora_Helper_gpu Velmora_Helper_plugin)
  install(PROGRAMS $<TARGET_FILE:Velmora_Helper> DESTINATION bin RENAME ${alias}
          ${bundle_install})
endforeach()
install(TARGETS velmora_engine LIBRARY DESTINATION lib ${bundle_install})
install(TARGETS Velmora_Helper_renderer LIBRARY DESTINATION lib/webext ${bundle_install})

# Interface files, style sheets and images, from the source tree.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ui/ DESTINATION Resources ${bundle_install}
        FILES_MATCHING PATTERN "*.ui" PATTERN "*.css")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/images/ DESTINATION Resources/images
        ${bundle_install} FILES_MATCHING PATTERN "*.svg")

# The assistant's local pages, each with the system's jQuery beside its scripts.
set(VELMORA_JQUERY /usr/share/javascript/jquery/jquery.min.js CACHE FILEPATH
    "jQuery, copied beside the local pages' scripts (Debian's libjs-jquery)")
foreach(page res browser)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/${page} DESTINATION Resources
          ${bundle_install})
  install(FILES ${VELMORA_JQUERY} DESTINATION Resources/${page}/js ${bundle_install})
endforeach()

# The settings database as shipped: made from resources/Rovel.sql at build time, apart from
# the bundle's own copy, which a client run from the build tree changes. Each user of a
# system bundle starts from this one.
find_program(VELMORA_SQLITE3 sqlite3 REQUIRED)
set(shipped_settings ${CMAKE_BINARY_DIR}/shipped/Rovel.db)
add_custom_command(OUTPUT ${shipped_settings}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${shipped_settings}.tmp
  COMMAND ${VELMORA_SQLITE3} -bail ${shipped_settings}.tmp ".read ${CMAKE_SOURCE_DIR}/resources/Rovel.sql"
  COMMAND ${CMAKE_COMMAND} -E rename ${shipped_settings}.tmp ${shipped_settings}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/Rovel.sql VERBATIM)
add_custom_target(velmora_shipped_settings ALL DEPENDS ${shipped_settings})
install(FILES ${shipped_settings} DESTINATION Resources ${bundle_install})

# Made by script/setup from the deployment's secrets and the build: the local pages archive,
# the demo USB-key vendor libraries and the uninstall packages.
install(FILES ${VELMORA_RESOURCES_DIR}/res.pak DESTINATION Resources ${bundle_install})
install(TARGETS ${VELMORA_DEMO_KEY_TARGETS} LIBRARY DESTINATION Resources ${bundle_install})
foreach(component safe sign ft wq hdzb)
  install(FILES ${VELMORA_RESOURCES_DIR}/uninstall_${component}.pkg DESTINATION Resources
          ${bundle_install})
endforeach()
