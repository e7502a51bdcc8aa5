# SPDX-License-Identifier: GPL-2.0-or-later
# The default card tables: tvcards import run on the alias list
# MODULES_ALIAS and the pci.ids PCI_IDS, writing the three tables into OUT.
# It runs where it is called, so that the tables' header names the alias
# list as given. The build runs it on the kept list, the tests on a fixture.
# Usage: cmake -DTVCARDS=PROGRAM -DMODULES_ALIAS=FILE -DPCI_IDS=FILE
#        -DOUT=DIR -P default_tables.cmake
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TVCARDS} import --modules-alias ${MODULES_ALIAS}
                        --pci-ids ${PCI_IDS} -o ${OUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tvcards import ended with status ${status}")
endif()
