# The ERP stand-in is reached through unixODBC under the data source "eazy".
# The project keeps its own odbcinst.ini and odbc.ini in the build folder;
# ODBCSYSINI and ODBCINI point there, nothing is registered system-wide.
#
#   build/odbc/odbcinst.ini  drivers "SQLite3" (libsqliteodbc) and "FreeTDS" (tdsodbc)
#   build/odbc/odbc.ini      data source "eazy" -> build/demo/eazybusiness.sqlite
#
# The demo database itself is written by tools/bellwyn-demodb (`make demo`).
set(BELLWYN_ODBC_DIR ${CMAKE_BINARY_DIR}/odbc)
set(BELLWYN_DEMO_DB ${CMAKE_BINARY_DIR}/demo/eazybusiness.sqlite)
set(_odbc_paths
  /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 /usr/lib64/odbc
  /usr/local/lib /usr/local/lib/odbc)
find_file(SQLITE_ODBC_DRIVER libsqlite3odbc.so PATHS ${_odbc_paths} NO_DEFAULT_PATH)
find_file(TDS_ODBC_DRIVER libtdsodbc.so PATHS ${_odbc_paths} NO_DEFAULT_PATH)
if(NOT SQLITE_ODBC_DRIVER)
  message(WARNING "SQLite ODBC driver (libsqliteodbc) not found: the ERP stand-in cannot be reached. "
                  "Run tools/install-deps.sh.")
  set(SQLITE_ODBC_DRIVER libsqlite3odbc.so)
endif()
if(NOT TDS_ODBC_DRIVER)
  message(WARNING "FreeTDS ODBC driver (tdsodbc) not found: SQL Server connections by host will fail.")
  set(TDS_ODBC_DRIVER libtdsodbc.so)
endif()
file(MAKE_DIRECTORY ${BELLWYN_ODBC_DIR} ${CMAKE_BINARY_DIR}/demo)

# Written only when the text changes, so a configure run does not touch files
# that a running program or test reads.
function(bellwyn_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} _old)
    if(_old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

bellwyn_write_if_changed(${BELLWYN_ODBC_DIR}/odbcinst.ini
"[SQLite3]
Description=SQLite3 ODBC Driver
Driver=${SQLITE_ODBC_DRIVER}
Setup=${SQLITE_ODBC_DRIVER}
UsageCount=1

[FreeTDS]
Description=FreeTDS ODBC Driver
Driver=${TDS_ODBC_DRIVER}
UsageCount=1
")

# NoCreat: a missing database file is a connection error; without it the
# driver would create an empty file in its place.
bellwyn_write_if_changed(${BELLWYN_ODBC_DIR}/odbc.ini
"[eazy]
Description=Bellwyn demo ERP database
Driver=SQLite3
Database=${BELLWYN_DEMO_DB}
Timeout=5000
NoCreat=1
")
