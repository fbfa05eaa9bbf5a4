# The ERP stand-in is reached through unixODBC under the data source "eazy".
# The project keeps its own odbcinst.ini and odbc.ini in the build folder;
# ODBCSYSINI and ODBCINI point there, nothing is registered system-wide.
set(BELLWYN_ODBC_DIR ${CMAKE_BINARY_DIR}/odbc)
set(BELLWYN_DEMO_DB ${CMAKE_BINARY_DIR}/demo/eazybusiness.sqlite)
find_file(SQLITE_ODBC_DRIVER libsqlite3odbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
find_file(TDS_ODBC_DRIVER libtdsodbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
file(MAKE_DIRECTORY ${BELLWYN_ODBC_DIR})
file(WRITE ${BELLWYN_ODBC_DIR}/odbcinst.ini
"[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=${SQLITE_ODBC_DRIVER}\nSetup=${SQLITE_ODBC_DRIVER}\nUsageCount=1\n\n[FreeTDS]\nDescription=FreeTDS ODBC Driver\nDriver=${TDS_ODBC_DRIVER}\nUsageCount=1\n")
file(WRITE ${BELLWYN_ODBC_DIR}/odbc.ini
"[eazy]\nDescription=Bellwyn demo ERP database\nDriver=SQLite3\nDatabase=${BELLWYN_DEMO_DB}\nTimeout=5000\nDateTimeFormat=\n")
