# Install rules of a deployment beside a real server, and the Debian package
# made from them with CPack (`cpack -G DEB` in the build directory).
#
# Programs and the library go under the prefix (bin/, lib/); the unit and the
# account under <prefix>/lib/systemd/system and <prefix>/lib/sysusers.d,
# which systemd reads for /usr and /usr/local alike; the snmpd snippet and
# the unit's settings file under /etc, where snmpd and systemd look for them
# whatever the prefix. The unit names the programs by the prefix the install
# runs with, so `cmake --install` (default /usr/local) and the package (/usr)
# each get a unit that points at their own files.

set(QS_DEFAULT_FILE /etc/default/qssnmpd)
set(QS_SNMPD_SNIPPET_DIR /etc/snmp/snmpd.conf.d)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmpd.conf DESTINATION ${QS_SNMPD_SNIPPET_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmpd.default DESTINATION /etc/default RENAME qssnmpd)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmp.sysusers DESTINATION lib/sysusers.d RENAME qssnmp.conf)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/qssnmpd-logdir DESTINATION lib/qssnmp)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/prometheus/generator.yml ${CMAKE_SOURCE_DIR}/packaging/prometheus/snmp.yml
              ${CMAKE_SOURCE_DIR}/packaging/prometheus/qestra-alerts.yml
        DESTINATION share/qssnmp/prometheus)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/prometheus/generate.sh DESTINATION share/qssnmp/prometheus)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/qssnmp)

# The unit is made at install time, from the prefix in effect then.
install(CODE "
  set(QS_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  set(QS_LIB_DIR \"\${CMAKE_INSTALL_PREFIX}/lib\")
  set(QS_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/share/doc/qssnmp\")
  set(QS_SYSUSERS_FILE \"\${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/qssnmp.conf\")
  set(QS_DEFAULT_FILE \"${QS_DEFAULT_FILE}\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/qssnmpd.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/qssnmpd.service.in\" \"\${unit}\" @ONLY)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qssnmp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltrano)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SNMP extension agent for the Qestra database server (AgentX subagent of snmpd)")
set(CPACK_PACKAGE_CONTACT "qssnmp maintainers <qssnmp@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install into a staging root with the real prefix, so the unit names /usr
# and the /etc files land under /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# snmpd is the AgentX master and owns the Debian-snmp group the unit joins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "snmpd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "prometheus-snmp-exporter")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm
    ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
