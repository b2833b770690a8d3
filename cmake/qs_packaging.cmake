# Install rules of a deployment beside a real server. The Debian package
# (debian/, scripts/build-package.sh) is made from the same rules.
#
# Programs go under <prefix>/bin, the agent library and the unit's helper
# under <prefix>/lib/qssnmp (a directory of their own: the library is loaded
# by path, no program links it), the account and the state directory under
# <prefix>/lib/sysusers.d and tmpfiles.d, which systemd reads for /usr and
# /usr/local alike. The snmpd snippet, the unit's settings file and the MIB
# modules go where snmpd, systemd and net-snmp's tools look for them
# whatever the prefix: /etc and net-snmp's default MIB directory. The unit
# names the programs by the prefix the install runs with, so `cmake
# --install` (default /usr/local) and the package (/usr) each get a unit
# that points at their own files.

set(QS_DEFAULT_FILE /etc/default/qssnmpd)
set(QS_SNMPD_SNIPPET_DIR /etc/snmp/snmpd.conf.d)
set(QS_SNMP_MIB_DIR /usr/share/snmp/mibs CACHE PATH
    "Where the MIB modules go: net-snmp's default MIB directory, searched with MIBDIRS unset")
set(QS_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Directory of the unit, relative to the prefix or absolute (the package: /lib/systemd/system)")

# The simulated server, for trying the agent without a real one.
if(TARGET qssim)
  install(TARGETS qssim RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/qssim/scenarios/demo.json DESTINATION share/qssnmp/scenarios)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmpd.conf DESTINATION ${QS_SNMPD_SNIPPET_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmpd.default DESTINATION /etc/default RENAME qssnmpd)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmp.sysusers DESTINATION lib/sysusers.d RENAME qssnmp.conf)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qssnmp.tmpfiles DESTINATION lib/tmpfiles.d RENAME qssnmp.conf)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/qssnmpd-logdir DESTINATION lib/qssnmp)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/prometheus/generator.yml ${CMAKE_SOURCE_DIR}/packaging/prometheus/snmp.yml
              ${CMAKE_SOURCE_DIR}/packaging/prometheus/qestra-alerts.yml
        DESTINATION share/qssnmp/prometheus)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/prometheus/generate.sh DESTINATION share/qssnmp/prometheus)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/qssnmp)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/qsreg.1 ${CMAKE_SOURCE_DIR}/packaging/man/qssim.1
        DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/qssnmpd.8 DESTINATION share/man/man8)
# The standard modules QESTRA-MIB imports, and those net-snmp's own modules
# in the same directory import, so that `-m ALL` loads without a complaint.
# They sit beside net-snmp's files, not in the iana/ and ietf/ directories
# that snmp-mibs-downloader fills; where both hold a module, this copy is
# found first and is the same RFC text.
if(QS_MIB_DIR)
  install(FILES ${QS_MIB_DIR}/QESTRA-MIB.txt DESTINATION ${QS_SNMP_MIB_DIR})
endif()
file(GLOB QS_STANDARD_MIBS ${CMAKE_SOURCE_DIR}/tests/data/mibs/*.txt)
install(FILES ${QS_STANDARD_MIBS} DESTINATION ${QS_SNMP_MIB_DIR})

# The unit is made at install time, from the prefix in effect then.
install(CODE "
  set(QS_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  set(QS_LIB_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/qssnmp\")
  set(QS_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/share/doc/qssnmp\")
  set(QS_SYSUSERS_FILE \"\${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/qssnmp.conf\")
  set(QS_DEFAULT_FILE \"${QS_DEFAULT_FILE}\")
  set(unit_dir \"${QS_SYSTEMD_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${unit_dir}\")
    set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/\${unit_dir}\")
  endif()
  set(unit \"\$ENV{DESTDIR}\${unit_dir}/qssnmpd.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/qssnmpd.service.in\" \"\${unit}\" @ONLY)
")
