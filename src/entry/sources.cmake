# The command line and the start-up shared by every run mode (the executables' own entry files
# are in src/CMakeLists.txt).
ostrel_sources(ostrel_entry entry/cli.cpp entry/cli_run.cpp entry/startup.cpp)
