# The engine under stress from outside: the speed limit measured on a real run. The kill,
# disk-full and server-outage runs of the launcher binary are in scripts/test-torture.sh.
if(NOT WIN32)
  ostrel_add_gtest(torture_limit_tests LABELS net SOURCES torture/limit_test.cpp TIMEOUT 300)
endif()
